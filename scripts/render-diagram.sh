#!/usr/bin/env bash
# Renders the likelihood mapping diagram of an alignment as a PNG picture: the program maps all
# quartets under HKY with Gamma rates (menu keys b, w, y) in a scratch folder, and Ghostscript
# turns the EPS it wrote into the PNG. Every quartet is drawn in a random order of its four
# sequences, so a fixed random seed makes the picture the same at every rendering. The README shows the picture made from the example data.
# Usage: render-diagram.sh [BINARY [ALIGNMENT [PNG]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/zandel}")
alignment=$(realpath "${2:-$here/examples/woodmouse.phy}")
png=$(realpath -m "${3:-$here/doc/likelihood-mapping.png}")
name=$(basename "$alignment")

command -v gs >/dev/null || { echo "Ghostscript (gs) is missing: apt-get install ghostscript" >&2; exit 1; }
[ -x "$binary" ] || { echo "No program at $binary: build it first (make build)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$alignment" "$scratch/"
(cd "$scratch" && printf 'b\nw\ny\n' | "$binary" -randseed=1 "$name" >console.log 2>&1) || {
  cat "$scratch/console.log" >&2
  exit 1
}

# -dEPSCrop cuts the page to the diagram's bounding box; anti-aliasing keeps dots and text smooth.
gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r110 \
  -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$png" "$scratch/$name.eps"
echo "$png"
