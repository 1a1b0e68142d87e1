#!/usr/bin/env bash
# Whole-run timing of the default quartet puzzling analysis of the laurasiatherian alignment
# (47 sequences, 178 365 quartets, 10 000 puzzling steps), and its split between the quartet
# evaluation ("ML step") and the puzzling steps.
#
# Usage: bench/quartet_puzzling_run.sh [path/to/zandel] [seed]
# The binary defaults to build/zandel of the repository (built in Release when missing), the seed
# to 1. The run takes place in a temporary folder.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_setup.sh"

start=$(date +%s.%N)
status=0
echo y | "$binary" -randseed="$seed" laurasiatherian.phy >console.txt 2>stderr.txt || status=$?
end=$(date +%s.%N)

echo "exit status: $status"
awk -v s="$start" -v e="$end" 'BEGIN { printf "wall-clock seconds: %.1f\n", e - s }'
grep -E '^The (ML|puzzling) step took' console.txt || true
echo "splits in the consensus tree: $(grep -o ')[0-9]*' laurasiatherian.phy.tree | wc -l)"
