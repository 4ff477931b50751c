#!/usr/bin/env bash
# The packages as a user meets them, under Wine: the MSI asks for no elevation,
# installs per user into the local programs folder and the installed program
# shows its welcome page; uninstalling closes the running booster first and
# removes the program, the booster's Run value and the user's scheduled task
# but leaves the undo files; a newer package closes the booster before it
# replaces an older one (one entry in the installed-programs list) and starts
# it again, and an older one does not go over a newer; the zip unpacked
# anywhere runs as well.
#   bash tests/e2e/run_package.sh build/win64/Korvane.exe build/win64/tests/booster_probe.exe
# Exits 77 (skipped) without wixl and msibuild.
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-300}
if ! command -v wixl >/dev/null 2>&1 || ! command -v msibuild >/dev/null 2>&1; then
  why="wixl or msibuild not found (Debian packages wixl and msitools; scripts/setup.sh)"
  echo "package: SKIPPED: $why"
  # The run's summary counts a test without a report as failed: say it was skipped.
  if [ -n "${1:-}" ] && [ -d "${1%/*}/test-results" ]; then
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
      '<testsuites tests="1" failures="0" name="package">' \
      '  <testsuite name="package" tests="1" failures="0" skipped="1">' \
      "    <testcase name=\"packages\" classname=\"package\"><skipped message=\"$why\"/></testcase>" \
      '  </testsuite>' '</testsuites>' >"${1%/*}/test-results/package.xml"
  fi
  exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
PROBE=$(cd "$(dirname "${2:-.}")" && pwd)/$(basename "${2:-booster_probe.exe}")
e2e_begin package "$exe"
build=$(dirname "$E2E_EXE")
e2e_prefix
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$E2E_WORK/reg.log" 2>&1

version=$(cat "$build/version.txt" 2>/dev/null)
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
DIST=$E2E_WORK/dist
MSI=$DIST/Korvane-$version-win64.msi
ZIP=$DIST/Korvane-$version-win64.zip
NEWER_MSI=$DIST/Korvane-$newer-win64.msi

build_packages() {
  bash "$E2E_ROOT/scripts/package.sh" --no-build --build-dir "$build" --out "$DIST" \
    >"$E2E_WORK/package.log" 2>&1 &&
    bash "$E2E_ROOT/scripts/package.sh" --no-build --build-dir "$build" --out "$DIST" \
      --version "$newer" --msi-only >>"$E2E_WORK/package.log" 2>&1 ||
    { E2E_WHY="scripts/package.sh failed (see $E2E_WORK/package.log)"; return 1; }
  for f in "$MSI" "$ZIP" "$NEWER_MSI"; do
    [ -s "$f" ] || { E2E_WHY="no $f"; return 1; }
  done
}

