#!/usr/bin/env bash
# Builds both targets and runs every test: native unit tests (with sanitizers),
# then the Windows test programs under Wine in a private prefix, on Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

rm -rf build/native/test-results build/win64/test-results
# GoogleTest under Wine cannot create the report folder itself.
mkdir -p build/native/test-results build/win64/test-results

status=0
echo "== native tests (AddressSanitizer, UBSan) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset native -j "$jobs" || status=1

echo "== Windows tests under Wine =="
source scripts/wine-env.sh
rm -rf "$WINE_ROOT"
wine_template
# Two groups at a time (each starts its own wineserver in its own prefix);
# those that use the display take turns (RESOURCE_LOCK in tests/CMakeLists.txt).
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win64 -j 2 || status=1

# Every registered test program must have left a report; a crash leaves none.
expected() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed "s|^|$1/test-results/|; s|$|.xml|"; }
python3 scripts/summarize-results.py $(expected build/native) $(expected build/win64) || status=1
exit $status
