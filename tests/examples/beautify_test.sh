#!/usr/bin/env bash
# The sample host's promises, checked from outside as a user meets them: a stream without a face comes back byte for
# byte with its own header (rate, siting and extra tags included), from a file or a pipe; a picture without a face
# is copied and the host says so; a JPEG is turned as its orientation tag says; a broken stream, a 10-bit stream, a
# level out of range and a file that is no picture each end with one line, a non-zero exit and no output file.
# Usage: beautify_test.sh BEAUTIFY
set -euo pipefail
beautify="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "beautify_test: $*" >&2
  exit 1
}

# Three flat grey frames of an odd size: 33 x 21 luma bytes and two chroma planes of 17 x 11.
{
  echo "YUV4MPEG2 W33 H21 F25:1 Ip A1:1 C420mpeg2 XCOLORRANGE=FULL"
  for _ in 1 2 3; do
    echo FRAME
    head -c 1067 /dev/zero | tr '\0' '\200'
  done
} >"$work/grey.y4m"
"$beautify" "$work/grey.y4m" "$work/out.y4m" 2>/dev/null || fail "a stream without a face was refused"
cmp -s "$work/grey.y4m" "$work/out.y4m" || fail "a stream without a face changed, header or frames"
"$beautify" - - <"$work/grey.y4m" >"$work/piped.y4m" 2>/dev/null || fail "a piped stream was refused"
cmp -s "$work/grey.y4m" "$work/piped.y4m" || fail "a piped stream changed"

# A grey 40 x 30 PNG, written with the standard library alone.
python3 - "$work/grey.png" <<'PNG'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x80" * 40 * 3 for _ in range(30))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 40, 30, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PNG
said="$("$beautify" "$work/grey.png" "$work/copy.png")" || fail "a picture without a face was refused"
[[ "$said" == *"no face"* ]] || fail "a picture without a face was not reported: $said"
[[ -s "$work/copy.png" ]] || fail "a picture without a face was not copied"

# A JPEG whose orientation tag says "turn a quarter clockwise" comes out turned: the portrait, tagged 6, is 600 x 512.
portrait=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
if [[ -r "$portrait" ]]; then
  python3 - "$portrait" "$work/turned.jpg" <<'EXIF'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
tiff = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack("<I", 0)
app1 = b"Exif\0\0" + tiff
open(sys.argv[2], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:])
EXIF
  "$beautify" "$work/turned.jpg" "$work/turned.png" >/dev/null || fail "the tagged portrait was refused"
  size="$(python3 -c 'import struct, sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' \
    "$work/turned.png")"
  [[ "$size" == "600 512" ]] || fail "the orientation tag was not honoured: $size"
fi

# Refused: exit status not 0, the last line of the message the host's own, and no output left behind.
expect_refusal() {
  local output="$1"
  shift
  local status=0 message
  message="$("$beautify" "$@" 2>&1 >/dev/null)" || status=$?
  [[ $status -ne 0 ]] || fail "accepted: $*"
  [[ "$(printf '%s\n' "$message" | tail -n 1)" == "beautify: "* ]] || fail "no line of its own for: $*"
  [[ ! -e "$output" ]] || fail "left $output behind for: $*"
}
head -c 1500 "$work/grey.y4m" >"$work/cut.y4m"
expect_refusal "$work/cut_out.y4m" "$work/cut.y4m" "$work/cut_out.y4m"
LC_ALL=C sed '1s/C420mpeg2/C420p10/' "$work/grey.y4m" >"$work/deep.y4m"
expect_refusal "$work/deep_out.y4m" "$work/deep.y4m" "$work/deep_out.y4m"
expect_refusal "$work/level.png" --soften 101 "$work/grey.png" "$work/level.png"
printf 'not a picture' >"$work/junk.jpg"
expect_refusal "$work/junk_out.png" "$work/junk.jpg" "$work/junk_out.png"
echo "beautify_test: the sample host keeps its promises"
