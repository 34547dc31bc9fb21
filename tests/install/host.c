/*
 * A plain C host built against the installed library only: it includes the installed headers, links through the
 * CMake package or pkg-config, and drives each interface level once, so that a missing header, an unexported name
 * or a library the host cannot find fails here rather than in a camera app.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "portiva/beauty_engine.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/memory.h"
#include "portiva/simple_beauty.h"

enum { kWidth = 320, kHeight = 240, kPoolBytes = 64 << 20 };

static int failures = 0;

static void Expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "install host: %s\n", what);
    ++failures;
  }
}

/* An NV21 frame of a soft gradient, without a face. */
static void FillFrame(QSVL_OFFSCREEN* frame, uint8_t* pixels) {
  memset(frame, 0, sizeof(*frame));
  frame->u32Format = QSVL_FMT_NV21;
  frame->i32Width = kWidth;
  frame->i32Height = kHeight;
  frame->ppu8Plane[0] = pixels;
  frame->ppu8Plane[1] = pixels + kWidth * kHeight;
  frame->pi32Pitch[0] = kWidth;
  frame->pi32Pitch[1] = kWidth;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = (uint8_t)(64 + (x + y) / 8);
  }
  memset(pixels + kWidth * kHeight, 128, kWidth * kHeight / 2);
}

static void TopEngine(const QSVL_OFFSCREEN* frame, uint8_t* out_pixels) {
  QDE_PARAMETERS params;
  memset(&params, 0, sizeof(params));
  params.lFeatureMask = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT;
  params.lMaxPreviewFaces = 2;
  params.lMaxCaptureFaces = 2;
  params.lSoftenLevel = 60;
  params.lBrightLevel = 40;
  QDE_HANDLE engine = NULL;
  Expect(QuorvelDetectEngine_Init(&engine, &params) == 0 && engine, "the top engine did not start");
  if (!engine) return;
  Expect(QuorvelDetectEngine_GetVersion(engine) != NULL, "no version text");

  QDE_PROCESS_RESULT result;
  memset(&result, 0, sizeof(result));
  result.stOutput = *frame;
  result.stOutput.ppu8Plane[0] = out_pixels;
  result.stOutput.ppu8Plane[1] = out_pixels + kWidth * kHeight;
  QuorvelDetectEngine_Process(engine, frame, &result);
  Expect(result.lFaceNum == 0, "a face found in a gradient");
  Expect(QuorvelDetectEngine_Process(engine, NULL, &result) == 2, "a missing frame not refused");

  QSVL_OFFSCREEN still = result.stOutput;
  Expect(QuorvelDetectEngine_BeautyForCapture(engine, frame, &still) == 0, "a capture without faces failed");
  Expect(memcmp(out_pixels, frame->ppu8Plane[0], kWidth * kHeight * 3 / 2) == 0,
         "a capture without faces did not copy the photo");
  Expect(QuorvelDetectEngine_UnInit(engine) == 0, "the top engine did not stop");
}

/* The framework on a pool over the host's own buffer, with the makeup blob the library carries. */
static void FrameworkOnPool(const QSVL_OFFSCREEN* frame) {
  void* buffer = malloc(kPoolBytes);
  hMemMgr pool = buffer ? MMemMgrCreate(buffer, kPoolBytes) : NULL;
  Expect(pool != NULL, "no pool over the host's buffer");
  if (!pool) {
    free(buffer);
    return;
  }
  QNV_CONFIG config;
  memset(&config, 0, sizeof(config));
  config.pModelData = QFM_BUILTIN_MODEL;
  config.lModelBytes = QFM_BUILTIN_MODEL_BYTES;
  QNV_HANDLE engine = NULL;
  Expect(QNV_Create(pool, &config, &engine) == 0, "the framework did not start on a pool");
  QNV_FACERECT faces;
  memset(&faces, 0, sizeof(faces));
  QNV_FaceDetect(engine, frame, 0x100200, 24, &faces);
  Expect(faces.lFaceNum == 0, "the framework found a face in a gradient");
  QNV_Release(engine);
  MMemMgrDestroy(pool);
  free(buffer);
}

static void SimpleInterface(void) {
  QTV_HANDLE simple = NULL;
  Expect(QTV_Create(NULL, &simple) == 0 && simple, "the simple interface did not start");
  QTV_Release(simple);
}

int main(void) {
  uint8_t* pixels = malloc(kWidth * kHeight * 3 / 2);
  uint8_t* out_pixels = malloc(kWidth * kHeight * 3 / 2);
  if (!pixels || !out_pixels) return 2;
  QSVL_OFFSCREEN frame;
  FillFrame(&frame, pixels);
  TopEngine(&frame, out_pixels);
  FrameworkOnPool(&frame);
  SimpleInterface();
  free(pixels);
  free(out_pixels);
  if (failures == 0) printf("install host: every interface level links and runs\n");
  return failures == 0 ? 0 : 1;
}
