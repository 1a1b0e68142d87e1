#!/usr/bin/env bash
# Whole-run timing of the exact estimation of the transition/transversion parameter, alpha (4
# Gamma categories) and the fraction of invariable sites on the fixed laurasiatherian tree
# (47 sequences, 3179 sites), side by side with IQ-TREE estimating the same model on the same
# tree (one thread each, whole processes, one after the other in this run).
#
# Usage: bench/estimation_vs_iqtree.sh [path/to/zandel]
# Needs iqtree2 on the PATH. Prints both times, their ratio and both sets of estimates.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$repo/build/zandel}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/tests/fixtures/alignments/laurasiatherian.phy" "$repo/tests/fixtures/trees/laurasiatherian.tre" "$work/"
cd "$work"

# The frequencies the program estimates from the data, given to IQ-TREE as fixed.
freqs=0.33218662365389895,0.1990790627321585,0.20406524198028284,0.26466907163365971

seconds() { local s=$(date +%s.%N); "$@"; local e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.1f", e - s }'; }

# Menu answers: w three times for invariable sites plus Gamma (estimated, exact), c 4 categories.
ours=$(seconds sh -c "printf 'w\nw\nw\nc\n4\ny\n' | '$binary' laurasiatherian.phy laurasiatherian.tre >console.txt 2>&1")
theirs=$(seconds iqtree2 -s laurasiatherian.phy -te laurasiatherian.tre -m "HKY+F{$freqs}+I+G4" --gamma-median \
    -blmin 0.00001 -blmax 9 -nt 1 -redo -quiet -pre iq)

echo "zandel:  $ours s"
echo "IQ-TREE: $theirs s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:   %.2f\n", a / b }'
echo "zandel tree: $(grep -o "lh=[-0-9.]*" laurasiatherian.tre.tree | head -1)"
grep -E 'A-G:|Proportion of invariable sites|Gamma shape alpha|Log-likelihood of the tree' iq.iqtree || true
