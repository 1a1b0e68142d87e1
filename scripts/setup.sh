#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
set -euo pipefail

# groff checks the manual page; librsvg2-bin and libpng-dev let the tests render the SVG diagrams;
# python3-dendropy gives the tests an independent majority-rule consensus, and with
# python3-biopython and python3-ete3 reads the plain tree files; nlohmann-json3-dev writes the run
# record, python3-jsonschema checks it against its schema; libeigen3-dev decomposes the rate
# matrix; Open MPI builds and runs zandel-mpi.
packages=(cmake g++ libsprng2-dev libgtest-dev libgmock-dev libbenchmark-dev ghostscript groff librsvg2-bin libpng-dev python3-dendropy
  nlohmann-json3-dev libeigen3-dev python3-jsonschema python3-biopython python3-ete3 libopenmpi-dev openmpi-bin)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Please install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
