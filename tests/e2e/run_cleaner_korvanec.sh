#!/usr/bin/env bash
# End-to-end run of the cleaner commands of korvanec.exe under Wine (no display):
# the cache value points at a fixture folder (nested files, the index files the
# cleaner keeps, and a directory symlink to a folder outside the cache); fixture
# history values in the user's and the machine's software branches point at
# files that are gone (one named with backslashes, one an expand string) or
# that exist, beside healthy shapes (a filter, a list, a log not yet written, a
# script with its arguments, a Sysnative path, a text beginning with "A") and
# recent-file lists kept in order by an MRUList and an MRUListEx. scan-cleaner
# lists exactly the stale items; clean removes them and nothing else and writes
# the lists' orders without them; its undo file, applied by the registry editor,
# brings every value and order back with its type and data. Last, a cache value
# naming a user's own folder lists and removes nothing there.
#   bash tests/e2e/run_cleaner_korvanec.sh build/win64/korvanec.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-240}
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

e2e_console_begin cleaner_korvanec "${1:?usage: run_cleaner_korvanec.sh korvanec.exe}"
fixtures=$E2E_ROOT/tests/fixtures/registry

readonly CACHE='C:\korvclean\Temporary Internet Files'
readonly LISTED='C:\KORVCLEAN\TEMPORARY INTERNET FILES'  # the cache as the registry layer reads it
readonly VENDOR_KEYS=('HKEY_CURRENT_USER\Software\KorvtestCleaner'
                      'HKEY_LOCAL_MACHINE\SOFTWARE\KorvtestCleaner')

# items FILE: the listed items of a scan-cleaner output (or, with a second
# argument "removed", the removed ones of a clean), one per line, sorted.
items() {
  /usr/bin/python3 - "$@" <<'EOF'
import json, sys
rows = []
for line in open(sys.argv[1], encoding="utf-8"):
    if not line.strip():
        continue
    r = json.loads(line)
    if len(sys.argv) > 2:
        if sys.argv[2] not in r:
            continue
        r = r[sys.argv[2]]
    if r.get("kind") == "file":
        rows.append("file|%s|%d" % (r["path"], r["size"]))
    elif r.get("kind") == "value":
        assert r["entry"] == "[%s]%s%s" % (r["root"], r["key"], r["value"]), r
        rows.append("value|%s|%s|%s|%s" % (r["root"], r["key"], r["value"], r["data"]))
print("\n".join(sorted(rows)))
EOF
}

# export TAG: the fixture vendors' keys as the registry editor exports them,
# one "key|name=data" per value (continued lines joined), sorted.
export_values() {
  local i=0 key
  : >"$W/$1.values"
  for key in "${VENDOR_KEYS[@]}"; do
    rm -f "$W/$1-$i.reg"
    wine regedit /e "$(winepath -w "$W/$1-$i.reg")" "$key" >>"$E2E_LOG" 2>&1
    [ -f "$W/$1-$i.reg" ] || { E2E_WHY="could not export $key"; return 1; }
    /usr/bin/python3 - "$W/$1-$i.reg" >>"$W/$1.values" <<'EOF'
import sys
text = open(sys.argv[1], encoding="utf-16").read().replace("\r\n", "\n").replace("\\\n  ", "")
key = None
for line in text.split("\n"):
    if line.startswith("["):
        key = line
    elif line.startswith('"') or line.startswith("@"):
        print("%s|%s" % (key, line))
EOF
    i=$((i + 1))
  done
  sort -o "$W/$1.values" "$W/$1.values"
}

# What a fresh prefix lists already (its own history values) is not ours, but is listed too.
case_baseline() {
  korvanec "$W/baseline.json" scan-cleaner
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  tail -n 1 "$W/baseline.json.txt" | grep -q '"summary"' ||
    { E2E_WHY="no summary line: $(tail -n 1 "$W/baseline.json.txt")"; return 1; }
  items "$W/baseline.json.txt" | grep '^value|' >"$W/baseline.items"
  return 0
}

