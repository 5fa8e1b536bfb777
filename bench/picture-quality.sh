#!/usr/bin/env bash
# The converter's pictures beside ImageMagick's usual recipe, each as the
# program shows it (through the PCX loader and the DAC's six bits), measured
# by PSNR in linear light against the true-colour picture scaled to the
# screen. Two references: ImageMagick's own scaling (the recipe without its
# colour reduction) and an area average in linear light.
#
#   bash bench/picture-quality.sh BUILD_DIR [PICTURE...]
#
# Without pictures: gradients and photo-like pictures made here, and the
# photographs of Debian's mate-backgrounds package where it is installed.
set -euo pipefail
build=$(cd "${1:?usage: picture-quality.sh BUILD_DIR [PICTURE...]}" && pwd); shift
tools=$build/tools
for t in convert compare; do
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

printf '%-28s %9s %9s %9s   %9s %9s %9s\n' picture ours recipe "MSE x" ours recipe "MSE x"
printf '%-28s %29s   %29s\n' "" "(vs ImageMagick's scaling)" "(vs linear area average)"
worse=0
for p in "${pictures[@]}"; do
  name=$(basename "$p")
  cp "$p" "$work/in.${p##*.}"
  in=$work/in.${p##*.}
  (cd "$work" && "$tools/pcxconvert" "in.${p##*.}" ours.pcx && "$tools/pcxview" ours.pcx ours.png)
  convert "$in" -resize '320x200^' -gravity center -extent 320x200 \
    -background black -alpha remove -colors 256 -type PaletteAlpha "pcx:$work/recipe.pcx"
  (cd "$work" && "$tools/pcxview" recipe.pcx recipe.png)
  convert "$in" -resize '320x200^' -gravity center -extent 320x200 "$work/scaled.png"
  convert "$in" -colorspace RGB -filter Box -resize '320x200^' -gravity center -extent 320x200 \
    -colorspace sRGB "$work/area.png"
  row=()
  for ref in scaled area; do
    o=$(psnr "$work/ours.png" "$work/$ref.png"); r=$(psnr "$work/recipe.png" "$work/$ref.png")
    ratio=$(awk -v o="$o" -v r="$r" 'BEGIN { printf "%.2f", 10 ^ ((o - r) / 10) }')
    awk -v o="$o" -v r="$r" 'BEGIN { exit !(o <= r) }' && worse=$((worse + 1))
    row+=("$o" "$r" "$ratio")
  done
  printf '%-28s %9.2f %9.2f %9s   %9.2f %9.2f %9s\n' "$name" "${row[@]}"
done
echo "MSE x: the recipe's mean squared error over ours (above 1: ours is closer)"
[ "$worse" -eq 0 ] || { echo "picture-quality: the recipe is as close or closer on $worse comparisons"; exit 1; }
