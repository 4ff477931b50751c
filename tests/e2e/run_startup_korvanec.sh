#!/usr/bin/env bash
# End-to-end run of the startup commands of korvanec.exe under Wine (no display):
# fixture Run/RunOnce values (the machine's in both registry views), Startup
# folder shortcuts and disabled entries are listed in order with their classes
# from the real classification library; delete-startup removes an entry of each
# kind, and its undo file (or moving the shortcut back) restores it.
#   bash tests/e2e/run_startup_korvanec.sh build/win64/korvanec.exe \
#     build/win64/tests/make_shortcut.exe build/win64/tests/add_root.exe build/win64/tests/signed
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-300}
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

exe=${1:?usage: run_startup_korvanec.sh korvanec.exe make_shortcut.exe}
shortcut=${2:?usage: run_startup_korvanec.sh korvanec.exe make_shortcut.exe add_root.exe SIGNED}
add_root=${3:?usage: run_startup_korvanec.sh korvanec.exe make_shortcut.exe add_root.exe SIGNED}
signed=${4:?usage: run_startup_korvanec.sh korvanec.exe make_shortcut.exe add_root.exe SIGNED}
e2e_console_begin startup_korvanec "$exe" "$(dirname "$exe")/StopAPI4.dll" \
  "$(dirname "$exe")/Base/stop.set"
fixtures=$E2E_ROOT/tests/fixtures/registry

# rows FILE: the fixture's rows of a list-startup output, one per line.
rows() {
  /usr/bin/python3 - "$1" <<'EOF'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    if not line.strip():
        continue
    r = json.loads(line)
    if r["name"].upper().startswith("KORVTEST"):
        tag = r["location"]
        if tag.endswith("\\") and "STARTUP" in tag and "MSCONFIG" not in tag.upper():
            tag = "folder:" + ("common" if "PROGRAMDATA" in tag or "ALL USERS" in tag else "user")
        print(tag, r["name"], r["class"], "all" if r["user"] == "All users" else "one", sep="|")
EOF
}

set_version() {
  wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >>"$E2E_LOG" 2>&1
}

case_fixture() {
  # The block list's self-test file (its digest ships in the Base folder's .AVB).
  make_file 'C:\korvstart\known-bad.exe' "$(cat "$E2E_BUILD/Base/selftest-blocked.txt" 2>/dev/null)" &&
    make_file 'C:\korvstart\unknown.exe' "korvtest unknown program" &&
    make_file 'C:\korvstart\svchost.exe' "korvtest look-alike" &&
    make_file 'C:\korvstart\report.pdf.exe' "korvtest double extension" &&
    make_file 'C:\korvstart\tray.exe' "korvtest tray" &&
    make_file 'C:\korvstart\notes.exe' "korvtest notes" &&
    make_file 'C:\korvstart\common.exe' "korvtest common" ||
    { E2E_WHY="could not make the files"; return 1; }
  [ -s "$E2E_BUILD/Base/selftest-blocked.txt" ] || { E2E_WHY="no self-test file in Base"; return 1; }
  import_reg "$fixtures/startup.reg"
  wine reg query 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run' /v 'Korvtest Old' \
    >"$W/query.txt" 2>&1 || { E2E_WHY="the fixture was not imported"; return 1; }
  wine "$shortcut" user 'Korvtest Notes.lnk' 'C:\korvstart\notes.exe' >>"$E2E_LOG" 2>&1 &&
    wine "$shortcut" common 'Korvtest Common.lnk' 'C:\korvstart\common.exe' >>"$E2E_LOG" 2>&1 ||
    { E2E_WHY="could not make the shortcuts"; return 1; }
}

case_list6() {
  set_version win7
  korvanec "$W/list6.json" list-startup
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  rows "$W/list6.json.txt" >"$W/list6.rows"
  cat >"$W/expected6.rows" <<'EOF'
HKCU1|Korvtest Known|Virus|one
HKCU1|Korvtest Unknown|User choice|one
HKCU2|Korvtest Once|Virus|one
HKLM1|Korvtest Dll|System|all
HKLM1|Korvtest Editor|User choice|all
HKLM1-32|Korvtest Old|Virus|all
HKLM2|Korvtest Setup|Virus|all
folder:user|Korvtest Notes.lnk|User choice|one
folder:common|Korvtest Common.lnk|User choice|all
\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\|KORVTEST TRAY|User choice|one
EOF
  diff "$W/expected6.rows" "$W/list6.rows" >"$W/list6.diff" ||
    { E2E_WHY="rows differ: $(tr '\n' ' ' <"$W/list6.diff")"; return 1; }
}

