// Plane: a view of one two-dimensional array of samples that someone else owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace portiva::core {

// Width and height count samples; the pitch counts bytes between the starts of two rows, as hosts pass it. A view
// never owns its samples and is cheap to copy; `Plane<const T>` reads, `Plane<T>` writes.
template <class T>
class Plane {
 public:
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;

  constexpr Plane() = default;
  constexpr Plane(T* data, int32_t width, int32_t height, int32_t pitch_bytes)
      : data_(data), width_(width), height_(height), pitch_(pitch_bytes) {}

  // A writable view converts to a read-only one.
  template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
  constexpr Plane(const Plane<U>& other)  // NOLINT(google-explicit-constructor)
      : Plane(other.data(), other.width(), other.height(), other.pitch()) {}

  constexpr T* data() const { return data_; }
  constexpr int32_t width() const { return width_; }
  constexpr int32_t height() const { return height_; }
  constexpr int32_t pitch() const { return pitch_; }
  constexpr bool empty() const { return data_ == nullptr || width_ <= 0 || height_ <= 0; }

  T* Row(int32_t y) const {
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data_) + static_cast<ptrdiff_t>(y) * pitch_);
  }
  T& At(int32_t x, int32_t y) const { return Row(y)[x]; }

  // The rectangle of `width` by `height` samples whose top-left sample is (x, y); the caller keeps it inside.
  Plane Sub(int32_t x, int32_t y, int32_t width, int32_t height) const {
    return Plane(Row(y) + x, width, height, pitch_);
  }

 private:
  T* data_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
};

}  // namespace portiva::core
