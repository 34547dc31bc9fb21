#!/usr/bin/env bash
# declared_names.sh CC INCLUDE_DIR: every name the exported headers under INCLUDE_DIR/portiva declare for linking,
# one a line, sorted: the functions (as the C compiler reads them, so that a declaration over several lines or behind
# a macro counts) and the extern data. Inline helpers a header defines for itself are not names to link.
set -euo pipefail
cc=$1 include=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for header in "$include"/portiva/*.h; do echo "#include \"portiva/$(basename "$header")\""; done >"$scratch/all.c"
"$cc" -std=c11 -fsyntax-only -I"$include" -aux-info "$scratch/aux" "$scratch/all.c"
{
  grep -F "$include/portiva/" "$scratch/aux" | sed 's|^/\* [^ ]* \*/ ||' | grep -v '^static ' |
    sed -E 's/^[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*) \(.*/\1/'
  cat "$include"/portiva/*.h | grep -E '^\s*(PORTIVA_API\s+)?extern\s' | grep -v 'extern "C"' |
    sed -E 's/[[;=].*//; s/.*[ *]([A-Za-z_][A-Za-z0-9_]*)\s*$/\1/'
} | sort -u
