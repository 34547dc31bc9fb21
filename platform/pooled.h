// Pooled: the one owner of a block taken from a memory handle. Its destructor gives the block back through the same
// handle, so an early return cannot leak and no function needs a clean-up label.
//
//   auto sums = Pooled<uint32_t[]>::Make(pool, (width + 1) * (height + 1));
//   if (!sums) return kOutOfMemory;
//
//   auto engine = Pooled<Engine>::Make(pool, settings);   // constructs one Engine in the block
//   if (!engine) return kOutOfMemory;
//   return engine.release();                               // a C handle now owns it ...
//   Pooled<Engine>::Adopt(pool, handle);                   // ... until its release call takes it back
//
// A failed allocation gives an empty owner, which tests false; nothing throws. Blocks are as aligned as the pool
// makes them (4 bytes at least, 16 when the pool's buffer is): pools that hold doubles, pointers or locks must lie
// over 16-aligned buffers. Owners move and never copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "portiva/memory.h"

namespace portiva {

template <class T>
class Pooled {
 public:
  Pooled() = default;

  // One T built from `args` in a block of `pool`; empty when the pool has no room.
  template <class... Args>
  static Pooled Make(hMemMgr pool, Args&&... args) {
    void* block = MMemAlloc(pool, static_cast<uint32_t>(sizeof(T)));
    if (block == nullptr) return Pooled();
    return Pooled(pool, ::new (block) T(std::forward<Args>(args)...));
  }

  // Takes back an object that `release` handed out from `pool`.
  static Pooled Adopt(hMemMgr pool, T* object) { return Pooled(pool, object); }

  Pooled(Pooled&& other) noexcept : pool_(other.pool_), object_(std::exchange(other.object_, nullptr)) {}
  Pooled& operator=(Pooled&& other) noexcept {
    if (this != &other) {
      reset();
      pool_ = other.pool_;
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Pooled(const Pooled&) = delete;
  Pooled& operator=(const Pooled&) = delete;
  ~Pooled() { reset(); }

  explicit operator bool() const { return object_ != nullptr; }
  T* get() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  hMemMgr pool() const { return pool_; }

  // Hands the object over, still built, to a caller that later gives it back through Adopt.
  T* release() { return std::exchange(object_, nullptr); }

  void reset() {
    if (object_ == nullptr) return;
    object_->~T();
    MMemFree(pool_, std::exchange(object_, nullptr));
  }

 private:
  Pooled(hMemMgr pool, T* object) : pool_(pool), object_(object) {}

  hMemMgr pool_ = nullptr;
  T* object_ = nullptr;
};

template <class T>
class Pooled<T[]> {
 public:
  Pooled() = default;

  // `count` elements, value-initialised (zero for numbers); empty when the pool has no room, when the bytes would
  // not fit a u32, or for a count of 0.
  static Pooled Make(hMemMgr pool, size_t count) {
    T* data = Allocate(pool, count);
    if (data == nullptr) return Pooled();
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      std::memset(static_cast<void*>(data), 0, count * sizeof(T));
    } else {
      for (size_t i = 0; i < count; ++i) ::new (data + i) T();
    }
    return Pooled(pool, data, count);
  }

  // The same, but numbers and other trivial types keep whatever the pool's bytes held, for scratch that is fully
  // written before it is read. Class types are default-constructed.
  static Pooled MakeForOverwrite(hMemMgr pool, size_t count) {
    T* data = Allocate(pool, count);
    if (data == nullptr) return Pooled();
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
      for (size_t i = 0; i < count; ++i) ::new (data + i) T;
    }
    return Pooled(pool, data, count);
  }

  // Takes back `count` elements that `release` handed out from `pool`.
  static Pooled Adopt(hMemMgr pool, T* data, size_t count) { return Pooled(pool, data, count); }

  Pooled(Pooled&& other) noexcept
      : pool_(other.pool_), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Pooled& operator=(Pooled&& other) noexcept {
    if (this != &other) {
      reset();
      pool_ = other.pool_;
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  Pooled(const Pooled&) = delete;
  Pooled& operator=(const Pooled&) = delete;
  ~Pooled() { reset(); }

  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  hMemMgr pool() const { return pool_; }

  // Hands the elements over, still built, to a caller that later gives them back through Adopt.
  T* release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

  void reset() {
    if (data_ == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (size_t i = size_; i > 0; --i) data_[i - 1].~T();
    }
    MMemFree(pool_, std::exchange(data_, nullptr));
    size_ = 0;
  }

 private:
  Pooled(hMemMgr pool, T* data, size_t size) : pool_(pool), data_(data), size_(size) {}

  static T* Allocate(hMemMgr pool, size_t count) {
    if (count == 0 || count > UINT32_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(MMemAlloc(pool, static_cast<uint32_t>(count * sizeof(T))));
  }

  hMemMgr pool_ = nullptr;
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace portiva
