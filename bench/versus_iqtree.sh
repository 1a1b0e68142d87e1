#!/usr/bin/env bash
# Side-by-side timing of zandel and IQ-TREE on the same data under the same fixed model, one
# hyperfine run per row, with the ratio zandel / IQ-TREE and both log-likelihoods; then zandel on
# one thread against all threads.
#
# Usage: bench/versus_iqtree.sh [path/to/zandel] [runs]
# The binary defaults to build/zandel of the repository (built in Release when missing), runs to 3.
# IQ-TREE and hyperfine are installed from Debian when missing (needs root).
#
# Model of every row: HKY with transition/transversion parameter 2 (kappa 4) and 8 Gamma
# categories of shape 0.5 (category medians), frequencies from the data, nothing estimated.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$repo/build/zandel}"
runs="${2:-3}"

install_missing() {
    local missing=()
    command -v iqtree2 >/dev/null || command -v iqtree >/dev/null || missing+=(iqtree)
    command -v hyperfine >/dev/null || missing+=(hyperfine)
    if ((${#missing[@]})); then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}
install_missing
iqtree="$(command -v iqtree2 || command -v iqtree)"

if [[ ! -x "$binary" ]]; then
    cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build" -j 6 --target zandel >/dev/null
fi
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fixtures="$repo/tests/fixtures"
cp "$fixtures/alignments/laurasiatherian.phy" "$fixtures/alignments/yeast.phy" .
cp "$fixtures/trees/laurasiatherian.tre" "$fixtures/trees/yeast.tre" .
# The first 12 sequences of laurasiatherian: 495 quartets, each evaluated exactly.
awk 'NR == 1 { print 12, $2; next } NR <= 13' laurasiatherian.phy >laura12.phy

allthreads="$(nproc)"
iqmodel='HKY{4.0}+F+G8{0.5}'
iqflags=(-gmedian -nt 1 -redo -quiet -blmin 0.00001 -blmax 9 -seed 1)
# Menu answers of zandel: t then 2 fixes the transition/transversion parameter, w Gamma rates
# (8 categories), a then 0.5 fixes alpha; k steps the analysis, b likelihood mapping, n 0 all
# quartets, v the exact quartet criterion.
fixed=$'t\n2\nw\na\n0.5\n'

# hyperfine over the given commands; prints the mean seconds of each, one per line.
timed() {
    local json="$work/timing.json"
    hyperfine --runs "$runs" --export-json "$json" --style none "$@" >/dev/null 2>&1
    python3 -c 'import json,sys; [print("%.3f" % r["mean"]) for r in json.load(open(sys.argv[1]))["results"]]' "$json"
}
zandel_lh() { sed -n 's/^\[ lh=\(-[0-9.]*\) \].*/\1/p' "$1" | head -n 1; }
iqtree_lh() { sed -n 's/^Log-likelihood of the tree: \(-[0-9.]*\).*/\1/p; s/^BEST SCORE FOUND : \(-[0-9.]*\)/\1/p' "$1" | head -n 1; }
row() { printf '%-44s %9s %9s %7s  %-14s %-14s\n' "$@"; }
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

echo "zandel: $binary"
echo "IQ-TREE: $("$iqtree" --version | head -n 1)"
echo "one thread each unless said otherwise; $runs runs per command; seconds are means"
echo
row "work" "zandel s" "IQ-TREE s" "ratio" "zandel lnL" "IQ-TREE lnL"

# User tree, all branch lengths optimised.
z="printf '${fixed}y\n' | $binary -threads=1 -prefix=zte laurasiatherian.phy laurasiatherian.tre >/dev/null"
q="$iqtree -s laurasiatherian.phy -te laurasiatherian.tre -m '$iqmodel' ${iqflags[*]} -pre iqte"
mapfile -t t < <(timed "$z" "$q")
row "user tree, branch lengths optimised" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")" \
    "$(zandel_lh zte.tree)" "$(iqtree_lh iqte.iqtree)"

# Exact quartet likelihoods: every quartet of 12 sequences (zandel's quartet puzzling with exact
# quartets) against as many quartets of IQ-TREE's likelihood mapping, which optimises each.
z="printf '${fixed}v\ny\n' | $binary -threads=1 -prefix=zq laura12.phy >/dev/null"
q="$iqtree -s laura12.phy -m '$iqmodel' ${iqflags[*]} -lmap 495 -n 0 -pre iqlm"
mapfile -t t < <(timed "$z" "$q")
row "exact quartet likelihoods (495 quartets)" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")" "-" "-"
[[ -s zq.tree ]] || echo "  (zandel wrote no quartet puzzling tree: its time is not that of the quartets)"

# All pairwise distances: zandel's distances-only analysis; IQ-TREE's run without tree search,
# whose cost is the ML distances (and one neighbor-joining tree).
z="printf '${fixed}k\nk\nk\ny\n' | $binary -threads=1 -prefix=zd laurasiatherian.phy >/dev/null"
q="$iqtree -s laurasiatherian.phy -m '$iqmodel' ${iqflags[*]} -n 0 -pre iqd"
mapfile -t t < <(timed "$z" "$q")
row "all pairwise distances" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")" "-" "-"

echo
printf '%-44s %9s %9s %7s\n' "zandel, 1 thread against $allthreads" "1 thread" "$allthreads thr." "speed-up"
threads_row() {
    local label="$1" input="$2"
    shift 2
    mapfile -t t < <(timed "printf '$input' | $binary -threads=1 $* >/dev/null" \
                           "printf '$input' | $binary -threads=$allthreads $* >/dev/null")
    printf '%-44s %9s %9s %7s\n' "$label" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")"
}
threads_row "likelihood mapping, all 178 365 quartets" "${fixed}b\nn\n0\ny\n" -prefix=zlm laurasiatherian.phy
threads_row "quartet puzzling of laurasiatherian" "${fixed}y\n" -prefix=zqp laurasiatherian.phy
[[ -s zqp.tree ]] || echo "  (zandel wrote no quartet puzzling tree: its time is not that of the analysis)"
threads_row "tree likelihood of yeast (127 026 sites)" "${fixed}y\n" -prefix=zy yeast.phy yeast.tre
echo
echo "likelihood mapping goal: at most 4 s on one thread, 0.4 s on 15"
