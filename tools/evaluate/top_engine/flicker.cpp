// The face area is the capture road's face on the first original frame where it finds one, grown by a quarter on
// every side; the clips hold one face that stays near its place.
#include "flicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "frames.h"
#include "portiva/beauty_engine.h"

namespace portiva::evaluate {
namespace {

constexpr double kFaceMargin = 0.25;

// The frames share one size, and each holds the Y plane, then U, then V, so the first width *
// height bytes can be read as luma directly.
struct Clip {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> frames;  // I420
};

// Reads the whole clip into memory, one text header line first, then a FRAME line and raw bytes
// per picture. On success the size is positive and there is at least one frame, which the callers
// rely on.
bool ReadY4m(const std::string& path, Clip* clip, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  if (!in || !std::getline(in, header) || header.rfind("YUV4MPEG2", 0) != 0) {
    *error = path + ": not a Y4M stream";
    return false;
  }
  // Header fields are separated by single spaces and told apart by their first letter; atoi stops
  // at the next space, so "W640 H480" gives 640 and 480. Just the first three characters after C
  // are compared, so C420jpeg passes, and so does a header with no C field.
  for (size_t at = header.find(' '); at != std::string::npos; at = header.find(' ', at + 1)) {
    if (header[at + 1] == 'W') clip->width = std::atoi(header.c_str() + at + 2);
    if (header[at + 1] == 'H') clip->height = std::atoi(header.c_str() + at + 2);
    if (header[at + 1] == 'C' && header.compare(at + 2, 3, "420") != 0) {
      *error = path + ": only 4:2:0 streams";
      return false;
    }
  }
  // One luma byte per pixel plus two quarter-size chroma planes: 640x480 gives 307200 * 3 / 2 =
  // 460800 bytes.
  const size_t bytes = static_cast<size_t>(clip->width) * clip->height * 3 / 2;
  std::string line;
  while (std::getline(in, line)) {
    // The prefix test lets a FRAME line carry parameters of its own. Anything else ends the
    // reading but keeps the frames so far, and a last picture cut short is dropped rather than
    // stored half filled.
    if (line.rfind("FRAME", 0) != 0) break;
    std::vector<uint8_t> frame(bytes);
    if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(bytes))) break;
    clip->frames.push_back(std::move(frame));
  }
  if (clip->width <= 0 || clip->height <= 0 || clip->frames.empty()) {
    *error = path + ": no frames";
    return false;
  }
  return true;
}

Nv21 Nv21OfI420(const std::vector<uint8_t>& i420, int w, int h) {
  Nv21 frame;
  frame.width = w;
  frame.height = h;
  frame.bytes.resize(i420.size());
  const size_t luma = static_cast<size_t>(w) * h;
  std::copy_n(i420.begin(), luma, frame.bytes.begin());
  const uint8_t* u = i420.data() + luma;
  const uint8_t* v = u + luma / 4;
  // NV21 keeps one interleaved chroma plane with V before U. For a 4x2 picture, luma fills bytes 0
  // to 7 and the chroma follows as v0, u0, v1, u1.
  for (size_t k = 0; k < luma / 4; ++k) {
    frame.bytes[luma + 2 * k] = v[k];
    frame.bytes[luma + 2 * k + 1] = u[k];
  }
  return frame;
}

// The capture road's largest face on the first frame that has one.
bool FaceArea(const Clip& clip, Box* area) {
  QDE_PARAMETERS p{};
  p.lFeatureMask = QDE_FEATURE_EYES;
  p.lMaxPreviewFaces = p.lMaxCaptureFaces = 1;
  QDE_HANDLE engine = nullptr;
  if (QuorvelDetectEngine_Init(&engine, &p) != 0) return false;
  bool found = false;
  // Tries every fifth frame (0, 5, 10 and so on) and stops at the first hit, so a face seen only
  // between those is not found.
  for (size_t t = 0; t < clip.frames.size() && !found; t += 5) {
    Nv21 frame = Nv21OfI420(clip.frames[t], clip.width, clip.height);
    // The engine is given a separate picture for its output, apart from the source it reads.
    Nv21 copy = frame;
    const QSVL_OFFSCREEN source = frame.View();
    QDE_PROCESS_RESULT result{};
    result.stOutput = copy.View();
    if (QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &source, &result, nullptr) == 0 &&
        result.lFaceNum >= 1) {
      const int32_t* r = result.rcFace[0];
      *area = Grown({r[0], r[1], r[2], r[3]}, kFaceMargin, clip.width, clip.height);
      found = true;
    }
  }
  QuorvelDetectEngine_UnInit(engine);
  return found;
}

