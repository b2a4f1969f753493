#!/usr/bin/env bash
# The tests' own Wine prefix. "start DIR" makes it anew, asking nothing and
# showing nothing, and keeps its server running for the tests that follow;
# "stop DIR" ends the server and removes the prefix.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

case $action in
start)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Both leave processes behind that must not hold the caller's output open.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || {
        cat "$WINEPREFIX.log"
        exit 1
    }
    ;;
stop)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    ;;
*)
    echo "usage: wine_prefix.sh start|stop DIR" >&2
    exit 2
    ;;
esac
