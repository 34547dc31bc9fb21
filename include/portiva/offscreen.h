/*
 * QSVL_OFFSCREEN: the image descriptor of the top engine, the framework and simple beauty interfaces and the
 * detection, tracking and reshaping components.
 *
 * Ownership: the host owns every plane a descriptor points to, and keeps it alive and unchanged for the length of
 * the call it passes the descriptor to. No call keeps a descriptor or a plane pointer after it returns.
 *
 * Planes and pitches: plane i starts at ppu8Plane[i]; row y of it starts pi32Pitch[i] bytes after row y - 1. Planar
 * layouts use planes 0 (luma) to 2; two-plane layouts put interleaved chroma in plane 1; packed layouts use plane 0
 * only. Unused planes may be null.
 */
#ifndef PORTIVA_OFFSCREEN_H
#define PORTIVA_OFFSCREEN_H

#include <stdint.h>

/* Pixel layouts. Each component accepts its own subset and answers its "unsupported format" code for the rest.
 * The byte order of the 24- and 32-bit RGB codes is not the same everywhere: the platform's image kernels name the
 * components from the most significant byte of the little-endian pixel word (BGR888 holds R, G, B in memory, RGB888
 * B, G, R, RGBA8888 A, B, G, R), while the face detector reads BGR888 as B, G, R. Each component's header says
 * which order it reads. */
#define QSVL_FMT_RGB565 0x101
#define QSVL_FMT_BGR565 0x105
#define QSVL_FMT_BGR888 0x201
#define QSVL_FMT_RGB888 0x204
#define QSVL_FMT_BGRA8888 0x302
#define QSVL_FMT_RGBA8888 0x303
#define QSVL_FMT_YUV 0x401
#define QSVL_FMT_YUYV 0x501
#define QSVL_FMT_UYVY 0x503
#define QSVL_FMT_Y1VY0U 0x506
#define QSVL_FMT_I420 0x601
#define QSVL_FMT_I422H 0x603
#define QSVL_FMT_YUV444PLANAR 0x604
#define QSVL_FMT_YV12 0x605
#define QSVL_FMT_GRAY 0x701
#define QSVL_FMT_NV12 0x801
#define QSVL_FMT_NV21 0x802
#define QSVL_FMT_LPI422H 0x803
#define QSVL_FMT_NEGUYV422 0x901
#define QSVL_FMT_MONOUYV422 0xA01
#define QSVL_FMT_Y8U4V4 0xB03

typedef struct __tag_QSVL_OFFSCREEN {
  uint32_t u32Format;
  int32_t i32Width;
  int32_t i32Height;
  uint8_t* ppu8Plane[4];
  int32_t pi32Pitch[4];
} QSVL_OFFSCREEN, *LPQSVL_OFFSCREEN;

#endif /* PORTIVA_OFFSCREEN_H */