case_list5() {
  set_version winxp64
  korvanec "$W/list5.json" list-startup
  set_version win7
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  rows "$W/list5.json.txt" >"$W/list5.rows"
  grep -v 'MSConfig' "$W/expected6.rows" | diff - "$W/list5.rows" >"$W/list5.diff" ||
    { E2E_WHY="rows differ: $(tr '\n' ' ' <"$W/list5.diff")"; return 1; }
}

# delete TAG NAME: removes one entry; UNDO gets what it wrote.
delete() {
  korvanec "$W/delete.json" delete-startup --location "$1" --name "$2"
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="delete of $2 gave $KORVANEC_EXIT"; return 1; }
  UNDO=$(/usr/bin/python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["undo"])' \
    "$W/delete.json.txt")
  [ -n "$UNDO" ] || { E2E_WHY="no undo for $2"; return 1; }
}

case_delete() {
  local user_folder tray_tag
  user_folder=$(/usr/bin/python3 -c '
import json, sys
for l in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(l)
    if r["name"] == "Korvtest Notes.lnk": print(r["location"])' "$W/list6.json.txt")
  tray_tag='\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\'
  local undos=() moved=""
  delete HKCU1 'Korvtest Known' && undos+=("$UNDO") || return 1
  delete hklm1 'Korvtest Editor' && undos+=("$UNDO") || return 1
  delete HKLM1-32 'Korvtest Old' && undos+=("$UNDO") || return 1
  delete "$tray_tag" 'KORVTEST TRAY' && undos+=("$UNDO") || return 1
  delete "$user_folder" 'Korvtest Notes.lnk' && moved=$UNDO || return 1
  korvanec "$W/again.json" delete-startup --location HKCU1 --name 'Korvtest Known'
  [ "$KORVANEC_EXIT" = 1 ] || { E2E_WHY="a second delete gave $KORVANEC_EXIT"; return 1; }

  korvanec "$W/after.json" list-startup
  rows "$W/after.json.txt" >"$W/after.rows"
  grep -v -e 'Korvtest Known' -e 'Korvtest Editor' -e 'Korvtest Old' -e 'KORVTEST TRAY' \
    -e 'Korvtest Notes' "$W/expected6.rows" | diff - "$W/after.rows" >"$W/after.diff" ||
    { E2E_WHY="after deleting: $(tr '\n' ' ' <"$W/after.diff")"; return 1; }

  # The way back: the registry editor with each undo file, the shortcut copied back.
  local u
  for u in "${undos[@]}"; do wine regedit /s "$u" >>"$E2E_LOG" 2>&1; done
  local back
  back=$(tr -d '\r\n' <"$(winepath -u "$moved\\Put back into.txt")")
  cp "$(winepath -u "$moved\\Korvtest Notes.lnk")" "$(winepath -u "$back")" ||
    { E2E_WHY="the saved shortcut is not in $moved"; return 1; }
  korvanec "$W/restored.json" list-startup
  rows "$W/restored.json.txt" >"$W/restored.rows"
  diff "$W/expected6.rows" "$W/restored.rows" >"$W/restored.diff" ||
    { E2E_WHY="after restoring: $(tr '\n' ' ' <"$W/restored.diff")"; return 1; }
}

# Healthy shapes of every kind are never Virus; programs that are gone,
# plain or wrapped, still are. "file" is the program the wrapper starts.
case_shapes() {
  local local_app
  local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>>"$E2E_LOG" | tr -d '\r')
  case $local_app in [Cc]:\\*) ;; *) E2E_WHY="no LOCALAPPDATA ($local_app)"; return 1 ;; esac
  make_file "$local_app\\KorvApps\\chat.exe" &&
    make_file 'C:\Program Files (x86)\KorvApps\sync.exe' &&
    make_file 'C:\korv apps\big app\app.exe' &&
    make_file 'C:\korvstart\runner.exe' &&
    make_file 'C:\korvstart\tools\korvtool.exe' &&
    make_file 'C:\korvstart\job.ps1' 'Write-Output korvtest' &&
    make_file 'C:\korvstart\hide.vbs' "WScript.Echo \"korvtest\"" &&
    mkdir -p "$WINEPREFIX/drive_c/korvdocs" ||
    { E2E_WHY="could not make the files"; return 1; }
  [ -f "$WINEPREFIX/drive_c/korvstart/tray.exe" ] || make_file 'C:\korvstart\tray.exe'
  import_reg "$fixtures/startup_shapes.reg"
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Korvshape Expand' \
    /t REG_EXPAND_SZ /d '%ProgramFiles(x86)%\KorvApps\sync.exe' /f >>"$E2E_LOG" 2>&1 &&
    wine "$shortcut" user 'Korvshape Folder.lnk' 'C:\korvdocs' >>"$E2E_LOG" 2>&1 ||
    { E2E_WHY="could not add the entries"; return 1; }
  korvanec "$W/shapes.json" list-startup
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  /usr/bin/python3 - "$W/shapes.json.txt" >"$W/shapes.out" <<'PY'
import json, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8"):
    if line.strip():
        r = json.loads(line)
        rows[r["name"]] = r
