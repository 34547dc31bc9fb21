#!/usr/bin/env bash
# check_install.sh BUILD_DIR: installs BUILD_DIR into a scratch prefix, moves the prefix elsewhere (an installed tree
# must not remember where it was made), then builds and runs the plain C host of this folder twice against it:
# through the CMake package and through pkg-config.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/made" >/dev/null
mv "$scratch/made" "$scratch/prefix"
prefix=$scratch/prefix
libdir=$(dirname "$(find "$prefix" -name 'libquorvel_portiva.so*' -print -quit)")
for wanted in include/portiva/beauty_engine.h include/portiva/framework.h; do
  [[ -f "$prefix/$wanted" ]] || { echo "check_install: $wanted not installed" >&2; exit 1; }
done

echo "== host through the CMake package"
cmake -S "$here" -B "$scratch/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/cmake-host" >/dev/null
LD_LIBRARY_PATH=$libdir "$scratch/cmake-host/install_host"

echo "== host through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/pc-host" "$here/host.c" $(pkg-config --cflags --libs portiva) \
  -Wl,-rpath,"$(pkg-config --variable=libdir portiva)"
"$scratch/pc-host"
