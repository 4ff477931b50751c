#!/usr/bin/env bash
# End-to-end run of the classification update under Wine against a real FTP
# server on 127.0.0.1 (Debian's pyftpdlib): korvanec update-startup-data with
# the Settings value "UpdateHost" pointing at it; a server without a list, a
# list with every kind of line, a server that accepts and never answers; then
# Korvane.exe started in the same folder puts the fetched files in place.
#   bash tests/e2e/run_update.sh build/win64/korvanec.exe build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-150}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

console=${1:?usage: run_update.sh korvanec.exe Korvane.exe}
program=${2:?usage: run_update.sh korvanec.exe Korvane.exe}
build=$(cd "$(dirname "$program")" && pwd)
APP=$build/e2e/update-app
FTP=$build/e2e/update-ftp
rm -rf "$APP" "$FTP"
mkdir -p "$APP" "$FTP"
cp "$console" "$APP/korvanec.exe"
cp "$program" "$APP/Korvane.exe"
e2e_begin update "$APP/Korvane.exe"
e2e_prefix
W=$E2E_WORK
readonly SETTINGS='HKCU\Software\Trenvik\Korvane Demo'
# pyftpdlib is a Debian package: the system interpreter, not one on PATH.
PY=/usr/bin/python3

# A server in the background that prints its port once it listens.
# serve NAME SCRIPT: sets PORT and remembers the process for the end.
SERVERS=()
serve() {
  "$PY" -c "$2" >"$W/$1.log" 2>&1 &
  SERVERS+=($!)
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$W/$1.log" | head -n 1)
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  echo "FAIL: $1 did not start: $(cat "$W/$1.log")"
  return 1
}
stop_servers() { for pid in "${SERVERS[@]}"; do kill "$pid" 2>/dev/null; done; }
trap 'stop_servers; e2e__on_exit' EXIT

serve ftp "
import logging, sys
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
serve silent "
import socket, time
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(5)
print('port', s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept()
    held.append(c)
"
SILENT_PORT=$PORT

# update NAME [options]: runs the command in the program folder; RC, OUT.
update() {
  local name=$1
  shift
  (cd "$APP" && exec wine korvanec.exe update-startup-data "$@") >"$W/$name.out" 2>"$W/$name.err"
  RC=$?
  OUT=$(tr -d '\r' <"$W/$name.out")
}
field() { "$PY" -c "import json,sys; print(json.loads(sys.stdin.read())['$1'])" <<<"$OUT" 2>/dev/null; }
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

wine reg add "$SETTINGS" /v UpdateHost /d "127.0.0.1:$FTP_PORT" /f >/dev/null 2>&1

# 1. No update list on the server.
NAME=nolist
update nolist
e2e_case "no list: completed" expect ending "$(field ending)/$(field message)" "no-list/Update completed!"
e2e_case "no list: exit 0" expect "exit code" "$RC" 0
e2e_case "no list: Update = 0" expect Update "$(settings_value Update)" 0x0

# 2. A list with every kind of line: only whole, wanted, different files arrive.
mkdir -p "$APP/Base"
printf 'same' >"$APP/Base/same.AVB"
printf 'old' >"$APP/lib.DLL"
printf 'same' >"$FTP/same.AVB"
printf 'new data' >"$FTP/new.avb"
printf 'always' >"$FTP/notes.TXT"
printf 'library' >"$FTP/lib.DLL"
printf 'grown longer' >"$FTP/grown.TXT"
printf 'tampered' >"$FTP/tampered.TXT"
printf 'x' >"$FTP/tool.exe"
printf 'zero' >"$FTP/zero.TXT"
good=$(printf 'checked' | sha256sum | cut -d' ' -f1)
printf 'checked' >"$FTP/checked.TXT"
bad=$(printf 'original' | sha256sum | cut -d' ' -f1)
printf '%s\r\n' "same.AVB,4" "new.avb,v2,8" "notes.TXT,6" "lib.DLL,7" "gone.TXT,5" \
  "grown.TXT,5" "tampered.TXT,sha256=$bad,8" "checked.TXT,sha256=$good,7" "tool.exe,1" \
  "zero.TXT,0" "nocomma.TXT" "notes.TXT,six" "..\\lib.DLL,7" "sub/x.TXT,1" >"$FTP/updates.set"
mkdir -p "$APP/Update"
printf 'stale' >"$APP/Update/stale.TXT"  # an earlier run's file is discarded
NAME=list
update list
e2e_case "list: fetched files" expect "Update folder" "$(files_in "$APP/Update")" \
  "checked.TXT lib.DLL new.avb notes.TXT "
e2e_case "list: incomplete (two files did not match)" expect ending "$(field ending)" incomplete
e2e_case "list: exit 1" expect "exit code" "$RC" 1
e2e_case "list: Update = 1" expect Update "$(settings_value Update)" 0x1
e2e_case "list: content whole" expect new.avb "$(cat "$APP/Update/new.avb" 2>/dev/null)" "new data"

# 3. A server that accepts and never answers: impossible within the time-out.
wine reg add "$SETTINGS" /v UpdateHost /d "127.0.0.1:$SILENT_PORT" /f >/dev/null 2>&1
NAME=silent
start=$(date +%s)
update silent --timeout=3
took=$(($(date +%s) - start))
e2e_case "silent: impossible" expect ending "$(field ending)/$(field message)" "impossible/Update impossible !"
e2e_case "silent: exit 1" expect "exit code" "$RC" 1
e2e_case "silent: ends within the time-out" expect "slow" "$([ "$took" -lt 20 ] && echo no || echo "yes, ${took}s")" no
e2e_case "silent: Update unchanged" expect Update "$(settings_value Update)" 0x1
e2e_case "silent: Update folder untouched" expect "Update folder" "$(files_in "$APP/Update")" \
  "checked.TXT lib.DLL new.avb notes.TXT "

# 4. The next start of the program puts the files in place.
(cd "$APP" && exec wine Korvane.exe) >"$W/korvane.log" 2>&1 &
E2E_PID=$!
applied() {
  for _ in $(seq 200); do
    [ "$(settings_value Update)" = 0x0 ] && break
    sleep 0.2
  done
  expect "Base folder" "$(files_in "$APP/Base")" "checked.TXT new.avb notes.TXT same.AVB " &&
    expect lib.DLL "$(cat "$APP/lib.DLL")" library &&
    expect "Update folder" "$(files_in "$APP/Update")" "" &&
    expect Update "$(settings_value Update)" 0x0
}
e2e_case "next start applies the files" applied

e2e_finish
