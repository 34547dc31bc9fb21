// The host-visible records of the framework, the top engine and the simple interface: their sizes on 32- and 64-bit
// builds, so a host compiled elsewhere lays them out as the library does.
#include <cstddef>

#include "portiva/beauty_engine.h"
#include "portiva/framework.h"
#include "portiva/framework_image.h"
#include "portiva/simple_beauty.h"

namespace {

constexpr bool kWide = sizeof(void*) == 8;

static_assert(sizeof(QNV_PARAM) == 111 * 4);
static_assert(sizeof(QDE_PARAMETERS) == 16 * 4);
static_assert(sizeof(QDE_PROPERTY) == 9 * 4);
static_assert(sizeof(QNV_FACERECT) == (32 * 4 + 1 + 32) * 4);
static_assert(sizeof(QNV_OUTLINE) == (95 * 2 + 1) * 4);
static_assert(sizeof(QTV_FACERECT) == (10 * 4 + 1 + 10) * 4);
static_assert(sizeof(QNV_POINTS) == (kWide ? 16 : 8));
static_assert(sizeof(QNV_KEYPOINTS) == 8 * sizeof(QNV_POINTS));
static_assert(sizeof(QNV_KEYPOINTS) * QNV_MAX_FACES == (kWide ? 4096 : 2048));
static_assert(sizeof(QNV_FACEINFO) == (kWide ? 672 : 656));
static_assert(offsetof(QNV_FACEINFO, lFirstFace) == (kWide ? 664 : 652));
static_assert(sizeof(QNV_CONFIG) == (kWide ? 32 : 20));
static_assert(offsetof(QNV_CONFIG, pModelData) == 8);
static_assert(sizeof(QNV_TEMPLATE_IMG) == (kWide ? 112 : 88));
static_assert(sizeof(QNV_IMAGE) == (kWide ? 64 : 44));
static_assert(sizeof(QDE_PROCESS_RESULT) == sizeof(QSVL_OFFSCREEN) + (1 + 40 + 1) * 4);

}  // namespace
