#!/bin/sh
# The further pictures without faces that the still detector's tables of docs/models.md mine (--extra-negatives).
# Writes FOLDER/pictures from two Debian packages: the texture photographs of the Sweet Home 3D
# furniture libraries (CC0, CC BY 3.0) and of Sweet Home 3D itself (GPL-2+). Leaves out the people library
# (Reallusion) and every texture that may hold a face or a photograph of people.
# Usage: tools/train/cascades/extra_negatives.sh FOLDER   (as root: apt-get download; needs unzip and file).
set -eu
out=$(mkdir -p "${1:?usage: extra_negatives.sh FOLDER}" && cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download sweethome3d sweethome3d-furniture >/dev/null
dpkg-deb -x sweethome3d_*.deb base
dpkg-deb -x sweethome3d-furniture_*.deb furniture
mkdir -p jar
unzip -q -o base/usr/share/sweethome3d/sweethome3d.jar 'com/eteks/sweethome3d/io/resources/textures/*' -d jar
for library in BlendSwap-CC-0 BlendSwap-CC-BY KatorLegaz Scopia; do
  mkdir -p "lib/$library"
  unzip -q -o "furniture/usr/share/sweethome3d/furniture/$library.sh3f" -d "lib/$library"
done
mkdir -p "$out/pictures"
find jar lib -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort |
  grep -i -v 'mannequin\|head\|eye\|face\|hair\|person\|[^a-z]man\|woman\|girl\|boy\|child\|kid\|baby\|human' |
  grep -i -v 'body\|skin\|people\|portrait\|paint\|picture\|poster\|photo\|frame\|tv\|screen\|magazin\|book' |
  grep -i -v 'doll\|statue\|bust\|cuadro\|persona\|cara\|pelo\|ojo\|lady\|guy\|gente\|cover\|label\|etiqueta' |
  grep -i -v 'logo\|art\|newspaper\|teddy\|city\|ticket\|sign\|flipper' |
  while read -r f; do
    size=$(file -b "$f" | grep -o '[0-9]\+ *x *[0-9]\+' | tail -1 | tr -d ' ')
    w=${size%x*}
    h=${size#*x}
    [ "${w:-0}" -ge 160 ] && [ "${h:-0}" -ge 160 ] || continue
    cp "$f" "$out/pictures/$(echo "$f" | cut -d/ -f2- | tr '/' '_')"
  done
echo "$(ls "$out/pictures" | wc -l) pictures in $out/pictures"
