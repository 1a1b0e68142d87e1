#!/usr/bin/env bash
# Quartet puzzling of a simulated alignment of 100 sequences with zandel-mpi on 1, 2, 4 and 8
# processes of one thread each: wall-clock time of the whole run and of its distributed stages
# (the ML distances, the evaluation of all quartets, the puzzling steps), the speed-up over one
# process, and the share of each stage's time that process 0 spent in communication and waiting.
#
# Usage: bench/mpi_puzzling_run.sh [build dir] [puzzling steps] [sites] [process counts]
# Defaults: build, 1000 steps, 500 sites, "1 2 4 8". Needs zandel-mpi (Open MPI installed).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
steps="${2:-1000}"
sites="${3:-500}"
counts="${4:-1 2 4 8}"
for tool in zandel-mpi bench/write_simulated_alignment; do
  if [[ ! -x "$build/$tool" ]]; then
    echo "missing $build/$tool (build the project with Open MPI installed)" >&2
    exit 1
  fi
done
mpirun=(mpirun --oversubscribe)
[ "$(id -u)" -eq 0 ] && mpirun+=(--allow-run-as-root)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/write_simulated_alignment" 100 "$sites" 1 >sim.phy

# The seconds of a stage, and of its communication, from the lines of ZANDEL_MPI_TIMES.
stage() { grep "; $2 " "$1" | sed -E "s/.*; $2 ([0-9.]+) s, of which ([0-9.]+) s.*/\1 \2/" || echo "0 0"; }

echo "quartet puzzling, 100 sequences x $sites sites, $steps puzzling steps, one thread per process"
printf "%9s  %10s %8s  %24s  %24s  %24s\n" processes "run (s)" speed-up "distances s (comm.)" \
  "quartets s (comm.)" "steps s (comm.)"
base=""
for p in $counts; do
  start=$(date +%s.%N)
  printf "n\n%s\ny\n" "$steps" | ZANDEL_MPI_TIMES=1 "${mpirun[@]}" -np "$p" "$build/zandel-mpi" -randseed=1 -threads=1 \
    sim.phy >console.txt 2>stderr.txt
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  [ -z "$base" ] && base=$seconds
  read -r ds dc < <(stage stderr.txt distances)
  read -r qs qc < <(stage stderr.txt "quartet evaluation")
  read -r ps pc < <(stage stderr.txt "puzzling steps")
  awk -v p="$p" -v s="$seconds" -v b="$base" -v ds="$ds" -v dc="$dc" -v qs="$qs" -v qc="$qc" -v ps="$ps" -v pc="$pc" '
    function cell(t, c) { return sprintf("%8.2f (%5.1f%%)", t, t > 0 ? 100 * c / t : 0) }
    BEGIN { printf "%9d  %10.2f %8.2f  %24s  %24s  %24s\n", p, s, b / s, cell(ds, dc), cell(qs, qc), cell(ps, pc) }'
  rm -f sim.phy.*
done