// Luma of the face area, before, after and the change times eight about mid-grey, side by side.
tools::Picture Strip(const Clip& original, const Clip& beautified, size_t t, const Box& area) {
  const int w = area.Width(), h = area.Height();
  tools::Picture out;
  out.width = 3 * w;
  out.height = h;
  out.channels = 1;
  out.samples.resize(static_cast<size_t>(out.width) * h);
  for (int y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(area.top + y) * original.width + area.left;
    for (int x = 0; x < w; ++x) {
      const int o = original.frames[t][row + x], b = beautified.frames[t][row + x];
      out.Row(y)[x] = static_cast<uint8_t>(o);
      out.Row(y)[w + x] = static_cast<uint8_t>(b);
      // No change shows as 128, a pixel 5 levels brighter as 168, and a change of 16 or more
      // either way saturates to white or black.
      out.Row(y)[2 * w + x] = static_cast<uint8_t>(std::clamp(128 + 8 * (b - o), 0, 255));
    }
  }
  return out;
}

}  // namespace

// Works on the signed change B - O rather than on the beautified luma, so motion already in the
// original does not count by itself. Status 1 means unreadable or mismatched clips, 2 that no face
// area was obtained.
int MeasureFlicker(const FlickerOptions& o) {
  Clip original, beautified;
  std::string error;
  if (!ReadY4m(o.original, &original, &error) || !ReadY4m(o.beautified, &beautified, &error)) {
    std::fprintf(stderr, "evaluate_top_engine: %s\n", error.c_str());
    return 1;
  }
  if (original.width != beautified.width || original.height != beautified.height) {
    std::fprintf(stderr, "evaluate_top_engine: the clips differ in size\n");
    return 1;
  }
  // Clips of different length are compared over their common start; ReadY4m guarantees at least
  // one frame in each.
  const size_t frames = std::min(original.frames.size(), beautified.frames.size());
  Box area;
  if (!FaceArea(original, &area)) {
    std::fprintf(stderr, "evaluate_top_engine: no face found in %s\n", o.original.c_str());
    return 2;
  }
  std::vector<double> change(frames), movement;
  std::vector<int> previous, current(static_cast<size_t>(area.Width()) * area.Height());
  size_t worst = 0;
  // Starts below any real movement, so that even a clip whose change never moves picks frame 1 as
  // its worst.
  double worst_movement = -1;
  int untouched = 0;
  for (size_t t = 0; t < frames; ++t) {
    double sum = 0, moved = 0;
    size_t k = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x, ++k) {
        const size_t i = static_cast<size_t>(y) * original.width + x;
        current[k] = beautified.frames[t][i] - original.frames[t][i];
        sum += std::abs(current[k]);
        // The sign matters: a pixel changed by -2 and then by +2 has the same strength in both
        // frames but moved by 4, while a steady +6 moves by 0. The first frame has no predecessor
        // and adds no movement.
        if (!previous.empty()) moved += std::abs(current[k] - previous[k]);
      }
    }
    change[t] = sum / static_cast<double>(k);
    // The sum is made of whole numbers, so the exact comparison with 0 holds just when no luma
    // pixel in the area changed.
    untouched += change[t] == 0 ? 1 : 0;
    if (!previous.empty()) {
      movement.push_back(moved / static_cast<double>(k));
      if (movement.back() > worst_movement) worst_movement = movement.back(), worst = t;
    }
    previous = current;
  }
  double mean_change = 0, mean_movement = 0;
  for (double c : change) mean_change += c / static_cast<double>(frames);
  // With a single frame the movement list is empty, the loop does not run and nothing is divided
  // by zero.
  for (double m : movement) mean_movement += m / static_cast<double>(movement.size());
  std::vector<double> sorted = movement;
  std::sort(sorted.begin(), sorted.end());
  // The index stays below the size: 100 movements take sorted[95], 10 take sorted[9], the largest.
  const double p95 = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
  std::printf(
      "%s: %zu frames, face area %dx%d at (%d, %d): change %.2f, frame-to-frame %.2f mean, %.2f p95, %.2f "
      "worst (frame %zu), %d frames untouched\n",
      std::filesystem::path(o.original).stem().c_str(), frames, area.Width(), area.Height(), area.left, area.top,
      mean_change, mean_movement, p95, worst_movement, worst, untouched);
  if (!o.frames.empty()) {
    std::filesystem::create_directories(o.frames);
    std::vector<tools::Picture> rows;
    // Two frames before the worst one up to one after it, as far as they exist: worst 10 gives
    // frames 8 to 11, worst 1 gives 0 to 2. The worst frame itself is always among them, so
    // rows[0] exists.
    for (size_t t = worst >= 2 ? worst - 2 : 0; t < std::min(frames, worst + 2); ++t) {
      rows.push_back(Strip(original, beautified, t, area));
    }
    tools::Picture sheet;
    sheet.width = rows[0].width;
    sheet.channels = 1;
    for (const tools::Picture& r : rows) {
      // The strips have equal width and one channel, so appending their samples stacks them top to
      // bottom.
      sheet.samples.insert(sheet.samples.end(), r.samples.begin(), r.samples.end());
      sheet.height += r.height;
    }
    const std::string out = o.frames + "/" + std::string(std::filesystem::path(o.original).stem()) + "_worst.png";
    tools::SavePicture(out, sheet, &error);
  }
  return 0;
}

}  // namespace portiva::evaluate
