/*
 * The landmark tracker: 25 or 10 landmark points on each of up to ten faces, on still images and video frames.
 *
 * A host (usually the framework) makes one handle with fot_create, calls fot_search once per image or frame with the
 * faces that detection found, and releases the handle with fot_release. The points are integer image coordinates.
 *
 * Ownership and lifetime:
 * - The handle, its ten face slots, every image and buffer and all worker threads belong to the handle. They are
 *   taken from the memory handle given to fot_create, all at creation, and given back by fot_release, which sets the
 *   caller's handle to null and joins every thread. Pass the same memory handle to every call on one handle.
 * - A search allocates nothing. The frame, the face list and the point and result arrays belong to the caller; no
 *   call keeps a pointer to them after it returns. The frame is only read.
 * - One handle serves one thread at a time: fot_search is blocking and not re-entrant for a handle. Each handle starts
 *   up to 44 worker threads (four per slot and four more for the per-face tasks), so make handles sparingly.
 * - The version record of FOT_GetVersion is constant and lives as long as the library.
 *
 * Rectangles here are x, y, width, height; everywhere else in the library they are corners.
 *
 * The second half of this header declares the tracker's kernels (images, shape geometry, descriptors, forests,
 * smoothing and the parallel wrappers). They are exported for hosts and tools that build their own trackers; the
 * tracker itself needs none of them from outside.
 */
#ifndef PORTIVA_LANDMARK_H
#define PORTIVA_LANDMARK_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/parallel.h"

PORTIVA_BEGIN_DECLS

/* The frame as the tracker reads it: only the first plane. Accepted formats and the byte step between two luma samples
 * of a line: QSVL_FMT_NV21, NV12, I420, YV12 and GRAY (1), YUYV (2), BGR888 (3; grey is formed from the three bytes).
 * Other formats give code 7. */
typedef struct __tag_FOT_FRAME {
  uint32_t format; /* a QSVL_FMT_* code (portiva/offscreen.h) */
  uint8_t* plane;  /* the first plane */
  int32_t width;
  int32_t height;
  int32_t pitch; /* bytes per line of the first plane */
} FOT_FRAME;

/* The faces of one frame. */
typedef struct __tag_FOT_FACES {
  int32_t* rects;   /* four words per face: x, y, width, height in image pixels */
  int32_t count;    /* number of faces */
  int32_t* orients; /* one orientation code per face: 1, 2, 3, 4 for 0, 90, 270, 180 degrees; others count as 1 */
} FOT_FACES;

/* One face slot: opaque to hosts. */
typedef struct __tag_FOT_TRACKER FOT_TRACKER;

/* The handle: ten face slots. */
typedef FOT_TRACKER** hFot;

/* The version record: the numbers 2, 0, 12012, 77 and three NUL-terminated texts (version, build date MM/DD/YYYY,
 * notice). */
typedef struct __tag_FOT_VERSION {
  int32_t lCodebase;
  int32_t lMajor;
  int32_t lMinor;
  int32_t lBuild;
  char Version[50];
  char BuildDate[20];
  char CopyRight[60];
} FOT_VERSION;

/* Codes of the trackers. */
#define FOT_OK 0
#define FOT_NO_TRACKER 2
#define FOT_WEAK_START 3 /* no output buffer; or the 25-point start scored low (the shape is still complete) */
#define FOT_BAD_START 5  /* flags 2 without points, or an empty rectangle */
#define FOT_BAD_FRAME 7  /* no frame, or a format the tracker does not read */
#define FOT_LOST 8       /* video: the face was lost; the slot starts again from the face rectangle */

/* Makes a handle with its ten slots and threads, or null when memory or a thread cannot be had. */
PORTIVA_API hFot fot_create(hMemMgr mem);
/* Releases every slot and the handle, and sets *handle to null. A null address or handle does nothing. */
PORTIVA_API void fot_release(hMemMgr mem, hFot* handle);

/* Places the points of every face.
 * model: 0 gives 10 points per face, any other value 25.
 * flags: 1 (or any value other than 0 and 2) video: slots follow the faces from frame to frame; 0 still image; 2 still
 *        image whose points already hold a start shape for every face, which the trackers refine.
 * points: room for count x npts (x, y) pairs; face i's points start at pair i x npts. Faces beyond the tenth get none.
 * results: one code per face, written on the video road.
 * Returns 0, except on the video road with one face, where it returns that face's code (7 also for an unreadable
 * frame on the still road). */
PORTIVA_API int32_t fot_search(hMemMgr mem, hFot handle, const FOT_FRAME* frame, const FOT_FACES* faces, int32_t flags,
                               int32_t model, int32_t* points, int32_t* results);

/* The constant version record. */
PORTIVA_API const FOT_VERSION* FOT_GetVersion(void);

