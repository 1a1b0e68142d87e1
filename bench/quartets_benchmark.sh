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
# The binary defaults to build/zandel of the repository (built in Release when missing), the seed
# to 1, the steps of the 300-sequence run to 1000 (its default would be 50 000: "default" runs
# those). The runs take place in a temporary folder.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_setup.sh"
steps300="${3:-1000}"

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

for threads in 1 15; do
    run "likelihood mapping" "$threads" "$mapping"
    run "quartet puzzling" "$threads" "$puzzling"
done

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

# 300 simulated sequences of 500 sites (bench/tools/write_simulated_alignment, every branch 0.05),
# quartet puzzling on 15 threads with -qplimit=300.
simulator="$repo/build/bench/write_simulated_alignment"
if [[ ! -x "$simulator" ]]; then
    cmake --build "$repo/build" -j2 --target write_simulated_alignment >/dev/null
fi
"$simulator" 300 500 "$seed" nucleotides sim300_true.tre >sim300.phy
answers=$'y\n'
[[ "$steps300" == default ]] || answers=$'n\n'"$steps300"$'\ny\n'
start=$(date +%s.%N)
status=0
printf '%s' "$answers" | /usr/bin/time -f '%M' -o memory300.txt "$binary" -qplimit=300 -randseed="$seed" -threads=15 \
    sim300.phy >console300.txt 2>stderr300.txt || status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v r="$status" -v m="$(tail -n 1 memory300.txt)" -v n="$steps300" 'BEGIN {
    printf "300 simulated sequences, %s puzzling steps, threads 15: wall-clock seconds %.1f, peak memory %.0f MB, exit status %d\n",
           n, e - s, m / 1000, r }'
grep -E '^The (ML|puzzling) step took' console300.txt | sed 's/^/    /' || true
grep -E '^The quartet table' console300.txt | sed 's/^/    /' || true
# The splits of the consensus tree against those of the simulated tree (support in percent).
python3 - sim300_true.tre sim300.phy.tree <<'PY'
import re, sys

def splits(text):
    """Internal splits of a Newick tree as frozensets of the names on the side without the
    smallest name, with the label behind the closing parenthesis."""
    text = re.sub(r"\[[^\]]*\]", "", text).strip().rstrip(";")
    names, found, stack = set(), [], [[]]
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "(":
            stack.append([])
            i += 1
        elif ch == ")":
            inner = stack.pop()
            i += 1
            m = re.match(r"[^,():;]*", text[i:])
            label = m.group(0).split(":")[0]
            i += len(m.group(0))
            m = re.match(r":[-0-9.eE]+", text[i:])
            if m:
                i += len(m.group(0))
            found.append((frozenset(inner), label))
            stack[-1].extend(inner)
        elif ch == ",":
            i += 1
        else:
            m = re.match(r"[^,():;]+(:[-0-9.eE]+)?", text[i:])
            name = m.group(0).split(":")[0].strip()
            names.add(name)
            stack[-1].append(name)
            i += len(m.group(0))
    first = min(names)
    result = {}
    for side, label in found:
        if first in side:
            side = frozenset(names - side)
        if 2 <= len(side) <= len(names) - 2:
            result[side] = label
    return result, len(names)

truth, n = splits(open(sys.argv[1]).read())
tree, _ = splits(open(sys.argv[2]).read())
right = [label for side, label in tree.items() if side in truth]
wrong = [label for side, label in tree.items() if side not in truth]
strong = [side for side, label in tree.items() if label.isdigit() and int(label) >= 90]
print("    consensus tree: %d of the %d splits of the simulated tree, %d splits not in it; "
      "%d splits with support >= 90, all in the simulated tree: %s"
      % (len(right), len(truth), len(wrong), len(strong), all(s in truth for s in strong)))
PY
