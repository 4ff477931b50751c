#!/usr/bin/env bash
# End-to-end run of korvanec.exe under Wine (no display needed): broken entries
# imported with the registry editor are reported by scan-registry, removed by
# fix-registry, and brought back byte for byte by its undo file.
#   bash tests/e2e/run_korvanec.sh build/win64/korvanec.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-400}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"

exe=$(cd "$(dirname "${1:?usage: run_korvanec.sh korvanec.exe}")" && pwd)/$(basename "$1")
fixture=$E2E_ROOT/tests/fixtures/registry/broken.reg

# What e2e_begin sets up, without its display: this program has no window.
E2E_NAME=korvanec
E2E_EXE=$exe
E2E_BUILD=$(dirname "$exe")
E2E_REPORT=$E2E_BUILD/test-results/$E2E_NAME.xml
E2E_WORK=$E2E_BUILD/e2e/$E2E_NAME
E2E_LOG=$E2E_WORK/output.log
rm -rf "$E2E_WORK"
mkdir -p "$E2E_WORK" "$(dirname "$E2E_REPORT")"
: >"$E2E_LOG"
trap e2e__on_exit EXIT
trap e2e__on_timeout USR1
W=$E2E_WORK

if [ ! -f "$exe" ]; then
  e2e__record "program exists" fail "no file $exe"
  e2e_finish
fi

e2e_prefix

# The keys the fixture touches, as the registry editor names them.
KEYS=(
  'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-gone.exe'
  'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs'
  'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
  'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run'
  'HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.korvtest'
  'HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{4B6F7276-7465-7374-0000-000000000001}'
  'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\korvtest-app'
)

# korvanec ARGS... > FILE: runs the program (output to a file, never a pipe:
# Wine's helpers would hold a pipe open); KORVANEC_EXIT gets its exit code.
korvanec() {
  local out=$1
  shift
  (cd "$W" && exec wine "$exe" "$@") >"$out" 2>>"$E2E_LOG"
  KORVANEC_EXIT=$?
  tr -d '\r' <"$out" >"$out.txt"
}

# export_keys TAG: each key exported by the registry editor, decoded to UTF-8.
export_keys() {
  local i=0 key
  for key in "${KEYS[@]}"; do
    rm -f "$W/$1-$i.reg"
    wine regedit /e "$(winepath -w "$W/$1-$i.reg")" "$key" >>"$E2E_LOG" 2>&1
    if [ -f "$W/$1-$i.reg" ]; then
      iconv -f UTF-16 -t UTF-8 "$W/$1-$i.reg" >"$W/$1-$i.txt"
    else
      echo "(no key)" >"$W/$1-$i.txt"
    fi
    i=$((i + 1))
  done
}

# problems FILE: the problems of a JSON Lines output, one per line, sorted.
problems() {
  python3 - "$1" <<'EOF'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
for p in lines:
    if "category" in p:
        print(p["category"], p["root"], p["key"], p["value"], p["line"], sep="|")
EOF
}

# The problems a fresh prefix already has are not ours.
case_baseline() {
  korvanec "$W/baseline.json" scan-registry
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  tail -n 1 "$W/baseline.json.txt" | grep -q '"summary"' ||
    { E2E_WHY="no summary line: $(tail -n 1 "$W/baseline.json.txt")"; return 1; }
  problems "$W/baseline.json.txt" | sort >"$W/baseline.list"
}

case_import() {
  # The fixture is kept in UTF-8; the editor reads a Version 5.00 file as UTF-16.
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$fixture"; } >"$W/broken.reg"
  wine regedit /s "$(winepath -w "$W/broken.reg")" >>"$E2E_LOG" 2>&1
  # The editor exits 0 whatever happened: read the values back.
  wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\korvtest-app' \
    /v DisplayName >"$W/query.txt" 2>&1 &&
    grep -q 'Korvtest App' "$W/query.txt" ||
    { E2E_WHY="the fixture was not imported: $(tr -d '\r' <"$W/query.txt")"; return 1; }
}

# Exactly the fixture's entries, beyond the baseline.
case_scan() {
  korvanec "$W/scan.json" scan-registry
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  problems "$W/scan.json.txt" | sort >"$W/scan.list"
  comm -13 "$W/baseline.list" "$W/scan.list" >"$W/new.list"
  cat >"$W/expected.list" <<'EOF'
1|HKEY_CLASSES_ROOT|\.korvtest|None|File not found: KORVTEST.NOSUCHCLASS
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Classes\.korvtest|None|File not found: KORVTEST.NOSUCHCLASS
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-gone.exe|None|File not found: C:\KORVTEST\GONE.EXE
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs|C:\korvtest\shared.dll|File not found: SHARED.DLL
3|HKEY_CLASSES_ROOT|\CLSID\{4B6F7276-7465-7374-0000-000000000001}|None|File not found: SERVER.DLL
3|HKEY_CLASSES_ROOT|\CLSID\{4B6F7276-7465-7374-0000-000000000001}|None|Relation not found: {4B6F7276-7465-7374-0000-0000000000FF}
5|HKEY_CURRENT_USER|\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|korvtest-dword|File not found: korvtest-dword
5|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|korvtest-run|File not found: RUN.EXE
5|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\korvtest-app|None|File not found:korvtest-app
EOF
  sort -o "$W/expected.list" "$W/expected.list"
  if ! diff "$W/expected.list" "$W/new.list" >"$W/scan.diff"; then
    E2E_WHY="reported beyond the fresh prefix differs from the fixture: $(tr '\n' ' ' <"$W/scan.diff")"
    return 1
  fi
  # Nothing changed: the same scan again reports the same.
  korvanec "$W/scan2.json" scan-registry
  cmp -s "$W/scan.json.txt" "$W/scan2.json.txt" || { E2E_WHY="a second scan differs"; return 1; }
}

