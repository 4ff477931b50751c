#!/usr/bin/env bash
# End-to-end under Wine (no display): korvanec.exe with StopAPI4.dll and the
# Base folder beside it, as the build lays them out, classifies Run entries
# through the library: a file on the block list, suspicious places and names,
# a system file by its publisher, and an unknown file.
#   bash tests/e2e/run_stopapi.sh build/win64/korvanec.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-200}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"

exe=$(cd "$(dirname "${1:?usage: run_stopapi.sh korvanec.exe}")" && pwd)/$(basename "$1")
build=$(dirname "$exe")

E2E_NAME=stopapi
E2E_EXE=$exe
E2E_BUILD=$build
E2E_REPORT=$E2E_BUILD/test-results/$E2E_NAME.xml
E2E_WORK=$E2E_BUILD/e2e/$E2E_NAME
E2E_LOG=$E2E_WORK/output.log
rm -rf "$E2E_WORK"
mkdir -p "$E2E_WORK" "$(dirname "$E2E_REPORT")"
trap e2e__on_exit EXIT
trap e2e__on_timeout USR1
W=$E2E_WORK

# The program folder as shipped: the console, the library and its data.
APP=$W/app
mkdir -p "$APP"
cp "$exe" "$build/StopAPI4.dll" "$APP/" && cp -r "$build/Base" "$APP/Base" || {
  e2e__record "program folder" fail "korvanec.exe, StopAPI4.dll or Base missing in $build"
  e2e_finish
}

e2e_prefix
C=$WINEPREFIX/drive_c
RUN='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

case_fixtures() {
  mkdir -p "$C/kvtest" || return 1
  # The block-list self-test file that ships in Base (stopapi/FORMATS.md).
  cp "$APP/Base/selftest-blocked.txt" "$C/kvtest/selftest.exe" || return 1
  echo plain >"$C/kvtest/unknown.exe"
  echo x >"$C/kvtest/invoice.pdf.exe"
  echo x >"$C/kvtest/svchost.exe"
  local temp
  temp=$(wine cmd /c echo %TEMP% 2>>"$E2E_LOG" | tr -d '\r')
  mkdir -p "$(winepath -u "$temp" 2>>"$E2E_LOG")" &&
    echo x >"$(winepath -u "$temp\\dropper.exe" 2>>"$E2E_LOG")" || return 1
  local name value
  while IFS='|' read -r name value; do
    wine reg add "$RUN" /v "$name" /d "$value" /f >>"$E2E_LOG" 2>&1
  done <<EOF
SelfTest|C:\\kvtest\\selftest.exe
Unknown|"C:\\kvtest\\unknown.exe" /min
Invoice|C:\\kvtest\\invoice.pdf.exe
FakeService|C:\\kvtest\\svchost.exe
Dropper|$temp\\dropper.exe
Editor|C:\\windows\\regedit.exe
EOF
}

case_classes() {
  # From another folder: the library is found beside the program.
  (cd "$W" && exec wine "$APP/korvanec.exe" list-startup) >"$W/list.json" 2>>"$E2E_LOG"
  tr -d '\r' <"$W/list.json" >"$W/list.txt"
  local expected name class got
  for expected in SelfTest:Virus Invoice:Virus FakeService:Virus Dropper:Virus \
    Editor:System "Unknown:User choice"; do
    name=${expected%%:*}
    class=${expected#*:}
    got=$(grep "\"name\":\"$name\"" "$W/list.txt" | sed -n 's/.*"class":"\([^"]*\)".*/\1/p')
    [ "$got" = "$class" ] || { E2E_WHY="$name: '$got', expected '$class'"; return 1; }
  done
}

e2e_case "fixture files and Run entries" case_fixtures &&
  e2e_case "each entry classed through the library" case_classes
e2e_finish
