#!/usr/bin/env bash
# End-to-end run of korvanec.exe under Wine (no display needed): working entries
# in the shapes of a real machine are not reported; broken entries imported with
# the registry editor are reported by scan-registry; fix-registry mends exactly
# the broken parts, reports what it could not change and does not count it; its
# undo file brings everything back byte for byte.
#   bash tests/e2e/run_korvanec.sh build/win64/korvanec.exe build/win64/tests/reg_acl.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-400}
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

e2e_console_begin korvanec "${1:?usage: run_korvanec.sh korvanec.exe reg_acl.exe}"
acl=${2:?usage: run_korvanec.sh korvanec.exe reg_acl.exe}
fixtures=$E2E_ROOT/tests/fixtures/registry

# Programs named alone are also found on PATH (Wine adds this to it).
export WINEPATH='C:\korvtest\bin'

readonly VERSION='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion'
readonly CLASSES='HKEY_LOCAL_MACHINE\SOFTWARE\Classes'
readonly CLASS='{4B6F7276-7465-7374-0000-00000000000'
readonly SOUNDS='HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default'
# The keys the broken fixture touches, as the registry editor names them;
# case_parts refers to them by number.
KEYS=(
  "$VERSION\App Paths\korvtest-gone.exe"
  "$VERSION\SharedDLLs"
  "$VERSION\Run"
  'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run'
  "$CLASSES\.korvtest"
  "$CLASSES\CLSID\\${CLASS}1}"
  "$VERSION\Uninstall\korvtest-app"
  "$CLASSES\CLSID\\${CLASS}2}"
  "$CLASSES\CLSID\\${CLASS}3}"
  "$CLASSES\Interface\\${CLASS}4}"
  "$CLASSES\Applications\korvtest-verbs.exe"
  "$SOUNDS\KorvtestStale"
  "$SOUNDS\KorvtestLocked"
)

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

# Working entries in a real machine's shapes, with the files they name.
case_healthy() {
  local profile
  profile=$(wine cmd /c 'echo %USERPROFILE%' 2>>"$E2E_LOG" | tr -d '\r')
  [ -n "$profile" ] || { E2E_WHY="no profile folder"; return 1; }
  local f
  for f in "$profile\AppData\Local\korvtest\sync.exe" 'C:\windows\syswow64\korvtest32.exe' \
    'C:\korvtest\tool.exe' 'C:\korvtest\bin\korvtest-onpath.exe' 'C:\korvtest\My App\app.exe' \
    'C:\windows\Media\korvtest.wav'; do
    make_file "$f" || { E2E_WHY="could not make $f"; return 1; }
  done
  import_reg "$fixtures/healthy.reg"
  # The editor exits 0 whatever happened: read a value back.
  wine reg query 'HKLM\SOFTWARE\Classes\Korvtest.Doc32\CLSID' /ve >"$W/query.txt" 2>&1 &&
    grep -q '0032}' "$W/query.txt" ||
    { E2E_WHY="the fixture was not imported: $(tr -d '\r' <"$W/query.txt")"; return 1; }
  korvanec "$W/healthy.json" scan-registry
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  problems "$W/healthy.json.txt" | sort >"$W/healthy.list"
  local extra
  extra=$(comm -13 "$W/baseline.list" "$W/healthy.list")
  [ -z "$extra" ] || { E2E_WHY="working entries reported: $(tr '\n' ' ' <<<"$extra")"; return 1; }
}

case_import() {
  import_reg "$fixtures/broken.reg"
  wine reg query "$VERSION\Uninstall\korvtest-app" /v DisplayName >"$W/query.txt" 2>&1 &&
    grep -q 'Korvtest App' "$W/query.txt" ||
    { E2E_WHY="the fixture was not imported: $(tr -d '\r' <"$W/query.txt")"; return 1; }
  # A sound the user may read but not change, and a key nobody may read: Wine
  # honours access lists on keys.
  wine "$acl" HKCU 'AppEvents\Schemes\Apps\.Default\KorvtestLocked\.Current' \
    'D:P(A;;KR;;;WD)' >>"$E2E_LOG" 2>&1 || { E2E_WHY="could not lock the sound"; return 1; }
  wine "$acl" HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-secret.exe\Secret' \
    'D:P(D;;KA;;;WD)' >>"$E2E_LOG" 2>&1 || { E2E_WHY="could not shut the key"; return 1; }
}