case_fix() {
  export_keys before
  korvanec "$W/fix.json" fix-registry
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  UNDO=$(tail -n 1 "$W/fix.json.txt" | python3 -c 'import json,sys; print(json.load(sys.stdin)["undo"] or "")')
  SUMMARY=$(tail -n 1 "$W/fix.json.txt" | python3 -c 'import json,sys; print(json.load(sys.stdin)["summary"])')
  [ -n "$UNDO" ] || { E2E_WHY="no undo file named: $(tail -n 1 "$W/fix.json.txt")"; return 1; }
  case "$SUMMARY" in
    "Summary: "*" errors fixed !") ;;
    *) E2E_WHY="summary '$SUMMARY'"; return 1 ;;
  esac
  UNDO_UNIX=$(winepath -u "$UNDO" 2>/dev/null)
  [ -f "$UNDO_UNIX" ] || { E2E_WHY="no file $UNDO ($UNDO_UNIX)"; return 1; }
  [ "$(head -c 2 "$UNDO_UNIX" | od -An -tx1 | tr -d ' ')" = fffe ] ||
    { E2E_WHY="the undo file has no UTF-16LE byte-order mark"; return 1; }
  iconv -f UTF-16 -t UTF-8 "$UNDO_UNIX" >"$W/undo.txt"
  head -n 1 "$W/undo.txt" | tr -d '\r' | grep -qx 'Windows Registry Editor Version 5.00' ||
    { E2E_WHY="header '$(head -n 1 "$W/undo.txt")'"; return 1; }
  # Classes seen through HKEY_CLASSES_ROOT are saved under their real hive.
  if grep -q '^\[HKEY_CLASSES_ROOT' "$W/undo.txt"; then
    E2E_WHY="the undo file names HKEY_CLASSES_ROOT"
    return 1
  fi
}

case_gone() {
  korvanec "$W/after.json" scan-registry
  problems "$W/after.json.txt" | sort >"$W/after.list"
  # The fix takes the prefix's own findings too; none of ours may be left.
  if grep -qi korvtest "$W/after.list" || [ -n "$(comm -13 "$W/baseline.list" "$W/after.list")" ]; then
    E2E_WHY="left after the fix: $(tr '\n' ' ' <"$W/after.list")"
    return 1
  fi
  # The console runs from any folder and leaves no program folders there.
  if [ -e "$W/Base" ] || [ -e "$W/Update" ]; then
    E2E_WHY="folders made in the current folder: $(ls "$W" | tr '\n' ' ')"
    return 1
  fi
  local key
  for key in "${KEYS[0]}" "${KEYS[4]}" "${KEYS[5]}" "${KEYS[6]}"; do
    if wine reg query "$key" >/dev/null 2>&1; then
      E2E_WHY="still there: $key"
      return 1
    fi
  done
}

case_undo() {
  wine regedit /s "$UNDO" >>"$E2E_LOG" 2>&1
  export_keys restored
  local i
  for i in "${!KEYS[@]}"; do
    if ! cmp -s "$W/before-$i.txt" "$W/restored-$i.txt"; then
      E2E_WHY="${KEYS[$i]} differs: $(diff "$W/before-$i.txt" "$W/restored-$i.txt" | head -n 6 | tr '\n' ' ')"
      return 1
    fi
  done
  # The comparison means something only if the fixture was there to compare.
  grep -q 'Korvtest App ✓' "$W/before-6.txt" || { E2E_WHY="export lacks the fixture"; return 1; }
}

case_usage() {
  korvanec "$W/usage.txt" frobnicate
  [ "$KORVANEC_EXIT" = 2 ] || { E2E_WHY="bad usage gave $KORVANEC_EXIT"; return 1; }
  korvanec "$W/help.txt" --help
  [ "$KORVANEC_EXIT" = 0 ] && grep -q 'scan-registry' "$W/help.txt.txt" ||
    { E2E_WHY="--help gave $KORVANEC_EXIT"; return 1; }
}

e2e_case "bad usage exits 2, --help 0" case_usage
e2e_case "scan of the fresh prefix" case_baseline &&
  e2e_case "fixture imported" case_import &&
  e2e_case "scan-registry reports exactly the fixture's entries" case_scan &&
  e2e_case "fix-registry writes a UTF-16 undo file in the real hives" case_fix &&
  e2e_case "the entries are gone" case_gone &&
  e2e_case "the undo file restores the keys byte for byte" case_undo
e2e_finish
