#!/usr/bin/env bash
# Writes the picture fuzz target's seeds: one small file of each kind the
# converter reads (PNG, JPEG, GIF, BMP, TGA, PCX and WebP in their common
# variants). Needs ImageMagick's convert and cwebp; the fuzzer and the replay
# test need neither, they read the files committed here.
set -euo pipefail
cd "$(dirname "$0")"
src=(-size 12x9 gradient:red-blue -fill yellow -draw 'rectangle 3,2 7,5')
two=(-size 8x6 xc:navy -fill white -draw 'rectangle 2,1 5,4')

convert "${src[@]}" png24:png-rgb.png
convert "${two[@]}" -transparent white png8:png-palette-transparent.png
convert "${src[@]}" -colorspace Gray -depth 16 png:png-grey-16bit.png
convert "${src[@]}" -interlace PNG png:png-interlaced.png
convert "${src[@]}" -quality 80 jpeg:jpeg-baseline.jpg
convert "${src[@]}" -quality 80 -interlace JPEG jpeg:jpeg-progressive.jpg
convert "${src[@]}" -colorspace Gray jpeg:jpeg-grey.jpg
convert "${src[@]}" -colorspace CMYK jpeg:jpeg-cmyk.jpg
convert "${src[@]}" gif:gif-still.gif
convert "${src[@]}" -interlace GIF gif:gif-interlaced.gif
convert -delay 10 "${two[@]}" -transparent white -size 8x6 xc:red -loop 0 gif:gif-animated.gif
convert "${src[@]}" bmp3:bmp-24bit.bmp
convert "${src[@]}" -type Palette bmp3:bmp-8bit.bmp
convert "${two[@]}" -type Palette -compress RLE bmp3:bmp-rle8.bmp
convert "${two[@]}" -monochrome bmp3:bmp-1bit.bmp
convert "${two[@]}" -alpha set -channel A -fx 0.5 bmp:bmp-32bit-alpha.bmp
convert "${src[@]}" tga:tga-24bit.tga
convert "${two[@]}" -compress RLE -alpha set tga:tga-rle-32bit.tga
convert "${two[@]}" -type Palette tga:tga-mapped.tga
convert "${src[@]}" -type Palette pcx:pcx-palette.pcx
convert "${two[@]}" -monochrome pcx:pcx-1bit.pcx
convert "${src[@]}" -type TrueColor pcx:pcx-24bit.pcx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "${src[@]}" png24:"$work/source.png"
cwebp -quiet -q 70 "$work/source.png" -o webp-lossy.webp
cwebp -quiet -lossless "$work/source.png" -o webp-lossless.webp
