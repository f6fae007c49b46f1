#!/usr/bin/env bash
# The whole development flow in one command: installs and builds what is
# missing, makes a demo release and a demo installation under build/demo,
# starts the development backend on 127.0.0.1:8787, runs the launcher from
# the demo installation (outside development mode, so it updates the
# installation like a player's), and stops the backend when the launcher
# exits.
#
#   bash tools/run.sh [--windows]
#
# With --windows the launcher and the demo game are the Windows ones
# (build-windows/), run under Wine in a prefix of the demo's own
# (build/demo-windows/wine-prefix, which keeps the stored sign-in), against
# the same Linux development backend.
#
# Environment: VAELMOOR_BUILD_DIR (default build), VAELMOOR_JOBS (build jobs).
# Publishing a new demo release: change, add or remove files under
# build/demo/release/files (and the version in build/demo/release/release.json),
# then run this script again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VAELMOOR_BUILD_DIR:-$root/build}
windows=0
[ "${1:-}" = "--windows" ] && windows=1
demo=$build/demo
[ "$windows" -eq 1 ] && demo=$build/demo-windows
release=$demo/release
install=$demo/Vaelmoor
listen=127.0.0.1:8787

say() { printf '[RUN] %s\n' "$*" >&2; }

jobs=${VAELMOOR_JOBS:-$(nproc)}
if [ "$windows" -eq 0 ]; then
  bash "$root/tools/setup.sh"
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
  cmake --build "$build" -j"$jobs" --target vaelmoor-launcher vaelmoor-devserver vaelmoor-demo-game
  launcher=$build/launcher/vaelmoor-launcher
  game=$build/tools/demo-game/Vaelmoor-Game.exe
else
  bash "$root/tools/setup.sh" --windows
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
  cmake --build "$build" -j"$jobs" --target vaelmoor-devserver
  # Signed with the Linux build's development key, which the backend uses.
  windows_build=$root/build-windows
  cmake -S "$root" -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DVAELMOOR_DEV_KEY_DIR="$build/dev-release-key" >/dev/null
  cmake --build "$windows_build" -j"$jobs" --target vaelmoor-launcher vaelmoor-demo-game
  launcher=$windows_build/launcher/vaelmoor-launcher.exe
  game=$windows_build/tools/demo-game/Vaelmoor-Game.exe
fi

# A copy that differs replaces the old one; an equal one is left alone, so
# an unchanged build publishes nothing new.
sync_file() {
  mkdir -p "$(dirname "$2")"
  cmp -s "$1" "$2" || cp -f "$1" "$2"
}

# The demo release: made once, then kept, so what is changed in it is the
# next release. The demo game is always the one just built.
if [ ! -d "$release/files" ]; then
  say "Making the demo release in $release"
  mkdir -p "$release/files/packed" "$release/files/data"
  printf '{"version": "1.0.0", "update_message": "The first demo release"}\n' > "$release/release.json"
  printf 'Welcome to the Vaelmoor: Quenmark demo release.\nThe development backend serves it from %s.\nChange a file under %s and run tools/run.sh again to publish an update.\n' \
    "$release" "$release/files" > "$release/news.txt"
  head -c 2097152 /dev/urandom > "$release/files/packed/world.dat"
  head -c 524288 /dev/urandom > "$release/files/packed/sounds.dat"
  printf 'Shore of Quenmark: a grey beach, a ruined tower, a path inland.\n' > "$release/files/data/shore.map"
fi
sync_file "$game" "$release/files/Vaelmoor-Game.exe"

# The demo installation starts with only the launcher, under its installed
# name; the launcher fetches the rest. The build is copied in afresh, so
# the launcher that runs is always the one just built.
sync_file "$launcher" "$install/Vaelmoor.exe"

backend_pid=
cleanup() {
  if [ -n "$backend_pid" ] && kill -0 "$backend_pid" 2>/dev/null; then
    say "Stopping the development backend"
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

: > "$demo/backend.log"
"$build/tools/vaelmoor-devserver" --listen "$listen" --database "$demo/accounts.sqlite" --release "$release" \
  2>>"$demo/backend.log" &
backend_pid=$!
for _ in $(seq 1 150); do
  grep -q 'Listening on ' "$demo/backend.log" && break
  kill -0 "$backend_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'Listening on ' "$demo/backend.log"; then
  say "The development backend did not start (is $listen taken?):"
  cat "$demo/backend.log" >&2
  exit 1
fi
grep -E 'Seeded|Update server|Listening' "$demo/backend.log" >&2
say "Backend log: $demo/backend.log"

# The refresh token lives in the desktop's Secret Service. Without a session
# bus (a bare X session, or ssh -X) the demo gets a keyring of its own that
# stays in build/demo, so the next run still signs in silently.
run_launcher=("$install/Vaelmoor.exe")
if [ "$windows" -eq 1 ]; then
  # Wine's own credential store holds the refresh token, in the prefix.
  export WINEPREFIX=$demo/wine-prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -d "$WINEPREFIX" ]; then
    say "Making the Wine prefix $WINEPREFIX"
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
  fi
  run_launcher=(/usr/lib/wine/wine64 "$install/Vaelmoor.exe")
elif [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  keyring_home=$demo/keyring
  mkdir -p "$keyring_home/keyrings"
  chmod 700 "$keyring_home"
  run_launcher=(dbus-run-session -- bash -c '
    export XDG_DATA_HOME="$1"; shift
    eval "$(printf vaelmoor-demo | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
    exec "$@"' _ "$keyring_home" "${run_launcher[@]}")
fi

say "Starting the launcher from $install"
status=0
(cd "$install" && env -u OVYX_DEV "${run_launcher[@]}") || status=$?
say "The launcher exited with $status"
exit "$status"
