#!/usr/bin/env bash
# Rebuilds the picture fixtures with real producers: ImageMagick writes the PNG and JPEG
# files, exiftool sets EXIF orientations, apngasm assembles the animated PNGs and djpeg
# writes the reference decodes of the JPEG files. The raw sources are plain PAM/PPM.
# Needs: imagemagick, libimage-exiftool-perl, apngasm, libjpeg-turbo-progs.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f ./*.png ./*.jpg ./*.ppm ./*.pgm

/usr/bin/python3 - "$tmp" <<'EOF'
import sys
out = sys.argv[1]

def pam(name, w, h, depth, maxval, tupltype, pixels):
    with open(f"{out}/{name}", "wb") as f:
        f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH {depth}\nMAXVAL {maxval}\nTUPLTYPE {tupltype}\nENDHDR\n".encode())
        size = 2 if maxval > 255 else 1
        for p in pixels:
            for c in p:
                f.write(c.to_bytes(size, "big"))

# 4 x 3 RGBA with every kind of alpha the bounds care about (0, 1, 2, 3, partial, opaque).
rgba = [
    (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255),
    (200, 100, 50, 128), (10, 20, 30, 2), (0, 0, 0, 0), (255, 128, 0, 3),
    (1, 2, 3, 1), (90, 80, 70, 254), (0, 0, 0, 0), (128, 128, 128, 200),
]
pam("rgba.pam", 4, 3, 4, 255, "RGB_ALPHA", rgba)
pam("transparent.pam", 4, 3, 4, 255, "RGB_ALPHA", [(0, 0, 0, 0)] * 12)
pam("alpha2.pam", 4, 3, 4, 255, "RGB_ALPHA",
    [(0, 0, 0, 0)] * 6 + [(250, 10, 10, 2)] + [(0, 0, 0, 0)] * 5)
# 16-bit samples whose high and low bytes differ, so dropping and rounding the low byte
# give different results.
rgba16 = [(0x12FF, 0xAB80, 0x0001, 0xFFFF), (0xFF00, 0x80FF, 0x7F7F, 0x80FF),
          (0x0000, 0xFFFF, 0x5555, 0x0000), (0xC0C0, 0x3F00, 0x00FF, 0xFFFF)]
pam("rgba16.pam", 2, 2, 4, 65535, "RGB_ALPHA", rgba16)
# Palette with binary transparency.
pal = [(255, 0, 0, 255), (0, 0, 255, 255), (0, 0, 0, 0), (255, 0, 0, 255),
       (0, 255, 0, 255), (0, 0, 0, 0), (0, 0, 255, 255), (0, 255, 0, 255)]
pam("palette.pam", 4, 2, 4, 255, "RGB_ALPHA", pal)
pam("grey.pam", 4, 1, 1, 255, "GRAYSCALE", [(0,), (85,), (170,), (255,)])
pam("grey-alpha.pam", 3, 1, 2, 255, "GRAYSCALE_ALPHA", [(0, 255), (128, 64), (255, 0)])
# A 9 x 7 gradient: interlaced and plain encodings must decode alike.
pam("gradient.pam", 9, 7, 4, 255, "RGB_ALPHA",
    [(x * 28, y * 36, (x * y * 7) % 256, 255 - x * 3) for y in range(7) for x in range(9)])
# A 40 x 30 photo-like picture for the JPEG files: four quadrants of colour and a ramp.
photo = []
for y in range(30):
    for x in range(40):
        photo.append(((x * 6) % 256, (y * 8) % 256, 255 if (x < 20) != (y < 15) else 40))
pam("photo.pam", 40, 30, 3, 255, "RGB", photo)
# Colour blocks for the CMYK file: red, green, blue, white, 16 x 16 each.
blocks = []
for y in range(16):
    for x in range(64):
        blocks.append([(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)][x // 16])
pam("blocks.pam", 64, 16, 3, 255, "RGB", blocks)
pam("frame1.pam", 4, 3, 4, 255, "RGB_ALPHA", [(255, 0, 0, 255)] * 12)
pam("frame2.pam", 4, 3, 4, 255, "RGB_ALPHA", [(0, 0, 255, 255)] * 12)
EOF

png() { "$IM" "$tmp/$1.pam" -define png:exclude-chunks=date,time "${@:3}" "$2"; }
png rgba PNG32:rgba.png
png transparent PNG32:transparent.png
png alpha2 PNG32:alpha2.png
png rgba16 PNG64:rgba16.png
png palette PNG8:palette.png
png grey PNG:grey.png -define png:color-type=0 -define png:bit-depth=8
png grey-alpha PNG:grey-alpha.png -depth 8 -define png:color-type=4 -define png:bit-depth=8
png gradient PNG32:gradient.png
png gradient PNG32:gradient-interlaced.png -interlace PNG

jpeg() { "$IM" "$tmp/$1.pam" "${@:3}" "$2"; }
jpeg photo photo.jpg -quality 90 -sampling-factor 2x2
jpeg photo photo-progressive.jpg -quality 90 -sampling-factor 2x2 -interlace JPEG
jpeg photo grey.jpg -colorspace Gray -quality 90
jpeg blocks cmyk.jpg -colorspace CMYK -quality 95
# The same coefficients, arithmetic-coded (lossless transcoding: decodes to photo.ppm).
jpegtran -arithmetic photo.jpg >photo-arith.jpg
djpeg -ppm photo.jpg >photo.ppm
djpeg -ppm photo-progressive.jpg >photo-progressive.ppm
djpeg -pnm grey.jpg >grey.pgm

# Orientations 1 to 8 of the same JPEG; only the EXIF segment differs.
for n in 1 2 3 4 5 6 7 8; do
  cp photo.jpg "orient-$n.jpg"
  exiftool -q -overwrite_original "-Orientation#=$n" "orient-$n.jpg"
done
cp rgba.png orient-6.png
exiftool -q -overwrite_original "-Orientation#=6" orient-6.png

# Size limits: 4096 x 1024 is the largest picture allowed.
"$IM" -size 4096x1024 xc:'#336699' -define png:exclude-chunks=date,time PNG24:limit-4096x1024.png
"$IM" -size 4096x1025 xc:'#336699' -define png:exclude-chunks=date,time PNG24:limit-4096x1025.png
"$IM" -size 4097x1 xc:'#336699' -define png:exclude-chunks=date,time PNG24:limit-4097x1.png
"$IM" -size 1x4097 xc:'#336699' -define png:exclude-chunks=date,time PNG24:limit-1x4097.png
"$IM" -size 4097x1 xc:'#336699' -quality 50 limit-4097x1.jpg

# A 100 x 5 band visible from x = 10 to 29, for the bounds of mirrored pictures.
"$IM" -size 100x5 xc:none -fill red -draw 'rectangle 10,0 29,4' -define png:exclude-chunks=date,time PNG32:band-100x5.png

# Animated PNGs made of the two 4 x 3 frames.
png frame1 PNG32:"$tmp/frame1.png"
png frame2 PNG32:"$tmp/frame2.png"
apngasm anim-2frames.png "$tmp/frame1.png" "$tmp/frame2.png" >/dev/null
