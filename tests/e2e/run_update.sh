#!/usr/bin/env bash
# End-to-end run of the classification update under Wine against real FTP
# servers on 127.0.0.1: Debian's pyftpdlib serving lists signed with the test
# key (tools/update/sign_update.py), and servers that misbehave on purpose
# (tests/e2e/hostile_ftp.py). korvanec update-startup-data runs from another
# folder, with the Settings value "UpdateHost" pointing at each server; then
# Korvane.exe, started from that other folder too, puts the files in place
# beside itself, and its startup page classifies with them.
#   bash tests/e2e/run_update.sh build/win64/korvanec.exe build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-330}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

console=${1:?usage: run_update.sh korvanec.exe Korvane.exe}
program=${2:?usage: run_update.sh korvanec.exe Korvane.exe}
build=$(cd "$(dirname "$program")" && pwd)
APP=$build/e2e/update-app
FTP=$build/e2e/update-ftp
ELSEWHERE=$build/e2e/update-elsewhere
rm -rf "$APP" "$FTP" "$ELSEWHERE"
mkdir -p "$APP/Base" "$FTP" "$ELSEWHERE"
cp "$console" "$APP/korvanec.exe"
cp "$program" "$APP/Korvane.exe"
cp "$build/StopAPI4.dll" "$APP/"
cp "$build"/Base/* "$APP/Base/"
# What a start from the wrong folder would load, or make its folders beside.
printf 'MZ not a library' >"$ELSEWHERE/StopAPI4.dll"
e2e_begin update "$APP/Korvane.exe"
e2e_prefix
W=$E2E_WORK
readonly SETTINGS='HKCU\Software\Trenvik\Korvane Demo'
readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
TITLE="Korvane Demo"
# pyftpdlib is a Debian package: the system interpreter, not one on PATH.
PY=/usr/bin/python3
KEY=$E2E_ROOT/tests/keys/update-test-key.pem
sign() { "$PY" "$E2E_ROOT/tools/update/sign_update.py" --key "$KEY" "$@" >>"$W/sign.log" 2>&1; }

# A server in the background that prints its port once it listens.
# serve NAME COMMAND...: sets PORT and remembers the process for the end.
SERVERS=()
serve() {
  local name=$1
  shift
  "$@" >"$W/$name.log" 2>&1 &
  SERVERS+=($!)
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$W/$name.log" | head -n 1)
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  echo "FAIL: $name did not start: $(cat "$W/$name.log")"
  return 1
}
stop_servers() { for pid in "${SERVERS[@]}"; do kill "$pid" 2>/dev/null; done; }
trap 'stop_servers; e2e__on_exit' EXIT

serve ftp "$PY" -c "
import logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
a = DummyAuthorizer()
a.add_user('anonymous@korvane.example', '', '$FTP', perm='elr')
FTPHandler.authorizer = a
logging.basicConfig(level=logging.INFO)
s = FTPServer(('127.0.0.1', 0), FTPHandler)
print('port', s.socket.getsockname()[1], flush=True)
s.serve_forever()
"
FTP_PORT=$PORT
serve silent "$PY" -c "
import socket
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(5)
print('port', s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
"
SILENT_PORT=$PORT
HOSTILE=$E2E_ROOT/tests/e2e/hostile_ftp.py
STRANGER_FTP=$W/stranger-ftp
mkdir -p "$STRANGER_FTP"
for mode in endless trickle hugesize silent stranger; do
  serve "$mode" "$PY" "$HOSTILE" "$mode" "$STRANGER_FTP"
  eval "H_${mode^^}=$PORT"
done

# update NAME [options]: runs the command from another folder; RC, OUT, TOOK.
update() {
  local name=$1 start
  shift
  start=$(date +%s)
  (cd "$ELSEWHERE" && exec wine "$APP/korvanec.exe" update-startup-data "$@") >"$W/$name.out" 2>"$W/$name.err"
  RC=$?
  TOOK=$(($(date +%s) - start))
  OUT=$(tr -d '\r' <"$W/$name.out")
}
use_server() { wine reg add "$SETTINGS" /v UpdateHost /d "127.0.0.1:$1" /f >/dev/null 2>&1; }
field() { "$PY" -c "import json,sys; print(json.loads(sys.stdin.read())['$1'])" <<<"$OUT" 2>/dev/null; }
# The reason a line naming FILE was skipped for.
reason() {
  "$PY" -c "import json,sys
for s in json.loads(sys.stdin.read())['skipped']:
    if s['line'].split(',')[0] == sys.argv[1]: print(s['reason'])" "$1" <<<"$OUT" 2>/dev/null
}
settings_value() {
  wine reg query "$SETTINGS" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'
}
expect() {
  [ "$2" = "$3" ] && return 0
  E2E_WHY="$1 is '$2', expected '$3' (output: $OUT $(tr -d '\r' <"$W/$NAME.err" 2>/dev/null))"
  return 1
}
files_in() { (cd "$1" 2>/dev/null && ls -A | sort | tr '\n' ' '); }
fetched_by_server() { grep -c "RETR .*$1" "$W/ftp.log" 2>/dev/null; }
quick() { expect "seconds taken" "$([ "$TOOK" -lt 20 ] && echo quick || echo "${TOOK}s")" quick; }
# The console's classification of the fixture entry, run from the other folder.
classified() {
  (cd "$ELSEWHERE" && exec wine "$APP/korvanec.exe" list-startup) 2>/dev/null | tr -d '\r' |
    "$PY" -c "import json,sys
for line in sys.stdin:
    e = json.loads(line)
    if e['name'] == 'Korvane Update Target': print(e['class'])"
}

# The startup entry whose program the update's block list will name.
mkdir -p "$W/target"
printf 'korvane update end-to-end target program\r\n' >"$W/target/tool.exe"
TARGET_DIGEST=$(sha256sum "$W/target/tool.exe" | cut -d' ' -f1)
wine reg add "$RUN_KEY" /v "Korvane Update Target" /d "$(winepath -w "$W/target/tool.exe" 2>/dev/null)" \
  /f >/dev/null 2>&1
NAME=before
e2e_case "before the update the entry is the user's choice" expect class "$(classified)" "User choice"

# 1. No update list on the server.
use_server "$FTP_PORT"
NAME=nolist
update nolist
e2e_case "no list: completed" expect ending "$(field ending)/$(field message)" "no-list/Update completed!"
e2e_case "no list: exit 0" expect "exit code" "$RC" 0
e2e_case "no list: Update = 0" expect Update "$(settings_value Update)" 0x0
e2e_case "the Program folder is korvanec's own, not the current one" expect \
  "the current folder" "$(files_in "$ELSEWHERE")" "StopAPI4.dll "

# 2. A list the maker did not sign, or whose signature is another list's: refused whole.
mkdir -p "$APP/Update"
printf 'waiting' >"$APP/Update/waiting.TXT"
wine reg add "$SETTINGS" /v Update /t REG_DWORD /d 1 /f >/dev/null 2>&1
printf 'planted library' >"$FTP/StopAPI4.dll"
sign --out "$FTP" "$FTP/StopAPI4.dll"
rm -f "$FTP/updates.sig"
NAME=unsigned
update unsigned
unsigned_text="The update list is not signed by its maker: nothing was fetched."
e2e_case "unsigned: refused" expect ending "$(field ending)/$(field message)" "unsigned/$unsigned_text"
e2e_case "unsigned: exit 1" expect "exit code" "$RC" 1
e2e_case "unsigned: nothing fetched" expect "RETR StopAPI4.dll" "$(fetched_by_server StopAPI4.dll)" 0
e2e_case "unsigned: Update unchanged" expect Update "$(settings_value Update)" 0x1
e2e_case "unsigned: Update folder as it was" expect "Update folder" "$(files_in "$APP/Update")" "waiting.TXT "
mkdir -p "$W/other"
printf 'another list\r\n' >"$W/other/updates.set"
sign --sign "$W/other/updates.set"
cp "$W/other/updates.sig" "$FTP/updates.sig"
NAME=badsig
update badsig
e2e_case "bad signature: refused" expect ending "$(field ending)" unsigned
e2e_case "bad signature: exit 1" expect "exit code" "$RC" 1
e2e_case "bad signature: nothing fetched" expect "RETR StopAPI4.dll" "$(fetched_by_server StopAPI4.dll)" 0
e2e_case "bad signature: Update folder as it was" expect "Update folder" "$(files_in "$APP/Update")" "waiting.TXT "
rm -f "$FTP"/*

# 3. A signed list with every kind of line: only whole, wanted, listed files arrive.
printf 'same' >"$APP/Base/same.AVB"
printf 'same' >"$FTP/same.AVB"
printf 'new data' >"$FTP/new.avb"
printf 'always' >"$FTP/notes.TXT"
printf 'library' >"$FTP/second.DLL"
printf 'grown longer' >"$FTP/grown.TXT"
printf 'tampered' >"$FTP/tampered.TXT"
printf 'x' >"$FTP/tool.exe"
printf 'device' >"$FTP/NUL.TXT"
digest() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }
printf '%s\r\n' "same.AVB,sha256=$(digest same),4" "new.avb,v2,sha256=$(digest 'new data'),8" \
  "notes.TXT,sha256=$(digest always),6" "second.DLL,sha256=$(digest library),7" \
  "gone.TXT,sha256=$(digest gone),4" "grown.TXT,sha256=$(digest grown),5" \
  "tampered.TXT,sha256=$(digest original),8" "nodigest.TXT,6" "tool.exe,sha256=$(digest x),1" \
  "NUL.TXT,sha256=$(digest device),6" "*.TXT,sha256=$(digest x),1" "..\\new.avb,sha256=$(digest x),1" \
  "zero.TXT,sha256=$(digest x),0" "nocomma.TXT" >"$FTP/updates.set"
sign --sign "$FTP/updates.set"
NAME=list
update list
e2e_case "list: fetched files, beside the verified list" expect "Update folder" "$(files_in "$APP/Update")" \
  "new.avb notes.TXT updates.set updates.sig "
e2e_case "list: incomplete" expect ending "$(field ending)" incomplete
e2e_case "list: exit 1" expect "exit code" "$RC" 1
e2e_case "list: Update = 1" expect Update "$(settings_value Update)" 0x1
e2e_case "list: content whole" expect new.avb "$(cat "$APP/Update/new.avb" 2>/dev/null)" "new data"
e2e_case "list: a tampered file is thrown away" expect reason "$(reason tampered.TXT)" digest-mismatch
e2e_case "list: a second library is refused" expect reason "$(reason second.DLL)" library
e2e_case "list: the second library was never fetched" expect "RETR second.DLL" \
  "$(fetched_by_server second.DLL)" 0
e2e_case "list: a line without its digest is skipped" expect reason "$(reason nodigest.TXT)" no-digest
e2e_case "list: device names and wildcards are refused" expect reasons \
  "$(reason NUL.TXT)/$(reason '*.TXT')" "name/name"

# 4. The next start checks the list and each digest again: a file changed in
# the Update folder since stays out; the rest goes in.
printf 'ALWAYS' >"$APP/Update/notes.TXT"
printf 'planted' >"$APP/Update/planted.TXT"
(cd "$ELSEWHERE" && exec wine "$APP/Korvane.exe") >"$W/korvane-check.log" 2>&1 &
check_pid=$!
# The seed Base folder, sorted with the new files among it.
base_with() { printf '%s\n' $(ls -A "$build/Base") "$@" | sort | tr '\n' ' '; }
rechecked() {
  for _ in $(seq 200); do
    [ "$(settings_value Update)" = 0x0 ] && break
    sleep 0.2
  done
  expect "Base folder" "$(files_in "$APP/Base")" "$(base_with new.avb same.AVB)" &&
    expect notes.TXT "$(cat "$APP/Base/notes.TXT" 2>/dev/null)" "" &&
    expect "Update folder" "$(files_in "$APP/Update")" "" &&
    expect Update "$(settings_value Update)" 0x0
}
e2e_case "next start: only files that still match their digest go in" rechecked
kill "$check_pid" 2>/dev/null
wait "$check_pid" 2>/dev/null
wine reg add "$SETTINGS" /v Update /t REG_DWORD /d 1 /f >/dev/null 2>&1
printf 'waiting' >"$APP/Update/waiting.TXT"

# 5. Servers that misbehave: each ends in its ending within the time-out, and
# none of them changes the Update folder or the "Update" value.
untouched() {
  expect "Update folder" "$(files_in "$APP/Update")" "waiting.TXT " &&
    expect Update "$(settings_value Update)" 0x1
}
hostile() {
  local name=$1 port=$2 want=$3
  use_server "$port"
  NAME=$name
  update "$name" --timeout=3
  e2e_case "$name: $want, exit 1" expect "ending/exit code" "$(field ending)/$RC" "$want/1"
  e2e_case "$name: ends within the time-out" quick
  e2e_case "$name: nothing changed" untouched
}
hostile "accepts and never answers" "$SILENT_PORT" impossible
hostile "silent after login" "$H_SILENT" impossible
hostile "an endless line" "$H_ENDLESS" impossible
hostile "a trickle" "$H_TRICKLE" impossible
hostile "a huge SIZE" "$H_HUGESIZE" list-unreadable

# A stranger on another address connects to the data port first: turned away,
# and the server's own data is what arrives.
printf 'the real data' >"$STRANGER_FTP/real.TXT"
sign --out "$STRANGER_FTP" "$STRANGER_FTP/real.TXT"
use_server "$H_STRANGER"
NAME=stranger
update stranger --timeout=5
e2e_case "data from another peer: refused, the server's taken" expect "ending/real.TXT" \
  "$(field ending)/$(cat "$APP/Update/real.TXT" 2>/dev/null)" "completed/the real data"

# 6. An update signed with the test key, end to end: a block list that names
# the entry's program, and the library itself (missing here, so it is fetched).
rm -f "$FTP"/* "$APP/StopAPI4.dll"
cp "$build/Base/STOP.AVB" "$FTP/STOP.AVB"
printf '%s Korvane update end-to-end target\r\n' "$TARGET_DIGEST" >>"$FTP/STOP.AVB"
cp "$build/StopAPI4.dll" "$FTP/StopAPI4.dll"
sign --out "$FTP" "$FTP/STOP.AVB" "$FTP/StopAPI4.dll"
use_server "$FTP_PORT"
NAME=signed
update signed
e2e_case "signed: completed" expect ending "$(field ending)/$(field message)/$RC" "completed/Update completed!/0"
e2e_case "signed: both fetched" expect fetched "$(field fetched)" "['STOP.AVB', 'StopAPI4.dll']"
e2e_case "signed: Update = 1" expect Update "$(settings_value Update)" 0x1

# The next start, from the other folder, puts them in place beside the program.
(cd "$ELSEWHERE" && exec wine "$APP/Korvane.exe") >"$E2E_LOG" 2>&1 &
E2E_PID=$!
applied() {
  for _ in $(seq 200); do
    [ "$(settings_value Update)" = 0x0 ] && break
    sleep 0.2
  done
  expect STOP.AVB "$(sha256sum <"$APP/Base/STOP.AVB")" "$(sha256sum <"$FTP/STOP.AVB")" &&
    expect StopAPI4.dll "$(sha256sum <"$APP/StopAPI4.dll" 2>/dev/null)" "$(sha256sum <"$FTP/StopAPI4.dll")" &&
    expect "Update folder" "$(files_in "$APP/Update")" "" &&
    expect Update "$(settings_value Update)" 0x0 &&
    expect "the current folder" "$(files_in "$ELSEWHERE")" "StopAPI4.dll "
}
e2e_case "next start applies the signed update beside the program" applied

# Pixels of the threat mark's red in the startup list's first column.
red_marks() {
  timeout 10 convert "$1" -crop "30x180+$((WX + 12))+$((WY + 196))" +repage -depth 8 txt:- \
    2>/dev/null | sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '{if ($1 + 0 > $2 + 60 && $1 + 0 > $3 + 60) n++} END {print n + 0}'
}
page_marks_threat() {
  local n
  n=$(red_marks "$1")
  [ "${n:-0}" -ge 20 ] || { E2E_WHY="the list shows $n red pixels"; return 1; }
}
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
e2e_case "startup page appears" window_sized 500 500 15
sleep 1.6
shot=$(e2e_shot startup-after-update)
e2e_case "the page marks the entry the new block list names" page_marks_threat "$shot"
e2e_close_wizard
NAME=after
e2e_case "korvanec classifies with the new data too" expect class "$(classified)" Virus

e2e_finish
