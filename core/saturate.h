// Conversions that give the same bytes on every processor.
//
// A float-to-integer cast out of range is undefined in C++, and x86 and ARM really do answer differently (x86 gives
// the "integer indefinite" 0x80000000, ARM saturates). Every conversion from floating point in the library goes
// through SaturateCast, which defines it: NaN gives 0, values beyond the target's range give its limit, and the rest
// truncate toward zero like a cast.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace portiva::core {

template <class To, class From>
constexpr To SaturateCast(From value) {
  static_assert(std::is_integral_v<To>);
  if constexpr (std::is_floating_point_v<From>) {
    if (value != value) return 0;  // NaN
    if (value <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (value >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
  } else {
    using Wide = std::common_type_t<From, To, int64_t>;
    const auto wide = static_cast<Wide>(value);
    if constexpr (std::is_signed_v<From> && !std::is_signed_v<To>) {
      if (value < 0) return 0;
    }
    if (wide > static_cast<Wide>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    if constexpr (std::is_signed_v<From> && std::is_signed_v<To>) {
      if (wide < static_cast<Wide>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    }
    return static_cast<To>(value);
  }
}

// Rounds half away from zero, then saturates. Use it where a formula says "rounded"; SaturateCast alone truncates.
template <class To, class From>
To SaturateRound(From value) {
  static_assert(std::is_floating_point_v<From>);
  return SaturateCast<To>(std::round(value));
}

// Clamps an int to a byte: the last step of nearly every pixel formula.
constexpr uint8_t ClampToByte(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace portiva::core
