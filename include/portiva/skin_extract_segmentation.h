/*
 * The segmentation library beneath the skin extraction calls: records, image zoom and conversion, colour
 * histograms, mask drawing, morphology, graph cut and max-flow, connected regions, the component's fixed-point
 * math and colour conversions. The extraction calls of portiva/skin_extract.h are built from these; they are
 * exported for hosts that drive single stages.
 *
 * Ownership: every create operation allocates through the memory handle it is given, and the matching release
 * frees through the same handle; views own nothing. Work memory is released on every return path. Copy operations
 * take the source first. Null required arguments are refused with a code before anything changes.
 *
 * Arithmetic is part of each result: integer divisions truncate toward zero, shifts of signed values are
 * arithmetic, and a float becomes an integer by truncation toward zero.
 */
#ifndef PORTIVA_SKIN_EXTRACT_SEGMENTATION_H
#define PORTIVA_SKIN_EXTRACT_SEGMENTATION_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/skin_extract.h"

PORTIVA_BEGIN_DECLS

/* ---- Records ------------------------------------------------------------------------------------------------- */

/* A row-pointer image: made only by qfvideomskd_CreateImg. lDepth is bits a sample (8 bytes, 32 i32 planes);
 * pixel (x, y) channel k of an 8-bit image is ppRows[y][x * lChannels + k]. A view made from a Msk has no rows. */
typedef struct {
  int32_t lWidth;
  int32_t lHeight;
  int32_t lPitch;
  int32_t lSize; /* lPitch * lHeight */
  int32_t lChannels;
  int32_t lDepth;
  uint8_t* pData;
  uint8_t** ppRows;
} MyImg;

/* A mask with the rectangle that holds its region (right and bottom exclusive; empty when left >= right or
 * top >= bottom). */
typedef struct {
  uint8_t* pData;
  int32_t lPitch;
  int32_t lWidth;
  int32_t lHeight;
  QSE_RECT rcValid;
} Mask;

/* A block of an image: the rectangle it covers there. */
typedef struct {
  int32_t lWidth;
  int32_t lHeight;
  int32_t lPitch;
  uint8_t* pData;
  QSE_RECT rcBlock;
} Block;

/* A colour histogram: the caller sets the bins before qfvideomskd_HistCreate; lTotal counts pixels (hard counting)
 * or holds the largest cell (soft counting). Cell of bins (i0, i1, i2): (i0 * lBins1 + i1) * lBins2 + i2. */
typedef struct {
  int32_t lBins0;
  int32_t lBins1;
  int32_t lBins2;
  int32_t lTotal;
  int32_t* plCounts;
} Hist;

/* One face as the matting takes it: rectangle in crop pixels (right, bottom exclusive), roll in degrees, landmark
 * count (95, 16, 4; 11 the outline polygon of FaceMaskFromFaceRect; else none) and points. */
typedef struct {
  int32_t lLeft;
  int32_t lTop;
  int32_t lRight;
  int32_t lBottom;
  int32_t lRoll;
  int32_t lPtNum;
  int32_t* pPoints;
} FaceItem;

/* A region of the labelling: inclusive box, pixel count and mean position. */
typedef struct {
  int32_t lLabel;
  int32_t lLeft;
  int32_t lTop;
  int32_t lRight;
  int32_t lBottom;
  int32_t lArea;
  int32_t lCenterX;
  int32_t lCenterY;
} RgnInfo;

/* The video colour model: bins a channel, the two totals, n^3 counts each. */
typedef struct {
  int32_t lBins;
  int32_t lFgTotal;
  int32_t lBgTotal;
  int32_t* plFgCounts;
  int32_t* plBgCounts;
} QSE_COLOUR_MODEL;

/* ---- The max-flow graph: nodes and edges are indices into two flat arrays; -1 is none ------------------------ */

typedef struct {
  int32_t lFirstLink; /* first outgoing edge */
  int32_t lParent;    /* edge to the parent, or -1 free, -2 terminal, -3 orphan */
  int32_t lNext;      /* next active node; -1 not queued; the last of a queue points to itself */
  int32_t lDist;      /* distance to the terminal (compared unsigned) */
  int32_t lTrCap;     /* residual terminal capacity: positive toward the source, negative toward the sink */
  int32_t lTimeStamp; /* compared unsigned */
  int32_t lFlags;     /* bit 0: the node is on the sink side */
} FgraphNode;

typedef struct {
  int32_t lHead;
  int32_t lNext;
  int32_t lSister;
  int32_t lRCap;
} FgraphLink;

/* An orphan-list item; the first item of each block holds the block's address in llNode and the previous block
 * in pNext. */
typedef struct FgraphItem {
  int64_t llNode;
  struct FgraphItem* pNext;
} FgraphItem;

typedef struct {
  int32_t lNodeNum;
  int32_t lLinkNum;
  FgraphNode* pNodes;
  FgraphLink* pLinks;
  int32_t lNodeLimit; /* node slots + 1 */
  int32_t lLinkLimit;
  int32_t lQueueNextFirst;
  int32_t lQueueNextLast;
  int32_t lQueueCurFirst;
  int32_t lQueueCurLast;
  int32_t lTime;
  uint32_t lFlow; /* total flow; wraps, nothing reads it */
  FgraphItem* pOrphanFirst;
  FgraphItem* pOrphanLast;
  FgraphItem* pFreeItems;
  FgraphItem* pItemBlocks;
} Fgraph;

/* ---- Math (table-driven, the same bits on every processor) ---------------------------------------------------- */

PORTIVA_API uint32_t LSQRT(uint32_t n);
PORTIVA_API float FSQRT(float x);
PORTIVA_API float FSIN(float radians);
PORTIVA_API float FCOS(float radians);
PORTIVA_API float FACOS(float x);
PORTIVA_API float FATAN(float x);
PORTIVA_API float FEXP(float x);
PORTIVA_API float LLOG(int32_t n);
PORTIVA_API float FLOG(float x);
PORTIVA_API float FPOW(float x, float y);
PORTIVA_API uint32_t RANDOM(uint32_t* state);

/* ---- Colour: full-range BT.601 in Q15 -------------------------------------------------------------------------- */

