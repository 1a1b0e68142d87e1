#!/usr/bin/env bash
# Runs the program on an example alignment in a scratch folder, confirming the menu with "y",
# and lists the files it wrote.
set -euo pipefail
binary=$(realpath "$1")
alignment=$(realpath "$2")
out=${3:-example-output}
mkdir -p "$out"
cp "$alignment" "$out/"
cd "$out"
name=$(basename "$alignment")
echo y | "$binary" "$name"
echo
echo "Files written in $(pwd):"
ls -l "$name".*
