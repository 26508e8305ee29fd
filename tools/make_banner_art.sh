#!/usr/bin/env bash
# Draws the main window's banner (2000 x 250 PNG) with ImageMagick: a night-blue band with a
# gold glow, fine rules and the program's name. Usage: make_banner_art.sh OUT.png
set -euo pipefail
out="${1:?usage: make_banner_art.sh OUT.png}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
convert -size 2000x250 gradient:'#0a1a34'-'#040812' -rotate 0 "$tmp/base.png"
convert -size 2000x250 radial-gradient:'#d4af3728'-'#04081200' -resize 2000x250\! "$tmp/glow.png"
convert "$tmp/base.png" \( -size 2000x250 xc:none -fill '#48c4d422' -draw 'rectangle 0,0 2000,1' \
  -fill '#d4af3766' -draw 'rectangle 0,246 2000,249' \) -composite "$tmp/lined.png"
convert "$tmp/lined.png" \( "$tmp/glow.png" -geometry +500+0 \) -compose screen -composite "$tmp/glowed.png"
# A row of faint diamonds across the right half, where the buttons sit on the band.
draw=""
for i in $(seq 0 17); do
  x=$((1080 + i * 50)); y=$((125 + (i % 2) * 30 - 15))
  draw+="polygon $x,$((y-6)) $((x+6)),$y $x,$((y+6)) $((x-6)),$y "
done
convert "$tmp/glowed.png" -fill '#d4af3733' -draw "$draw" \
  -font NewCenturySchlbk-Bold -pointsize 84 -fill '#e8c55a' -annotate +170+140 'Zelmar Tovani' \
  -font Helvetica -pointsize 30 -fill '#8fd4de' -annotate +176+190 'Ordinals and tokens marketplace on BSV' \
  -strip -define png:color-type=6 "$out"