wrong = []
healthy = [n for n in rows if n.startswith("Korvshape")]
gone = [n for n in rows if n.startswith("Korvgone")]
if len(healthy) != 13 or len(gone) != 3:
    wrong.append(f"{len(healthy)} healthy and {len(gone)} gone rows")
wrong += [f"{n} is Virus" for n in healthy if rows[n]["class"] == "Virus"]
wrong += [f"{n} is {rows[n]['class']}" for n in gone if rows[n]["class"] != "Virus"]
files = {"Korvshape Cmd": "C:\\KORVSTART\\TRAY.EXE",
         "Korvshape PowerShell": "C:\\KORVSTART\\JOB.PS1",
         "Korvshape Script": "C:\\KORVSTART\\HIDE.VBS",
         "Korvshape AppPaths": "C:\\KORVSTART\\TOOLS\\KORVTOOL.EXE"}
for name, file in files.items():
    got = (rows.get(name) or {}).get("file")
    if (got or "").upper() != file:
        wrong.append(f"{name} file {got}")
for name in ("Korvshape Share", "Korvshape Removable", "Korvshape Invalid", "Korvshape Folder.lnk"):
    if rows.get(name, {}).get("class") != "User choice":
        wrong.append(f"{name} is {rows.get(name, {}).get('class')}")
if wrong:
    print("; ".join(wrong))
PY
  [ ! -s "$W/shapes.out" ] || { E2E_WHY=$(cat "$W/shapes.out"); return 1; }
}

# "signer": who signed the program, when the signature verifies to a trusted
# root (the test CA, made a root of this prefix); null for an unsigned one.
case_signer() {
  wine "$add_root" "$(winepath -w "$signed/test-root.der")" >>"$E2E_LOG" 2>&1 ||
    { E2E_WHY="the test root was not added"; return 1; }
  mkdir -p "$WINEPREFIX/drive_c/korvsigned" &&
    cp "$signed/trusted.exe" "$signed/unsigned.exe" "$WINEPREFIX/drive_c/korvsigned/" ||
    { E2E_WHY="could not copy the signed programs"; return 1; }
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Korvsigned Trusted' \
    /d 'C:\korvsigned\trusted.exe' /f >>"$E2E_LOG" 2>&1 &&
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Korvsigned Unsigned' \
      /d 'C:\korvsigned\unsigned.exe /min' /f >>"$E2E_LOG" 2>&1 ||
    { E2E_WHY="could not add the entries"; return 1; }
  korvanec "$W/signed.json" list-startup
  [ "$KORVANEC_EXIT" = 0 ] || { E2E_WHY="exit code $KORVANEC_EXIT"; return 1; }
  local got
  got=$(/usr/bin/python3 -c '
import json, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8"):
    if line.strip():
        r = json.loads(line)
        rows[r["name"]] = r
print(rows.get("Korvsigned Trusted", {}).get("signer"), rows.get("Korvsigned Unsigned", {}).get("signer"), sep="|")
' "$W/signed.json.txt")
  [ "$got" = "Korvane Test Publisher|None" ] || { E2E_WHY="signers: $got"; return 1; }
}

e2e_case "fixture entries, files and shortcuts made" case_fixture &&
  e2e_case "list-startup on major version 6: every source in order, classified" case_list6 &&
  e2e_case "list-startup on major version 5: no disabled entries" case_list5 &&
  e2e_case "delete-startup of each kind, then restored from what it saved" case_delete
e2e_case "healthy shapes are never Virus; gone programs, plain or wrapped, are" case_shapes
e2e_case "the signer of a program signed by a trusted CA, none for an unsigned one" case_signer
e2e_finish
