#!/usr/bin/env bash
# Runs the program on an example alignment (and, when given, a user tree file) in a scratch
# folder, confirming the menu with "y", and lists the files it wrote.
set -euo pipefail
binary=$(realpath "$1")
alignment=$(realpath "$2")
trees=${3:+$(realpath "$3")}
out=example-output
rm -rf "$out"
mkdir -p "$out"
cp "$alignment" "$out/"
[ -n "$trees" ] && cp "$trees" "$out/"
cd "$out"
args=("$(basename "$alignment")")
[ -n "$trees" ] && args+=("$(basename "$trees")")
echo y | "$binary" "${args[@]}"
echo
echo "Files written in $(pwd):"
ls -l
for tree in *.tree; do
  echo
  echo "$tree:"
  cat "$tree"
done
