#!/usr/bin/env bash
# Whole-run timing of the model test on laurasiatherian (47 sequences, 3179 sites) side by side
# with IQ-TREE's ModelFinder on the same twelve candidates (HKY, TN and GTR with the frequencies of
# the data, each uniform, +I, +G4 and +I+G4) on the same tree, the neighbor-joining tree the model
# test fits on: one thread each and all threads each, in one hyperfine run.
#
# Usage: bench/modeltest_vs_iqtree.sh [path/to/zandel] [runs]
# Needs iqtree2 and hyperfine on the PATH (bench/versus_iqtree.sh installs both). Prints the mean
# time of each of the four runs, zandel against IQ-TREE on one thread, zandel's speed-up from one
# thread to all, and the best models of both.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$repo/build/zandel}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
runs="${2:-3}"
threads="$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/tests/fixtures/alignments/laurasiatherian.phy" "$work/"
cd "$work"

# The tree of the model test, for IQ-TREE: the last line of PREFIX.modeltest.
"$binary" -batch -modeltest -prefix=tree laurasiatherian.phy >/dev/null 2>&1
tail -n 1 tree.modeltest >nj.tre

zandel() { echo "'$binary' -batch -modeltest -threads=$1 -prefix=zandel$1 laurasiatherian.phy >/dev/null 2>&1"; }
iqtree() {
    echo "iqtree2 -s laurasiatherian.phy -te nj.tre -m TESTONLY -mset HKY,TN,GTR -mrate E,I,G,I+G -mfreq F \
--gamma-median -blmin 0.00001 -blmax 9 -nt $1 -redo -quiet -pre iq$1"
}
hyperfine --runs "$runs" --export-json timing.json --style none \
    -n "zandel 1 thread" "$(zandel 1)" -n "IQ-TREE 1 thread" "$(iqtree 1)" \
    -n "zandel $threads threads" "$(zandel "$threads")" -n "IQ-TREE $threads threads" "$(iqtree "$threads")" >/dev/null 2>&1
mapfile -t means < <(python3 -c 'import json,sys; [print("%.2f" % r["mean"]) for r in json.load(open(sys.argv[1]))["results"]]' timing.json)

echo "zandel,  1 thread:    ${means[0]} s"
echo "IQ-TREE, 1 thread:    ${means[1]} s"
echo "zandel,  $threads threads:  ${means[2]} s"
echo "IQ-TREE, $threads threads:  ${means[3]} s"
awk -v a="${means[0]}" -v b="${means[1]}" 'BEGIN { printf "zandel / IQ-TREE on 1 thread: %.2f\n", a / b }'
awk -v a="${means[0]}" -v b="${means[2]}" -v t="$threads" 'BEGIN { printf "zandel speed-up 1 -> %d threads: %.2f\n", t, a / b }'
awk -v a="${means[1]}" -v b="${means[3]}" -v t="$threads" 'BEGIN { printf "IQ-TREE speed-up 1 -> %d threads: %.2f\n", t, a / b }'
echo "zandel:  $(grep 'Best model by BIC' zandel1.modeltest)"
echo "IQ-TREE: $(grep 'Bayesian Information Criterion' iq1.log | head -1)"
