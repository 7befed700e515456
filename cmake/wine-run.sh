#!/bin/sh
# Runs a Windows program of the cross-build under Wine:
#   wine-run.sh <libraries prefix> <program.exe> [arguments...]
#   wine-run.sh <libraries prefix> --start-server | --stop-server
# A test run starts the server and the session first: otherwise the first program's
# output pipe stays open in the session's processes, and whoever reads it waits forever.
# The Wine prefix lives beside the libraries, inside the build area; the DLLs of the
# prefix and of the compiler's runtime are found through WINEPATH.
set -eu
prefix=$(realpath -m "$1")
shift
host=x86_64-w64-mingw32
WINEPREFIX="$(dirname "$prefix")/wine"
WINEDEBUG=-all
# No Mono or Gecko installer prompts when the prefix is made.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

win_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
runtime=$(dirname "$($host-g++-posix -print-libgcc-file-name)")
WINEPATH="$(win_path "$prefix/bin");$(win_path "$runtime");$(win_path "/usr/$host/lib");$(win_path "/usr/$host/bin")"
export WINEPATH

# Debian's wine64 package keeps its programs out of PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export wine wineserver

# Made once, by whichever test gets here first.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot --init >/dev/null 2>&1; "$wineserver" -w; }'
fi
case "$1" in
  --start-server)
    # The session's own processes (services, the desktop) start with the first program
    # and would hold on to its output pipes: start them here, with none.
    # A server left by an earlier program would refuse -p and end with its last client:
    # the next program would then start one holding its pipes.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    "$wineserver" -p
    "$wine" wineboot </dev/null >/dev/null 2>&1
    exit 0
    ;;
  --stop-server) exec "$wineserver" -k ;;
esac
exec "$wine" "$@"