PORTIVA_API void qfvideomskd_YUV2RGB(uint32_t yuv, uint32_t* rgb);
PORTIVA_API void qfvideomskd_RGB2YUV(uint32_t rgb, uint32_t* yuv);
PORTIVA_API void qfvideomskd_RGB2Y(uint32_t r, uint32_t g, uint32_t b, uint8_t* y);

/* Whole images: source, source pitch, destination, destination pitch, width, height. Multi-plane sides are arrays
 * of three plane pointers and three pitches (Y, U or the chroma plane, V). */
#define QSE_DECLARE_FROM_BGR(name, Out, OutPitch)                                                           \
  PORTIVA_API void name(const uint8_t* bgr, int32_t bgr_pitch, Out out, OutPitch out_pitch, uint32_t width, \
                        uint32_t height);
#define QSE_DECLARE_TO_BGR(name, In, InPitch) \
  PORTIVA_API void name(In in, InPitch in_pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t width, uint32_t height);
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2Y, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2UYVY, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUYV, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2Y1VY0U, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YYUV, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2Y8U4V4, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2RGB565, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2RGB, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_RGBIMG2RGB565, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_RGBIMG2BGR, uint8_t*, int32_t)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV420LP, uint8_t**, int32_t*)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV420VU, uint8_t**, int32_t*)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV422LP, uint8_t**, int32_t*)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV444Planar, uint8_t**, int32_t*)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV422Planar, uint8_t**, int32_t*)
QSE_DECLARE_FROM_BGR(qfvideomskd_BGRIMG2YUV420Planar, uint8_t**, int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUVIMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_RGB565IMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_UYVYIMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_YUYVIMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_Y1VY0UIMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_YYUVIMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_Y8U4V4IMG2BGR, const uint8_t*, int32_t)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV420LPIMG2BGR, uint8_t* const*, const int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV420VUIMG2BGR, uint8_t* const*, const int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV422LPIMG2BGR, uint8_t* const*, const int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV444PlanarIMG2BGR, uint8_t* const*, const int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV422PlanarIMG2BGR, uint8_t* const*, const int32_t*)
QSE_DECLARE_TO_BGR(qfvideomskd_YUV420PlanarIMG2BGR, uint8_t* const*, const int32_t*)
#undef QSE_DECLARE_FROM_BGR
#undef QSE_DECLARE_TO_BGR

/* ---- Img, MyImg, Msk, Block and Faceinfo ------------------------------------------------------------------------- */

