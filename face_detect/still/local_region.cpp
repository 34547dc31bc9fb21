// The local-region check: face rectangles the caller already has (preview faces) are scaled onto a photograph,
// tried mirrored and as given, cut into the verification crop and verified with the Haar cascades.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "face_detect/image/still_zoom.h"
#include "face_detect/still/face_merging.h"
#include "face_detect/still/still_detector.h"

namespace portiva::face_detect {
namespace {

constexpr float kFaceInCrop = 29.0f;
constexpr int32_t kExtraFaces = 30;
constexpr int64_t kFarOutside = int64_t{1} << 24;  // beyond any photograph, with room to mirror

// Entry j: cut into the crop and verified; true with its rectangle replaced and its kind set.
bool VerifyInputFaceRect(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* e, int32_t j) {
  const int32_t* rect = list->rects[j];
  const int32_t fw = rect[2] - rect[0] + 1;
  const int32_t fh = rect[3] - rect[1] + 1;
  if (fw < 1 || fh < 1) return false;
  const int32_t cx = (rect[0] + rect[2] + 1) / 2;
  const int32_t cy = (rect[1] + rect[3] + 1) / 2;
  qfImage* crop = e->crop;
  std::memset(crop->data, 0, static_cast<size_t>(crop->height) * static_cast<size_t>(crop->widthStep));
  const int32_t hx = static_cast<int32_t>(static_cast<float>(crop->width * fw) / kFaceInCrop + 0.5f) / 2;
  const int32_t hy = static_cast<int32_t>(static_cast<float>(crop->height * fh) / kFaceInCrop + 0.5f) / 2;
  int32_t x0 = cx - hx, x1 = cx + hx, y0 = cy - hy, y1 = cy + hy;
  int32_t partX = 0, partY = 0;
  if (x0 < 0) {
    partX = -static_cast<int32_t>(static_cast<float>(x0) * kFaceInCrop / static_cast<float>(fw));
    x0 = 0;
  }
  if (x1 >= e->imageWidth) x1 = e->imageWidth - 1;
  if (y0 < 0) {
    partY = -static_cast<int32_t>(static_cast<float>(y0) * kFaceInCrop / static_cast<float>(fw));
    y0 = 0;
  }
  if (y1 >= e->imageHeight) y1 = e->imageHeight - 1;
  partX = std::min(partX, crop->width - 1);
  partY = std::min(partY, crop->height - 1);
  // The part stays inside the crop.
  const int32_t partW =
      std::min(static_cast<int32_t>(static_cast<float>(x1 - x0 + 1) * kFaceInCrop / static_cast<float>(fw) + 0.5f),
               crop->width - partX);
  const int32_t partH =
      std::min(static_cast<int32_t>(static_cast<float>(y1 - y0 + 1) * kFaceInCrop / static_cast<float>(fh) + 0.5f),
               crop->height - partY);
  if (partW < 2 || partH < 2 || x1 <= x0 || y1 <= y0) return false;
  qfImage part{28,
               partW,
               partH,
               QF_DEPTH_8U,
               1,
               crop->widthStep,
               crop->data + static_cast<ptrdiff_t>(partY) * crop->widthStep + partX};
  ::ZoomFDAndToGray_Verify_ROI(e, x0, y0, x1, y1, &part);
  fpqf_qfIntegral_smallrect(crop, e->cropSum, e->cropSqSum);
  float ratio = static_cast<float>(fw) / kFaceInCrop;
  if (ratio < 1.0f) ratio = 1.0f;
  const int32_t rotation = list->kinds[j];
  e->rotation = rotation;
  for (int32_t c = 0; c < 5; ++c) {
    if (FDVerifyFaceWindows(mem, e->haar[c], list->rects, e, j, cx, cy, c, ratio) != 0) {
      list->kinds[j] = c + 16 * rotation;
      return true;
    }
  }
  return false;
}

void SetEntry(QFD_FACELIST* list, int32_t j, int32_t l, int32_t t, int32_t r, int32_t b, int32_t rotation) {
  list->rects[j][0] = l;
  list->rects[j][1] = t;
  list->rects[j][2] = r;
  list->rects[j][3] = b;
  list->kinds[j] = rotation;
  list->valid[j] = 0;
  list->confirmed[j] = 0;
}

}  // namespace
}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t ZoomFDAndToGray_Verify_ROI(QFD_ENGINE* e, int32_t x0, int32_t y0, int32_t x1, int32_t y1, qfImage* crop) {
  if (e == nullptr || e->image == nullptr || crop == nullptr || crop->data == nullptr) return 2;
  if (!fd::IsStillFormat(e->format) || crop->width < 1 || crop->height < 1) return 2;
  // The area lies inside the image and spans at least two pixels each way, so that every bilinear tap has a partner.
  if (x0 < 0 || y0 < 0 || x1 >= e->imageWidth || y1 >= e->imageHeight || x1 - x0 < 1 || y1 - y0 < 1) return 2;
  const QSVL_OFFSCREEN& image = *e->image;
  const int32_t w = x1 - x0 + 1;
  const int32_t h = y1 - y0 + 1;
  const auto step = static_cast<int32_t>(static_cast<float>(w) * 65536.0f / static_cast<float>(crop->width) + 0.5f);
  const bool rows420 = e->format == QSVL_FMT_I420 || e->format == QSVL_FMT_NV12 || e->format == QSVL_FMT_NV21;
  fd::StillSource source;
  source.pitch = image.pi32Pitch[0];
  source.width = w;
  source.height = h;
  source.chromaPitch = image.pi32Pitch[1];
  source.chromaVPitch = image.pi32Pitch[2];
  const ptrdiff_t row = static_cast<ptrdiff_t>(y0) * image.pi32Pitch[0];
  if (e->format == QSVL_FMT_YUYV || e->format == QSVL_FMT_Y1VY0U) {
    source.luma = image.ppu8Plane[0] + row + (x0 / 2) * 4;
  } else if (e->format == QSVL_FMT_BGR888) {
    source.luma = image.ppu8Plane[0] + row + 3 * x0;
  } else {
    source.luma = image.ppu8Plane[0] + row + x0;
    const int32_t chromaY = rows420 ? y0 / 2 : y0;
    const bool interleaved = e->format == QSVL_FMT_NV12 || e->format == QSVL_FMT_NV21 || e->format == QSVL_FMT_LPI422H;
    const bool fullWidth = e->format == QSVL_FMT_YUV444PLANAR;
    const ptrdiff_t column = interleaved ? (x0 & ~1) : (fullWidth ? x0 : x0 / 2);
    source.chromaU = image.ppu8Plane[1] + static_cast<ptrdiff_t>(chromaY) * image.pi32Pitch[1] + column;
    if (!interleaved)
      source.chromaV = image.ppu8Plane[2] + static_cast<ptrdiff_t>(chromaY) * image.pi32Pitch[2] + column;
  }
  // The skin test of the crop would be read by no one, so no mask is written.
  fd::StillGrayAndSkin(e->format, crop->data, crop->widthStep, crop->width, crop->height, source, nullptr, 0, step);
  return 0;
}

