#!/usr/bin/env bash
# Runs a command inside the services the tests use: a private X server (Xvfb)
# for the window tests, and a session bus with an unlocked gnome-keyring for
# the credential-store tests. Everything started here ends with the command.
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  runtime=$(mktemp -d /tmp/vaelmoor-session-XXXXXX)
  chmod 700 "$runtime"
  display_fd_file="$runtime/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_fd_file" >"$runtime/xvfb.log" 2>&1 &
  xvfb_pid=$!
  cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
  trap cleanup EXIT
  for _ in $(seq 1 100); do
    [ -s "$display_fd_file" ] && break
    sleep 0.1
  done
  [ -s "$display_fd_file" ] || { echo "Xvfb did not start:" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$display_fd_file")"
  export XDG_RUNTIME_DIR="$runtime"
  export HOME_FOR_KEYRING="$runtime/home"
  mkdir -p "$HOME_FOR_KEYRING"
  status=0
  dbus-run-session -- "$0" --inner "$@" || status=$?
  exit "$status"
fi

shift
# A fresh keyring in a private home. The daemon creates the "login" keyring,
# the default collection, only when it is unlocked with a non-empty password;
# with an empty one every store would wait on a prompt. The keyring lives and
# dies in the temporary home, so a throwaway password is enough.
export HOME="$HOME_FOR_KEYRING"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_DATA_HOME/keyrings"
eval "$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
exec "$@"
