/*
 * The kernels beneath both face detectors: detection memory, image and matrix headers, integral and level images,
 * the two cascade families (sparse point cascades and Haar rectangle cascades, both with 48-bin look-up tables) and
 * the samplers that turn a host's frame or photograph into detection planes.
 *
 * The detectors themselves (portiva/face_detect.h) need none of these from outside. They are exported for hosts and
 * tools that run a cascade on images of their own; the library's trainer and measuring tools use them so that what
 * they train and measure is exactly what runs.
 *
 * Ownership and lifetime:
 * - Every block comes from the memory handle the caller passes (null: the system heap) and goes back through the same
 *   handle. fpqf_qfAlloc blocks are 32-byte aligned and freed with fpqf_qfFree, which clears the caller's pointer.
 * - A loaded cascade points into the compiled-in (or caller's) table it was loaded from: the table must outlive it.
 *   A mirror cascade also reads the look-up tables of its base table. The set-up calls bind a cascade to the caller's
 *   integral and level images; those must stay in place while the cascade evaluates windows on them.
 * - The kernels allocate nothing, keep no state and report nothing: the caller guarantees buffer sizes as each
 *   declaration states. Results are verdicts on windows, not error codes.
 * - Nothing here locks. A cascade bound to images serves one thread at a time.
 *
 * Arithmetic is 32-bit integer and wraps where the comments say so; the same input gives the same bytes on every
 * processor.
 */
#ifndef PORTIVA_FACE_DETECT_KERNELS_H
#define PORTIVA_FACE_DETECT_KERNELS_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"

PORTIVA_BEGIN_DECLS

/* ---- Image and matrix headers ---------------------------------------------------------------------------------- */

/* Depth codes of qfImage: bits per sample, bit 31 for signed samples. */
#define QF_DEPTH_8U 8u
#define QF_DEPTH_16S 0x80000010u
#define QF_DEPTH_32S 0x80000020u
#define QF_DEPTH_64S 0x80000040u

/* An image header. headerSize is always 28, whatever the pointer width: it is the record's type tag, which tells an
 * image header from a matrix header (whose first word holds 0x4242 in its upper half). */
typedef struct qfImage {
  int32_t headerSize; /* 28 */
  int32_t width;      /* samples per row */
  int32_t height;     /* rows */
  uint32_t depth;     /* a QF_DEPTH_* code */
  int32_t channels;   /* interleaved channels per pixel */
  int32_t widthStep;  /* bytes per row: the row's bits rounded up to whole 32-bit words, unless a caller set it */
  uint8_t* data;      /* row 0 */
} qfImage;

/* A matrix header over an image. type: 0x4242 in bits 16..31, 0x200 when rows follow without gaps, the type code in
 * bits 0..4 (element code + 8 x (channels - 1); element codes 0 u8, 1 s8, 2 16-bit, 3 s32, 4 f32, 5 f64, 6 s64). */
typedef struct qfMat {
  int32_t type;
  int32_t step; /* bytes per row, 0 for a one-row matrix */
  int32_t reference;
  uint8_t* data;
  int32_t rows;
  int32_t cols;
} qfMat;

/* A block of at least `size` bytes, 32-byte aligned, from `mem`; null above 1 GiB or when the pool is out of room. */
PORTIVA_API void* fpqf_qfAlloc(uint32_t size, hMemMgr mem);
/* Frees the fpqf_qfAlloc block *block points to and sets *block to null. Null and foreign (not 32-aligned) pointers
 * are left alone. */
PORTIVA_API void fpqf_qfFree(void** block, hMemMgr mem);

/* An engine's bump allocator (made by the detectors; see fpqf_qfAllocMem). */
typedef struct qfMemManager qfMemManager;

/* An image of width x height samples of `depth`, header and pixels in one slice of `allocator`; null when it has no
 * room and its fall-back fails. Pixels are not cleared. */
PORTIVA_API qfImage* fpqf_qfCreateImage(int32_t width, int32_t height, uint32_t depth, int32_t channels,
                                        qfMemManager* allocator);
/* A header over pixels the caller owns (data may be null and set later). */
PORTIVA_API qfImage* fpqf_qfCreateImageHeader(int32_t width, int32_t height, uint32_t depth, int32_t channels,
                                              uint8_t* data, qfMemManager* allocator);

/* Fills `header` from an image or matrix array and returns it (or the array itself when it is a matrix with data);
 * null when the array is unusable. *coi, when given, receives 0. */
