#!/usr/bin/env bash
# Timing of the quartet work on the laurasiatherian alignment (47 sequences, 178 365 quartets) on
# 1 and 15 threads: likelihood mapping of all quartets (HKY, 8 Gamma rate categories) and the
# default quartet puzzling run (10 000 puzzling steps), with the stage times of the console and the
# time per quartet look-up of a puzzling step (bench_puzzling_step, when built); the exact
# quartets of the first 20 sequences (4845 quartets) on one thread against IQ-TREE's likelihood
# mapping of as many quartets; and quartet puzzling of 300 simulated sequences with -qplimit
# (time, peak memory, the consensus tree against the tree of the simulation).
#
# Usage: bench/quartets_benchmark.sh [path/to/zandel] [seed] [steps of the 300-sequence run]
#                                   [threads of the 300-sequence run] [all | 300]
# The binary defaults to build/zandel of the repository (built in Release when missing), the seed
# to 1, the steps of the 300-sequence run to 1000 (its default would be 50 000: "default" runs
# those), its threads to 15; "300" as the last argument runs that row alone. The runs take place
# in a temporary folder.
#
# Why 1000 steps at 300 sequences: a step there looks up all 330 million quartets, and on this
# alignment a fifth of them have two or three supported topologies and are resolved at random
# (about 3.3 s per step on one thread), so 1000 steps take some 55 minutes of processor time,
# about 4 minutes on 15 threads, after the evaluation of the quartets (some 28 minutes of
# processor time); the support values of 1000 steps are percentages with one decimal of
# resolution.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_setup.sh"
steps300="${3:-1000}"
threads300="${4:-15}"
rows="${5:-all}"

# Menu answers: b likelihood mapping, n then 0 for all quartets, w Gamma rates, y start.
mapping=$'b\nn\n0\nw\ny\n'
puzzling=$'y\n'

# run <label> <threads> <menu answers>: wall-clock seconds, exit status and, for quartet
# puzzling, the times of the quartet evaluation (ML step) and of the puzzling steps.
run() {
    local label="$1" threads="$2" answers="$3" status=0 start end
    rm -f laurasiatherian.phy.*
    start=$(date +%s.%N)
    printf '%s' "$answers" | "$binary" -randseed="$seed" -threads="$threads" laurasiatherian.phy \
        >console.txt 2>stderr.txt || status=$?
    end=$(date +%s.%N)
    awk -v l="$label" -v t="$threads" -v s="$start" -v e="$end" -v r="$status" \
        'BEGIN { printf "%-22s threads %2d  wall-clock seconds %6.1f  exit status %d\n", l, t, e - s, r }'
    if [[ "$answers" == "$puzzling" ]]; then
        grep -E '^The (ML|puzzling) step took' console.txt | sed 's/^/    /' || true
    fi
}

if [[ "$rows" == all ]]; then
for threads in 1 15; do
    run "likelihood mapping" "$threads" "$mapping"
    run "quartet puzzling" "$threads" "$puzzling"
done

# One approximate quartet (its three topologies) on one thread, HKY with uniform rates and with
# 8 Gamma categories (bench_quartet_evaluation, when built).
evaluation="$repo/build/bench/bench_quartet_evaluation"
if [[ -x "$evaluation" ]]; then
    echo "approximate quartet, one thread (CPU microseconds per quartet):"
    "$evaluation" --benchmark_filter='BM_compute_quartlklhds/approx:1' 2>/dev/null |
        grep -E '^BM_' | awk '{ print "    " $1, $4, "us" }'
fi

lookups="$repo/build/bench/bench_puzzling_step"
if [[ -x "$lookups" ]]; then
    echo "puzzling-step look-ups (random table of n taxa; the second number is percent partly resolved):"
    "$lookups" --benchmark_filter='BM_onepstep/|BM_lastinsertionlookups' 2>/dev/null |
        grep -E '^BM_' | awk '{ print "    " $1, $NF }'
fi

