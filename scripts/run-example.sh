#!/usr/bin/env bash
# The example analysis of `make run`: quartet puzzling of an alignment under HKY with Gamma rates
# (menu keys w, y), then the evaluation of user trees (the given tree file and the quartet
# puzzling tree) with the molecular clock and the KH, SH and ELW tests (menu keys w, z, y).
# Each run has its own folder under example-output/; the paths of the files written are listed.
# Usage: run-example.sh BINARY ALIGNMENT TREEFILE
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BINARY ALIGNMENT TREEFILE" >&2; exit 2; }
binary=$(realpath "$1")
alignment=$(realpath "$2")
trees=$(realpath "$3")
name=$(basename "$alignment")
out=$(pwd)/example-output
rm -rf "$out"
mkdir -p "$out/puzzling" "$out/usertrees"

# Lists the files a run wrote (everything in its folder but its inputs), with full paths.
listwritten() {
  local folder=$1
  shift
  echo
  echo "Files written:"
  for file in "$folder"/*; do
    local input=0
    for given in "$@"; do [ "$(basename "$file")" = "$given" ] && input=1; done
    [ $input -eq 0 ] && echo "  $file"
  done
  return 0
}

banner() {
  echo
  echo "=============================================================================="
  echo "$1"
  echo "=============================================================================="
}

banner "1. Quartet puzzling of $name (HKY with Gamma rates): menu keys w, y"
cp "$alignment" "$out/puzzling/"
(cd "$out/puzzling" && printf 'w\ny\n' | "$binary" "$name")
listwritten "$out/puzzling" "$name"

banner "2. Evaluation of $(basename "$trees") and the quartet puzzling tree, with the clock: menu keys w, z, y"
cp "$alignment" "$out/usertrees/"
cat "$trees" "$out/puzzling/$name.tree" > "$out/usertrees/trees.tre"
(cd "$out/usertrees" && printf 'w\nz\ny\n' | "$binary" "$name" trees.tre)
listwritten "$out/usertrees" "$name" trees.tre

banner "Results"
echo
echo "The quartet puzzling tree (support of every branch in percent, log-likelihood in brackets),"
echo "$out/puzzling/$name.tree:"
cat "$out/puzzling/$name.tree"
echo
echo "The comparison of the two trees, from $out/usertrees/trees.tre.zandel:"
sed -n '/^COMPARISON OF USER TREES (NO CLOCK)/,/^2sKH/p' "$out/usertrees/trees.tre.zandel"