# The zip holds the runtime files of the build folder and nothing else of it.
zip_holds_runtime_files() {
  local want got
  want=$(cd "$build" && { printf '%s\n' Korvane.exe korvanec.exe KorvaneBooster.exe StopAPI4.dll \
    Korvane.avi; ls Korvane.chm *.ini 2>/dev/null; find Base -maxdepth 1 -type f; } | sort)
  got=$(/usr/bin/python3 -c 'import sys, zipfile
print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$ZIP")
  [ "$want" = "$got" ] && return 0
  E2E_WHY="the zip holds: $(echo $got), expected: $(echo $want)"
  return 1
}

msiexec() {  # ACTION PACKAGE: quiet, with a log; returns msiexec's code
  local log=$E2E_WORK/msiexec-$3.log
  wine msiexec "$1" "$(winepath -w "$2")" /qn /l*v "$(winepath -w "$log")" >/dev/null 2>&1
}
expect_code() {  # CODE COMMAND...
  local want=$1 got
  shift
  "$@"
  got=$?
  [ "$got" = "$want" ] && return 0
  E2E_WHY="exit code $got, expected $want"
  return 1
}

# Where Windows puts them for this user.
win_var() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
LOCAL=$(winepath -u "$(win_var LOCALAPPDATA)")
ROAMING=$(winepath -u "$(win_var APPDATA)")
INSTALLED=${LOCAL%/}/Programs/Korvane
SHORTCUT="${ROAMING%/}/Microsoft/Windows/Start Menu/Programs/Korvane Demo/Korvane Demo.lnk"
UNDO=${ROAMING%/}/Trenvik/Korvane/Undo
FIXTURE="$UNDO/Fix 2026-01-02 03-04-05.reg"

installed_files() {
  local f
  for f in Korvane.exe korvanec.exe KorvaneBooster.exe StopAPI4.dll Korvane.avi Base/stop.set; do
    [ -f "$INSTALLED/$f" ] || { E2E_WHY="no $INSTALLED/$f"; return 1; }
  done
}
no_program_files() {
  local left
  left=$(find "$INSTALLED" "$(dirname "$SHORTCUT")" 2>/dev/null | head -n 5)
  [ -z "$left" ] && return 0
  E2E_WHY="left behind: $left"
  return 1
}

# The shortcut's working folder, read from the link file itself.
shortcut_starts_in_install_folder() {
  local dir want
  [ -f "$SHORTCUT" ] || { E2E_WHY="no $SHORTCUT"; return 1; }
  dir=$(/usr/bin/python3 - "$SHORTCUT" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x01:  # target ID list
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if flags & 0x02:  # link info
    pos += struct.unpack_from("<I", data, pos)[0]
unicode = flags & 0x80
for bit in (0x04, 0x08, 0x10):  # name, relative path, working folder
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        size = count * 2 if unicode else count
        text = data[pos + 2:pos + 2 + size].decode("utf-16-le" if unicode else "latin-1")
        pos += 2 + size
        if bit == 0x10:
            print(text.rstrip("\0"))
EOF
)
  want=$(winepath -w "$INSTALLED")
  [ "${dir%\\}" = "${want%\\}" ] && return 0
  E2E_WHY="the shortcut starts in '$dir', expected '$want'"
  return 1
}

# The installed-programs list, as Wine's uninstaller shows it.
entries() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -c '|Korvane Demo$'; }
one_entry() {  # VERSION
  local count shown
  count=$(entries)
  [ "$count" = 1 ] || { E2E_WHY="$count entries in the installed-programs list"; return 1; }
  shown=$(for root in HKLM HKCU; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null
  done | tr -d '\r' | awk '/DisplayName .*Korvane Demo$/ {hit = 1} hit && $1 == "DisplayVersion" {print $3; exit}')
  [ "$shown" = "$1" ] || { E2E_WHY="the entry shows version '$shown', expected $1"; return 1; }
  shown=$(for root in HKLM HKCU; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null
  done | tr -d '\r' | grep -c 'Publisher *REG_SZ *Trenvik Software$')
  [ "$shown" = 1 ] || { E2E_WHY="the maker is shown $shown times"; return 1; }
}
no_entry() {
  local count
  count=$(entries)
  [ "$count" = 0 ] || { E2E_WHY="$count entries left in the installed-programs list"; return 1; }
}

