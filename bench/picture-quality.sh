#!/usr/bin/env bash
# Our pictures beside pngquant's and ImageMagick's, each as the program shows
# it: written as a PCX file, loaded by the program as its test.pcx, and frame
# 0 recorded through the DAC (six bits, widened as the screen shows them).
# Three figures each (bench/picture_figures.cpp): PSNR in sRGB; PSNR seen
# from a distance (both blurred by a Gaussian of one pixel in linear light,
# then compared in sRGB); sparkles (the share of pixels further than 25 in
# CIELAB 1976 from the source).
#
#   alone: a 320 x 200 cut of the file, no scaling: the colours alone
#          ours    pcxconvert CUT.png
#          pq      pngquant --speed 1 256 CUT.png
#          im      convert CUT.png -colors 256
#   whole: the whole path from the large file; the reference is its crop
#          about the centre, scaled to 320 x 200 by an exact area average
#          in linear light (picture_figures does it, apart from the converter)
#          ours    pcxconvert FILE
#          pq      convert FILE -resize 320x200^ -gravity center -extent
#                  320x200, then pngquant as above
#          im      the same resize, then -colors 256
# Every tool's 256-colour PNG goes into the PCX by `convert PNG -set colorspace sRGB
# -type Palette` (the loader takes each palette byte over four).
# A picture with alpha is laid over black first, for all three alike.
#
#   bash bench/picture-quality.sh BUILD_DIR [LIST]
#
# LIST: lines of "NAME FILE [X Y]" (X, Y: the cut's top left; the centre when
# not given); without it, the set below from Debian's mate-backgrounds and
# plasma-workspace-wallpapers packages, those installed. Prints a Markdown
# table; exits 1 when a row misses the goals (ours at least the better of
# the two on both PSNR figures, sparkles at most 0.01 %). KEEP=DIR keeps the
# pictures there.
set -euo pipefail
build=$(cd "${1:?usage: picture-quality.sh BUILD_DIR [LIST]}" && pwd)
list=${2:-}
[ -n "$list" ] && list=$(realpath "$list")
for t in convert identify pngquant; do
  command -v $t > /dev/null || { echo "picture-quality: needs $t" >&2; exit 77; }
done
program=$build/rotozoom convert_tool=$build/tools/pcxconvert figures=$build/bench/picture_figures
for t in "$program" "$convert_tool" "$figures"; do
  [ -x "$t" ] || { echo "picture-quality: $t is not built" >&2; exit 77; }
done
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  work=$(cd "$KEEP" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

default_set() {
  local b=/usr/share/backgrounds/mate w=/usr/share/wallpapers
  cat << EOF
LadyBird $b/nature/LadyBird.jpg
FreshFlower $b/nature/FreshFlower.jpg
YellowFlower $b/nature/YellowFlower.jpg
TwoWings $b/nature/TwoWings.jpg
Autumn $w/Autumn/contents/images/2560x1600.jpg
ColorfulCups $w/ColorfulCups/contents/images/2560x1600.jpg
EveningGlow $w/EveningGlow/contents/images/2560x1600.jpg 1100 250
Kite $w/Kite/contents/images/2560x1600.jpg
Storm $b/nature/Storm.jpg 500 350
summer_1am $w/summer_1am/contents/images/2560x1600.jpg
DarkestHour $w/DarkestHour/contents/images/2560x1600.jpg 1800 1250
MilkyWay $w/MilkyWay/contents/images/5120x2880.png
PastelHills $w/PastelHills/contents/images/3200x2000.jpg
Volna $w/Volna/contents/images/5120x2880.jpg
Honeywave $w/Honeywave/contents/images/5120x2880.jpg
ArcColors $b/abstract/Arc-Colors-Transparent-Wallpaper.png
ColdRipple $w/ColdRipple/contents/images/2560x1600.jpg
EOF
}

# shown IN.png OUT.png: IN (256 colours or fewer) as the program shows it.
shown_by_program() {
  local dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir/f"
  # (-set colorspace: without it a grey picture is written in three planes, as a
  # 24-bit PCX the loader does not read)
  convert "$1" -set colorspace sRGB -type Palette "$dir/test.pcx"
  (cd "$dir" && "$program" --display none --fps 0 --frames 1 --record 'f/%04d.png' > /dev/null)
  cp "$dir/f/0000.png" "$2"
}

# run NAME TOOL INPUT OUT.png: one tool's 256 colours of INPUT, as shown.
run() {
  local name=$1 tool=$2 in=$3 out=$4 dir=$work/run
  case $tool in
    ours)
      rm -rf "$dir" && mkdir -p "$dir/f"
      "$convert_tool" "$in" "$dir/test.pcx"
      (cd "$dir" && "$program" --display none --fps 0 --frames 1 --record 'f/%04d.png' > /dev/null)
      cp "$dir/f/0000.png" "$out"
      ;;
    pq)
      pngquant --speed 1 --force --output "$work/pq.png" 256 -- "$in"
      shown_by_program "$work/pq.png" "$out"
      ;;
    im)
      convert "$in" -colors 256 "$work/im.png"
      shown_by_program "$work/im.png" "$out"
      ;;
  esac
}

