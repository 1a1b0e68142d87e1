#!/usr/bin/env bash
# Whole-run timing of the exact estimation of the transition/transversion parameter, alpha (4
# Gamma categories) and the fraction of invariable sites on the fixed laurasiatherian tree
# (47 sequences, 3179 sites), side by side with IQ-TREE estimating the same model on the same
# tree (one thread each, whole processes, one after the other in this run).
#
# Usage: bench/estimation_vs_iqtree.sh [path/to/zandel] [runs]
# Needs iqtree2 and hyperfine on the PATH (bench/versus_iqtree.sh installs both). Both programs
# run side by side in one hyperfine run of the given number of runs (default 3); prints their
# mean times, the ratio and both sets of estimates.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$repo/build/zandel}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
runs="${2:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/tests/fixtures/alignments/laurasiatherian.phy" "$repo/tests/fixtures/trees/laurasiatherian.tre" "$work/"
cd "$work"

# The frequencies the program estimates from the data, given to IQ-TREE as fixed.
freqs=0.33218662365389895,0.1990790627321585,0.20406524198028284,0.26466907163365971

# Menu answers: w three times for invariable sites plus Gamma (estimated, exact), c 4 categories.
printf 'w\nw\nw\nc\n4\ny\n' >answers.txt
zandel="'$binary' -threads=1 laurasiatherian.phy laurasiatherian.tre <answers.txt >console.txt 2>&1"
iqtree="iqtree2 -s laurasiatherian.phy -te laurasiatherian.tre -m 'HKY+F{$freqs}+I+G4' --gamma-median \
-blmin 0.00001 -blmax 9 -nt 1 -redo -quiet -pre iq"
hyperfine --runs "$runs" --export-json timing.json --style none "$zandel" "$iqtree" >/dev/null 2>&1
mapfile -t means < <(python3 -c 'import json,sys; [print("%.1f" % r["mean"]) for r in json.load(open(sys.argv[1]))["results"]]' timing.json)
ours="${means[0]}"
theirs="${means[1]}"

echo "zandel:  $ours s"
echo "IQ-TREE: $theirs s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:   %.2f\n", a / b }'
echo "zandel tree: $(grep -o "lh=[-0-9.]*" laurasiatherian.tre.tree | head -1)"
grep -E '^(Transition/transversion parameter|Fraction of invariable sites|Gamma distribution parameter alpha)' \
    laurasiatherian.tre.zandel || true
echo "IQ-TREE:"
grep -E 'A-G:|Proportion of invariable sites|Gamma shape alpha|Log-likelihood of the tree' iq.iqtree || true
