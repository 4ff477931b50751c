#!/usr/bin/env bash
# Builds the Windows target and runs the benchmarks under Wine. Each prints its
# figure next to the floor measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)"
for bench in build/win64/bench/*.exe; do
  echo "== $(basename "$bench" .exe) =="
  bash scripts/wine-run.sh "$bench"
done
