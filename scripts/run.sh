#!/usr/bin/env bash
# Builds the program and starts it under Wine. Without a display it runs on
# Xvfb and saves a screenshot into build/win64/screenshots.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)"

exe=build/win64/Korvane.exe
if [ ! -f "$exe" ]; then
  echo "run: Korvane.exe is not built yet: the wizard's windows have not landed." >&2
  echo "run: the foundation (registry, folders, Language files) is tested by scripts/test.sh." >&2
  exit 1
fi

source scripts/wine-env.sh
wine_template
export WINEPREFIX="$WINE_ROOT/run"
[ -d "$WINEPREFIX" ] || cp -a "$WINE_ROOT/template" "$WINEPREFIX"

if [ -n "${DISPLAY:-}" ]; then
  cd "$(dirname "$exe")" && exec wine Korvane.exe
fi

mkdir -p build/win64/screenshots
shot="$root/build/win64/screenshots/run-$(date +%Y%m%d-%H%M%S).png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  cd "$(dirname "$1")" && wine Korvane.exe & pid=$!
  sleep 6
  import -window root "$2"
  wineserver -k
  wait $pid 2>/dev/null || true
' _ "$exe" "$shot"
echo "run: screenshot saved to $shot"
