# Shared by the end-to-end runs of korvanec.exe: what e2e_begin sets up, without
# its display (the program has no window), a fresh Wine prefix, and the helpers
# that run the program and read files and the registry of that prefix.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/console.sh"
#   e2e_console_begin NAME path/to/korvanec.exe [OTHER FILES THAT MUST EXIST...]
#   korvanec "$W/out.json" scan-cleaner   # KORVANEC_EXIT; out.json.txt without \r
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"

e2e_console_begin() {
  E2E_NAME=$1
  E2E_EXE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  shift 2
  E2E_BUILD=$(dirname "$E2E_EXE")
  E2E_REPORT=$E2E_BUILD/test-results/$E2E_NAME.xml
  E2E_WORK=$E2E_BUILD/e2e/$E2E_NAME
  E2E_LOG=$E2E_WORK/output.log
  rm -rf "$E2E_WORK"
  mkdir -p "$E2E_WORK" "$(dirname "$E2E_REPORT")"
  trap e2e__on_exit EXIT
  trap e2e__on_timeout USR1
  W=$E2E_WORK
  local f
  for f in "$E2E_EXE" "$@"; do
    if [ ! -f "$f" ]; then
      e2e__record "program and its files exist" fail "no file $f"
      e2e_finish
    fi
  done
  e2e_prefix
}

# korvanec OUT ARGS...: runs the program in $W (output to a file, never a pipe:
# Wine's helpers would hold a pipe open); KORVANEC_EXIT gets its exit code and
# OUT.txt the output without carriage returns.
korvanec() {
  local out=$1
  shift
  (cd "$W" && exec wine "$E2E_EXE" "$@") >"$out" 2>>"$E2E_LOG"
  KORVANEC_EXIT=$?
  tr -d '\r' <"$out" >"$out.txt"
}

# make_file PATH [TEXT]: a file at a Windows path of the prefix.
make_file() {
  local unix
  # Drive C is the prefix's own folder: no need to ask Wine, which may be busy.
  case $1 in
    [Cc]:\\*) unix="$WINEPREFIX/drive_c/$(printf '%s' "${1:3}" | tr '\\' '/')" ;;
    *) unix=$(winepath -u "$1" 2>/dev/null) || return 1 ;;
  esac
  mkdir -p "$(dirname "$unix")" && printf '%s' "${2-korvtest}" >"$unix"
}

# import_reg FILE: a .reg file kept in UTF-8 through the registry editor, which
# reads a Version 5.00 file as UTF-16.
import_reg() {
  local name
  name=$(basename "$1")
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$1"; } >"$W/$name"
  wine regedit /s "$(winepath -w "$W/$name")" >>"$E2E_LOG" 2>&1
}
