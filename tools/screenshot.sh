#!/usr/bin/env bash
# Starts the launcher under a private X server and saves a PNG of its window.
#
#   tools/screenshot.sh [options] [-- launcher arguments...]
#     -o, --out FILE        where the PNG goes (default: screenshot.png)
#     -l, --launcher PATH   the launcher to run (default: build/launcher/vaelmoor-launcher)
#     -e, --env NAME=VALUE  an environment variable for the launcher (repeatable)
#     -w, --wait-for TEXT   wait until the launcher's standard error holds TEXT
#     -d, --delay SECONDS   wait this long before the shot (after --wait-for; default 1)
#     -b, --before COMMAND  run COMMAND (bash) once the window is up, before the
#                           delay; it sees DISPLAY and WINDOW (the window id),
#                           e.g. 'xdotool mousemove --window "$WINDOW" 1135 232 click 1'
#     -t, --timeout SECONDS give up waiting after this long (default 60)
#         --session         run inside tools/with-test-session.sh (session bus and
#                           an unlocked keyring, for stored sign-ins)
# The launcher's standard error is kept beside the PNG as FILE.log.
# Development mode (OVYX_DEV=1) is on unless --env OVYX_DEV= is given otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

out=screenshot.png
launcher=build/launcher/vaelmoor-launcher
wait_for=""
delay=1
before=""
timeout=60
session=0
envs=(OVYX_DEV=1)
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -o|--out) out=$2; shift 2 ;;
    -l|--launcher) launcher=$2; shift 2 ;;
    -e|--env) envs+=("$2"); shift 2 ;;
    -w|--wait-for) wait_for=$2; shift 2 ;;
    -d|--delay) delay=$2; shift 2 ;;
    -b|--before) before=$2; shift 2 ;;
    -t|--timeout) timeout=$2; shift 2 ;;
    --session) session=1; shift ;;
    --inner) inner=1; shift ;;
    --) shift; args=("$@"); break ;;
    *) echo "screenshot: unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (bash tools/setup.sh)" >&2; exit 1; }
done
[ -x "$launcher" ] || { echo "screenshot: no launcher at $launcher (build first)" >&2; exit 1; }
out=$(realpath -m "$out")
log="$out.log"

if [ "${inner:-0}" != 1 ]; then
  pass=(-o "$out" -l "$launcher" -d "$delay" -t "$timeout")
  [ -n "$wait_for" ] && pass+=(-w "$wait_for")
  [ -n "$before" ] && pass+=(-b "$before")
  for e in "${envs[@]:1}"; do pass+=(-e "$e"); done
  if [ "$session" = 1 ]; then
    exec bash tools/with-test-session.sh bash "$0" --inner "${pass[@]}" -- "${args[@]}"
  fi
  # A private X server of its own.
  runtime=$(mktemp -d /tmp/vaelmoor-shot-XXXXXX)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
  for _ in $(seq 1 100); do [ -s "$runtime/display" ] && break; sleep 0.1; done
  [ -s "$runtime/display" ] || { echo "screenshot: Xvfb did not start" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$runtime/display")"
  set +e
  bash "$0" --inner "${pass[@]}" -- "${args[@]}"
  exit $?
fi

env "${envs[@]}" "$launcher" "${args[@]}" 2>"$log" &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true' EXIT

deadline=$((SECONDS + timeout))
window=""
while [ -z "$window" ]; do
  kill -0 "$launcher_pid" 2>/dev/null || { echo "screenshot: the launcher ended early:" >&2; cat "$log" >&2; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "screenshot: no window after ${timeout}s" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --name '^Vaelmoor: Quenmark$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] || sleep 0.1
done
if [ -n "$wait_for" ]; then
  until grep -qF -- "$wait_for" "$log"; do
    [ $SECONDS -lt $deadline ] || { echo "screenshot: \"$wait_for\" not seen after ${timeout}s" >&2; exit 1; }
    sleep 0.1
  done
fi
if [ -n "$before" ]; then
  WINDOW=$window bash -c "$before"
fi
sleep "$delay"
import -window "$window" "$out"
echo "$out"
