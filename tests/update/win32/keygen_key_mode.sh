#!/usr/bin/env bash
# The Windows signing tool under Wine: "keygen" makes release.key for its
# owner alone. Wine keeps a file's access list as its mode; it gives an entry
# of the user's own to the user and the group bits alike, so an owner-only
# list shows as 0660 less the umask, and the umask's 0644 would have let
# every account read the key.
set -euo pipefail
wine_run=$1
tool=$2
dir=$(mktemp -d /tmp/vaelmoor-keygen-XXXXXX)
trap 'rm -rf "$dir"' EXIT
umask 022
"$wine_run" "$tool" keygen "Z:${dir//\//\\}\\keys" </dev/null
mode=$(stat -c %a "$dir/keys/release.key")
if [ "$mode" != 640 ]; then
  echo "release.key has mode $mode, not 640 (owner-only under umask 022)" >&2
  exit 1
fi
[ -s "$dir/keys/release.pub" ] || { echo "no release.pub" >&2; exit 1; }
# A second keygen never replaces the key.
if "$wine_run" "$tool" keygen "Z:${dir//\//\\}\\keys" </dev/null 2>"$dir/err"; then
  echo "a second keygen succeeded" >&2
  exit 1
fi
grep -q "already exists; not replacing it" "$dir/err"
