# Sourced by the whole-run timing scripts: resolves the binary (argument 1, default build/zandel
# of the repository, built in Release when missing) and the seed (argument 2, default 1), and
# moves into a temporary folder holding a copy of the laurasiatherian alignment.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$repo/build/zandel}"
seed="${2:-1}"

if [[ ! -x "$binary" ]]; then
    cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build" -j2 --target zandel >/dev/null
fi
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/tests/fixtures/alignments/laurasiatherian.phy" "$work/"
cd "$work"
