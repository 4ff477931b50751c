#!/usr/bin/env bash
# Runs one Windows program under Wine in its own copy of the template prefix.
# CTest uses it as the cross-compiling emulator: wine-run.sh program.exe [args...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

exe=$1
shift
wine_template || exit 1
group=$(basename "$exe" .exe)
export WINEPREFIX
WINEPREFIX=$(wine_group_prefix "$group")
# A persistent server makes later starts in this prefix fast.
wineserver -p
wine "$exe" "$@"
rc=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
wine_drop_prefix "$WINEPREFIX"
exit $rc
