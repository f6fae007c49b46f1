#!/usr/bin/env bash
# Runs a Windows program under Wine (ctest's emulator for the Windows build).
# The prefix is $WINEPREFIX (tools/test.sh --windows makes a fresh one).
# Debian's wine64 keeps its loader in Wine's library folder, off PATH.
export WINEDEBUG="${WINEDEBUG:--all}"
exec /usr/lib/wine/wine64 "$@"
