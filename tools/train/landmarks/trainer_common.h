// What the landmark trainers share: threads, frames over grey pictures, ridge solves, fixed-point rounding, files.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"
#include "tools/train/landmarks/face_data.h"

namespace portiva::train {

inline int g_threads = 4;

// Runs body(i, thread) for i in [0, n) on g_threads threads. Thread t takes i = t, t + g_threads, ..., so sums kept
// per thread come out the same on every run with the same thread count.
inline void ParallelFor(size_t n, const std::function<void(size_t, int)>& body) {
  std::vector<std::thread> workers;
  for (int t = 0; t < g_threads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < n; i += static_cast<size_t>(g_threads)) body(i, t);
    });
  }
  for (auto& w : workers) w.join();
}

// Descriptor vectors made by parallel jobs, gathered in job order (not in the order the threads finish).
class Collected {
 public:
  explicit Collected(size_t jobs) : slots_(jobs) {}
  void Add(size_t job, std::vector<int32_t> v) { slots_[job].push_back(std::move(v)); }
  void MoveInto(std::vector<std::vector<int32_t>>* out) {
    for (auto& slot : slots_) {
      for (auto& v : slot) out->push_back(std::move(v));
    }
  }

 private:
  std::vector<std::vector<std::vector<int32_t>>> slots_;
};

inline FOT_FRAME FrameOf(const Gray& g) {
  return {QSVL_FMT_GRAY, const_cast<uint8_t*>(g.pixels.data()), g.width, g.height, g.width};
}

// A tracker image owned by the trainer.
struct Image {
  fot_image* image = nullptr;
  Image(int w, int h, int kind) : image(CreateImage(nullptr, w, h, kind)) {}
  ~Image() { ReleaseImage(nullptr, image); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

// The images one thread needs for descriptors.
struct Workspace {
  Image norm{200, 200, 0};
  Image rot{200, 200, 0};
  Image mag{200, 200, 1};
  Image ori{200, 200, 1};
  Image eye{400, 400, 0};
  Image patch{11, 11, 0};
  Image patch_mag{11, 11, 1};
  Image patch_ori{11, 11, 1};
  std::vector<int32_t> work = std::vector<int32_t>(128);
  void Resize(int side) {
    for (fot_image* i : {norm.image, rot.image, mag.image, ori.image}) i->width = i->height = side;
  }
};

// Ridge regression on normal equations: (XtX + lambda I) W = XtY; the bias (last) column is not regularised.
inline Eigen::MatrixXd Ridge(Eigen::MatrixXd xtx, const Eigen::MatrixXd& xty, double lambda, bool last_is_bias) {
  const Eigen::Index n = xtx.rows();
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!(last_is_bias && i == n - 1)) xtx(i, i) += lambda;
  }
  return xtx.ldlt().solve(xty);
}

inline int16_t ToI16(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L)); }

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline bool ReadBytes(const std::string& path, void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const bool ok = std::fread(data, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

class Progress {
 public:
  explicit Progress(std::string what) : what_(std::move(what)), start_(std::chrono::steady_clock::now()) {
    std::printf("[%7.1fs] %s ...\n", Seconds(), what_.c_str());
    std::fflush(stdout);
  }
  static double Seconds() {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
  }
  void Note(const char* text) const {
    std::printf("[%7.1fs]   %s: %s\n", Seconds(), what_.c_str(), text);
    std::fflush(stdout);
  }

 private:
  std::string what_;
  std::chrono::steady_clock::time_point start_;
};

// A similarity {a, b, tx, ty}: (a u - b v + tx, b u + a v + ty), least squares from `from` onto `to`.
inline std::array<double, 4> FitSimilarity(const float* to, const float* from, int n) {
  double sx = 0, sy = 0, su = 0, sv = 0;
  for (int i = 0; i < n; ++i) {
    sx += to[2 * i];
    sy += to[2 * i + 1];
    su += from[2 * i];
    sv += from[2 * i + 1];
  }
  sx /= n, sy /= n, su /= n, sv /= n;
  double p = 0, q = 0, r = 0;
  for (int i = 0; i < n; ++i) {
    const double x = to[2 * i] - sx, y = to[2 * i + 1] - sy, u = from[2 * i] - su, v = from[2 * i + 1] - sv;
    p += x * u + y * v;
    q += y * u - x * v;
    r += u * u + v * v;
  }
  const double a = r > 0 ? p / r : 1, b = r > 0 ? q / r : 0;
  return {a, b, sx - (a * su - b * sv), sy - (b * su + a * sv)};
}

inline void ApplySimilarity(const std::array<double, 4>& s, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const double u = in[2 * i], v = in[2 * i + 1];
    out[2 * i] = static_cast<float>(s[0] * u - s[1] * v + s[2]);
    out[2 * i + 1] = static_cast<float>(s[1] * u + s[0] * v + s[3]);
  }
}

}  // namespace portiva::train