# Exact quartets: the first 20 sequences, HKY with ts/tv 2 and 8 Gamma categories of shape 0.5
# fixed (t, w, a), v the exact criterion; the time of zandel's ML step (the evaluation of all
# 4845 quartets) against IQ-TREE's whole likelihood mapping of 4845 quartets, each optimised.
iqtree="$(command -v iqtree2 || command -v iqtree || true)"
awk 'NR == 1 { print 20, $2; next } NR <= 21' laurasiatherian.phy >laura20.phy
printf 't\n2\nw\na\n0.5\nv\ny\n' | "$binary" -randseed="$seed" -threads=1 -notreelh laura20.phy >console20.txt
zandel20=$(sed -n 's/^The ML step took *\([0-9.]*\) seconds.*/\1/p' console20.txt)
if [[ -n "$iqtree" ]]; then
    start=$(date +%s.%N)
    "$iqtree" -s laura20.phy -m 'HKY{4.0}+F+G8{0.5}' -gmedian -nt 1 -redo -quiet -blmin 0.00001 -blmax 9 \
        -seed "$seed" -lmap 4845 -n 0 -pre iq20 >/dev/null 2>&1
    end=$(date +%s.%N)
    iq20=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
    awk -v z="$zandel20" -v q="$iq20" 'BEGIN {
        printf "exact quartets, 20 sequences, 1 thread: zandel %.2f s (%.0f us per quartet), IQ-TREE %.2f s (%.0f us), ratio %.2f\n",
               z, z / 4845 * 1e6, q, q / 4845 * 1e6, z / q }'
else
    echo "exact quartets, 20 sequences, 1 thread: zandel ${zandel20} s (IQ-TREE not installed)"
fi
fi

# 300 simulated sequences of 500 sites (bench/tools/write_simulated_alignment, every branch 0.05),
# quartet puzzling with -qplimit=300: wall-clock time, peak memory (resident set of the whole run)
# and the splits of the consensus tree against those of the simulated tree, compared by dendropy.
simulator="$repo/build/bench/write_simulated_alignment"
if [[ ! -x "$simulator" ]]; then
    cmake --build "$repo/build" -j2 --target write_simulated_alignment >/dev/null
fi
"$simulator" 300 500 "$seed" nucleotides sim300_true.tre >sim300.phy
answers=$'y\n'
[[ "$steps300" == default ]] || answers=$'n\n'"$steps300"$'\ny\n'
start=$(date +%s.%N)
status=0
printf '%s' "$answers" | /usr/bin/time -f '%M' -o memory300.txt "$binary" -qplimit=300 -randseed="$seed" \
    -threads="$threads300" sim300.phy >console300.txt 2>stderr300.txt || status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v r="$status" -v m="$(tail -n 1 memory300.txt)" -v n="$steps300" -v t="$threads300" 'BEGIN {
    printf "300 simulated sequences, %s puzzling steps, threads %d: wall-clock seconds %.1f, peak memory %.0f MB, exit status %d\n",
           n, t, e - s, m / 1000, r }'
grep -E '^The (ML|puzzling) step took' console300.txt | sed 's/^/    /' || true
grep -E '^The quartet table' console300.txt | sed 's/^/    /' || true
# The consensus tree's splits against the simulated tree's; its support values are the inner
# labels of the tree file.
python="$(for p in python3 /usr/bin/python3; do "$p" -c 'import dendropy' 2>/dev/null && echo "$p" && break; done || true)"
if [[ -z "$python" ]]; then
    echo "    splits: dendropy not installed"
else
    "$python" - sim300_true.tre sim300.phy.tree <<'PY'
import sys
import dendropy

taxa = dendropy.TaxonNamespace()
def read(path):
    tree = dendropy.Tree.get(path=path, schema="newick", taxon_namespace=taxa, rooting="force-unrooted",
                             preserve_underscores=True)
    tree.encode_bipartitions()
    return tree

truth, consensus = read(sys.argv[1]), read(sys.argv[2])
truesplits = {b.split_bitmask for b in truth.bipartition_encoding if not b.is_trivial()}
found = []
for node in consensus.postorder_internal_node_iter():
    if node.parent_node is None or node.bipartition.is_trivial():
        continue
    label = node.label or ""
    support = float(label) if label.replace(".", "", 1).isdigit() else None
    found.append((node.bipartition.split_bitmask in truesplits, support))
strong = [right for right, support in found if support is not None and support >= 90]
print("    consensus tree: %d splits, %d of them among the %d of the simulated tree; support >= 90: %d splits,"
      " %d of them in the simulated tree (%.0f %% of its splits)"
      % (len(found), sum(right for right, _ in found), len(truesplits), len(strong), sum(strong),
         100.0 * sum(strong) / len(truesplits)))
PY
fi

echo
echo "goals: approximate quartet <= 6 us; exact quartet <= 1.0 x IQ-TREE; look-up <= 4 ns;"
echo "       default laurasiatherian puzzling <= 8 s on 1 thread, <= 1 s on 15;"
echo "       300 simulated sequences on 15 threads within 30 minutes, recovering the well-supported splits"
