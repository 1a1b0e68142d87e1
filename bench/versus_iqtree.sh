#!/usr/bin/env bash
# Side-by-side timing of zandel and IQ-TREE on the same data under the same fixed model, one
# hyperfine run per row: the tree likelihoods of a user tree with 1 and 4 threads for both
# programs, with the ratios zandel / IQ-TREE, both log-likelihoods and the peak memory of each;
# then the other works on one thread each, and zandel on one thread against all threads.
#
# Usage: bench/versus_iqtree.sh [path/to/zandel] [runs]
# The binary defaults to build/zandel of the repository (built in Release when missing), runs to 3.
# IQ-TREE and hyperfine are installed from Debian when missing (needs root).
#
# Model of the nucleotide rows: HKY with transition/transversion parameter 2 (kappa 4) and 8 Gamma
# categories of shape 0.5 (category medians), frequencies from the data, nothing estimated. The
# amino-acid rows: 400 sequences of 200 sites simulated on a random tree (bench/tools), JTT with
# the frequencies of the data, one rate.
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

simulator="$repo/build/bench/write_simulated_alignment"
if [[ ! -x "$binary" || ! -x "$simulator" ]]; then
    cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build" -j 6 --target zandel write_simulated_alignment >/dev/null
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
"$simulator" 400 200 1 aa aa400.tre >aa400.phy

allthreads="$(nproc)"
iqmodel='HKY{4.0}+F+G8{0.5}'
iqflags=(-gmedian -redo -quiet -blmin 0.00001 -blmax 9 -seed 1)
# Menu answers of zandel: t then 2 fixes the transition/transversion parameter, w Gamma rates
# (8 categories), a then 0.5 fixes alpha; k steps the analysis, b likelihood mapping, n 0 all
# quartets, v the exact quartet criterion.
fixed=$'t\n2\nw\na\n0.5\n'

# hyperfine over the given commands; prints the median seconds of each, one per line, or
# "failed" for each when a run of one of them failed (the row is then printed without numbers).
timed() {
    local json="$work/timing.json"
    if hyperfine --runs "$runs" --export-json "$json" --style none "$@" >/dev/null 2>&1; then
        python3 -c 'import json,sys; [print("%.3f" % r["median"]) for r in json.load(open(sys.argv[1]))["results"]]' "$json"
    else
        local command
        for command in "$@"; do echo failed; done
    fi
}
zandel_lh() { sed -n 's/^\[ lh=\(-[0-9.]*\) \].*/\1/p' "$1" | head -n 1; }
iqtree_lh() { sed -n 's/^Log-likelihood of the tree: \(-[0-9.]*\).*/\1/p; s/^BEST SCORE FOUND : \(-[0-9.]*\)/\1/p' "$1" | head -n 1; }
row() { printf '%-44s %9s %9s %7s  %-14s %-14s\n' "$@"; }
ratio() {
    python3 -c 'import sys
try: print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))
except ValueError: print("-")' "$1" "$2"
}

echo "zandel: $binary"
echo "IQ-TREE: $("$iqtree" --version | head -n 1)"
echo "$runs runs per command; seconds are medians"
echo

# The tree likelihood of a user tree, one row per work: zandel and IQ-TREE on 1 and on 4 threads
# in one hyperfine run, the log-likelihoods of the 1-thread runs, then the peak memory of each
# program on one thread. Arguments: label, alignment, tree, zandel's menu answers, zandel's extra
# option, IQ-TREE's model, IQ-TREE's extra option.
treerow() {
    local label="$1" alignment="$2" tree="$3" answers="$4" zextra="$5" model="$6" qextra="$7"
    local z1 z4 q1 q4 t
    z1="printf '$answers' | $binary -threads=1 $zextra -prefix=z1 $alignment $tree >/dev/null"
    z4="printf '$answers' | $binary -threads=4 $zextra -prefix=z4 $alignment $tree >/dev/null"
    q1="$iqtree -s $alignment -te $tree -m '$model' -nt 1 ${iqflags[*]} $qextra -pre q1"
    q4="$iqtree -s $alignment -te $tree -m '$model' -nt 4 ${iqflags[*]} $qextra -pre q4"
    mapfile -t t < <(timed "$z1" "$q1" "$z4" "$q4")
    treerowprint "$label" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")" "${t[2]}" "${t[3]}" \
        "$(ratio "${t[2]}" "${t[3]}")" "$(zandel_lh z1.tree)" "$(iqtree_lh q1.iqtree)"
    local zmb qmb
    zmb="$(peakmb "$z1")"
    qmb="$(peakmb "$q1")"
    memory+=("$(printf '%-44s %9s %9s %7s' "$label" "$zmb" "$qmb" "$(ratio "$zmb" "$qmb")")")
}
treerowprint() { printf '%-44s %7s %7s %5s  %7s %7s %5s  %-14s %-14s\n' "$@"; }
# Peak resident memory in MB of one run of a command line.
peakmb() {
    /usr/bin/time -f '%M' -o "$work/peak.txt" bash -c "$1" >/dev/null 2>&1
    python3 -c 'import sys; print("%.1f" % (int(open(sys.argv[1]).read().split()[-1]) / 1024))' "$work/peak.txt"
}
memory=()
treerowprint "tree likelihood of a user tree" "zandel" "IQ-TREE" "ratio" "zandel" "IQ-TREE" "ratio" "zandel lnL" "IQ-TREE lnL"
treerowprint "(seconds, medians)" "1 thr." "1 thr." "" "4 thr." "4 thr." "" "" ""
treerow "laurasiatherian, lengths optimised" laurasiatherian.phy laurasiatherian.tre "${fixed}y\n" "" "$iqmodel" ""
treerow "laurasiatherian, lengths fixed" laurasiatherian.phy laurasiatherian.tre "${fixed}y\n" -usebranch "$iqmodel" -blfix
treerow "400 amino-acid sequences, lengths optimised" aa400.phy aa400.tre 'y\n' "" "JTT+F" ""
treerow "400 amino-acid sequences, lengths fixed" aa400.phy aa400.tre 'y\n' -usebranch "JTT+F" -blfix
echo
printf '%-44s %9s %9s %7s\n' "peak memory, one thread" "zandel MB" "IQ-TREE" "ratio"
printf '%s\n' "${memory[@]}"
echo
row "other work, one thread" "zandel s" "IQ-TREE s" "ratio" "" ""

# Exact quartet likelihoods: every quartet of 12 sequences (zandel's quartet puzzling with exact
# quartets) against as many quartets of IQ-TREE's likelihood mapping, which optimises each.
z="printf '${fixed}v\ny\n' | $binary -threads=1 -prefix=zq laura12.phy >/dev/null"
q="$iqtree -s laura12.phy -m '$iqmodel' -nt 1 ${iqflags[*]} -lmap 495 -n 0 -pre iqlm"
mapfile -t t < <(timed "$z" "$q")
row "exact quartet likelihoods (495 quartets)" "${t[0]}" "${t[1]}" "$(ratio "${t[0]}" "${t[1]}")" "-" "-"
[[ -s zq.tree ]] || echo "  (zandel wrote no quartet puzzling tree: its time is not that of the quartets)"

# All pairwise distances: zandel's distances-only analysis; IQ-TREE's run without tree search,
# whose cost is the ML distances (and one neighbor-joining tree).
z="printf '${fixed}k\nk\nk\ny\n' | $binary -threads=1 -prefix=zd laurasiatherian.phy >/dev/null"
q="$iqtree -s laurasiatherian.phy -m '$iqmodel' -nt 1 ${iqflags[*]} -n 0 -pre iqd"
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