int32_t QFD_FaceDetectionInLocalRegion(hMemMgr mem, QFD_HANDLE handle, const QSVL_OFFSCREEN* image, QFD_FACERES* result,
                                       const QFD_FACERES* input, int32_t pw, int32_t ph) {
  if (handle == nullptr || result == nullptr || image == nullptr) return 2;
  if (input == nullptr || input->count == 0) return 0;
  if (pw <= 0 || ph <= 0 || input->rects == nullptr || input->codes == nullptr || result->rects == nullptr ||
      result->codes == nullptr) {
    return 2;
  }
  QFD_ENGINE* e = handle->engine;
  QFD_FACELIST* list = handle->list;
  if (list == nullptr || !fd::IsStillFormat(image->u32Format)) return 2;
  const int32_t n = input->count;
  const int32_t entries = e->faceCapacity + fd::kExtraFaces;
  if (n < 0 || n > entries / 2) return 2;
  const int32_t w = image->i32Width;
  const int32_t h = image->i32Height;
  e->image = image;
  e->imageWidth = w;
  e->imageHeight = h;
  e->format = image->u32Format;
  e->storage = fd::fpqf_qfCreateMemStorage(0, mem);
  if (e->storage == nullptr) return 4;
  bool ok = true;
  for (qfSeq*& g : e->groups) {
    g = fd::fpqf_qfCreateSeq(0, fd::kSeqHeaderMin, sizeof(QFD_CANDIDATE), e->storage, mem);
    ok = ok && g != nullptr;
  }
  auto finish = [&](int32_t code) {
    for (qfSeq*& g : e->groups) {
      fd::fpqf_qfClearSeq(g);
      g = nullptr;
    }
    fd::fpqf_qfReleaseMemStorage(&e->storage, mem);
    e->localRegion = 0;
    e->image = nullptr;
    return code;
  };
  if (!ok) return finish(4);
  bool rotated = false;
  int32_t s = 0;
  if (w < h) {
    rotated = ph <= pw;
    s = rotated ? (h << 10) / pw : (h << 10) / ph;
  } else {
    rotated = pw < ph;
    s = rotated ? (w << 10) / ph : (w << 10) / pw;
  }
  list->count = 2 * n;
  // The host's rectangles may hold anything: scaled in 64 bits and held within kFarOutside of the origin, a wild one
  // lands outside the image, and mirroring it cannot overflow.
  const auto scaled = [s](int32_t c) {
    return static_cast<int32_t>(std::clamp<int64_t>((int64_t{c} * s) >> 10, -fd::kFarOutside, fd::kFarOutside));
  };
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* q = input->rects + 4 * i;
    const int32_t o = input->codes[i];
    const int32_t l = scaled(q[0]), t = scaled(q[1]), r = scaled(q[2]), b = scaled(q[3]);
    if (o < 1 || o > 4 || r < l || b < t) {
      // An unknown code or an empty rectangle is not tried.
      fd::SetEntry(list, 2 * i, -1, -1, -1, -1, 1);
      fd::SetEntry(list, 2 * i + 1, -1, -1, -1, -1, 1);
      continue;
    }
    if (rotated) {
      const int32_t rot = o == 1 ? 2 : (o == 2 ? 4 : (o == 3 ? 1 : 3));
      const int32_t el = t, et = (h - 1) - r, er = b, eb = (h - 1) - l;
      fd::SetEntry(list, 2 * i, el, et, er, eb, rot);
      fd::SetEntry(list, 2 * i + 1, (w - 1) - er, et, (w - 1) - el, eb, rot == 2 ? 3 : (rot == 3 ? 2 : rot));
    } else {
      fd::SetEntry(list, 2 * i, (w - 1) - r, t, (w - 1) - l, b, o == 2 ? 3 : (o == 3 ? 2 : o));
      fd::SetEntry(list, 2 * i + 1, l, t, r, b, o);
    }
  }
  e->localRegion = 1;
  for (int32_t j = 0; j < 2 * n; ++j) {
    const int32_t* r = list->rects[j];
    const bool inside =
        r[0] >= 0 && r[0] < w && r[2] >= 0 && r[2] < w && r[1] >= 0 && r[1] < h && r[3] >= 0 && r[3] < h;
    if (!inside || !fd::VerifyInputFaceRect(mem, list, e, j)) continue;
    list->valid[j] = 1;
    list->confirmed[j] = 1;
    if ((j & 1) == 0) ++j;  // the mirrored twin is not tried again
  }
  // Every verified entry is kept before the list is cut to the maximum face count.
  fd::MoveTrackHist(list, 2 * n);
  if (list->count > e->faceCapacity) list->count = e->faceCapacity;
  fd::fpqf_qfFDExpSmooth(&e->result, list, e);
  // Squaring a verified rectangle about its rounded-up centre can move an edge that touched the border one past it.
  for (int32_t f = 0; f < e->result.count; ++f) {
    int32_t* r = e->result.rects + 4 * f;
    r[0] = std::max(r[0], 0);
    r[1] = std::max(r[1], 0);
    r[2] = std::min(r[2], w - 1);
    r[3] = std::min(r[3], h - 1);
  }
  const int32_t count = e->result.count < e->faceCapacity ? e->result.count : e->faceCapacity;
  std::memcpy(result->codes, e->result.codes, sizeof(int32_t) * static_cast<size_t>(count));
  std::memcpy(result->rects, e->result.rects, 4 * sizeof(int32_t) * static_cast<size_t>(count));
  result->count = count;
  return finish(0);
}
