# Compiler settings shared by every target, and the stricter ones of the library itself.

find_package(Threads REQUIRED)

# Warnings for everything we write, library or not.
add_library(portiva_warnings INTERFACE)
target_compile_options(portiva_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wpointer-arith -Wcast-align -Wvla -Wundef
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>
  # GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation (a known false positive).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${PORTIVA_WERROR}>:-Werror>)

# What the library is held to: no exceptions, no RTTI, and floating point that gives the same bytes on every
# processor, so no contraction into fused multiply-adds and no fast-math.
add_library(portiva_library_flags INTERFACE)
target_compile_options(portiva_library_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -ffp-contract=off -fno-fast-math -fno-strict-aliasing)
target_link_libraries(portiva_library_flags INTERFACE portiva_warnings)

# The cross builds target the phones the library ships on. The NDK's toolchain file sets Android's own ARM flags
# (its 32-bit ABI passes floats in integer registers), so these are for the GNU toolchains only.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND NOT ANDROID)
  add_compile_options(-march=armv7-a -mfpu=neon -mfloat-abi=hard)
endif()

if(PORTIVA_SANITIZE)
  list(JOIN PORTIVA_SANITIZE "," portiva_sanitizers)
  add_compile_options(-fsanitize=${portiva_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${portiva_sanitizers})
endif()