case_fixture() {
  make_file "$CACHE\\a.gif" 'GIF89a korvtest' &&
    make_file "$CACHE\\desktop.ini" '[.ShellClassInfo]' &&
    make_file "$CACHE\\Content.IE5\\index.dat" 'index' &&
    make_file "$CACHE\\Content.IE5\\X1\\page.htm" '<p>korvtest page</p>' &&
    make_file "$CACHE\\Content.IE5\\X1\\deep\\img.png" 'PNG korvtest image data' &&
    make_file "$CACHE\\Content.IE5\\X1\\deep\\Desktop.INI" 'x' &&
    make_file 'C:\korvclean\here.txt' 'here' &&
    make_file 'C:\korvoutside\keep.txt' 'keep me' &&
    make_file 'C:\korvoutside\sub\deep.gif' 'keep me too' &&
    make_file 'C:\korvclean\tools\run.ps1' 'Write-Output korvtest' &&
    mkdir -p "$WINEPREFIX/drive_c/korvclean/logs" ||
    { E2E_WHY="could not make the files"; return 1; }
  # A directory symlink in the cache: Wine lists it as DIRECTORY|REPARSE_POINT.
  ln -s "$(winepath -u 'C:\korvoutside')" "$(winepath -u "$CACHE\\Content.IE5\\Escape")" ||
    { E2E_WHY="could not make the symlink"; return 1; }
  import_reg "$fixtures/cleaner.reg"
  wine reg query 'HKLM\Software\KorvtestCleaner\Tool' /v Last >"$W/query.txt" 2>&1 ||
    { E2E_WHY="the fixture was not imported"; return 1; }
  export_values before
  grep -q 'Dir\\\\Name\\\\Deep' "$W/before.values" ||
    { E2E_WHY="the value named with backslashes was not imported"; return 1; }
}

case_scan() {
  korvanec "$W/scan.json" scan-cleaner
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  items "$W/scan.json.txt" >"$W/scan.items"
  {
    cat "$W/baseline.items"
    cat <<EOF
file|$LISTED\\a.gif|15
file|$LISTED\\Content.IE5\\X1\\page.htm|20
file|$LISTED\\Content.IE5\\X1\\deep\\img.png|23
value|HKCU|\\Software\\KorvtestCleaner\\Recent\\|File1|C:\\korvgone\\report.doc
value|HKCU|\\Software\\KorvtestCleaner\\Recent\\|Dir\\Name\\Deep|C:\\korvgone\\slash.txt
value|HKCU|\\Software\\KorvtestCleaner\\Recent\\|Zählwerk|C:\\korvgone\\zähler.txt
value|HKCU|\\Software\\KorvtestCleaner\\Recent\\|Expand|C:\\korvgone\\expand.log
value|HKLM|\\Software\\KorvtestCleaner\\Tool\\|Last|C:\\korvgone\\machine.log
value|HKCU|\\Software\\KorvtestCleaner\\Recent\\|File2|C:\\korvclean\\deleted.doc
value|HKCU|\\Software\\KorvtestCleaner\\Settings\\|Output|C:\\korvgone\\out.txt
value|HKCU|\\Software\\KorvtestCleaner\\OpenMRU\\|b|C:\\korvclean\\dropped.txt
value|HKCU|\\Software\\KorvtestCleaner\\OpenMRU\\|c|C:\\korvgone\\c.txt
value|HKCU|\\Software\\KorvtestCleaner\\Viewer\\Recent\\|1|C:\\korvgone\\one.txt
value|HKCU|\\Software\\KorvtestCleaner\\Viewer\\Recent\\|2|C:\\korvclean\\two.txt
EOF
  } | sort >"$W/expected.items"
  diff "$W/expected.items" "$W/scan.items" >"$W/scan.diff" ||
    { E2E_WHY="items differ: $(tr '\n' ' ' <"$W/scan.diff")"; return 1; }
  local files values
  files=$(grep -c '^file|' "$W/expected.items")
  values=$(grep -c '^value|' "$W/expected.items")
  /usr/bin/python3 -c '
import json, sys
last = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[-1])
assert (last["files"], last["bytes"], last["values"]) == (int(sys.argv[2]), 58, int(sys.argv[3]))
assert last["summary"] == "Summary: %d items found (0 Kb)" % (last["files"] + last["values"])
' "$W/scan.json.txt" "$files" "$values" || { E2E_WHY="summary: $(tail -n 1 "$W/scan.json.txt")"; return 1; }
}

