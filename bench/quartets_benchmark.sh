#!/usr/bin/env bash
# Timing of the quartet work on the laurasiatherian alignment (47 sequences, 178 365 quartets) on
# 1 and 15 threads: likelihood mapping of all quartets (HKY, 8 Gamma rate categories) and the
# default quartet puzzling run (10 000 puzzling steps), with the stage times of the console and the
# time per quartet look-up of a puzzling step (bench_puzzling_step, when built).
#
# Usage: bench/quartets_benchmark.sh [path/to/zandel] [seed]
# The binary defaults to build/zandel of the repository (built in Release when missing), the seed
# to 1. The runs take place in a temporary folder.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_setup.sh"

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