PORTIVA_API int32_t qfvideomskd_ImgCreate(hMemMgr mem, Img* image, int32_t format, int32_t width, int32_t height);
PORTIVA_API void qfvideomskd_ImgRelease(hMemMgr mem, Img* image);
PORTIVA_API int32_t qfvideomskd_ImgCpy(const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_ImgLocRect(hMemMgr mem, const Img* source, const QSE_RECT* rect, Img* target);

PORTIVA_API MyImg* qfvideomskd_CreateImg(hMemMgr mem, int32_t width, int32_t height, int32_t depth, int32_t channels);
PORTIVA_API void qfvideomskd_ReleaseImg(hMemMgr mem, MyImg** image);
PORTIVA_API MyImg* qfvideomskd_CopyImg(hMemMgr mem, const MyImg* source);
PORTIVA_API int32_t qfvideomskd_CopyImg2(hMemMgr mem, MyImg* target, const MyImg* source);
PORTIVA_API int32_t qfvideomskd_GetMskArear(const MyImg* image, int32_t value);
PORTIVA_API MyImg* qfvideomskd_MskAbstract(hMemMgr mem, const MyImg* a, const MyImg* b);

PORTIVA_API int32_t qfvideomskd_MskCreate(hMemMgr mem, Msk* mask, int32_t width, int32_t height);
PORTIVA_API void qfvideomskd_MskRelease(hMemMgr mem, Msk* mask);
PORTIVA_API int32_t qfvideomskd_MskCpy(hMemMgr mem, const Msk* source, Msk* target);
PORTIVA_API int32_t qfvideomskd_Thres_Msk(Msk* mask, int32_t threshold);
PORTIVA_API int32_t qfvideomskd_UnionMask(const Msk* source, Msk* target);
PORTIVA_API int32_t qfvideomskd_MskBound(const Msk* mask, int32_t value, QSE_RECT* box);

PORTIVA_API int32_t qfvideomskd_BlockCreate(hMemMgr mem, Block* block, const QSE_RECT* rect);
PORTIVA_API void qfvideomskd_BlockRelease(hMemMgr mem, Block* block);

PORTIVA_API int32_t qfvideomskd_FaceinfoCpy(hMemMgr mem, const Faceinfo* source, Faceinfo* target);
PORTIVA_API void qfvideomskd_FaceinfoRelease(hMemMgr mem, Faceinfo* faces);
PORTIVA_API int32_t qfvideomskd_FaceinfoAdjust(Faceinfo* faces, int32_t width, int32_t height);
PORTIVA_API int32_t qfvideomskd_FaceinfoResize(hMemMgr mem, float scale_x, float scale_y, const Faceinfo* source,
                                               Faceinfo* target);

PORTIVA_API Msk* qfvideomskd_TranToMyMask(Msk* out, const MyImg* image);
PORTIVA_API Msk* qfvideomskd_MyImgToMyMask(Msk* out, const MyImg* image);
PORTIVA_API MyImg* qfvideomskd_MyMaskToMyImg(MyImg* out, const Msk* mask);
PORTIVA_API void qfvideomskd_U1to_I32(const MyImg* bytes, MyImg* values);
PORTIVA_API void U1to_I32_Thres(const MyImg* bytes, MyImg* values, int32_t threshold);
PORTIVA_API void qfvideomskd_I32to_U1(const MyImg* values, MyImg* bytes);
PORTIVA_API int32_t qfvideomskd_RAWImg2QSE(const MyImg* source, Img* target);
PORTIVA_API int32_t qfvideomskd_QSE2RAWImg(const Img* source, MyImg* target);

/* ---- Zoom, crop and conversion ----------------------------------------------------------------------------------- */

PORTIVA_API int32_t qfvideomskd_ImgLocZoom(hMemMgr mem, const Img* source, float zoom, const QSE_RECT* rect,
                                           Img* target);
PORTIVA_API int32_t qfvideomskd_ImgZoomOut_Simple(hMemMgr mem, const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_ImgZoomOut_YUYV(const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_ImgZoomOut_BGR(const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_ImgZoomOut(const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_ImgTrans(const Img* source, Img* target);
/* Decimation by whole factors of the planar layouts (16 and 33 resample to the destination's size). */
PORTIVA_API int32_t qfvideomskd_ImgZoomOut_SimpleIntegr(hMemMgr mem, const Img* source, Img* target, int32_t kx,
                                                        int32_t ky);
/* A B,G,R image decimated by k into a destination made here. */
PORTIVA_API int32_t qfvideomskd_ImgDownSapling(hMemMgr mem, int32_t k, const Img* source, Img* target);
PORTIVA_API int32_t qfvideomskd_BlockZoomOut_Simple(const Block* source, Block* target);
/* Copies a block into (direction 0) or out of one plane of a two-plane 4:2:0 image: channel 0 luma, 1 and 2 the
 * first and second byte of the chroma pairs. */
PORTIVA_API int32_t qfvideomskd_UpdateBlock(Img* image, Block* block, int32_t channel, int32_t direction);
/* Bilinear resize to the destination's size: gray and B,G,R in Q7 through the row tables, B,G,R in Q8 by pitch. */
PORTIVA_API void qfvideomskd_Resize_grey(const MyImg* source, MyImg* target);
PORTIVA_API void qfvideomskd_Resize_BGR(const MyImg* source, MyImg* target);
PORTIVA_API void qfvideomskd_Resize_BGR2(const MyImg* source, MyImg* target);
PORTIVA_API int32_t qfvideomskd_TransformRect(const QSE_RECT* rect, QSE_RECT* out, int32_t width, int32_t height,
                                              int32_t origin_x, int32_t origin_y, float scale);
PORTIVA_API int32_t qfvideomskd_GetRolledSize(int32_t width, int32_t height, int32_t roll, int32_t* out_width,
                                              int32_t* out_height);

/* ---- Colour histograms ------------------------------------------------------------------------------------------- */

PORTIVA_API int32_t qfvideomskd_HistCreate(hMemMgr mem, Hist* hist);
PORTIVA_API void qfvideomskd_HistRelease(hMemMgr mem, Hist* hist);
PORTIVA_API int32_t qfvideomskd_CalcHistogram(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                              Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Histo_BGR(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                          Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Hist_YUYV(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                          Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Histo_TriLinear_BGR(const Img* image, const MyImg* mask, Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Hist_TriLinear_YUYV(const Img* image, const MyImg* mask, Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Histo_BGR_TriLinear(const Img* image, const MyImg* mask, int32_t fg_value,
                                                    int32_t bg_value, Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Hist_YUYV_TriLinear(const Img* image, const MyImg* mask, int32_t fg_value,
                                                    int32_t bg_value, Hist* fg, Hist* bg);
PORTIVA_API int32_t qfvideomskd_Hist_TriLinearAdd(uint32_t pixel, int32_t* cells, int32_t weight, int32_t bins0,
                                                  int32_t bins1, int32_t bins2);

/* ---- Mask drawing (8-bit one-channel MyImg; ellipse records are three points P0, P1, P2) --------------------------
 */

PORTIVA_API int32_t qfvideomskd_FillCircle(MyImg* image, const int32_t centre[2], int32_t radius, int32_t value);
PORTIVA_API int32_t qfvideomskd_FillEllipse(MyImg* image, const int32_t ellipse[6], int32_t value);
PORTIVA_API int32_t qfvideomskd_FillCircleHalf(MyImg* image, const int32_t ellipse[6], int32_t value);
PORTIVA_API int32_t qfvideomskd_FillEllipseHalf(MyImg* image, const int32_t ellipse[6], int32_t value);
/* Fading halves: v (1 - 0.6 d / R) at distance d from the centre; the box of what they touched (right and bottom
 * exclusive) is written unless the shape is degenerate. */
PORTIVA_API int32_t qfvideomskd_FillCircleHalf_Weaken(MyImg* image, const int32_t ellipse[6], int32_t value,
                                                      QSE_RECT* box);
PORTIVA_API int32_t qfvideomskd_FillEllipseHalf_Weaken(MyImg* image, const int32_t ellipse[6], int32_t value,
                                                       QSE_RECT* box);
/* A disc whose value falls from v at the reference point to 0 at the radius (the larger of two distances for the
 * second form); a radius of 0 draws nothing. */
PORTIVA_API int32_t qfvideomskd_FillCircle_Weaken(MyImg* image, const int32_t centre[2], int32_t ref_x, int32_t ref_y,
                                                  int32_t radius, int32_t value);
PORTIVA_API int32_t qfvideomskd_FillCircle_Weaken2(MyImg* image, const int32_t centre[2], int32_t x1, int32_t y1,
                                                   int32_t x2, int32_t y2, int32_t radius, int32_t value);
/* Even-odd scan fill of the closed polygon over the rectangle's rows and columns; QSE_ERR_MEMORY when the crossing
 * buffer cannot be made. */
PORTIVA_API int32_t qfvideomskd_FillPolyRgn(hMemMgr mem, uint8_t* data, int32_t pitch, const QSE_RECT* rect,
                                            const int32_t* points, int32_t count, int32_t value);

/* ---- Morphology and smoothing, in place ----------------------------------------------------------------------------
 */

PORTIVA_API int32_t qfvideomskd_AverageFilter_Fast(hMemMgr mem, MyImg* image, int32_t radius);
PORTIVA_API int32_t qfvideomskd_SmoothBinaryImg(hMemMgr mem, MyImg* mask, int32_t radius, int32_t passes, int32_t low,
                                                int32_t high);
PORTIVA_API int32_t qfvideomskd_CloseOperation3(hMemMgr mem, MyImg* mask, int32_t radius);
PORTIVA_API int32_t qfvideomskd_Dilate_cross(hMemMgr mem, MyImg* mask, int32_t radius);
PORTIVA_API int32_t qfvideomskd_Erosion_cross(hMemMgr mem, MyImg* mask, int32_t radius);
PORTIVA_API int32_t qfvideomskd_AverageFilterClr_Fast(hMemMgr mem, MyImg* image, int32_t radius);
/* Cross dilation of arm r, then cross erosion of arm r / 2, over the interior of radius r. */
PORTIVA_API int32_t qfvideomskd_CloseOperation2(hMemMgr mem, MyImg* mask, int32_t radius);
/* Soft dilation: pixels below the threshold take 204/256 of the square's maximum, for each pass. */
PORTIVA_API int32_t qfvideomskd_Dilate(hMemMgr mem, MyImg* mask, int32_t radius, int32_t passes, int32_t threshold);
/* Disc means: pixels below the threshold take the mean of the disc's values at or above it, then the reverse. */
PORTIVA_API int32_t qfvideomskd_CloseOperation(hMemMgr mem, MyImg* mask, int32_t radius, int32_t threshold);
/* The mask scaled by s about the centre, then moved by (dx, dy); a scale of 0 gives QSE_ERR_GEOMETRY. */
PORTIVA_API int32_t qfvideomskd_TranformMsk(hMemMgr mem, MyImg* mask, const int32_t centre[2], int32_t dx, int32_t dy,
                                            float scale);
PORTIVA_API int32_t qfvideomskd_TranslateMsk(hMemMgr mem, MyImg* mask, int32_t dx, int32_t dy);

/* ---- Region statistics and hole filling ------------------------------------------------------------------------- */

/* Gaussian record: means m0, m1, m2, then variances var0, var1, var2. */
PORTIVA_API int32_t qfvideomskd_Regn_Gauss(const Img* image, const MyImg* mask, int32_t gauss[6]);
PORTIVA_API int32_t qfvideomskd_Regn_Gauss_3Chnls(const Img* image, const MyImg* mask, int32_t gauss[6]);
PORTIVA_API int32_t qfvideomskd_Regn_Gauss_YUYV(const Img* image, const MyImg* mask, int32_t gauss[6]);
/* Holes (regions of values other than 255 - v away from the outer two pixels) of a 32-bit plane become 255. */
PORTIVA_API int32_t qfvideomskd_Region_Filling(hMemMgr mem, MyImg* plane, int32_t value);
/* The same, only where the 8-bit face mask is 255. */
PORTIVA_API int32_t qfvideomskd_Fill_FaceRegion(hMemMgr mem, MyImg* plane, int32_t value, const MyImg* face);
/* Closing by a disc of radius 3 with the given value; the outer three rows and columns stay. */
PORTIVA_API int32_t qfvideomskd_Region_Contact(hMemMgr mem, MyImg* mask, int32_t value);
/* Statistics of the three-byte pixels whose mask byte equals the value, the image's one-pixel border left out;
 * QSE_ERR_NO_EXTENT for none. */
PORTIVA_API int32_t qfvideomskd_Region_Gaussian_BGR(const MyImg* image, const MyImg* mask, int32_t value,
                                                    int32_t gauss[6]);
PORTIVA_API int32_t qfvideomskd_ColorGauss(const MyImg* image, int32_t gauss[6]);
/* Over a box of the image; the mask covers the box, its pixel (0, 0) at the box's top-left. */
PORTIVA_API int32_t qfvideomskd_Region_Colorgaussian_Local(const MyImg* image, const MyImg* mask, int32_t value,
                                                           int32_t gauss[6], const QSE_RECT* box);
/* Count histogram of the masked pixels: lBins a channel (1..256), cells made here (the caller frees them). */
typedef struct {
  int32_t lBins;
  int32_t lTotal;
  int32_t* plCells;
} QSE_COUNT_HIST;
PORTIVA_API int32_t qfvideomskd_Region_Histgram(hMemMgr mem, const MyImg* image, const MyImg* mask, int32_t value,
                                                QSE_COUNT_HIST* hist);

/* ---- Connected regions and region filter ------------------------------------------------------------------------ */

PORTIVA_API int32_t qfvideomskd_Connectivity_labeling2(hMemMgr mem, MyImg* input, int32_t background, MyImg* labels,
                                                       RgnInfo** regions);
/* The same labelling through the row tables; it leaves the background value in the input's first row and column. */
PORTIVA_API int32_t qfvideomskd_Connectivity_labeling(hMemMgr mem, MyImg* input, int32_t background, MyImg* labels,
                                                      RgnInfo** regions);
/* Joins two provisional labels of a table whose lLabel fields hold the parents; returns the new root. */
PORTIVA_API int32_t qfvideomskd_Label_Union(RgnInfo* table, int32_t a, int32_t b);
/* Labels a copy of the plane, keeps the region chosen by size and nearness to the reference rectangle's centre
 * (255; the rest 0, or 64 for the second form), writes its inclusive box and returns its pixel count. */
PORTIVA_API int32_t qfvideomskd_Maxregion_labeling(hMemMgr mem, MyImg* plane, int32_t background, int32_t box[4],
                                                   const int32_t reference[4]);
PORTIVA_API int32_t qfvideomskd_Maxregion_labeling2(hMemMgr mem, MyImg* plane, int32_t background, int32_t box[4],
                                                    const int32_t reference[4]);
PORTIVA_API int32_t qfvideomskd_Region_Filter(hMemMgr mem, MyImg* matte, int32_t mode, int32_t landmark_kind,
                                              const FaceItem* face);
PORTIVA_API int32_t qfvideomskd_LineFilterByFeaturePts(const MyImg* source, const QSE_RECT* face, int32_t landmark_kind,
                                                       const int32_t* points, MyImg* target);
PORTIVA_API int32_t qfvideomskd_Line_Erase(MyImg* image, const QSE_RECT* zone, int32_t min_length);
/* Runs of 255 of at most the length that a value other than 255 ends are cleared, rows then columns. */
PORTIVA_API int32_t qfvideomskd_Line_Erase2(MyImg* image, int32_t min_length);
PORTIVA_API int32_t qfvideomskd_RotatePts(int32_t angle, int32_t width, int32_t height, int32_t* points, int32_t count);
PORTIVA_API void qfvideomskd_RotateRect_ByAngle(int32_t angle, int32_t width, int32_t height, QSE_RECT* rect,
                                                int32_t* point);

/* ---- Initial face region ---------------------------------------------------------------------------------------- */

/* Colour-test record: means m0, m1, m2, then thresholds t0, t1, t2 (squared distances). */
PORTIVA_API int32_t qfvideomskd_Init_Face_Rgn(hMemMgr mem, const Img* image, const FaceItem* face, MyImg* mask);
PORTIVA_API int32_t qfvideomskd_Init_Rgn_ByGauss_3Chnls(const Img* image, const QSE_RECT* box, const int32_t test[6],
                                                        MyImg* mask);
/* The region above a parabola whose lowest point is (centre, bottom), full in its upper fifth; its box. */
PORTIVA_API void qfvideomskd_Parabola(int32_t top, int32_t bottom, int32_t left, int32_t right, MyImg* output,
                                      QSE_RECT* box);
PORTIVA_API int32_t qfvideomskd_Generate_Prior_Map5(const QSE_RECT* face, MyImg* output, QSE_RECT* box);
/* A face box found in a source where 255 marks pixels outside the face, drawn as the parabola region at the origin. */
PORTIVA_API void qfvideomskd_Generate_Prior_Map4(const int32_t origin[2], const MyImg* source, MyImg* output,
                                                 QSE_RECT* box);
/* Grows the mask's 255 region by its colour into a band below the box and one above it placed by the landmarks
 * (count 0, 16 or 95). QSE_ERR_NO_EXTENT when the region is empty. */
PORTIVA_API int32_t qfvideomskd_Extend_InitRegion(const MyImg* image, MyImg* mask, const QSE_RECT* face,
                                                  const QSE_RECT* box, int32_t count, const int32_t* points);
PORTIVA_API int32_t qfvideomskd_Init_Rgn_ByGauss_YUYV(const Img* image, const QSE_RECT* box, const int32_t test[6],
                                                      MyImg* mask);

/* ---- Graph cut and max-flow ---------------------------------------------------------------------------------------
 */

PORTIVA_API int32_t qfvideomskd_Alloc_Fgraph(hMemMgr mem, Fgraph* graph, int32_t nodes, int32_t links);
PORTIVA_API int32_t qfvideomskd_Add_Node(Fgraph* graph);
PORTIVA_API int32_t qfvideomskd_Add_Edge(Fgraph* graph, int32_t i, int32_t j, int32_t capacity,
                                         int32_t reverse_capacity);
PORTIVA_API int32_t qfvideomskd_Set_t_Weight(Fgraph* graph, int32_t i, int32_t source_capacity, int32_t sink_capacity);
PORTIVA_API int32_t qfvideomskd_MaxFlow(hMemMgr mem, Fgraph* graph);
PORTIVA_API int32_t qfvideomskd_Free_Fgraph(hMemMgr mem, Fgraph* graph);
PORTIVA_API FgraphItem* qfvideomskd_Fgraph_NewItem(hMemMgr mem, Fgraph* graph);
PORTIVA_API void qfvideomskd_Fgraph_SetOrphan(hMemMgr mem, Fgraph* graph, int32_t node);

/* Stores a flag; nothing in the component reads it. */
PORTIVA_API void qfvideomskd_Set_Foreground(int32_t flag);
/* Dense cut of a face crop (formats 16, 32, 33): output 255 on the face side, 0 on the background side. The prior
 * map (32-bit, read for format 33) raises the background capacity where it is positive. */
PORTIVA_API int32_t qfvideomskd_Grabcuts_Img(hMemMgr mem, const Img* crop, const MyImg* mask, const int32_t rect[4],
                                             MyImg* output, const MyImg* prior);
/* Cut of the undecided band (128) of a trimap with a video colour model. */
PORTIVA_API int32_t qfvideomskd_Grabcuts_video(hMemMgr mem, const Img* crop, const MyImg* trimap,
                                               const QSE_COLOUR_MODEL* model, MyImg* output);

/* ---- Still-image face matting ------------------------------------------------------------------------------------ */

PORTIVA_API int32_t qfvideomskd_Facematting_Img(hMemMgr mem, const Img* image, const FaceItem* face, MyImg* matte,
                                                int32_t flag);
PORTIVA_API int32_t qfvideomskd_Trans95ptsTo16pts(const int32_t* points95, int32_t* points16, int32_t width,
                                                  int32_t height);
PORTIVA_API int32_t qfvideomskd_GetCircleFromPts16(const int32_t* points16, int32_t centre[2], int32_t* radius);
PORTIVA_API int32_t qfvideomskd_GetEllipseFromPts16(const int32_t* points16, int32_t ellipse[6]);

/* ---- Mask library: Mask records with a valid rectangle ----------------------------------------------------------- */

/* Pixel callbacks: a match test (pixel, reference) -> non-zero for a match, and a new value (pixel, fill). */
typedef int32_t (*QSE_PIXEL_FUNC)(int32_t pixel, int32_t value);

PORTIVA_API int32_t qfvideomskd_JMemLength(int32_t n);
PORTIVA_API void qfvideomskd_JMemSet(void* p, int32_t value, int32_t n);
PORTIVA_API void qfvideomskd_JMemCpy(void* dst, const void* src, int32_t n);
PORTIVA_API void qfvideomskd_JImgMemCpy(void* dst, int32_t dst_pitch, const void* src, int32_t src_pitch,
                                        int32_t row_bytes, int32_t rows);
PORTIVA_API void* qfvideomskd_JMemAlloc(hMemMgr mem, int32_t n);
PORTIVA_API void qfvideomskd_JMemFree(hMemMgr mem, void* p);

/* The data is not cleared; rcValid starts empty. */
PORTIVA_API int32_t qfvideomskd_MaskCreate(hMemMgr mem, Mask* mask, int32_t width, int32_t height);
PORTIVA_API void qfvideomskd_MaskRelease(hMemMgr mem, Mask* mask);
/* QSE_ERR_MASK_SIZE when the sizes differ (nothing is copied). */
PORTIVA_API int32_t qfvideomskd_MaskCpy(const Mask* source, Mask* target);
PORTIVA_API void qfvideomskd_MaskSet(Mask* mask, int32_t value);
PORTIVA_API Mask* qfvideomskd_MyImgToMask(Mask* out, const MyImg* image);
PORTIVA_API MyImg* qfvideomskd_MaskToMyImg(MyImg* out, const Mask* mask);
PORTIVA_API void qfvideomskd_RectTrim(QSE_RECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
PORTIVA_API void qfvideomskd_RectUnion(QSE_RECT* out, const QSE_RECT* a, const QSE_RECT* b);
PORTIVA_API void qfvideomskd_RectIntersect(QSE_RECT* out, const QSE_RECT* a, const QSE_RECT* b);
/* rcValid becomes the box of the non-zero pixels (right and bottom one past the last); (0, 0, 0, 0) for none. */
PORTIVA_API void qfvideomskd_MaskRange(Mask* mask);
PORTIVA_API QSE_RECT* qfvideomskd_MaskValidRect(QSE_RECT* out, const Mask* mask, int32_t value);
PORTIVA_API uint32_t qfvideomskd_MaskLineRange(const uint8_t* row, int32_t length, int32_t threshold);
/* (mean row, mean column) of the pixels at or above the threshold. */
PORTIVA_API int32_t* qfvideomskd_MaskCenter(int32_t out[2], const Mask* mask, int32_t threshold);
PORTIVA_API int32_t qfvideomskd_MaskFill(Mask* mask, QSE_PIXEL_FUNC match, int32_t reference, QSE_PIXEL_FUNC set,
                                         int32_t fill);
PORTIVA_API void qfvideomskd_MaskFill_Spec(Mask* mask, int32_t from, int32_t to);
/* Two masks of one size into a third of that size (which may be either); QSE_ERR_MASK_SIZE changes nothing. */
PORTIVA_API int32_t qfvideomskd_MaskUnion(const Mask* a, const Mask* b, Mask* out);
PORTIVA_API int32_t qfvideomskd_MaskIntersect(const Mask* a, const Mask* b, Mask* out);
PORTIVA_API int32_t qfvideomskd_MaskSub(const Mask* a, const Mask* b, Mask* out);
PORTIVA_API int32_t qfvideomskd_MaskZoomOut(const Mask* source, Mask* target);
PORTIVA_API int32_t qfvideomskd_MaskOffset(hMemMgr mem, Mask* mask, int32_t dx, int32_t dy);
PORTIVA_API int32_t qfvideomskd_MaskClose_Cross(hMemMgr mem, Mask* mask, int32_t radius);
PORTIVA_API int32_t qfvideomskd_MaskErod_Cross(hMemMgr mem, const Mask* source, Mask* target, int32_t radius);
PORTIVA_API int32_t qfvideomskd_MaskErode(hMemMgr mem, const Mask* source, Mask* target, int32_t size);
PORTIVA_API int32_t qfvideomskd_MaskDilate(hMemMgr mem, const Mask* source, Mask* target, int32_t size);
/* 4-connected depth-first fill from a seed in rcValid (0 outside it); a new-value function's result is carried to
 * the following pixels. rcValid becomes the filled box. The count filled, or QSE_ERR_MEMORY. */
PORTIVA_API int32_t qfvideomskd_MaskFillBySeed(hMemMgr mem, Mask* mask, int32_t seed_x, int32_t seed_y,
                                               QSE_PIXEL_FUNC match, int32_t reference, QSE_PIXEL_FUNC set,
                                               int32_t fill);
/* Span fill of the pixels equal to the value, with the caller's stack of three i32 a segment. */
PORTIVA_API int32_t qfvideomskd_MaskFillBySeed_ScanLine_Spec(Mask* mask, int32_t seed_x, int32_t seed_y, int32_t value,
                                                             int32_t fill, int32_t* stack, int32_t capacity);
/* 8-connected regions of the pixels unlike the background inside rcValid: labels (one i32 a pixel of rcValid, the
 * caller clears them) and *regions (five i32 each: inclusive box in mask coordinates, count; freed with MMemFree).
 * The count, QSE_ERR_NONE_FOUND when the label table runs full, QSE_ERR_NOTHING for null arguments. */
PORTIVA_API int32_t qfvideomskd_GetAllConnectRgn(hMemMgr mem, const Mask* mask, int32_t background, int32_t* labels,
                                                 int32_t** regions);
/* One-pass 4-connected colouring into 16-bit labels; the table holds an area and a link (bit 14: touches the
 * border; negative: ~root) per label. Returns the labels made. */
PORTIVA_API int32_t qfvideomskd_MaskColor(const uint8_t* data, int32_t width, int32_t height, int32_t pitch,
                                          QSE_PIXEL_FUNC match, int32_t reference, uint16_t* labels, int16_t* table,
                                          int32_t capacity);
/* A convex-like outline painted around the matching pixels. */
PORTIVA_API void qfvideomskd_MaskConvex(Mask* mask, QSE_PIXEL_FUNC match, int32_t reference, QSE_PIXEL_FUNC set,
                                        int32_t fill);

/* ---- Video face matting --------------------------------------------------------------------------------------------
 */

/* Hard colour counts of the two mask values into a model whose lBins the caller sets; the model's earlier count
 * arrays are freed and fresh ones of lBins^3 cells made. */
PORTIVA_API int32_t qfvideomskd_GetHistgram(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value,
                                            int32_t bg_value, QSE_COLOUR_MODEL* model);
PORTIVA_API int32_t qfvideomskd_Histo_YUYV(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value,
                                           int32_t bg_value, QSE_COLOUR_MODEL* model);
PORTIVA_API int32_t qfvideomskd_Histgram_3Chnls(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value,
                                                int32_t bg_value, QSE_COLOUR_MODEL* model);
/* Trimap in place: 128 on a band of 4 pixels about the 255 region's edge (5 in from the border where it touches). */
PORTIVA_API int32_t qfvideomskd__BandWidth3(hMemMgr mem, MyImg* mask);
/* Trimap by signed distance: 255 at -r and deeper, 128 within r of the edge, 0 beyond. */
PORTIVA_API int32_t qfvideomskd__BandWidth(hMemMgr mem, MyImg* mask, int32_t radius);
/* A prior for the current mask from the previous one moved onto it (new image, the caller releases it; null on
 * failure). */
PORTIVA_API MyImg* qfvideomskd__GetProbalMask_byPre(hMemMgr mem, const QSE_RECT* face, const MyImg* previous,
                                                    const MyImg* current);
/* The previous mask, eroded and pruned by the Y, U, V colours of the B,G,R image, as a first region. */
PORTIVA_API int32_t qfvideomskd_GetInitRegionByPre(hMemMgr mem, const MyImg* colour, const MyImg* previous,
                                                   MyImg* output);
/* Restores into the current mask the small regions it lost against the previous one, moved by their centres. */
PORTIVA_API int32_t qfvideomskd_ModifyMaskByPreMask(hMemMgr mem, const MyImg* previous, MyImg* current);
/* The same with arm r (r + 1 rows and r columns at the image border). */
PORTIVA_API int32_t qfvideomskd__BandWidth2(hMemMgr mem, MyImg* mask, int32_t radius);
/* The band value b on the cross of arm r about every pixel of value v with a 4-neighbour of another value; the band
 * mask has the source's pitch. The first form clears the band first; the second only marks within the rectangle. */
PORTIVA_API int32_t qfvideomskd_MskBandRegion(const Msk* source, Msk* band, int32_t radius, int32_t value,
                                              int32_t band_value);
PORTIVA_API int32_t qfvideomskd_MskBandRegion_loc(const Msk* source, Msk* band, const QSE_RECT* rect, int32_t radius,
                                                  int32_t value, int32_t band_value);
/* Two arrays of 4,096 i32 cells (16 x 16 x 16 B,G,R), and their release (the pointers are cleared). */
PORTIVA_API int32_t qfvideomskd_Create_RGBHist(hMemMgr mem, int32_t** pair);
PORTIVA_API void qfvideomskd_Release_RGBHist(hMemMgr mem, int32_t** pair);
/* The initial region of the image into a new mask (*initial, the caller releases it) and its colour model. */
PORTIVA_API int32_t qfvideomskd_FaceMatting_video_Init(hMemMgr mem, const Img* image, const FaceItem* face,
                                                       QSE_COLOUR_MODEL* model, MyImg** initial);
/* Mattes the face from the previous mask (or, without one, from this frame's initial region); the accumulated
 * model is only read. The output becomes 0 / 255. */
PORTIVA_API int32_t qfvideomskd_FaceMatting_video(hMemMgr mem, const Img* image, const FaceItem* face,
                                                  const MyImg* previous, const QSE_COLOUR_MODEL* accumulated,
                                                  MyImg* output);

/* ---- Image statistics, thresholds and clustering (colour images: 3 channels B, G, R) ----------------------------- */

PORTIVA_API int32_t qfvideomskd_RGB2Grey(const MyImg* colour, MyImg* grey);
PORTIVA_API int32_t qfvideomskd_ReverseImgClr(const MyImg* source, MyImg* target);
PORTIVA_API int32_t qfvideomskd_ImgAbstract(const MyImg* a, const MyImg* b, MyImg* out);
PORTIVA_API int32_t qfvideomskd_ImgAdd(const MyImg* a, const MyImg* b, MyImg* out);
PORTIVA_API int32_t qfvideomskd_ImgIntersect(const MyImg* a, const MyImg* b, MyImg* out);
/* Mode 0: 255 above the threshold; 1: 0 at or below it; 2: both; other bytes unchanged. */
PORTIVA_API int32_t qfvideomskd_Thresh_Proces(const MyImg* source, MyImg* target, int32_t threshold, int32_t mode);
/* Inclusive box of the non-zero bytes; an empty mask gives (w - 1, h - 1, 0, 0). */
PORTIVA_API int32_t qfvideomskd_Get_BoundRect(const MyImg* mask, QSE_RECT* rect);
/* Centroid of the value's pixels, (-1, -1) for none. */
PORTIVA_API int32_t qfvideomskd_GetMaskCenter(const MyImg* mask, int32_t value, int32_t* x, int32_t* y);
PORTIVA_API int32_t qfvideomskd_CalcuCentrScale(const MyImg* mask, int32_t centre[2], int32_t* scale, int32_t value);
PORTIVA_API int32_t qfvideomskd_CalcuCentrRadius(const MyImg* mask, int32_t centre[2], int32_t* radius, int32_t value);
PORTIVA_API int32_t qfvideomskd_Get_Gradient(const MyImg* colour, MyImg* weights);
PORTIVA_API int32_t qfvideomskd_Get_variance(const MyImg* colour, const MyImg* centre, MyImg* out, int32_t radius);
PORTIVA_API int32_t qfvideomskd_Get_local_variance(const MyImg* colour, const MyImg* centre, const MyImg* mask,
                                                   MyImg* out, int32_t radius);
/* City-block distance to the boundary of the value's region (the image border seeds too): negative inside. */
PORTIVA_API int32_t qfvideomskd_CalcSignedDistance(const MyImg* mask, MyImg* distance, int32_t value);
/* (256 / bin width)^3 counts by R, G, B. */
PORTIVA_API int32_t qfvideomskd_Histgram_RBG(const MyImg* colour, int32_t bin_width, uint32_t* counts);
PORTIVA_API int32_t qfvideomskd_Histgram_Grey(hMemMgr mem, const MyImg* image, uint32_t counts[256]);
PORTIVA_API int32_t qfvideomskd_Histgram_Grey_Local(hMemMgr mem, const MyImg* image, const MyImg* mask,
                                                    uint32_t counts[256]);
/* Otsu thresholds of the grey bytes under the mask's 255 pixels: the threshold, -1 for none, -2 for no pixel. */
PORTIVA_API int32_t qfvideomskd_Otsu_Local(hMemMgr mem, const MyImg* grey, const MyImg* mask, MyImg* out,
                                           int32_t* score);
PORTIVA_API int32_t qfvideomskd_Otsu_Local_Rect(hMemMgr mem, const MyImg* grey, const MyImg* mask, const QSE_RECT* rect,
                                                int32_t flag, MyImg* out, int32_t* score);
PORTIVA_API void qfvideomskd_Kmeans(const MyImg* colour, MyImg* mask);
PORTIVA_API int32_t qfvideomskd_Kmeans_local(const MyImg* colour, const MyImg* region, MyImg* out);
PORTIVA_API int32_t qfvideomskd_Kmeans3(const MyImg* colour, MyImg* mask);
/* k x 3 centres seeded by grey-level quantiles; the k-class refinement writes labels 0 .. k - 1. */
PORTIVA_API int32_t qfvideomskd_KmeansInitial(hMemMgr mem, const MyImg* colour, int32_t k, int32_t* centres);
PORTIVA_API int32_t qfvideomskd_KmeansInitial_local(hMemMgr mem, const MyImg* colour, const MyImg* mask, int32_t k,
                                                    int32_t* centres);
PORTIVA_API int32_t qfvideomskd_KmeansNew(hMemMgr mem, const MyImg* colour, int32_t k, MyImg* labels);
PORTIVA_API int32_t qfvideomskd_kmeansNew_local(hMemMgr mem, const MyImg* colour, const MyImg* mask, int32_t k,
                                                MyImg* labels);

/* ---- Region edits and rotations (colour images: 3 channels B, G, R; masks 8-bit) ----------------------------------
 */

/* Grow (0 -> 255) or prune (255 -> 0) by each colour's share of the region's 32-bin histogram; levels 0..2. */
PORTIVA_API int32_t qfvideomskd_ExtendRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask);
PORTIVA_API int32_t qfvideomskd_RemoveRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask, int32_t level);
PORTIVA_API int32_t qfvideomskd_RemoveLocalRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask, int32_t x0,
                                                             int32_t x1, int32_t level);
/* Prune the non-zero pixels far from the Gaussian of the 255 pixels (by level); grow a band below a rectangle. */
PORTIVA_API int32_t qfvideomskd_RemoveReg_byGauss_BGR(const MyImg* image, MyImg* mask);
PORTIVA_API int32_t qfvideomskd_RemoveReg_byGauss_YUV(const MyImg* image, MyImg* mask, int32_t level);
PORTIVA_API int32_t qfvideomskd_RemoveRegion_ByGauss(const MyImg* image, MyImg* mask, int32_t level);
PORTIVA_API int32_t qfvideomskd_ExtendRegionLocal_ByGauss(const MyImg* image, MyImg* mask, float scale,
                                                          const QSE_RECT* rect);
/* Runs of 255 shorter than the length become 0, row by row. */
PORTIVA_API int32_t qfvideomskd_Line_Erase_X(MyImg* mask, const QSE_RECT* rect, int32_t min_length);
/* The source cropped or extended (with the fill value) to the destination's size. */
PORTIVA_API int32_t qfvideomskd_MakeSameSize(MyImg* target, const MyImg* source, int32_t fill);
/* Rotations into a new *output (an image already there is released first). The any-angle form also makes *map,
 * the source-sized plane of (x, y) pairs that qfvideomskd_ReRotateImg uses to rotate a result back. */
PORTIVA_API int32_t qfvideomskd_rotate_clockwise_90(hMemMgr mem, const MyImg* source, MyImg** output);
PORTIVA_API int32_t qfvideomskd_rotate_clockwise_180(hMemMgr mem, const MyImg* source, MyImg** output);
PORTIVA_API int32_t qfvideomskd_rotate_unclockwise_90(hMemMgr mem, const MyImg* source, MyImg** output);
PORTIVA_API int32_t qfvideomskd_RotateImgClockwise(hMemMgr mem, const MyImg* source, int32_t angle, MyImg** output,
                                                   MyImg** map);
PORTIVA_API int32_t qfvideomskd_RotateImg(hMemMgr mem, const MyImg* source, int32_t angle, MyImg** output, MyImg** map,
                                          int32_t tolerance);
PORTIVA_API int32_t qfvideomskd_ReRotateImg(hMemMgr mem, const MyImg* map, const MyImg* rotated, MyImg** output);

/* Head and face mask filters by region size and place (the face filter re-thresholds edge regions on the grey
 * image); QSE_ERR_NONE_FOUND when the mask has no region. */
PORTIVA_API int32_t qfvideomskd_Head_Region_Filter(hMemMgr mem, MyImg* mask, const QSE_RECT* rect, MyImg* out,
                                                   int32_t* left, int32_t* right);
PORTIVA_API int32_t qfvideomskd_Face_Region_Filter(hMemMgr mem, MyImg* mask, const MyImg* grey, const QSE_RECT* rect,
                                                   MyImg* out, int32_t x0, int32_t x1);
/* Vertical hollows in the upper face filled by interpolation between their ends. */
PORTIVA_API int32_t qfvideomskd_Hollow_Fill(MyImg* mask, const QSE_RECT* rect);
/* The head shape cut where it widens, and short runs of the top rows cleared. */
PORTIVA_API int32_t qfvideomskd_Shape_filter(const MyImg* mask, const QSE_RECT* rect, MyImg* out);
/* A staircase fade of the region's outer band, levels steps of `step` pixels. */
PORTIVA_API int32_t qfvideomskd_WeakenEdge(hMemMgr mem, MyImg* mask, int32_t step, int32_t levels);
/* First face regions from a 95-point outline (the contour points are moved inward in place) or a 16-point set,
 * pruned by colour; their boxes. */
PORTIVA_API int32_t qfvideomskd_InitRegion_By95pts(hMemMgr mem, const MyImg* image, MyImg* mask, const void* context,
                                                   int32_t* points, QSE_RECT* box);
PORTIVA_API int32_t qfvideomskd_InitRegion_By16pts(const MyImg* image, MyImg* mask, const QSE_RECT* face,
                                                   const int32_t* points, QSE_RECT* box);

/* ---- Face mask from an outline --------------------------------------------------------------------------------------
 */

/* Lowers the soft mask toward the skin table inside the rectangle: m > L becomes (m (256 - a) + a L) >> 8. The image
 * is a packed Y, U, V view (QSE_FMT_YUV_VIEW) of the mask's size. */
PORTIVA_API int32_t qfvideomskd_WeightMaskBySkinLUT(const Img* image, int32_t left, int32_t top, int32_t right,
                                                    int32_t bottom, int32_t strength, Mask* soft);
/* A soft face mask (255 inside the outline, 64..255 grown by colour) from an outline polygon of at least 7 points
 * (0 and 6 the jaw ends, 3 the chin) in an image of the mask's size. QSE_ERR_UNSAMPLED for a face too small to
 * sample, QSE_ERR_NO_SKIN when no sample has a skin colour. */
PORTIVA_API int32_t FaceMaskFromFaceRect(hMemMgr mem, const Img* image, const FaceItem* face, Mask* out);

PORTIVA_END_DECLS

#endif /* PORTIVA_SKIN_EXTRACT_SEGMENTATION_H */
