#!/usr/bin/env bash
# Quartet puzzling of a simulated alignment of 100 sequences with zandel-mpi on 1, 2, 4 and 8
# processes of one thread each: wall-clock time of the puzzling steps, the speed-up over one
# process, and the share of the steps' time that process 0 spent in communication and waiting.
# The quartets are evaluated once beforehand (on all threads) and read from the quartet file by
# every timed run, so the runs time the distributed stage.
#
# Usage: bench/mpi_puzzling_run.sh [build dir] [puzzling steps] [sites]
# Defaults: build, 1000 steps, 500 sites. Needs zandel-mpi (Open MPI installed).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
steps="${2:-1000}"
sites="${3:-500}"
for tool in zandel zandel-mpi bench/write_simulated_alignment; do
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
printf "n\n1\ny\n" | "$build/zandel" -randseed=1 -wqf sim.phy >/dev/null 2>&1
mv sim.phy.allquart quartets
rm -f sim.phy.*

echo "quartet puzzling, 100 sequences x $sites sites, $steps puzzling steps, one thread per process"
printf "%9s  %12s  %8s  %14s\n" processes "steps (s)" speed-up communication
base=""
for p in 1 2 4 8; do
  cp quartets sim.phy.allquart
  printf "n\n%s\ny\n" "$steps" | ZANDEL_MPI_TIMES=1 "${mpirun[@]}" -np "$p" "$build/zandel-mpi" -randseed=1 -threads=1 \
    -rqf sim.phy >console.txt 2>stderr.txt
  line=$(grep '^MPI: ' stderr.txt || true)
  seconds=$(echo "$line" | sed -E 's/.*puzzling steps ([0-9.]+) s.*/\1/')
  comm=$(echo "$line" | sed -E 's/.* ([0-9.]+) s in communication.*/\1/')
  [ -z "$base" ] && base=$seconds
  awk -v p="$p" -v s="$seconds" -v b="$base" -v c="$comm" \
    'BEGIN { printf "%9d  %12.2f  %8.2f  %13.1f%%\n", p, s, b / s, (s > 0 ? 100 * c / s : 0) }'
  rm -f sim.phy.*
done
