// Below each chin the skin region would run into the neck at full strength. From the chin line (the mouth corners
// moved down to the chin) the region is walked away from the face until it ends, and the mask is capped along that
// walk by a ramp from 256 down to 0.
#include "retouch/mask/neck_fade.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pooled.h"
#include "retouch/context/context.h"
#include "retouch/mask/outline_spread.h"
#include "retouch/mask/region_fill.h"

namespace portiva::retouch {
namespace {

struct Point {
  int32_t x;
  int32_t y;
};

struct ChinLine {
  Point a;
  Point b;
  Point centre;
};

Point At(const MR31Outline95& record, int32_t index) {
  return {record.ai32Points[2 * index], record.ai32Points[2 * index + 1]};
}

ChinLine ChinLineOf(const MR31Outline95& record, int32_t width, int32_t height, int32_t scale, const MR31Mask& mask) {
  const Point left = At(record, kMouthLeft);
  const Point right = At(record, kMouthRight);
  const Point chin = At(record, kChin);
  const Point mid{(left.x + right.x) / 2, (left.y + right.y) / 2};
  const auto place = [&](Point p) {
    const int32_t x = std::clamp(p.x + chin.x - mid.x, 0, width - 1) / scale;
    const int32_t y = std::clamp(p.y + chin.y - mid.y, 0, height - 1) / scale;
    // (H - 1) / f can reach the mask height itself.
    return Point{std::min(x, mask.i32Width - 1), std::min(y, mask.i32Height - 1)};
  };
  ChinLine line{place(left), place(right), {}};
  line.centre = {(line.a.x + line.b.x) / 2, (line.a.y + line.b.y) / 2};
  return line;
}

const uint8_t* Row(const MR31Mask& mask, int32_t y) { return mask.pu8Data + static_cast<intptr_t>(y) * mask.i32Pitch; }

// The nearest nonzero byte in growing squares around the centre; false when there is none.
bool FindSeed(const MR31Mask& mask, Point c, GridPoint* seed) {
  if (mask.i32Width < 2) {
    *seed = {static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)};
    return Row(mask, c.y)[c.x] != 0;
  }
  for (int32_t k = 0; k < mask.i32Width / 2; ++k) {
    for (int32_t x = std::max(c.x - k, 0); x <= std::min(c.x + k, mask.i32Width - 1); ++x) {
      for (const int32_t y : {c.y - k, c.y + k}) {
        if (y < 0 || y >= mask.i32Height || Row(mask, y)[x] == 0) continue;
        *seed = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
        return true;
      }
    }
  }
  return false;
}

// The walk goes along rows (or columns) away from the face; lines are numbered along the walk's axis.
struct Walk {
  bool rows;     // step rows (else columns)
  int32_t step;  // +1 or -1
  int32_t start;
  int32_t span_from;  // the other axis, inclusive
  int32_t span_to;
  int32_t limit;  // lines on the walk's axis
};

bool LineHasSkin(const MR31Mask& mask, const Walk& walk, int32_t line) {
  for (int32_t k = walk.span_from; k <= walk.span_to; ++k) {
    const uint8_t v = walk.rows ? Row(mask, line)[k] : Row(mask, k)[line];
    if (v != 0) return true;
  }
  return false;
}

bool InWalk(const Walk& walk, int32_t line) { return line >= 0 && line < walk.limit && !(walk.step < 0 && line == 0); }

}  // namespace

int32_t FadeNeck(hMemMgr pool, MR31Mask& mask, const MR31Outline95& record, int32_t image_width, int32_t image_height,
                 int32_t scale) {
  const ChinLine line = ChinLineOf(record, image_width, image_height, scale, mask);
  GridPoint seed{};
  if (!FindSeed(mask, line.centre, &seed)) return kOk;

  const int32_t w = mask.i32Width;
  const int32_t h = mask.i32Height;
  auto visited = Pooled<uint8_t[]>::Make(pool, static_cast<size_t>(mask.i32Pitch) * static_cast<size_t>(h));
  const auto room = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto stack = Pooled<GridPoint[]>::MakeForOverwrite(pool, room);
  if (!visited || !stack) return kOutOfMemory;
  MR31Rect box{seed.x, seed.y, seed.x, seed.y};  // inclusive
  const auto seen = [&](int32_t x, int32_t y) -> uint8_t& {
    return visited[static_cast<size_t>(y) * static_cast<size_t>(mask.i32Pitch) + static_cast<size_t>(x)];
  };
  Fill4(
      stack.get(), static_cast<int32_t>(room) - 2, FillBounds{0, 0, w, h}, seed,
      StepOrder{Step::kLeft, Step::kRight, Step::kUp, Step::kDown},
      [&](int32_t x, int32_t y) { return Row(mask, y)[x] != 0 && seen(x, y) == 0; },
      [&](int32_t x, int32_t y) {
        seen(x, y) = 255;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
      });

  const int32_t dx = line.b.x - line.a.x;
  const int32_t dy = line.b.y - line.a.y;
  Walk walk{};
  bool touches_edge = false;
  if (std::abs(dx) >= std::abs(dy)) {
    walk = {true, dx > 0 ? 1 : -1, line.a.y, std::min(line.a.x, box.left), std::max(line.a.x, box.right), h};
    touches_edge = walk.step > 0 ? box.bottom == h - 1 : box.top == 0;
  } else {
    walk = {false, dy > 0 ? -1 : 1, line.a.x, std::min(line.a.y, box.top), std::max(line.a.y, box.bottom), w};
    touches_edge = walk.step > 0 ? box.right == w - 1 : box.left == 0;
  }
  int32_t end = walk.start;
  while (InWalk(walk, end) && LineHasSkin(mask, walk, end)) end += walk.step;
  int32_t length = std::abs(end - walk.start);
  if (length == 0) return kOk;
  if (touches_edge) length = length * 3 / 2;

  for (int32_t d = 0;; ++d) {
    const int32_t at = walk.start + d * walk.step;
    const int32_t cap = 256 - (d * 256) / length;
    if (cap < 0 || !InWalk(walk, at)) break;
    const int32_t across = walk.rows ? w : h;
    for (int32_t k = 0; k < across; ++k) {
      const int32_t x = walk.rows ? k : at;
      const int32_t y = walk.rows ? at : k;
      uint8_t& v = mask.pu8Data[static_cast<intptr_t>(y) * mask.i32Pitch + x];
      if (seen(x, y) != 0 && v > cap) v = static_cast<uint8_t>(cap);
    }
  }
  return kOk;
}

}  // namespace portiva::retouch
