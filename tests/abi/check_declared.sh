#!/usr/bin/env bash
# check_declared.sh CC INCLUDE_DIR NM LIBRARY: LIBRARY exports exactly the names its headers declare. A name exported
# beyond them is one a host could bind to without a header promising it; a declared name that is not exported is a
# declaration that fails at link time.
set -euo pipefail
cc=$1 include=$2 nm_tool=$3 library=$4
declared=$("$(dirname "$0")/declared_names.sh" "$cc" "$include")
exported=$("$nm_tool" -D --defined-only "$library" | awk '{print $3}' | sed 's/@.*//' | sort -u)
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
if [[ -n "$extra" ]]; then
  echo "exported by $(basename "$library") but declared by no header:"
  echo "$extra"
fi
if [[ -n "$missing" ]]; then
  echo "declared by a header but not exported by $(basename "$library"):"
  echo "$missing"
fi
[[ -z "$extra" && -z "$missing" ]] || exit 1
echo "$(grep -c . <<<"$exported") names exported, each declared by a header"