/* ---- Face slots and trackers --------------------------------------------------------------------------------- */

PORTIVA_API FOT_TRACKER* fot_create_one(hMemMgr mem, int32_t slot);
PORTIVA_API void fot_release_one(hMemMgr mem, FOT_TRACKER** tracker);
/* Switches a slot to model 0 (10 points), 1 (25), 2 (number only) or 3 (5); ends its tracking state. 0, or 2. */
PORTIVA_API int32_t change_model(FOT_TRACKER* tracker, int32_t model);
/* The 25-point, 10-point and 5-point trackers of one face: codes as above. */
PORTIVA_API int32_t fot_tracking(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t orient, int32_t flags, int32_t* points);
PORTIVA_API int32_t fot_tracking_simple(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y,
                                        int32_t width, int32_t height, int32_t orient, int32_t flags, int32_t* points);
PORTIVA_API int32_t fot_tracking_5pnts(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y,
                                       int32_t width, int32_t height, int32_t orient, int32_t flags, int32_t* points);
/* Refine the four points of one eye (eye 0: points 9 to 12, eye 1: 13 to 16) or the six mouth points (19 to 24) of a
 * 25-point shape in place. Codes 0, 2, 3, 7; 2 for another eye number; 5 when the corners are under a pixel apart. */
PORTIVA_API int32_t fot_tracking_eye(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t eye,
                                     int32_t unused, int32_t* points);
PORTIVA_API int32_t fot_tracking_mouth(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t unused1,
                                       int32_t unused2, int32_t* points);

/* ---- Tracker images ------------------------------------------------------------------------------------------ */

/* A tracker image: rows follow each other without gaps. Pixels are u8, u16 or i32 by kind (f32 for the bilinear
 * resizer). */
typedef struct __tag_fot_image {
  int32_t width;
  int32_t height;
  void* data;
} fot_image;

/* kind 1: 16-bit, kinds 2 and 3: 32-bit, other kinds from 0: 8-bit; zeroed; one block, pixels after the header. */
PORTIVA_API fot_image* CreateImage(hMemMgr mem, int32_t width, int32_t height, int32_t kind);
PORTIVA_API void ReleaseImage(hMemMgr mem, fot_image* image);
PORTIVA_API void ReleaseImageChar(hMemMgr mem, fot_image** image);
/* Lay a header at the start of a caller buffer with the pixels right after it. */
PORTIVA_API void setImage(fot_image** out, void* buffer, int32_t width, int32_t height);
PORTIVA_API void setImageChar(fot_image** out, void* buffer, int32_t width, int32_t height);
PORTIVA_API int32_t norm_face(fot_image* dst, const FOT_FRAME* frame, int32_t x, int32_t y, int32_t w, int32_t h,
                              int32_t side, int32_t* crop, float* scale, int32_t keep, int32_t orient, int32_t* box);
PORTIVA_API int32_t norm_face_affine(FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y, int32_t w,
                                     int32_t h, int32_t* crop, float* scale, int32_t keep);
PORTIVA_API int32_t affine_image(fot_image* dst, const fot_image* src, const float* m);
PORTIVA_API int32_t affine_image_raw(fot_image* dst, const FOT_FRAME* frame, const float* m);
PORTIVA_API int32_t rota_img(fot_image* dst, const fot_image* src, int32_t code);
PORTIVA_API int32_t bgr2gray(fot_image* dst, const FOT_FRAME* frame);
PORTIVA_API void ClipImageROI(fot_image* dst, const fot_image* src, int32_t x0, int32_t y0);
PORTIVA_API void Filter1D(fot_image* dst, const fot_image* src, const int32_t* kernel, int32_t size, int32_t direction);
PORTIVA_API void GaussBlur(fot_image* dst, const fot_image* src, const int32_t* kernel, int32_t size);
PORTIVA_API int32_t smooth_img(fot_image* dst, fot_image* src, int32_t mode);
PORTIVA_API int32_t flip_img(fot_image* image, int32_t mode);
PORTIVA_API int32_t ResizeImageBili(fot_image* dst, const fot_image* src);
PORTIVA_API int32_t ResizeImage(fot_image* dst, const fot_image* src);
PORTIVA_API int32_t ResizeImageChar(fot_image* dst, const fot_image* src);

/* ---- Shape geometry: shapes are (x, y) f32 pairs; matrices six f32 {M0..M5}: (M0 x + M1 y + M2, M3 x + M4 y + M5) */

