#!/usr/bin/env bash
# Renders the launcher's built-in art (launcher/assets/src/*.svg) into the PNGs under launcher/assets/.
# The PNGs are committed, so a build never needs this script; run it after editing a drawing.
# Each image gets exactly its pixel size and colour type (8-bit RGB or RGBA) and no time stamps, so a
# re-render of an unchanged drawing gives the same bytes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
src=$root/launcher/assets/src
out=$root/launcher/assets

# The drawings letter their titles in EB Garamond; ImageMagick only repacks the PNGs.
packages=(librsvg2-bin imagemagick fonts-ebgaramond fonts-ebgaramond-extra)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "render-assets: missing packages: ${missing[*]}; run as root or install them" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Called by full path: the PATH may hold wrappers of the same name.
magick=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pack RAW OUT TYPE [EXTRA...]: writes RAW as an 8-bit PNG of colour type rgb (2) or rgba (6).
pack() {
  local raw=$1 dest=$2 type=$3
  shift 3
  local common=(-strip -define "png:exclude-chunk=date,time,tIME" -depth 8)
  if [ "$type" = rgb ]; then
    "$magick" "$raw" "$@" -background black -alpha remove -alpha off "${common[@]}" \
      -define png:color-type=2 "PNG24:$dest"
  else
    "$magick" "$raw" "$@" "${common[@]}" -define png:color-type=6 "PNG32:$dest"
  fi
}

# render NAME WIDTH HEIGHT TYPE [SOURCE]: NAME.png from SOURCE.svg (default NAME.svg).
render() {
  local name=$1 width=$2 height=$3 type=$4 source=${5:-$1}
  rsvg-convert --width "$width" --height "$height" --output "$work/$name.png" "$src/$source.svg"
  pack "$work/$name.png" "$out/$name.png" "$type"
}

render bg 1672 941 rgb
render button 420 94 rgba
render button_selected 368 106 rgba
render button_selected_mask 368 106 rgba
render play 700 164 rgba
render win_min 64 64 rgba
render win_close 64 64 rgba
render scroll_thumb 32 125 rgba
render scroll_up 48 48 rgba
render scroll_down 48 48 rgba
render header_plate 516 84 rgba
render dragon 212 212 rgba
# The grey emblem is the gold one with its colour taken out and a little darker.
rsvg-convert --width 212 --height 212 --output "$work/dragon_grey.png" "$src/dragon.svg"
pack "$work/dragon_grey.png" "$out/dragon_grey.png" rgba -modulate 82,0,100
render progress_jade 864 44 rgb
render glow_ring 256 256 rgba
render glow_soft 256 96 rgba
render glow_round 128 128 rgba
# A glow that is not fully transparent along its border shows as a box around the button it lights.
for glow in glow_ring:256:256 glow_soft:256:96 glow_round:128:128; do
  IFS=: read -r name width height <<<"$glow"
  border=$("$magick" "$out/$name.png" -alpha extract -fill black \
    -draw "rectangle 1,1 $((width - 2)),$((height - 2))" -format '%[fx:maxima]' info:)
  if [ "$border" != 0 ]; then
    echo "render-assets: $name.png is not transparent along its border (alpha up to $border)" >&2
    exit 1
  fi
done
render modal 840 1047 rgba
render ovyxicon 256 256 rgba
