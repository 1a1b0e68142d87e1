#!/usr/bin/env bash
# Whole-run timing of likelihood mapping over all 178 365 quartets of the laurasiatherian
# alignment (47 sequences) under HKY with 8 Gamma rate categories.
#
# Usage: bench/likelihood_mapping_run.sh [path/to/zandel] [seed]
# The binary defaults to build/zandel of the repository (built in Release when missing), the seed
# to 1. The run takes place in a temporary folder; the time, the area and region percentages of
# the diagram and the stage times of the console are printed.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_setup.sh"

# Menu answers: b likelihood mapping, n then 0 for all quartets, w Gamma rates (8 categories),
# y start. HKY is the model chosen for nucleotides.
answers=$'b\nn\n0\nw\ny\n'

start=$(date +%s.%N)
status=0
printf '%s' "$answers" | "$binary" -randseed="$seed" laurasiatherian.phy >console.txt 2>stderr.txt || status=$?
end=$(date +%s.%N)

echo "exit status: $status"
awk -v s="$start" -v e="$end" 'BEGIN { printf "wall-clock seconds: %.1f\n", e - s }'
echo "dots in the diagram: $(grep -c ' tl dot$' laurasiatherian.phy.eps || true)"
echo "percentages (areas 1, 3, 2; regions 1, 3, 2, 5, 7, 4, 6):"
grep '^(.*%) show$' laurasiatherian.phy.eps | tr '\n' ' ' || true
echo
grep -i -E 'time|quartet' console.txt | tail -n 12 || true