PORTIVA_API qfMat* fpqf_qfGetMat(const void* array, qfMat* header, int32_t* coi);

/* ---- Integral and level images ---------------------------------------------------------------------------------- */

/* 16-bit integral (running sums modulo 65536, (H + 1) rows of W + 1 entries at sumStep bytes, followed by one scratch
 * row: the buffer holds (H + 3) x sumStep bytes) and, unless sqsum is null, the squared-sum integral (modulo 2^32,
 * (H + 1) rows at sqStep bytes; the _Sparse_32shift and _FD forms also need two scratch rows behind it). W >= 4.
 * The _FT and _FD forms sum each pixel halved. */
PORTIVA_API void iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum,
                                                          int32_t sumStep, uint32_t* sqsum, int32_t sqStep,
                                                          int32_t width, int32_t height);
PORTIVA_API void iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(const uint8_t* src, int32_t srcStep, uint16_t* sum,
                                                               int32_t sumStep, uint32_t* sqsum, int32_t sqStep,
                                                               int32_t width, int32_t height);
PORTIVA_API void iqfIntegralImage_8u16u_32s_C1R_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                                   uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height);
PORTIVA_API void iqfIntegralImage_8u16u_32s_C1R_FD(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                                   uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height);

/* Level image `level` (1..3): every pixel the floor of the mean of the 2^level square block below and right of it,
 * from the 16-bit integral `integral` (its data and widthStep) of a W by H region starting at (x0, y0). The rightmost
 * 2^level - 1 pixels of a row are 0; the bottom 2^level - 1 rows are not written. */
PORTIVA_API void fpqf_ComputeimgpyramidbasedonIntegral(qfImage* destination, const qfImage* integral, int32_t width,
                                                       int32_t height, int32_t level, int32_t x0, int32_t y0);

/* 32-bit integral of an 8-bit one-channel source (sum: signed 32-bit, one row and one column larger) and optionally
 * the squared sums (32-bit, or 64-bit for a type-6 matrix in fpqf_qfIntegral). Unusable arrays: nothing written. */
PORTIVA_API void fpqf_qfIntegral(const void* src, void* sum, void* sqsum);
PORTIVA_API void fpqf_qfIntegral_smallrect(const void* src, void* sum, void* sqsum);

/* Area-averaging resize of src (Ws by Hs) into dst (Wd by Hd) through src's 32-bit integral; work holds
 * 2 x (max(Wd, Hd) + 1) entries. A scale within 1e-5 of 1 copies the bytes. */
PORTIVA_API void qfResize_area(int32_t* work, const qfImage* src, qfImage* dst, const qfImage* integral,
                               int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);

/* Area-averaging resize of the dst->width x dst->height rect of src centred on (cx, cy) at `scale` source pixels
 * per output pixel, through src's 32-bit integral (entries clamped at its edges); work as for qfResize_area. A
 * scale within 1e-5 of 1 copies rows. */
PORTIVA_API void qfResize_area_rect(int32_t* work, const qfImage* src, qfImage* dst, const qfImage* integral,
                                    float scale, int32_t cx, int32_t cy);
/* Nearest resize at a Q10 step: output (i, j) is source ((512 + i step) >> 10, (512 + j step) >> 10). */
PORTIVA_API void NNResize_fixZoomLevel(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                       int32_t dstWidth, int32_t dstHeight, int32_t step);
/* Nearest conversion of YUYV into luma (dstWidth x dstHeight) and U, V planes at half size, at a Q10 step; chroma
 * from the macro-pixel under every second luma sample of the even rows. */
PORTIVA_API void ZoomFDYUV_YUV422(const uint8_t* src, int32_t srcPitch, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                                  int32_t lumaPitch, int32_t chromaPitch, int32_t dstWidth, int32_t dstHeight,
                                  int32_t step);
/* Edge strength of an 8-bit image: at each pixel the larger rise between two box x 2box halves across and down
 * (box sums from `sum`, the 32-bit integral this call fills), >> 4, clamped to 255, falls left 0; pixels within box
 * of the border are 0. Then edgeSum receives the edge map's integral. */
PORTIVA_API void fpqf_GetHaarEdgeSumMap(const qfImage* src, qfImage* sum, qfImage* edge, qfImage* edgeSum, int32_t box);

/* ---- Square roots ----------------------------------------------------------------------------------------------- */