PORTIVA_API void init_points(float* dst, const float* src, int32_t n);
PORTIVA_API int32_t update_points(float* shape, const float* delta, int32_t n);
PORTIVA_API int32_t norm_points(const float* src, float* dst, int32_t n, int32_t ox, int32_t oy, float scale);
PORTIVA_API int32_t norm_pointsback(const float* src, float* dst, int32_t n, int32_t ox, int32_t oy, float scale);
PORTIVA_API int32_t affine_shape(float* out, const float* in, int32_t n, const float* m);
PORTIVA_API int32_t rota_shape(float* out, const float* in, int32_t n, int32_t a, int32_t b, int32_t code);
PORTIVA_API int32_t get_rotagl(const float* shape, int32_t n, float* angle);
PORTIVA_API int32_t get_rotamat(float angle, int32_t w, int32_t h, float* m);
PORTIVA_API int32_t cal_affine_back(const float* m, float* inverse);
PORTIVA_API int32_t change_affine(const float* m, float* out, float scale, int32_t ox, int32_t oy, int32_t code);
PORTIVA_API void GetAffine4Param_fot(const float* to, const float* from, const float* weights, const int32_t* mask,
                                     float* out, int32_t first, int32_t last);
PORTIVA_API int32_t get_rect(const float* to, const float* from, int32_t n, int32_t w, int32_t h, int32_t* box);
PORTIVA_API int32_t get_shape_bound(const float* shape, int32_t n, int32_t* box);
PORTIVA_API int32_t adjust_face_rect(const float* ref5, const float* shape25, const int32_t* found5, int32_t* out25);
PORTIVA_API int32_t bound_output(int32_t* points, int32_t n, int32_t min_x, int32_t min_y, int32_t max_x,
                                 int32_t max_y);
PORTIVA_API int32_t check_pnts_in(const float* points, int32_t n);
PORTIVA_API int32_t is_near_bound(const float* points, int32_t n, int32_t w, int32_t h);
PORTIVA_API int32_t affine_pnts_xy(float* points, const float* ref, int32_t n, const int32_t* mask);
PORTIVA_API int32_t set_line(fot_image* image, float x1, float y1, float x2, float y2);
PORTIVA_API int32_t zero2edge(fot_image* image, const float* quad);
PORTIVA_API int32_t affine_bound(float* quad, const float* m, const int32_t* box);
PORTIVA_API int32_t flip_eye_pnts(const float* in, float* out, int32_t n, int32_t w);
PORTIVA_API int32_t change_pnts(const float* in, float* out, int32_t n);

/* ---- Gradients and descriptors ------------------------------------------------------------------------------- */

PORTIVA_API int32_t cal_gradient_NEON(const fot_image* src, fot_image* mag, fot_image* ori, const uint16_t* table);
PORTIVA_API void cal_gradient(const fot_image* src, fot_image* mag, fot_image* ori, const uint16_t* table);
PORTIVA_API int32_t get_featrct(float x, float y, int32_t size, int32_t* rect, int32_t w, int32_t h, int32_t flag);
/* table: one {cell, weight} pair of signed bytes per pixel offset across the patch. */
PORTIVA_API int32_t get2d_hist_NEON(const fot_image* ori, const fot_image* mag, const int8_t* table, int32_t unit,
                                    int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t dims, int32_t* hist);
PORTIVA_API int32_t get2d_hist(const fot_image* ori, const fot_image* mag, const int8_t* table, int32_t unit,
                               int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t dims, int32_t* hist);
PORTIVA_API int32_t norm_sift_NEON(int32_t* v, int32_t n);
PORTIVA_API void norm_sift(int32_t* v, int32_t n);
PORTIVA_API int32_t compute_sift(float x, float y, int32_t size, int32_t dims, const fot_image* mag,
                                 const fot_image* ori, int32_t* descriptor, int32_t flag);
PORTIVA_API int32_t extract_sifts(const float* shape, int32_t n, int32_t size, int32_t dims, const fot_image* mag,
                                  const fot_image* ori, int32_t* out, int32_t* work);
PORTIVA_API int32_t extract_sift_part(const FOT_FRAME* frame, const float* points, int32_t n, int32_t size,
                                      fot_image* patch, fot_image* patch_mag, fot_image* patch_ori, int32_t dims,
                                      int32_t* out, const float* m, const uint16_t* table);
PORTIVA_API int32_t Gemm_NEON(const int16_t* a, const int32_t* x, int32_t* y, int32_t rows, int32_t k, int32_t columns);
PORTIVA_API void Gemm(const int16_t* a, const int32_t* b, int32_t* c, int32_t m, int32_t k, int32_t n);
PORTIVA_API int32_t cal_offsets(const int16_t* rows, const int32_t* features, int32_t* out, int32_t count,
                                int32_t row_length);