echo "| picture | path | ours: PSNR / far / sparkles | pngquant | ImageMagick |"
echo "| --- | --- | --- | --- | --- |"
missed=0 rows=0
while read -r name file x y; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  [ -f "$file" ] || continue
  p=$work/$name
  mkdir -p "$p"
  # The file as all three get it: opaque, alpha laid over black.
  big=$file
  if [ "$(identify -format '%[opaque]' "$file[0]" | tr '[:upper:]' '[:lower:]')" != true ]; then
    big=$p/flat.png
    convert "$file[0]" -background black -alpha remove -alpha off "$big"
  fi
  read -r w h <<< "$(identify -format '%w %h' "$big[0]")"
  x=${x:-$(((w - 320) / 2))} y=${y:-$(((h - 200) / 2))}
  convert "$big[0]" -crop "320x200+$x+$y" +repage -type TrueColor "$p/cut.png"
  convert "$big[0]" -resize '320x200^' -gravity center -extent 320x200 -type TrueColor "$p/resized.png"
  for path in alone whole; do
    if [ $path = alone ]; then ref=$p/cut.png; in=$p/cut.png; else ref=$big; in=$p/resized.png; fi
    run "$name" ours "$([ $path = alone ] && echo "$p/cut.png" || echo "$big")" "$p/$path-ours.png"
    run "$name" pq "$in" "$p/$path-pq.png"
    run "$name" im "$in" "$p/$path-im.png"
    mapfile -t figs < <("$figures" "$ref" "$p/$path-ours.png" "$p/$path-pq.png" "$p/$path-im.png")
    read -r o1 o2 o3 <<< "${figs[0]}"
    read -r q1 q2 q3 <<< "${figs[1]}"
    read -r m1 m2 m3 <<< "${figs[2]}"
    mark=""
    if ! awk -v o1="$o1" -v o2="$o2" -v o3="$o3" -v q1="$q1" -v q2="$q2" -v m1="$m1" -v m2="$m2" \
      'function max(a, b) { return a > b ? a : b }
       BEGIN { exit !(o1 >= max(q1, m1) && o2 >= max(q2, m2) && o3 <= 0.01) }'; then
      mark=" (misses)"
      missed=$((missed + 1))
    fi
    rows=$((rows + 1))
    printf '| %s | %s | %s / %s / %s %%%s | %s / %s / %s %% | %s / %s / %s %% |\n' "$name" $path \
      "$o1" "$o2" "$o3" "$mark" "$q1" "$q2" "$q3" "$m1" "$m2" "$m3"
  done
done < <(if [ -n "$list" ]; then cat "$list"; else default_set; fi)
[ "$rows" -gt 0 ] || { echo "picture-quality: none of the pictures is installed" >&2; exit 77; }
echo
echo "PSNR and far (seen from a distance) in dB; $rows rows, $missed missing the goals"
[ "$missed" -eq 0 ]
