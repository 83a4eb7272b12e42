#!/usr/bin/env bash
# Draws the app icon (256 x 256, 32-bit) with ImageMagick and wraps the PNG in
# a one-image .ico whose entry stays PNG-compressed, as the Windows
# executable's icon resource wants it.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 gradient:'#23285E'-'#0B0E24' "$tmp/bg.png"
convert -size 256x256 xc:none -fill white -draw "roundrectangle 8,8 247,247 56,56" "$tmp/mask.png"
convert "$tmp/bg.png" "$tmp/mask.png" -alpha on -compose DstIn -composite "$tmp/base.png"
# An open ring: a full circle with a wedge cut out on the right, round ends.
convert -size 256x256 xc:none -fill none -stroke '#33E0C8' -strokewidth 30 \
  -draw "circle 128,128 128,60" "$tmp/ring.png"
convert -size 256x256 xc:none -fill white -draw "polygon 128,128 256,40 256,216" "$tmp/wedge.png"
convert "$tmp/ring.png" "$tmp/wedge.png" -compose DstOut -composite "$tmp/arc.png"
convert -size 256x256 xc:none -fill '#33E0C8' \
  -draw "circle 184,89.5 184,74.5" -draw "circle 184,166.5 184,151.5" "$tmp/caps.png"
convert -size 256x256 xc:none -fill '#8B7BFF' -draw "circle 128,128 128,110" "$tmp/dot.png"
convert "$tmp/base.png" "$tmp/arc.png" -compose over -composite "$tmp/caps.png" -composite \
  "$tmp/dot.png" -composite -depth 8 PNG32:corvanta.png
python3 - <<'PY'
import struct
png = open('corvanta.png', 'rb').read()
# ICONDIR, then one ICONDIRENTRY: width and height 0 mean 256.
header = struct.pack('<HHH', 0, 1, 1)
entry = struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
open('corvanta.ico', 'wb').write(header + entry + png)
PY
