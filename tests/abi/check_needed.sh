#!/usr/bin/env bash
# check_needed.sh READELF LIBRARY: LIBRARY needs no shared library beyond the system's C library, its maths library,
# the dynamic loader and, on Android, the log library.
set -euo pipefail
readelf_tool=$1 library=$2
needed=$("$readelf_tool" -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
foreign=$(grep -Ev '^(libc|libm|libdl|libpthread|librt|liblog)\.so(\.[0-9]+)*$|^ld-[A-Za-z0-9_.-]+\.so(\.[0-9]+)*$' \
  <<<"$needed" || true)
if [[ -n "$foreign" ]]; then
  echo "$(basename "$library") needs libraries a host may not have:"
  echo "$foreign"
  exit 1
fi
echo "needs only:" $needed
