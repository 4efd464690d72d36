#!/usr/bin/env bash
# Regenerates the PDF fixtures of the page-reading tests with real producers: cairo (through
# rsvg-convert) draws the pages, qpdf turns, encrypts, multiplies and edits them. Run it from
# anywhere; it writes beside itself. The files are committed, so tests need neither tool.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

svg() {  # name width height body
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="%spt" height="%spt" viewBox="0 0 %s %s">%s</svg>\n' \
        "$2" "$3" "$2" "$3" "$4" >"$work/$1.svg"
    rsvg-convert -f pdf -o "$work/$1.pdf" "$work/$1.svg"
}

# An A4 page with marks in known places: opaque blue at the top left, half-transparent red,
# a green disc, a black bar along the bottom edge.
svg a4 595 842 '<rect x="0" y="0" width="100" height="50" fill="#0000ff"/>
<rect x="200" y="300" width="100" height="100" fill="#ff0000" fill-opacity="0.5"/>
<circle cx="450" cy="600" r="80" fill="#00a000"/>
<rect x="0" y="822" width="595" height="20" fill="#000000"/>'
cp "$work/a4.pdf" a4.pdf

svg blank 300 200 ''
cp "$work/blank.pdf" blank.pdf

svg square 500 500 '<rect x="0" y="0" width="250" height="250" fill="#000000"/>'
cp "$work/square.pdf" square.pdf

# A landscape page with a black mark in its top-left corner, five times: turned by 0, 90,
# 180 and 270 degrees, and the last one by -90 as the file says it.
svg mark 300 200 '<rect x="0" y="0" width="60" height="40" fill="#000000"/>'
qpdf --empty --pages "$work/mark.pdf" 1,1,1,1,1 -- "$work/five.pdf"
qpdf --static-id --rotate=+90:2 --rotate=+180:3 --rotate=+270:4,5 "$work/five.pdf" "$work/turned.pdf"
qpdf --qdf --static-id "$work/turned.pdf" "$work/turned-qdf.pdf"
perl -0pi -e 's{(.*)/Rotate 270}{$1/Rotate -90}s' "$work/turned-qdf.pdf"
fix-qdf "$work/turned-qdf.pdf" >"$work/turned-fixed.pdf"
qpdf --static-id "$work/turned-fixed.pdf" rotations.pdf

# Media boxes away from the origin with a smaller crop box, at each rotation: what is drawn
# must land where poppler's own tools put it.
svg marks 300 400 '<rect x="0" y="0" width="300" height="400" fill="#e0e0ff"/>
<rect x="10" y="10" width="80" height="40" fill="#0000ff"/>
<rect x="200" y="300" width="60" height="90" fill="#ff0000"/>
<circle cx="150" cy="200" r="40" fill="#00a000"/>'
qpdf --empty --pages "$work/marks.pdf" 1,1,1,1 -- "$work/marks4.pdf"
qpdf --static-id --rotate=+90:2 --rotate=+180:3 --rotate=+270:4 "$work/marks4.pdf" "$work/marks-turned.pdf"
qpdf --qdf --static-id "$work/marks-turned.pdf" "$work/marks-qdf.pdf"
perl -0pi -e 's{/MediaBox \[\s*0\s+0\s+300\s+400\s*\]}{/CropBox [ 20 30 250 330 ]\n  /MediaBox [ -50 -100 280 350 ]}g' \
    "$work/marks-qdf.pdf"
fix-qdf "$work/marks-qdf.pdf" >"$work/marks-fixed.pdf"
qpdf --static-id "$work/marks-fixed.pdf" offset-boxes.pdf

qpdf --static-id --empty --pages a4.pdf blank.pdf -- two-pages.pdf
qpdf --static-id --object-streams=generate --empty --pages blank.pdf "$(seq -s, 256 | sed 's/[0-9]\+/1/g')" -- pages-256.pdf
qpdf --static-id --object-streams=generate --empty --pages blank.pdf "$(seq -s, 257 | sed 's/[0-9]\+/1/g')" -- pages-257.pdf

# Encrypted: with an empty user password (opens without one), and with a user password.
qpdf --static-id --encrypt "" owner 256 -- a4.pdf encrypted-open.pdf
qpdf --static-id --encrypt user owner 256 -- a4.pdf encrypted-password.pdf
qpdf --static-id --allow-weak-crypto --encrypt "" owner 40 -- a4.pdf encrypted-rc4.pdf

# Cut short: the first 400 bytes (before any page object is complete).
head -c 400 a4.pdf >truncated.pdf

# Written by LibreOffice from libreoffice.fodt: an A4 page, then an A6 landscape page
# (turned by its page size, not by /Rotate); and the same with an open password.
lo() {  # output folder, filter
    HOME="$work/home" soffice --headless --convert-to "$2" --outdir "$1" libreoffice.fodt >/dev/null
}
lo "$work" pdf
cp "$work/libreoffice.pdf" libreoffice.pdf
mkdir "$work/encrypted"
lo "$work/encrypted" 'pdf:writer_pdf_Export:{"EncryptFile":{"type":"boolean","value":"true"},"DocumentOpenPassword":{"type":"string","value":"secret"}}'
cp "$work/encrypted/libreoffice.pdf" libreoffice-encrypted.pdf

# Page boxes at and past the limits: a width of exactly 10,000,000 points, then one over,
# an origin over, a zero width and a zero height. And a file without pages.
qpdf --empty --pages blank.pdf 1,1,1,1,1 -- "$work/five.pdf"
qpdf --qdf --static-id "$work/five.pdf" "$work/five-qdf.pdf"
perl -0pe 'my @b = ("0 0 10000000 200", "0 0 10000001 200", "-10000001 0 -9999900 200",
                    "0 0 0 200", "0 0 300 0");
           my $i = 0; s{/MediaBox \[[^\]]*\]}{"/MediaBox [ " . $b[$i++] . " ]"}ge' \
    "$work/five-qdf.pdf" >"$work/boxes-qdf.pdf"
fix-qdf "$work/boxes-qdf.pdf" >"$work/boxes-fixed.pdf"
qpdf --static-id "$work/boxes-fixed.pdf" boxes.pdf
qpdf --static-id --empty no-pages.pdf
