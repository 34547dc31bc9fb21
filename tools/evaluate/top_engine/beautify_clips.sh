#!/usr/bin/env bash
# Beautifies every evaluation clip through the sample host's preview road and measures its flicker.
# Usage: tools/evaluate/top_engine/beautify_clips.sh BUILD OUT [CLIPS] [beautify options...]
#   BUILD: a build folder holding beautify and evaluate_top_engine; OUT: where the Y4M clips and frames go;
#   CLIPS: a folder of clips that ffmpeg decodes (default: the evaluation videos).
set -euo pipefail

build="$1"
out="$2"
clips="${3:-/work/shared/data/eval/video}"
shift $(($# < 3 ? $# : 3))
mkdir -p "$out"
for clip in "$clips"/*; do
  name="$(basename "${clip%.*}")"
  ffmpeg -v error -y -i "$clip" -pix_fmt yuv420p -f yuv4mpegpipe "$out/$name.y4m"
  "$build/beautify" "$@" "$out/$name.y4m" "$out/$name.beautified.y4m" 2>/dev/null
  "$build/tools/evaluate/top_engine/evaluate_top_engine" flicker "$out/$name.y4m" "$out/$name.beautified.y4m" \
    --frames "$out/frames"
done