/* The table-driven root the cascades normalise with: approximate from below; -1 for a negative argument. */
PORTIVA_API int32_t qfSqrtTab(int32_t value);
/* The exact floor square root, for values below 2^60. */
PORTIVA_API uint32_t qfSqrt64(uint64_t value);

/* ---- Sparse cascades -------------------------------------------------------------------------------------------- */

/* A candidate window: its top-left pixel packed as (y << 8) | x (tracking family) or (y << 9) | x (still family),
 * and its inverse standard deviation 2^28 / (pixel count x sigma) of the window's inner 18 x 18 box. */
typedef struct qfSparseCandidate {
  int32_t pos;
  int32_t invStd;
} qfSparseCandidate;

typedef struct qfSparseCascade qfSparseCascade;

/* Loads a sparse cascade table (a mirror table with the loaded record of its base table as `base`, else null) for
 * nScales window scales; null when memory runs out. The table is trusted: pass only the library's own tables or
 * tables from its trainer. fpqf_qfReleaseCascade releases the record. */
PORTIVA_API qfSparseCascade* fpqf_LoadLUTHidSparseCascade(hMemMgr mem, const qfSparseCascade* base, const void* table,
                                                          int32_t nScales);

/* Gives a loaded sparse cascade's blocks back to the `mem` it was loaded with: the two offset blocks, the window
 * areas, the stage table and the record (parameters and look-up tables stay in the table). Null does nothing. */
PORTIVA_API void fpqf_qfReleaseCascade(qfSparseCascade* cascade, hMemMgr mem);

/* Set-up for the still family: 16-bit run sum, squared-sum and 16-bit list sum arrays (each a qfImage or qfMat;
 * list sums with a 512-element row step), the four level images of one set (one buffer, levels 0..3 in order). */
PORTIVA_API void qfInitialSparseCascade_32shift(qfSparseCascade* cascade, const void* runSum, const void* sqSum,
                                                const void* listSum, qfImage* const* levels, int32_t unused);
/* Set-up for the tracking family: the same with list sums at a 256-element row step and two level sets. */
PORTIVA_API void fpqf_InitialSparseCascade(qfSparseCascade* cascade, const void* runSum, const void* sqSum,
                                           const void* listSum, qfImage* const* levels1, qfImage* const* levels2);
/* Window-corner pointers of the inner box for a window scale (every caller passes 1.0); scale <= 0 changes nothing. */
PORTIVA_API void qfSetImagesForSparseClassifierCascade(qfSparseCascade* cascade, double scale, int32_t unused);

/* Fill invStd of `count` candidates from the list sums and squared sums at areaByScale[areaIndex]. */
PORTIVA_API void fpqf_ComputeSparseInvVar(const qfSparseCascade* cascade, int32_t areaIndex,
                                          qfSparseCandidate* candidates, int32_t count);
PORTIVA_API void fpqf_ComputeSparseInvVar_32shift(const qfSparseCascade* cascade, int32_t areaIndex,
                                                  qfSparseCandidate* candidates, int32_t count);

/* Runners: 1 when the window passes every stage, else minus the index of the rejecting stage (0 for stage 0); the
 * score is the mean of (stage sum - threshold) >> 10 over the stages run (see each). Orientation 1..4: upright, top
 * toward the window's left edge, toward its right edge, upside down. */
/* Tracking family, level set 1, candidate's invStd; score divided by nStages. */
PORTIVA_API int32_t fpqf_runSparseClassifier(const qfSparseCascade* cascade, const qfSparseCandidate* candidate,
                                             int32_t orientation, int32_t* score, int32_t startStage);
/* Still family; score divided by nStages - startStage. */
PORTIVA_API int32_t runSparseClassifier_32shift(const qfSparseCascade* cascade, const qfSparseCandidate* candidate,
                                                int32_t orientation, int32_t* score, int32_t startStage);
/* Window (x, y) of the run sums, normalised here, level set 2; 0 with score 0 for a flat window. */
PORTIVA_API int32_t fpqf_qfRunLUTSparseClassifierCascade(const qfSparseCascade* cascade, int32_t x, int32_t y,
                                                         int32_t orientation, int32_t* score);
PORTIVA_API int32_t fpqf_qfRunLUTSparseClassifierCascade_32shift(const qfSparseCascade* cascade, int32_t x, int32_t y,
                                                                 int32_t orientation, int32_t* score);

