#!/usr/bin/env bash
# run_briefly.sh FUZZER INPUTS SECONDS: runs every kept input of INPUTS/seeds and INPUTS/faults once, then fuzzes
# for SECONDS from the seeds in a scratch corpus. Fails on the first finding.
set -euo pipefail
fuzzer=$1 inputs=$2 seconds=$3
kept=()
for folder in "$inputs/seeds" "$inputs/faults"; do
  [[ -d "$folder" ]] && kept+=("$folder")
done
if [[ ${#kept[@]} -gt 0 ]]; then
  "$fuzzer" -runs=0 "${kept[@]}" 2>&1 | tail -n 3
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[[ -d "$inputs/seeds" ]] && cp "$inputs/seeds/"* "$scratch/" 2>/dev/null || true
"$fuzzer" -max_total_time="$seconds" -seed=1 -timeout=60 -rss_limit_mb=4096 -artifact_prefix="$scratch/" \
  "$scratch" 2>&1 | tail -n 3