# Exactly the fixture's entries, beyond the baseline.
case_scan() {
  korvanec "$W/scan.json" scan-registry
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  problems "$W/scan.json.txt" | sort >"$W/scan.list"
  comm -13 "$W/baseline.list" "$W/scan.list" >"$W/new.list"
  sed "s/{C}/4B6F7276-7465-7374-0000-00000000000/g" >"$W/expected.list" <<'EOF'
1|HKEY_CLASSES_ROOT|\.korvtest|None|File not found: KORVTEST.NOSUCHCLASS
1|HKEY_CLASSES_ROOT|\Applications\korvtest-verbs.exe|None|File not found: C:\KORVTEST\VERBS.EXE
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Classes\.korvtest|None|File not found: KORVTEST.NOSUCHCLASS
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-gone.exe|None|File not found: C:\KORVTEST\GONE.EXE
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-secret.exe|None|File not found: C:\KORVTEST\SECRET.EXE
1|HKEY_LOCAL_MACHINE|\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs|C:\korvtest\shared.dll|File not found: SHARED.DLL
2|HKEY_CURRENT_USER|\AppEvents\Schemes\Apps\.Default\KorvtestLocked|None|File not found: C:\KORVTEST\LOCKED.WAV
2|HKEY_CURRENT_USER|\AppEvents\Schemes\Apps\.Default\KorvtestStale|None|File not found: C:\KORVTEST\STALE.WAV
3|HKEY_CLASSES_ROOT|\CLSID\{{C}1}|None|File not found: SERVER.DLL
3|HKEY_CLASSES_ROOT|\CLSID\{{C}1}|None|Relation not found: {4B6F7276-7465-7374-0000-0000000000FF}
3|HKEY_CLASSES_ROOT|\CLSID\{{C}2}|None|Relation not found: {4B6F7276-7465-7374-0000-0000000000FE}
3|HKEY_CLASSES_ROOT|\CLSID\{{C}3}|None|File not found: INPROC.DLL
4|HKEY_CLASSES_ROOT|\Interface\{{C}4}|None|Relation not found: \Interface\{{C}4}\ProxyStubClsid32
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

# One JSON field of the last output line.
last_field() {
  tail -n 1 "$1" | python3 -c "import json,sys; v=json.load(sys.stdin)['$2']; print('' if v is None else v)"
}

case_fix() {
  export_keys before
  korvanec "$W/fix.json" fix-registry
  # Two entries could not be mended: the exit code says so.
  [ "$KORVANEC_EXIT" = 1 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  UNDO=$(last_field "$W/fix.json.txt" undo)
  SUMMARY=$(last_field "$W/fix.json.txt" summary)
  [ -n "$UNDO" ] || { E2E_WHY="no undo file named: $(tail -n 1 "$W/fix.json.txt")"; return 1; }
  # Everything found, less what could not be mended.
  local found
  found=$(wc -l <"$W/scan.list")
  [ "$SUMMARY" = "Summary: $((found - 2)) errors fixed !" ] ||
    { E2E_WHY="summary '$SUMMARY' for $found found"; return 1; }
  python3 - "$W/fix.json.txt" >"$W/notfixed.list" <<'EOF'
import json, sys
for l in open(sys.argv[1], encoding="utf-8"):
    p = json.loads(l)
    if "notFixed" in p and isinstance(p["notFixed"], dict):
        print(p["notFixed"]["key"], p["reason"], sep="|")
EOF
  printf '%s\n' '\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-secret.exe|not-saved' \
    '\AppEvents\Schemes\Apps\.Default\KorvtestLocked|access-denied' >"$W/notfixed.expected"
  diff "$W/notfixed.expected" "$W/notfixed.list" >"$W/notfixed.diff" ||
    { E2E_WHY="not fixed: $(tr '\n' ' ' <"$W/notfixed.diff")"; return 1; }
  grep -q 'run from an elevated prompt' "$E2E_LOG" ||
    { E2E_WHY="stderr does not say what to do"; return 1; }
  UNDO_UNIX=$(winepath -u "$UNDO" 2>/dev/null)
  [ -f "$UNDO_UNIX" ] || { E2E_WHY="no file $UNDO ($UNDO_UNIX)"; return 1; }
  [ "$(head -c 2 "$UNDO_UNIX" | od -An -tx1 | tr -d ' ')" = fffe ] ||
    { E2E_WHY="the undo file has no UTF-16LE byte-order mark"; return 1; }
  iconv -f UTF-16 -t UTF-8 "$UNDO_UNIX" >"$W/undo.txt"
  head -n 1 "$W/undo.txt" | tr -d '\r' | grep -qx 'Windows Registry Editor Version 5.00' ||
    { E2E_WHY="header '$(head -n 1 "$W/undo.txt")'"; return 1; }
  # Classes seen through HKEY_CLASSES_ROOT are saved under their real hive, and
  # what could not be saved whole is not in the file.
  if grep -q -e '^\[HKEY_CLASSES_ROOT' -e 'korvtest-secret' "$W/undo.txt"; then
    E2E_WHY="the undo file names HKEY_CLASSES_ROOT or the unsaved entry"
    return 1
  fi
}

# has I TEXT / lacks I TEXT: the export of KEYS[I] after the fix.
has() { grep -qF -- "$2" "$W/after-$1.txt" || { E2E_WHY="${KEYS[$1]} lacks $2"; return 1; }; }
lacks() { ! grep -qF -- "$2" "$W/after-$1.txt" || { E2E_WHY="${KEYS[$1]} still has $2"; return 1; }; }

# Exactly the broken parts are gone; the working rest of each entry stays.
case_parts() {
  export_keys after
  has 0 '(no key)' && has 6 '(no key)' && has 5 '(no key)' &&
    lacks 1 'korvtest' && lacks 2 'korvtest-run' && has 2 'korvtest-apppaths' &&
    lacks 3 'korvtest-dword' && has 3 'korvtest-profile' &&
    lacks 4 '@=' && has 4 '"Content Type"' && has 4 'OpenWithProgids]' &&
    has 7 'InprocServer32]' && lacks 7 'TypeLib]' &&
    has 8 'LocalServer32]' && lacks 8 'InprocServer32]' &&
    has 9 '@="IKorvtest"' && lacks 9 'ProxyStubClsid32' &&
    has 10 'shell\view\command]' && lacks 10 'shell\open' &&
    has 11 '.Current]' && has 11 '@=""' &&
    has 12 'locked.wav' || return 1
  wine reg query "$VERSION\\App Paths\\korvtest-secret.exe" /ve >"$W/query.txt" 2>&1 &&
    grep -q 'secret.exe' "$W/query.txt" || { E2E_WHY="the unsaved entry was changed"; return 1; }
  # A new scan finds only what could not be mended, beyond the fresh prefix.
  korvanec "$W/after.json" scan-registry
  problems "$W/after.json.txt" | sort >"$W/after.list"
  comm -13 "$W/baseline.list" "$W/after.list" | cut -d'|' -f3 >"$W/left.list"
  printf '%s\n' '\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\korvtest-secret.exe' \
    '\AppEvents\Schemes\Apps\.Default\KorvtestLocked' >"$W/left.expected"
  diff "$W/left.expected" "$W/left.list" >/dev/null ||
    { E2E_WHY="left after the fix: $(tr '\n' ' ' <"$W/left.list")"; return 1; }
  # The console runs from any folder and leaves no program folders there.
  if [ -e "$W/Base" ] || [ -e "$W/Update" ]; then
    E2E_WHY="folders made in the current folder: $(ls "$W" | tr '\n' ' ')"
    return 1
  fi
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
  e2e_case "working entries in a real machine's shapes are not reported" case_healthy &&
  e2e_case "broken fixture imported, two keys locked" case_import &&
  e2e_case "scan-registry reports exactly the broken entries" case_scan &&
  e2e_case "fix-registry reports what it could not mend, with exit code 1" case_fix &&
  e2e_case "exactly the broken parts are gone" case_parts &&
  e2e_case "the undo file restores the keys byte for byte" case_undo
e2e_finish
