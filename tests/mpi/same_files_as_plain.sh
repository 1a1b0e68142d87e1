#!/usr/bin/env bash
# zandel-mpi on 1, 2 and 4 processes writes the files of the plain zandel, byte for byte (the lines
# that tell times and dates aside), and the same console text: quartet puzzling with both lists of
# puzzling-step trees, with exact quartets under invariable sites and Gamma rates and the lists of
# quartet likelihoods and unresolved quartets, on amino acids with the best-quartet rule, and with
# taxon subsets; likelihood mapping of all quartets and of random ones; and distances only.
#
# Usage: tests/mpi/same_files_as_plain.sh BUILD_DIR (holding zandel and zandel-mpi)
set -euo pipefail

build="$(cd "$1" && pwd)"
fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures/alignments" && pwd)"
mpirun=(mpirun --oversubscribe)
[ "$(id -u)" -eq 0 ] && mpirun+=(--allow-run-as-root)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

withouttimes() {
  grep -Ev 'took |including input|CreationDate|[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|seconds' "$1" || true
}

# Before the subset runs: the quartet file, and two subsets of the 15 mice (1-10 and 6-15) that
# overlap in five taxa, so the insertion orders follow the subsets.
subsetsetup() {
  printf 'n\n1\ny\n' | "$build/zandel" -randseed=1 -wqf data.phy >/dev/null 2>&1
  rm -f data.phy.zandel data.phy.dist data.phy.tree
  awk 'NR == 1 { print $1, 2 } NR > 1 && NR <= 16 { printf "%-10s%d%d\n", substr($0, 1, 10), (NR <= 11), (NR >= 7) }' \
    data.phy >data.phy.subsetmatr
}

failures=0
# name, alignment, menu keys (then "y"), options, set-up run in the folder first
cases=(
  "puzzling|woodmouse|j\nj\n|-threads=2"
  "puzzling-one-thread|primates|j\nj\n|-threads=1"
  "mapping-all|woodmouse|b\nn\n0\nw\n|-threads=2"
  "mapping-random|woodmouse|b\nn\n400\n|-threads=2"
  "distances|lungfish|k\nk\nk\n|-threads=2"
  "puzzling-subsets|woodmouse|j\nj\n|-threads=2 -rssm|subsetsetup"
  "puzzling-exact-mixed-rates|woodmouse|v\nw\nw\nw\nu\n|-threads=2 -wqla"
  "puzzling-aminoacids-gamma|chloroplast|w\n|-threads=2 -bestq"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name alignment keys options setup <<<"$c"
  before=$failures
  for run in plain 1 2 4; do
    dir="$work/$name/$run"
    mkdir -p "$dir"
    cp "$fixtures/$alignment.phy" "$dir/data.phy"
    [ -n "$setup" ] && (cd "$dir" && "$setup")
    if [ "$run" = plain ]; then
      command=("$build/zandel")
    else
      command=("${mpirun[@]}" -np "$run" "$build/zandel-mpi")
    fi
    status=0
    (cd "$dir" && printf "${keys}y\n" | "${command[@]}" -randseed=7 $options data.phy >console.txt 2>stderr.txt) || status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAILED $name on $run: exit status $status" >&2
      cat "$dir/stderr.txt" >&2
      failures=$((failures + 1))
    fi
  done
  plainfiles=$(cd "$work/$name/plain" && ls | grep -v stderr.txt)
  for run in 1 2 4; do
    files=$(cd "$work/$name/$run" && ls | grep -v stderr.txt)
    if [ "$files" != "$plainfiles" ]; then
      echo "FAILED $name on $run processes: files differ: $files" >&2
      failures=$((failures + 1))
      continue
    fi
    for f in $plainfiles; do
      if ! cmp -s <(withouttimes "$work/$name/plain/$f") <(withouttimes "$work/$name/$run/$f"); then
        echo "FAILED $name on $run processes: $f differs from the plain program's" >&2
        failures=$((failures + 1))
      fi
    done
  done
  [ "$failures" -eq "$before" ] && echo "$name: $(echo $plainfiles | wc -w) files the same on 1, 2 and 4 processes"
done

# A process that dies ends the run with a non-zero status and a message, and the consensus tree
# (the file that a finished run writes last of the puzzling stage) is never written. The run is
# killed while it writes its puzzling-step trees (under their temporary name until the run ends),
# and process 0, stopped, removes its temporaries.
dir="$work/fault"
mkdir -p "$dir"
cp "$fixtures/woodmouse.phy" "$dir/data.phy"
(cd "$dir" && printf 'j\nj\nn\n5000000\ny\n' |
  "${mpirun[@]}" -np 2 "$build/zandel-mpi" -randseed=3 -threads=1 data.phy >console.txt 2>stderr.txt && echo 0 >status ||
  echo $? >status) &
runner=$!
for _ in $(seq 600); do
  [ -s "$dir/data.phy.pstep.tmp" ] && break
  sleep 0.1
done
for p in $(pgrep -f "$build/zandel-mpi -randseed=3" || true); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx OMPI_COMM_WORLD_RANK=1; then kill -9 "$p"; fi
done
wait "$runner"
status=$(cat "$dir/status")
if [ "$status" -eq 0 ] || ! grep -q 'Unable to proceed (the run was stopped; a process of the MPI run may have ended)' "$dir/stderr.txt" ||
  [ -e "$dir/data.phy.tree" ] || ls "$dir" | grep -qE '\.(tmp|lock)$'; then
  echo "FAILED fault: status $status, tree file $(ls "$dir")" >&2
  cat "$dir/stderr.txt" >&2
  failures=$((failures + 1))
else
  echo "fault: a killed process ends the run with status $status and a message, without the tree file or temporaries"
fi

[ "$failures" -eq 0 ]
