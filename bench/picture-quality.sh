#!/usr/bin/env bash
# Our pictures beside pngquant's, ImageMagick's and ffmpeg's, each as the
# program shows it: written as a PCX file, loaded by the program as its
# test.pcx, and frame 0 recorded through the DAC (six bits, widened as the
# screen shows them). Four figures each: PSNR in sRGB; PSNR seen from a
# distance (both blurred by a Gaussian of one pixel in linear light, then
# compared in sRGB); butteraugli's 3-norm (butteraugli_main --pnorm 3); and
# sparkles (the share of pixels further than 25 in CIELAB 1976 from the
# source) (bench/picture_figures.cpp for all but butteraugli).
#
#   alone: a 320 x 200 cut of the file, no scaling: the colours alone
#   whole: the whole path from the large file. The reference is its crop
#          about the centre, resampled to 320 x 200 by the three-lobe
#          Lanczos filter in linear light (picture_figures, apart from the
#          converter); the others are handed that reference, so that they
#          choose its colours only.
#          ours    pcxconvert FILE (alone: pcxconvert CUT.png)
#          pq      pngquant --speed 1 256 REF.png
#          im      convert REF.png -colors 256
#          ff      ffmpeg's palettegen (256 colours, none kept for
#                  transparency), then paletteuse with sierra2_4a
# Every tool's 256-colour PNG goes into the PCX by `convert PNG -set colorspace sRGB
# -type Palette` (the loader takes each palette byte over four).
# A picture with alpha is laid over black first, for all alike.
#
#   bash bench/picture-quality.sh BUILD_DIR [LIST]
#
# LIST: lines of "NAME FILE [X Y]" (X, Y: the cut's top left; the centre when
# not given); without it, the set below from Debian's mate-backgrounds and
# plasma-workspace-wallpapers packages, those installed. Prints a Markdown
# table; exits 1 when a row misses the goals (ours at least the best of the
# three on both PSNR figures, butteraugli no worse than 1.05 times the best
# of theirs, sparkles at most 0.01 %). KEEP=DIR keeps the pictures there.
set -euo pipefail
build=$(cd "${1:?usage: picture-quality.sh BUILD_DIR [LIST]}" && pwd)
list=${2:-}
[ -n "$list" ] && list=$(realpath "$list")
for t in convert identify pngquant ffmpeg butteraugli_main; do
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
    ff)
      ffmpeg -nostdin -v error -y -i "$in" -vf \
        'split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0[p];[b][p]paletteuse=dither=sierra2_4a' \
        "$work/ff.png"
      shown_by_program "$work/ff.png" "$out"
      ;;
  esac
}

# butteraugli REF SHOWN: its 3-norm.
butteraugli() {
  butteraugli_main "$1" "$2" --pnorm 3 2> /dev/null | awk '/3-norm/ { printf "%.3f", $2 }'
}

tools="ours pq im ff"
echo "| picture | path | ours: PSNR / far / butteraugli / sparkles | pngquant | ImageMagick | ffmpeg |"
echo "| --- | --- | --- | --- | --- | --- |"
missed=0 rows=0
while read -r name file x y; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  [ -f "$file" ] || continue
  p=$work/$name
  mkdir -p "$p"
  # The file as all get it: opaque, alpha laid over black.
  big=$file
  if [ "$(identify -format '%[opaque]' "${file}[0]" | tr '[:upper:]' '[:lower:]')" != true ]; then
    big=$p/flat.png
    convert "${file}[0]" -background black -alpha remove -alpha off "$big"
  fi
  read -r w h <<< "$(identify -format '%w %h' "${big}[0]")"
  x=${x:-$(((w - 320) / 2))} y=${y:-$(((h - 200) / 2))}
  # (-strip: ImageMagick would write a gAMA chunk of 0.45455, which butteraugli
  # reads as a plain power curve, not sRGB; the shown pictures carry no such
  # chunk and are read as sRGB. Dark colours would then differ between the two
  # by up to a few levels however well they were matched.)
  convert "${big}[0]" -crop "320x200+$x+$y" +repage -type TrueColor -strip "$p/cut.png"
  "$figures" --reference "$p/reference.png" "$big" > /dev/null
  for path in alone whole; do
    if [ $path = alone ]; then ref=$p/cut.png mine=$p/cut.png; else ref=$big mine=$big; fi
    given=$([ $path = alone ] && echo "$p/cut.png" || echo "$p/reference.png")
    shown=()
    for t in $tools; do
      if [ "$t" = ours ]; then run "$name" ours "$mine" "$p/$path-$t.png"; else run "$name" "$t" "$given" "$p/$path-$t.png"; fi
      shown+=("$p/$path-$t.png")
    done
    mapfile -t figs < <("$figures" "$ref" "${shown[@]}")
    cells=() k=0 all=""
    for t in $tools; do
      read -r a b c <<< "${figs[$k]}"
      bu=$(butteraugli "$given" "$p/$path-$t.png")
      cells+=("$a / $b / $bu / $c %")
      all="$all $a $b $bu $c"
      k=$((k + 1))
    done
    mark=""
    if ! awk -v f="$all" 'function max(a, b) { return a > b ? a : b }
       function min(a, b) { return a < b ? a : b }
       BEGIN { split(f, v, " ")
         p = max(v[5], max(v[9], v[13])); d = max(v[6], max(v[10], v[14]))
         b = min(v[7], min(v[11], v[15]))
         exit !(v[1] >= p && v[2] >= d && v[3] <= 1.05 * b && v[4] <= 0.01) }'; then
      mark=" (misses)"
      missed=$((missed + 1))
    fi
    rows=$((rows + 1))
    printf '| %s | %s | %s%s | %s | %s | %s |\n' "$name" $path "${cells[0]}" "$mark" "${cells[1]}" \
      "${cells[2]}" "${cells[3]}"
  done
done < <(if [ -n "$list" ]; then cat "$list"; else default_set; fi)
[ "$rows" -gt 0 ] || { echo "picture-quality: none of the pictures is installed" >&2; exit 77; }
echo
echo "PSNR and far (seen from a distance) in dB, butteraugli's 3-norm (lower is closer); $rows rows, $missed missing the goals"
[ "$missed" -eq 0 ]
