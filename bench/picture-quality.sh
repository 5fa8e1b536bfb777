#!/usr/bin/env bash
# The converter's pictures beside ImageMagick's usual recipe, each as the
# program shows it (through the PCX loader and the DAC's six bits), measured
# by PSNR in linear light against the true-colour picture scaled exactly to
# the screen: the crop about the picture's exact centre at one scale for both
# directions, made by ImageMagick, twice: an area average in linear light (a
# box filter), and the recipe's own filter (Lanczos in sRGB). The recipe's
# -resize rounds the scaled size to whole pixels and -extent its crop offset,
# so its picture is up to a pixel off that geometry where the crop is not a
# whole number of pixels (FreshFlower, Storm); the last columns leave
# geometry and filter out: both reduce the same true-colour screen.
#
#   bash bench/picture-quality.sh BUILD_DIR [PICTURE...]
#
# Without pictures: gradients and photo-like pictures made here, and the
# photographs of Debian's mate-backgrounds package where it is installed.
set -euo pipefail
build=$(cd "${1:?usage: picture-quality.sh BUILD_DIR [PICTURE...]}" && pwd); shift
tools=$build/tools
for t in convert compare identify; do
  command -v $t > /dev/null || { echo "picture-quality: needs ImageMagick ($t)" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  convert -size 1280x800 gradient:'#102040-#f0c080' "$work/gradient-linear.png"
  convert -size 1024x768 radial-gradient:'#ffe0a0-#200010' "$work/gradient-radial.png"
  convert -size 1600x1000 gradient:red-blue \( -size 1600x1000 gradient:'#00ff00-#000000' -rotate 90 -resize 1600x1000! \) \
    -compose screen -composite "$work/gradient-cross.png"
  convert -size 2000x1500 -seed 7 plasma:fractal -blur 0x3 -quality 92 "$work/plasma.jpg"
  convert -size 1200x900 -seed 11 plasma:fractal -blur 0x1 \
    \( -size 1200x900 xc:none -fill '#2040a0' -draw 'circle 600,450 600,200' \) -composite \
    -attenuate 0.3 +noise Gaussian -quality 90 "$work/shapes.jpg"
  pictures=("$work"/gradient-*.png "$work/plasma.jpg" "$work/shapes.jpg")
  for f in /usr/share/backgrounds/mate/nature/*.jpg; do [ -f "$f" ] && pictures+=("$f"); done
fi

# PSNR in dB of $1 against $2, both taken to linear light at 16 bits.
psnr() {
  convert "$1" -colorspace RGB -depth 16 "$work/a.png"
  convert "$2" -colorspace RGB -depth 16 "$work/b.png"
  compare -metric PSNR "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# $1 scaled exactly to 320 x 200 into $2: the picture's centre to the
# screen's, at the scale that covers the screen, filtered with $3 in the
# colour space $4 (RGB: linear light).
exact() {
  local size w h
  size=$(identify -format '%w %h\n' "$1" | head -1)
  read -r w h <<< "$size"
  local srt
  srt=$(awk -v w="$w" -v h="$h" \
    'BEGIN { s = 320 / w; if (200 / h > s) s = 200 / h; printf "%.6f,%.6f %.9f 0 160,100", w / 2, h / 2, s }')
  convert "$1" -colorspace "$4" -background black -alpha remove -filter "$3" \
    -define distort:viewport=320x200+0+0 -distort SRT "$srt" +repage -colorspace sRGB "$2"
}

# The recipe: ImageMagick's 256 colours, as a PCX file the program reads.
recipe() {
  convert "$1" "${@:3}" -background black -alpha remove -colors 256 -type PaletteAlpha "pcx:$2"
}

printf '%-20s %7s %7s %6s   %7s %7s %6s   %7s %7s %6s\n' picture ours recipe "MSE x" \
  ours recipe "MSE x" ours recipe "MSE x"
printf '%-20s %22s   %22s   %22s\n' "" "(vs area in linear)" "(vs Lanczos in sRGB)" "(colours alone)"
worse=0
for p in "${pictures[@]}"; do
  name=$(basename "$p")
  cp "$p" "$work/in.${p##*.}"
  in=in.${p##*.}
  (cd "$work" && "$tools/pcxconvert" "$in" ours.pcx && "$tools/pcxview" ours.pcx ours.png)
  recipe "$work/$in" "$work/recipe.pcx" -resize '320x200^' -gravity center -extent 320x200
  (cd "$work" && "$tools/pcxview" recipe.pcx recipe.png)
  exact "$work/$in" "$work/area.png" Box RGB
  exact "$work/$in" "$work/lanczos.png" Lanczos sRGB
  # The same true-colour screen reduced by each.
  (cd "$work" && "$tools/pcxconvert" area.png ours-alone.pcx && "$tools/pcxview" ours-alone.pcx ours-alone.png)
  recipe "$work/area.png" "$work/recipe-alone.pcx"
  (cd "$work" && "$tools/pcxview" recipe-alone.pcx recipe-alone.png)
  row=()
  for pair in ours:recipe:area ours:recipe:lanczos ours-alone:recipe-alone:area; do
    IFS=: read -r a b ref <<< "$pair"
    o=$(psnr "$work/$a.png" "$work/$ref.png"); r=$(psnr "$work/$b.png" "$work/$ref.png")
    ratio=$(awk -v o="$o" -v r="$r" 'BEGIN { printf "%.2f", 10 ^ ((o - r) / 10) }')
    awk -v o="$o" -v r="$r" 'BEGIN { exit !(o <= r) }' && worse=$((worse + 1))
    row+=("$o" "$r" "$ratio")
  done
  printf '%-20s %7.2f %7.2f %6s   %7.2f %7.2f %6s   %7.2f %7.2f %6s\n' "$name" "${row[@]}"
done
echo "MSE x: the recipe's mean squared error over ours (above 1: ours is closer)"
[ "$worse" -eq 0 ] || { echo "picture-quality: the recipe is as close or closer on $worse comparisons"; exit 1; }