/* ---- Haar look-up-table cascades --------------------------------------------------------------------------------- */

typedef struct qfHaarCascade qfHaarCascade;
typedef struct qfHaarStage qfHaarStage;

/* Loads a Haar table (a mirror table with its base's record as `base`) for nScales scales 1.2^k; null when memory
 * runs out. The table is trusted, as for sparse tables. */
PORTIVA_API qfHaarCascade* fpqf_LoadLUTHidCascade(hMemMgr mem, const qfHaarCascade* base, const void* table,
                                                  int32_t nScales);

/* Binds the cascade to a 32-bit sum image, a squared-sum image (32- or 64-bit) and a 16-bit sum image, and computes
 * every feature's offsets for every scale and rotation set, and the packed words of scale 1.0. */
PORTIVA_API void fpqf_qfInitialCascade(qfHaarCascade* cascade, const void* sum, const void* sqsum, const void* sum16);
/* Points the window-corner pointers at the variance rectangle of `scale`; scale <= 0 changes nothing. */
PORTIVA_API void qfSetImagesForHaarClassifierCascade(qfHaarCascade* cascade, int32_t unused1, double scale,
                                                     int32_t unused2);
/* 1 when window (x, y) passes every stage at scale index j in rotation code 1..4 (score written), 0 when flat (score
 * 0) or rejected by stage 0, -k when rejected by stage k. */
PORTIVA_API int32_t qfRunLUTHaarClassifierCascade(const qfHaarCascade* cascade, int32_t x, int32_t y, int32_t rotation,
                                                  int32_t j, int32_t* score);

/* One stage's sum over the 32-bit sum image at `window` (the window's top-left entry) from the stage's rectangle list
 * of rotation set 0 (no digit), 1, 2 or 3 (digits 2, 3, 4) at a scale; the window passes the stage when the sum
 * exceeds the stage's threshold. */
PORTIVA_API int32_t qfComputeStageSum(const qfHaarStage* stage, const int32_t* offsets, int32_t invStd,
                                      const int32_t* window);
PORTIVA_API int32_t qfComputeStageSum2(const qfHaarStage* stage, const int32_t* offsets, int32_t invStd,
                                       const int32_t* window);
PORTIVA_API int32_t qfComputeStageSum3(const qfHaarStage* stage, const int32_t* offsets, int32_t invStd,
                                       const int32_t* window);
PORTIVA_API int32_t qfComputeStageSum4(const qfHaarStage* stage, const int32_t* offsets, int32_t invStd,
                                       const int32_t* window);

/* Short evaluators: one stage over a 16-bit integral (rows of 256 entries for _8, 512 for _9) from the stage's
 * packed words of scale 1.0, rotation set 0 (no digit), 1, 2 or 3 (digits 2, 3, 4); rectangle sums are taken
 * modulo 2^16. No detector uses them. */
