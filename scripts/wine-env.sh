# Sourced by the scripts: one private Wine set-up per build folder.
# WINE_ROOT holds the template prefix (made once per test run) and one copy per test group.
KORVANE_ROOT=${KORVANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
WINE_ROOT=${WINE_ROOT:-$KORVANE_ROOT/build/win64/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No debugger on a crash (it would hang the run), no Mono/Gecko install prompts.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
# Wine takes its ANSI code page from the locale; pin it (1252) so tests agree everywhere.
export LC_ALL=C.UTF-8

# Makes $WINE_ROOT/template unless it is there; safe when called in parallel.
wine_template() {
  mkdir -p "$WINE_ROOT"
  (
    flock 9
    if [ ! -f "$WINE_ROOT/template/.ready" ]; then
      rm -rf "$WINE_ROOT/template"
      WINEPREFIX="$WINE_ROOT/template" wineboot -i >"$WINE_ROOT/wineboot.log" 2>&1 || true
      # Xvfb runs no window manager, and Wine waits 2 s for one whenever an
      # activated window is hidden: let Wine place the windows itself.
      WINEPREFIX="$WINE_ROOT/template" wine reg add 'HKCU\Software\Wine\X11 Driver' \
        /v Managed /d N /f >>"$WINE_ROOT/wineboot.log" 2>&1 || true
      WINEPREFIX="$WINE_ROOT/template" wineserver -w
      if [ ! -f "$WINE_ROOT/template/system.reg" ]; then
        echo "wine: could not create a prefix (see $WINE_ROOT/wineboot.log)" >&2
        exit 1
      fi
      touch "$WINE_ROOT/template/.ready"
    fi
  ) 9>"$WINE_ROOT/.lock"
}

# A fresh copy of the template for one test group: prints its path.
# Each copy is about as big as the template: wine_drop_prefix removes it again
# when the group ends, so a run never holds more than the groups that are running.
wine_group_prefix() {
  local name=$1
  local prefix="$WINE_ROOT/groups/$name"
  rm -rf "$prefix"
  mkdir -p "$WINE_ROOT/groups"
  cp -a "$WINE_ROOT/template" "$prefix"
  echo "$prefix"
}

# Removes a group's copy once its wineserver has ended (KORVANE_KEEP_PREFIX=1
# keeps it for a look after a failure).
wine_drop_prefix() {
  local prefix=$1
  [ "${KORVANE_KEEP_PREFIX:-0}" = 1 ] && return 0
  case "$prefix" in
    "$WINE_ROOT"/groups/?*) rm -rf "$prefix" ;;
  esac
}