# What the package asks of Windows: the summary's Word Count says "no
# elevation" (8), and no ALLUSERS turns it into a machine-wide install.
no_elevation() {
  local count
  count=$(msiinfo suminfo "$MSI" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
  [ -n "$count" ] && [ $((count & 8)) -ne 0 ] ||
    { E2E_WHY="Word Count '$count' does not say 'no elevation'"; return 1; }
  if msiinfo export "$MSI" Property | grep -q '^ALLUSERS'; then
    E2E_WHY="the package sets ALLUSERS"
    return 1
  fi
}

# The installed booster, started as the Run value would start it.
readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
BOOSTER_PID="" BOOSTER_LOG=""
probe() { timeout 20 wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }
booster_windows() { probe windows; }  # "COUNT PID..."
booster_up() {  # NAME
  BOOSTER_LOG=$E2E_WORK/booster-$1.log
  (cd "$INSTALLED" && exec wine KorvaneBooster.exe) >"$BOOSTER_LOG" 2>&1 &
  local waited=0
  while [ "$(booster_windows | cut -d' ' -f1)" != 1 ]; do
    [ "$waited" -ge 40 ] && { E2E_WHY="the installed booster did not start: $(tr -d '\r' <"$BOOSTER_LOG")"; return 1; }
    sleep 0.5
    waited=$((waited + 1))
  done
  BOOSTER_PID=$(booster_windows | cut -d' ' -f2)
}
# The booster that ran was asked to close (not killed with its files gone).
booster_closed() {
  local waited=0
  while [ "$(booster_windows | cut -d' ' -f2)" = "$BOOSTER_PID" ]; do
    [ "$waited" -ge 20 ] && { E2E_WHY="booster $BOOSTER_PID still runs"; return 1; }
    sleep 0.5
    waited=$((waited + 1))
  done
  tr -d '\r' <"$BOOSTER_LOG" | grep -q '^closed' ||
    { E2E_WHY="the booster did not end cleanly: $(tr -d '\r' <"$BOOSTER_LOG")"; return 1; }
}
no_booster() {
  local seen
  seen=$(booster_windows)
  [ "${seen%% *}" = 0 ] || { E2E_WHY="booster windows: $seen"; return 1; }
}
# msiexec's log: the booster's helper ran before the files were touched.
closed_before() {  # LOG ACTION
  local close files
  close=$(grep -n 'CloseBooster' "$1" | head -n 1 | cut -d: -f1)
  files=$(grep -n "Action start.*$2\|$2\.\$" "$1" | head -n 1 | cut -d: -f1)
  [ -n "$close" ] && [ -n "$files" ] && [ "$close" -lt "$files" ] && return 0
  E2E_WHY="CloseBooster at line '${close:-none}', $2 at line '${files:-none}' of $1"
  return 1
}
# A new booster after the upgrade, from the new files.
booster_resumed() {
  local waited=0 seen
  while :; do
    seen=$(booster_windows)
    [ "${seen%% *}" = 1 ] && [ "${seen#* }" != "$BOOSTER_PID" ] && { BOOSTER_PID=${seen#* }; return 0; }
    [ "$waited" -ge 30 ] && { E2E_WHY="no booster after the upgrade: $seen"; return 1; }
    sleep 0.5
    waited=$((waited + 1))
  done
}

# The user's own entries that point at the installed files.
SID="" TASK_FILE=""
user_entries() {
  SID=$(probe sid)
  [ -n "$SID" ] || { E2E_WHY="no SID"; return 1; }
  TASK_FILE=$WINEPREFIX/drive_c/windows/system32/tasks/Korvane-$SID
  local program xml=$E2E_WORK/task.xml
  program=$(winepath -w "$INSTALLED")\\Korvane.exe
  wine reg add "$RUN_KEY" /v KorvaneBooster /d "\"$(winepath -w "$INSTALLED")\\KorvaneBooster.exe\"" /f \
    >/dev/null 2>&1 || { E2E_WHY="could not write the Run value"; return 1; }
  printf '%s\r\n' '<?xml version="1.0" encoding="UTF-16"?>' \
    '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">' \
    '<RegistrationInfo><Description>Starts Korvane at the times chosen in its schedule.</Description></RegistrationInfo>' \
    "<Principals><Principal id=\"Author\"><UserId>$SID</UserId><LogonType>InteractiveToken</LogonType></Principal></Principals>" \
    '<Settings><Enabled>true</Enabled></Settings>' \
    "<Actions Context=\"Author\"><Exec><Command>$program</Command></Exec></Actions></Task>" >"$xml"
  wine schtasks /create /tn "Korvane-$SID" /xml "$(winepath -w "$xml")" >"$E2E_WORK/schtasks.log" 2>&1
  [ -e "$TASK_FILE" ] || { E2E_WHY="no task file $TASK_FILE: $(tr -d '\r' <"$E2E_WORK/schtasks.log")"; return 1; }
}
user_entries_kept() {
  wine reg query "$RUN_KEY" /v KorvaneBooster >/dev/null 2>&1 ||
    { E2E_WHY="the Run value KorvaneBooster is gone"; return 1; }
  [ -e "$TASK_FILE" ] || { E2E_WHY="the task $TASK_FILE is gone"; return 1; }
}
no_user_entries() {
  if wine reg query "$RUN_KEY" /v KorvaneBooster >/dev/null 2>&1; then
    E2E_WHY="the Run value KorvaneBooster is still there"
    return 1
  fi
  [ ! -e "$TASK_FILE" ] || { E2E_WHY="the task $TASK_FILE is still there"; return 1; }
}

fixture_kept() {
  [ -f "$FIXTURE" ] && cmp -s "$FIXTURE" "$E2E_WORK/fixture.reg" && return 0
  E2E_WHY="the undo file $FIXTURE is gone or changed"
  return 1
}

# run_from DIR NAME: Korvane.exe started with DIR as the current directory (its
# Program folder) shows the welcome page, then Esc ends it.
run_from() {
  (cd "$1" && exec wine Korvane.exe) >"$E2E_WORK/run-$2.log" 2>&1 &
  E2E_PID=$!
  TITLE="Korvane Demo"
  e2e_case "$2: welcome page appears" window_sized 594 590 40 || return 1
  sleep 2.2  # the Next button's blink ends after 1.8 s
  e2e_shot "$2" >/dev/null
  click_in 100 20
  e2e_key Escape
  e2e_case "$2: Esc ends the program" e2e_wait_exit 20
}

# As a user starts it: the Start menu shortcut, through the shell.
run_shortcut() {
  wine start "$(winepath -w "$SHORTCUT")" >"$E2E_WORK/run-shortcut.log" 2>&1
  TITLE="Korvane Demo"
  e2e_case "shortcut: welcome page appears" window_sized 594 590 40 || return 1
  sleep 2.2
  e2e_shot shortcut >/dev/null
  click_in 100 20
  e2e_key Escape
  e2e_case "shortcut: Esc ends the program" window_gone 20
}
window_gone() {
  local waited=0
  while [ "$waited" -lt $(($1 * 5)) ]; do
    timeout 5 xdotool search --onlyvisible --name "^$TITLE\$" >/dev/null 2>&1 || return 0
    sleep 0.2
    waited=$((waited + 1))
  done
  E2E_WHY="the window is still there after ${1}s"
  return 1
}

e2e_case "the packages are built" build_packages || e2e_finish
e2e_case "the zip holds exactly the runtime files" zip_holds_runtime_files

# 1. Install, run, uninstall: the undo files stay, nothing points at what went.
e2e_case "the package asks for no elevation" no_elevation
e2e_case "msiexec /i installs" expect_code 0 msiexec /i "$MSI" install
e2e_case "into the user's local programs folder" installed_files
e2e_case "the Start menu shortcut starts in the install folder" shortcut_starts_in_install_folder
e2e_case "one entry with the version and the maker" one_entry "$version"
run_shortcut
mkdir -p "$UNDO"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KorvtestUndo]\r\n"Kept"="yes"\r\n' \
  >"$E2E_WORK/fixture.reg"
cp "$E2E_WORK/fixture.reg" "$FIXTURE"
e2e_case "the installed booster runs" booster_up installed
e2e_case "its Run value and the user's task are set" user_entries
e2e_case "msiexec /x uninstalls" expect_code 0 msiexec /x "$MSI" uninstall
e2e_case "uninstall closed the booster first" booster_closed
e2e_case "before it removed files" closed_before "$E2E_WORK/msiexec-uninstall.log" RemoveFiles
e2e_case "uninstall removed the Run value and the task" no_user_entries
e2e_case "the program files and the shortcut are gone" no_program_files
e2e_case "the entry is gone" no_entry
e2e_case "the undo file stays" fixture_kept

# 2. A newer version over an older one: one entry, the newer; the older is refused.
e2e_case "the older version installs" expect_code 0 msiexec /i "$MSI" older
e2e_case "its booster runs" booster_up older
e2e_case "its Run value and the user's task are set again" user_entries
e2e_case "the newer version installs over it" expect_code 0 msiexec /i "$NEWER_MSI" newer
e2e_case "the upgrade closed the booster" booster_closed
e2e_case "before it replaced files" closed_before "$E2E_WORK/msiexec-newer.log" InstallFiles
e2e_case "and started it again afterwards" booster_resumed
e2e_case "the upgrade kept the Run value and the task" user_entries_kept
e2e_case "one entry, the newer version" one_entry "$newer"
e2e_case "the newer version's files are in place" installed_files
refused() {
  msiexec /i "$MSI" downgrade && { E2E_WHY="the older package installed"; return 1; }
  return 0
}
e2e_case "the older version does not go over the newer" refused
e2e_case "still one entry, the newer version" one_entry "$newer"
e2e_case "the newer version uninstalls" expect_code 0 msiexec /x "$NEWER_MSI" newer-uninstall
e2e_case "no booster runs" no_booster
e2e_case "nor anything that would start it" no_user_entries
e2e_case "nothing of it is left" no_program_files
e2e_case "the undo file still stays" fixture_kept

# 3. The zip unpacked into a fresh folder.
UNZIPPED=$E2E_WORK/unzipped
unpack() {
  rm -rf "$UNZIPPED" && /usr/bin/python3 -m zipfile -e "$ZIP" "$UNZIPPED" && [ -f "$UNZIPPED/Korvane.exe" ]
}
e2e_case "the zip unpacks" unpack && run_from "$UNZIPPED" unzipped

e2e_finish
