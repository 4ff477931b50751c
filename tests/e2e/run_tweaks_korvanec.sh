#!/usr/bin/env bash
# End-to-end run of the tweaks commands of korvanec.exe under Wine (no display):
# the six values are set to a known mix (a DWORD 2, two missing values, On and
# Off, a string "500"); list-tweaks shows them; apply-tweaks writes the states
# asked for, which reg query then shows; its undo file, applied by the registry
# editor, brings every value back, and the missing ones are missing again; a
# named setting in its state already (the 2 reads Off) is not written.
#   bash tests/e2e/run_tweaks_korvanec.sh build/win64/korvanec.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-180}
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

e2e_console_begin tweaks_korvanec "${1:?usage: run_tweaks_korvanec.sh korvanec.exe}"

# The six values in the page's order: key and value name.
readonly KEYS=('HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer'
               'HKLM\SYSTEM\CurrentControlSet\Control\CrashControl'
               'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer'
               'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management'
               'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon'
               'HKLM\SYSTEM\CurrentControlSet\Control')
readonly NAMES=(AlwaysUnloadDLL AutoReboot NoInstrumentation DisablePagingExecutive
                AutoRestartShell AutoRestartShell)

# values: the six as "TYPE DATA" or "absent", one per line, through reg query.
values() {
  local i line
  for i in 0 1 2 3 4 5; do
    line=$(wine reg query "${KEYS[$i]}" /v "${NAMES[$i]}" 2>>"$E2E_LOG" | tr -d '\r' |
      awk -v n="${NAMES[$i]}" '$1 == n { print $2, $3 }')
    echo "${line:-absent}"
  done
}

# on FILE: the "on" fields of the setting lines of an output, as one word.
on_states() {
  /usr/bin/python3 -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
print("".join("1" if r["on"] else "0" for r in rows if "number" in r))' "$1"
}

set_value() {  # set_value I TYPE DATA, or set_value I absent
  if [ "$2" = absent ]; then
    wine reg delete "${KEYS[$1]}" /v "${NAMES[$1]}" /f >>"$E2E_LOG" 2>&1
    return 0
  fi
  wine reg add "${KEYS[$1]}" /v "${NAMES[$1]}" /t "$2" /d "$3" /f >>"$E2E_LOG" 2>&1
}

readonly BEFORE='REG_DWORD 0x2
absent
absent
REG_DWORD 0x0
REG_DWORD 0x1
REG_SZ 500'

case_fixture() {
  set_value 0 REG_DWORD 2 && set_value 1 absent && set_value 2 absent &&
    set_value 3 REG_DWORD 0 && set_value 4 REG_DWORD 1 && set_value 5 REG_SZ 500 ||
    { E2E_WHY="could not set the values"; return 1; }
  values >"$W/before.txt"
  [ "$(cat "$W/before.txt")" = "$BEFORE" ] ||
    { E2E_WHY="fixture: $(tr '\n' ';' <"$W/before.txt")"; return 1; }
}

case_list() {
  korvanec "$W/list.json" list-tweaks
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  local states
  states=$(on_states "$W/list.json.txt")
  [ "$states" = 000010 ] || { E2E_WHY="states $states"; return 1; }
}

case_apply() {
  korvanec "$W/apply.json" apply-tweaks --on 1,2,3,6 --off 4,5
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  local states
  states=$(on_states "$W/apply.json.txt")
  [ "$states" = 111001 ] || { E2E_WHY="states read back $states"; return 1; }
  UNDO=$(/usr/bin/python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
assert all(r["applied"] for r in lines[1:]), lines
print(lines[0]["undo"])' "$W/apply.json.txt") || { E2E_WHY="output: $(tr '\n' ' ' <"$W/apply.json.txt")"; return 1; }
  values >"$W/applied.txt"
  local expected='REG_DWORD 0x1
REG_DWORD 0x1
REG_DWORD 0x1
REG_DWORD 0x0
REG_DWORD 0x0
REG_SZ 20000'
  [ "$(cat "$W/applied.txt")" = "$expected" ] ||
    { E2E_WHY="after apply: $(tr '\n' ';' <"$W/applied.txt")"; return 1; }
}

case_undo() {
  [ -n "${UNDO:-}" ] || { E2E_WHY="no undo file"; return 1; }
  wine regedit /s "$UNDO" >>"$E2E_LOG" 2>&1
  values >"$W/restored.txt"
  [ "$(cat "$W/restored.txt")" = "$BEFORE" ] ||
    { E2E_WHY="after the undo file: $(tr '\n' ';' <"$W/restored.txt")"; return 1; }
}

case_unchanged() {
  korvanec "$W/same.json" apply-tweaks --off 1,2
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  /usr/bin/python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
assert lines[0]["undo"] is None and all(not r["changed"] for r in lines[1:3]), lines' \
    "$W/same.json.txt" || { E2E_WHY="output: $(tr '\n' ' ' <"$W/same.json.txt")"; return 1; }
  values >"$W/same.txt"
  [ "$(cat "$W/same.txt")" = "$BEFORE" ] ||
    { E2E_WHY="after apply: $(tr '\n' ';' <"$W/same.txt")"; return 1; }
}

e2e_case "the six values set to a known mix" case_fixture &&
  e2e_case "list-tweaks shows them" case_list &&
  e2e_case "apply-tweaks writes and reads back the states asked for" case_apply &&
  e2e_case "the undo file restores every value, missing ones missing again" case_undo &&
  e2e_case "a setting in the state asked for keeps its value (a 2, an absence)" case_unchanged
e2e_finish