PORTIVA_API int32_t qfComputeShortStageSum_8(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                             const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum2_8(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum3_8(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum4_8(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum_9(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                             const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum2_9(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum3_9(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
PORTIVA_API int32_t qfComputeShortStageSum4_9(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd,
                                              const uint16_t* window);
/* The short runners: stages from startStage on at aux16 element offset candidate->pos with the candidate's invStd;
 * results as qfRunLUTHaarClassifierCascade, the score divided by nStages. */
PORTIVA_API int32_t runClassifier_8(const qfHaarCascade* cascade, const qfSparseCandidate* candidate, int32_t j,
                                    int32_t rotation, int32_t* score, int32_t startStage);
PORTIVA_API int32_t runClassifier_9(const qfHaarCascade* cascade, const qfSparseCandidate* candidate, int32_t j,
                                    int32_t rotation, int32_t* score, int32_t startStage);
/* invStd of each candidate at scale 1.0 from the 16-bit and squared-sum corners (area 324); _FT reads squared sums
 * at a (y << 8) | x position, _FD at the position as it is. */
PORTIVA_API void ComputeInvVar_FT(const qfHaarCascade* cascade, int32_t unused, qfSparseCandidate* candidates,
                                  int32_t count);
PORTIVA_API void ComputeInvVar_FD(const qfHaarCascade* cascade, int32_t unused, qfSparseCandidate* candidates,
                                  int32_t count);

/* ---- Frame sampling ---------------------------------------------------------------------------------------------- */

/* Bilinear zoom of a whole plane at Q10 step (source pixels per output pixel x 1024), centre-aligned; width and
 * height are the destination's. The pyramid levels of the full-frame scan. */
PORTIVA_API void ZoomYUV420Y_bilinear(uint8_t* destination, int32_t sourcePitch, int32_t step, int32_t destinationPitch,
                                      const uint8_t* source, int32_t width, int32_t height);

/* Nearest sampling at a Q10 step s: output index i reads source index (512 + i s) >> 10; chroma kernels take the
 * chroma step 2 s and read (512 + i x chromaStep) >> 11. Widths and heights are the outputs'. */

/* Luma of plane 0 (one kernel under five names). */
PORTIVA_API void ZoomLPYIUV420Y(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src,
                                int32_t width, int32_t height);
PORTIVA_API void ZoomLPYIUV422Y(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src,
                                int32_t width, int32_t height);
PORTIVA_API void ZoomLPYUV420Y(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src,
                               int32_t width, int32_t height);
PORTIVA_API void ZoomYUV420Y(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src,
                             int32_t width, int32_t height);
PORTIVA_API void ZoomYUV422HY(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src,
                              int32_t width, int32_t height);
/* U and V planes from an interleaved chroma plane: NV12 and LPI422H pairs U, V; NV21 pairs V, U. */
PORTIVA_API void ZoomLPYIUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                                 int32_t width, int32_t height, int32_t srcPitch);
PORTIVA_API void ZoomLPYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                                int32_t width, int32_t height, int32_t srcPitch);
PORTIVA_API void ZoomLPYIUV422UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                                 int32_t width, int32_t height, int32_t srcPitch);
/* From two planes read with one pitch (I420; I422H). */
PORTIVA_API void ZoomYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                              const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch);
PORTIVA_API void ZoomYUV422HUV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                               const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch);
/* The same with the skin test: a label-mask byte below 2 whose sample fails 1816 u <= 1437 v and
 * 1437 v + 587 u >= 0 (u, v centred on 0) becomes 0; bytes of 2 and above are never changed. */
PORTIVA_API void ZoomLPYIUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask,
                                          const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                                          int32_t dstPitch, int32_t maskPitch);
PORTIVA_API void ZoomLPYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask,
                                         const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                                         int32_t dstPitch, int32_t maskPitch);
PORTIVA_API void ZoomLPYIUV422UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask,
                                          const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                                          int32_t dstPitch, int32_t maskPitch);
PORTIVA_API void ZoomYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask,
                                       const uint8_t* srcU, const uint8_t* srcV, int32_t width, int32_t height,
                                       int32_t srcPitch, int32_t dstPitch, int32_t maskPitch);
PORTIVA_API void ZoomYUV422HUV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask,
                                        const uint8_t* srcU, const uint8_t* srcV, int32_t width, int32_t height,
                                        int32_t srcPitch, int32_t dstPitch, int32_t maskPitch);
/* Packed 4:2:2 frames into luma and half-size U, V (even width): even rows luma only, odd rows luma and chroma
 * row r >> 1. NEGUYV422 inverts every byte. */
PORTIVA_API void ZoomYUV_UYV422(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step,
                                int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height,
                                int32_t chromaPitch);
PORTIVA_API void ZoomYUV_MONOUYV422(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step,
                                    int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height,
                                    int32_t chromaPitch);
PORTIVA_API void ZoomYUV_NEGUYV422(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step,
                                   int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height,
                                   int32_t chromaPitch);
PORTIVA_API void ZoomYUV_YUV422(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step,
                                int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height,
                                int32_t chromaPitch);
/* RGB frames: Y = (306 R + 601 G + 117 B) >> 10, U = 128 + (578 (B - Y) >> 10), V = 128 + (730 (R - Y) >> 10) from
 * the second pixel of each pair; chroma on odd rows (even rows for R5G6B5). */
PORTIVA_API void ZoomR5G6B5_YUV(uint8_t* dstY, int32_t srcPitch, int32_t step, int32_t lumaPitch, int32_t chromaPitch,
                                const uint8_t* src, int32_t width, int32_t height, uint8_t* dstU, uint8_t* dstV);
PORTIVA_API void ZoomYUV_R8G8B8(uint8_t* dstY, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step,
                                int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height);
