#!/bin/sh
# Runs a Windows test program under Wine with a prefix of the build's own,
# created on first use, and without Wine's debug chatter.
: "${WINEPREFIX:=${MORVEL_WINEPREFIX:-$HOME/.morvel-wine}}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
exec wine "$@"