PORTIVA_API int32_t locate_bin(int32_t v, const int32_t* edges, int32_t n);
PORTIVA_API int32_t smooth_grad_y(fot_image* image, int32_t y0);
PORTIVA_API int32_t smooth_grad_x(fot_image* image, int32_t x0, int32_t x1);
PORTIVA_API int32_t smooth_grad_xy(fot_image* image, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

/* ---- Local binary features ----------------------------------------------------------------------------------- */

PORTIVA_API int32_t extract_lbf_large(const float* points, int32_t n, const FOT_FRAME* frame, const float* forest,
                                      int32_t* leaves, const float* m, int32_t trees);
PORTIVA_API float get_feat_pair_large(const FOT_FRAME* frame, float x, float y, const float* node, const int32_t* f,
                                      int32_t step);
PORTIVA_API int32_t cal_offsets_lbf(const int16_t* table, const int32_t* leaves, int32_t trees, int32_t npts,
                                    float* out);
PORTIVA_API int32_t extract_lbf(const float* points, int32_t n, const fot_image* image, const float* forest,
                                int32_t* leaves, const float* m);
PORTIVA_API float get_feat_pair_int(const fot_image* image, float x, float y, const float* node, const int32_t* f);
PORTIVA_API float get_feat_pair(const fot_image* image, float x, float y, const float* node, const float* m);
PORTIVA_API int32_t get_socre(const int32_t* features, const int32_t* weights, int32_t n, float* score);

/* ---- Face matching, predictors and smoothing ----------------------------------------------------------------- */

PORTIVA_API int32_t map_faces(const FOT_FACES* faces, hFot handle, int32_t* slots);
PORTIVA_API int32_t is_same_rct(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2,
                                int32_t h2);
PORTIVA_API float predict_yaw(const float* shape, int32_t n);
PORTIVA_API int32_t check_mouth_pnt(float* shape, int32_t n);
PORTIVA_API int32_t smooth_pnts_outlier(const float* prev, const float* cur, float* out, int32_t n);
PORTIVA_API int32_t predict_cheek(const float* shape, float* out, int32_t n, int32_t m, const float* w);
PORTIVA_API int32_t get_pnts_ratio(const float* shape, int32_t n, float* mean, float* width, float* height);
PORTIVA_API int32_t avg2pnts(const float* prev, const float* cur, int32_t n, float* out, float t, int32_t code);
PORTIVA_API int32_t avg2pnts_3frame(const float* a, const float* b, const float* c, int32_t n, float* out, float t,
                                    int32_t code);
PORTIVA_API int32_t avg2pnts_asm(const float* prev_sim, const float* prev_vec, const float* cur_sim,
                                 const float* cur_vec, float* out_sim, float* out_vec, int32_t n);

/* ---- Parallel wrappers: each splits its kernel over the engine's workers and waits for all parts -------------- */

PORTIVA_API int32_t cal_gradient_mul(mcvParallelEngine engine, const fot_image* src, fot_image* mag, fot_image* ori,
                                     const uint16_t* table);
PORTIVA_API int32_t extract_sifts_parallel(mcvParallelEngine engine, const float* points, int32_t n, int32_t size,
                                           int32_t dims, const fot_image* mag, const fot_image* ori, int32_t* out);
PORTIVA_API int32_t extract_sift_part_mul(mcvParallelEngine engine, const FOT_FRAME* frame, const float* points,
                                          int32_t n, int32_t size, fot_image** patch, fot_image** patch_mag,
                                          fot_image** patch_ori, int32_t dims, int32_t* out, const float* m,
                                          const uint16_t* table);
PORTIVA_API int32_t call_offsets_parallel(mcvParallelEngine engine, const int16_t* table, const int32_t* features,
                                          int32_t* out, int32_t npts, int32_t row_length, int32_t dims);
PORTIVA_API int32_t affine_imge_parallel(mcvParallelEngine engine, fot_image* dst, const fot_image* src,
                                         const float* m);
PORTIVA_API int32_t affine_imgeraw_parallel(mcvParallelEngine engine, fot_image* dst, const FOT_FRAME* frame,
                                            const float* m);
PORTIVA_API int32_t extract_lbf_parallel(mcvParallelEngine engine, const float* points, int32_t n,
                                         const fot_image* image, const float* forest, int32_t* leaves, const float* m);

/* Task functions (mcvTaskFunc) of the wrappers and of fot_search: each unpacks its record and runs one part; a null
 * record does nothing. The result is always 0. */
PORTIVA_API int32_t cal_sift_parallel(void* record);
PORTIVA_API int32_t extract_sift_part_parallel(void* record);
PORTIVA_API int32_t cal_mul_parallel(void* record);
PORTIVA_API int32_t cal_grad_parallel(void* record);
PORTIVA_API int32_t cal_affine_parallel(void* record);
PORTIVA_API int32_t cal_affine2_parallel(void* record);
PORTIVA_API int32_t extract_lbf_mul(void* record);
PORTIVA_API int32_t tracking_parallel(void* record);
PORTIVA_API int32_t cal_off_parallel(void* record);

PORTIVA_END_DECLS

#endif /* PORTIVA_LANDMARK_H */