PORTIVA_API void ZoomYUV_R8G8B8_still(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t chromaPitch,
                                      int32_t srcPitch, int32_t step, int32_t lumaPitch, const uint8_t* src,
                                      int32_t width, int32_t height);
/* The grey-UYVY mask: bytes below 2 whose chroma fails the skin test with threshold -8225 become 0; the last
 * width mod 4 bytes of every row become 0. */
PORTIVA_API void CreateImageMask_MONOUYV422(const int32_t* uPitch, const uint8_t* u, const int32_t* vPitch,
                                            const uint8_t* v, qfImage* mask);
/* Window zooms: winWidth x winHeight pixels centred on (cx, cy) of the source at `scale` source pixels per window
 * pixel, nearest; rows and columns whose samples would leave the source are left as they are (the caller clears the
 * window), samples are clamped to the source. The luma of each layout. */
PORTIVA_API void ZoomUYV422Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomYUV422Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomNEGUYV422Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                        int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                        float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomR5G6B5Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomR8G8B8Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomB5G6R5Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomB8G8R8A8Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                       int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                       float scale, int32_t cx, int32_t cy);
PORTIVA_API void ZoomB8G8R8Y_NN_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                     int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                     float scale, int32_t cx, int32_t cy);
/* The planar and two-plane member reads plane 0 of the frame record. */
struct __tag_QMFPQF_IMAGE;
PORTIVA_API void ZoomYUV420Y_NN_rect(uint8_t* dst, int32_t dstPitch, const struct __tag_QMFPQF_IMAGE* frame,
                                     int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, int32_t winWidth,
                                     int32_t winHeight, float scale, int32_t cx, int32_t cy);
/* The bilinear window crop of a detection plane, by the rules of ZoomFDYUV420Y_bilinear_rect. */
PORTIVA_API void ZoomYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                           int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight,
                                           float scale, int32_t cx, int32_t cy);

/* ---- Still-image preparation ------------------------------------------------------------------------------------ */

/* The still detector's base image and skin mask, one kernel per format: luma of the source (srcWidth x srcHeight)
 * zoomed bilinearly at the Q16 step into dst (dstWidth x dstHeight), every sample clamped to the source; the mask
 * (dstWidth / 2 x dstHeight / 2, its own pitch, set to 1 by the caller) gets 0 wherever the chroma lies outside the
 * skin region 1816 U - 1437 V <= 48512 and 587 U + 1437 V >= 259072. */
PORTIVA_API void ZoomFDGrayAndSkin_YUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                          const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                          qfImage* mask, int32_t step, const uint8_t* srcU, const uint8_t* srcV,
                                          int32_t chromaPitch);
PORTIVA_API void ZoomFDGrayAndSkin_YUV422H(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                           const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                           qfImage* mask, int32_t step, const uint8_t* srcU, const uint8_t* srcV,
                                           int32_t chromaPitch);
/* NV12 (U first) and LPI422H take the interleaved plane; NV21 has V first. */
PORTIVA_API void ZoomFDGrayAndSkin_LPYIUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                             const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                             qfImage* mask, int32_t step, const uint8_t* srcUV, int32_t chromaPitch);
PORTIVA_API void ZoomFDGrayAndSkin_LPYUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                            const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                            qfImage* mask, int32_t step, const uint8_t* srcVU, int32_t chromaPitch);
PORTIVA_API void ZoomFDGrayAndSkin_LPYIUV422(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                             const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                             qfImage* mask, int32_t step, const uint8_t* srcUV, int32_t chromaPitch);
/* YUYV: chroma tested inline on even rows; the mask is given as pixels and pitch. */
PORTIVA_API void ZoomFDGrayAndSkin_YUV422(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                          const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                          uint8_t* mask, int32_t maskPitch, int32_t step);
/* BGR888: luma (117 B + 601 G + 306 R) >> 10 of the bilinear channels; chroma tested on even rows. */
PORTIVA_API void B8G8R8ToYUV420_Bistretch(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                          const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                          qfImage* mask, int32_t step);
/* The verification crop: dstWidth x dstHeight samples around (cx, cy) of the source at `ratio` source pixels per
 * crop pixel, Q10 bilinear. Rows and columns whose samples would leave the source keep their old values (the left
 * margin in steps of four). */
PORTIVA_API void ZoomFDYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                                             int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                                             float ratio, int32_t cx, int32_t cy);

PORTIVA_END_DECLS

#endif /* PORTIVA_FACE_DETECT_KERNELS_H */
