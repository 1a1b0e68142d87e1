#!/usr/bin/env bash
# The example analysis of `make run`: quartet puzzling of an alignment under the model the
# program chooses for it with Gamma rates (menu keys w, y), then the evaluation of user trees (the
# trees of the given tree file, if any, and the quartet puzzling tree) with the molecular clock and,
# for two trees or more, the KH, SH and ELW tests (menu keys w, z, y).
# Each run has its own folder under example-output/; the paths of the files written are listed.
# Usage: run-example.sh BINARY ALIGNMENT [TREEFILE]
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BINARY ALIGNMENT [TREEFILE]" >&2; exit 2; }
binary=$(realpath "$1")
alignment=$(realpath "$2")
trees=""
[ -n "${3:-}" ] && trees=$(realpath "$3")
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

# The model the program chose, from the report: HKY for nucleotides, another for amino acids.
model() { sed -n 's/^Model of substitution: //p' "$1" | head -n 1; }

banner "1. Quartet puzzling of $name with Gamma rates: menu keys w, y"
cp "$alignment" "$out/puzzling/"
(cd "$out/puzzling" && printf 'w\ny\n' | "$binary" "$name")
listwritten "$out/puzzling" "$name"

echo
echo "Model of substitution: $(model "$out/puzzling/$name.zandel"), with Gamma rates"

if [ -n "$trees" ]; then
  banner "2. Evaluation of $(basename "$trees") and the quartet puzzling tree, with the clock: menu keys w, z, y"
else
  banner "2. Evaluation of the quartet puzzling tree with the clock: menu keys w, z, y"
fi
cp "$alignment" "$out/usertrees/"
cat ${trees:+"$trees"} "$out/puzzling/$name.tree" > "$out/usertrees/trees.tre"
(cd "$out/usertrees" && printf 'w\nz\ny\n' | "$binary" "$name" trees.tre)
listwritten "$out/usertrees" "$name" trees.tre

banner "Results"
echo
echo "The quartet puzzling tree (support of every branch in percent, log-likelihood in brackets),"
echo "$out/puzzling/$name.tree:"
cat "$out/puzzling/$name.tree"
echo
if grep -q '^COMPARISON OF USER TREES (NO CLOCK)' "$out/usertrees/trees.tre.zandel"; then
  echo "The comparison of the trees, from $out/usertrees/trees.tre.zandel:"
  sed -n '/^COMPARISON OF USER TREES (NO CLOCK)/,/^2sKH/p' "$out/usertrees/trees.tre.zandel"
else
  echo "The clock test of the tree, from $out/usertrees/trees.tre.zandel:"
  sed -n '/^MOLECULAR CLOCK LIKELIHOOD RATIO TEST/,/^Please take care/p' "$out/usertrees/trees.tre.zandel"
fi