case_clean() {
  korvanec "$W/clean.json" clean
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  items "$W/clean.json.txt" removed >"$W/removed.items"
  diff "$W/expected.items" "$W/removed.items" >"$W/removed.diff" ||
    { E2E_WHY="removed items differ: $(tr '\n' ' ' <"$W/removed.diff")"; return 1; }
  UNDO=$(/usr/bin/python3 -c '
import json, sys
last = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[-1])
assert last["skipped"] == 0 and last["filesRemoved"] == 3 and last["bytesRemoved"] == 58, last
print(last["undo"])' "$W/clean.json.txt") || { E2E_WHY="last line: $(tail -n 1 "$W/clean.json.txt")"; return 1; }
  local f
  for f in "$CACHE\\a.gif" "$CACHE\\Content.IE5\\X1\\page.htm" "$CACHE\\Content.IE5\\X1\\deep\\img.png"; do
    [ ! -e "$(winepath -u "$f")" ] || { E2E_WHY="still there: $f"; return 1; }
  done
  for f in "$CACHE\\desktop.ini" "$CACHE\\Content.IE5\\index.dat" "$CACHE\\Content.IE5\\X1\\deep\\Desktop.INI" \
    'C:\korvoutside\keep.txt' 'C:\korvoutside\sub\deep.gif' 'C:\korvclean\here.txt'; do
    [ -f "$(winepath -u "$f")" ] || { E2E_WHY="gone: $f"; return 1; }
  done
  [ -L "$(winepath -u "$CACHE\\Content.IE5\\Escape")" ] || { E2E_WHY="the symlink is gone"; return 1; }
  # Only the stale values went: the one in the subkey "Dir\Name" stayed, and
  # the lists' orders name what is left, in the order they had.
  export_values cleaned || return 1
  grep -v -F -e '|"File1"=' -e '|"Dir\\Name\\Deep"=' -e '|"Zählwerk"=' -e '|"Expand"=' \
    -e '|"Last"=' -e '|"File2"=' -e '|"Output"=' -e '|"b"=' -e '|"c"=' -e '|"1"=' -e '|"2"=' \
    -e '|"MRUList' "$W/before.values" >"$W/kept.values"
  {
    cat "$W/kept.values"
    echo '[HKEY_CURRENT_USER\Software\KorvtestCleaner\OpenMRU]|"MRUList"="a"'
    echo '[HKEY_CURRENT_USER\Software\KorvtestCleaner\Viewer\Recent]|"MRUListEx"=hex:00,00,00,00,ff,ff,ff,ff'
  } | sort | diff - "$W/cleaned.values" >"$W/cleaned.diff" ||
    { E2E_WHY="values after clean: $(tr '\n' ' ' <"$W/cleaned.diff")"; return 1; }
}

case_undo() {
  [ -n "${UNDO:-}" ] && [ "$UNDO" != None ] || { E2E_WHY="no undo file"; return 1; }
  wine regedit /s "$UNDO" >>"$E2E_LOG" 2>&1
  export_values restored || return 1
  diff "$W/before.values" "$W/restored.values" >"$W/restored.diff" ||
    { E2E_WHY="after the undo file: $(tr '\n' ' ' <"$W/restored.diff")"; return 1; }
}

# A cache value naming a folder of the user's, with "Temporary" in its name.
case_user_folder() {
  local mine='C:\korvclean\Documents\Temporary Projects'
  make_file "$mine\plan.txt" 'my own plan' &&
    make_file "$mine\drafts\draft.txt" 'my own draft' ||
    { E2E_WHY="could not make the files"; return 1; }
  wine reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Cache\Paths' \
    /v Directory /d "$mine" /f >>"$E2E_LOG" 2>&1
  wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Cache\Paths' \
    /v Directory 2>>"$E2E_LOG" | grep -q 'Temporary Projects' ||
    { E2E_WHY="the cache value was not set"; return 1; }
  korvanec "$W/mine.json" scan-cleaner
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="scan exit code $KORVANEC_EXIT"; return 1; }
  items "$W/mine.json.txt" | grep '^file|' >"$W/mine.files"
  [ ! -s "$W/mine.files" ] || { E2E_WHY="files listed: $(tr '\n' ' ' <"$W/mine.files")"; return 1; }
  korvanec "$W/mine-clean.json" clean
  local f
  for f in "$mine\plan.txt" "$mine\drafts\draft.txt"; do
    [ -f "$(winepath -u "$f")" ] || { E2E_WHY="clean removed $f"; return 1; }
  done
}

e2e_case "a fresh prefix scanned" case_baseline &&
  e2e_case "fixture cache folder, symlink and history values made" case_fixture &&
  e2e_case "scan-cleaner lists exactly the stale items" case_scan &&
  e2e_case "clean removes them and nothing else, lists stay whole" case_clean &&
  e2e_case "the undo file brings every value and order back" case_undo
e2e_case "a cache value naming the user's own folder removes nothing there" case_user_folder
e2e_finish
