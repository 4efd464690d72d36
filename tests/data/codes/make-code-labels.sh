#!/usr/bin/env bash
# Writes tilted.png, zint's GS1 symbol turned by 4 degrees with ImageMagick, and
# code-labels.pdf: five pages drawn by zint (SVG) and librsvg (rsvg-convert, through
# cairo's PDF writer). Page 1 and 3: the same marking code; page 2: another one beside a
# plain-text symbol; page 4: a picture without symbols; page 5: blank.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
zint -b 71 --gs1 --gssep --square --scale=3 --whitesp=4 --vwhitesp=4 --filetype=svg \
  -o "$tmp/a.svg" -d "[01]04600000000008[21]Ser0000000001[93]Abb1"
zint -b 71 --gs1 --gssep --square --scale=3 --whitesp=4 --vwhitesp=4 --filetype=svg \
  -o "$tmp/b.svg" -d "[01]04600000000008[21]Ser0000000002[93]Abc1"
zint -b 71 --square --scale=3 --whitesp=4 --vwhitesp=4 --filetype=svg \
  -o "$tmp/plain.svg" -d "PLAIN TEXT"
page() {  # page <out> <content>
  printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="420" height="595" viewBox="0 0 420 595"><rect width="420" height="595" fill="#fff"/>%s</svg>' "$2" > "$1"
}
embed() {  # embed <svg> <x> <y>
  printf '<image x="%s" y="%s" width="200" height="200" xlink:href="data:image/svg+xml;base64,%s"/>' \
    "$2" "$3" "$(base64 -w0 "$1")"
}
page "$tmp/p1.svg" "$(embed "$tmp/a.svg" 40 40)"
page "$tmp/p2.svg" "$(embed "$tmp/b.svg" 40 40)$(embed "$tmp/plain.svg" 40 320)"
page "$tmp/p3.svg" "$(embed "$tmp/a.svg" 180 300)"
page "$tmp/p4.svg" '<rect x="60" y="60" width="300" height="200" fill="#3355cc"/><circle cx="210" cy="420" r="80" fill="#cc5533"/>'
page "$tmp/p5.svg" ''
rsvg-convert -f pdf -o code-labels.pdf "$tmp"/p{1,2,3,4,5}.svg
zint -b 71 --gs1 --gssep --scale=4 --whitesp=2 --vwhitesp=2 -o "$tmp/dm.png" \
  -d "[01]04600000000008[21]ABCDEFGHIJKLM[93]Ab1c"
convert "$tmp/dm.png" -background white -rotate 4 -strip tilted.png
