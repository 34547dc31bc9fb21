#!/usr/bin/env bash
# check_bionic.sh NM LACKS ARCHIVE...: the objects of the library's own archives (not the C++ runtime linked in
# beside them, which a build for Android takes from its own toolchain) ask the C library for no name in LACKS.
set -euo pipefail
nm_tool=$1 lacks=$2
shift 2
defined=$("$nm_tool" --defined-only "$@" 2>/dev/null | awk 'NF == 3 {print $3}' | sort -u)
asked=$("$nm_tool" --undefined-only "$@" 2>/dev/null | awk 'NF == 2 {print $2}' | sort -u)
external=$(comm -23 <(echo "$asked") <(echo "$defined") | sed 's/@.*//' | sort -u)
found=$(comm -12 <(echo "$external") <(sed 's/#.*//; s/\s//g; /^$/d' "$lacks" | sort -u))
if [[ -n "$found" ]]; then
  echo "the library asks for names Android's C library lacks:"
  echo "$found"
  exit 1
fi
echo "asks the C library for $(grep -v '^_Z' <<<"$external" | grep -c .) names, none that Android lacks"
