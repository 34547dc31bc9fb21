#!/usr/bin/env bash
# check_exports.sh NM LIBRARY LIST: every name in LIST is a defined dynamic symbol of LIBRARY.
set -euo pipefail
nm_tool=$1 library=$2 list=$3
missing=$(comm -23 <(grep -v '^\s*$' "$list" | sort -u) <("$nm_tool" -D --defined-only "$library" | awk '{print $3}' | sort -u))
if [[ -n "$missing" ]]; then
  echo "not exported by $(basename "$library"):"
  echo "$missing"
  exit 1
fi
echo "$(grep -c . "$list") names exported"
