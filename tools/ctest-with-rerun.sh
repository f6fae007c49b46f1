#!/usr/bin/env bash
# Runs ctest with the given arguments, giving a failed test one more run; a
# real failure fails both. At the end it names every test that passed only
# on its second run, so that a flaky test stays visible.
set -uo pipefail

output=$(mktemp /tmp/vaelmoor-ctest-XXXXXX)
trap 'rm -f "$output"' EXIT
ctest "$@" --repeat until-pass:2 2>&1 | tee "$output"
status=${PIPESTATUS[0]}

# Every attempt that did not pass ("***Failed", "***Timeout",
# "***Exception: ..."), less the tests that failed both runs.
failed_once=$(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*.*/\1/p' "$output" | sort -u)
failed_twice=$(sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+) \(.*\)$/\1/p' "$output" | sort -u)
rerun=$(comm -23 <(printf '%s\n' "$failed_once" | sed '/^$/d') <(printf '%s\n' "$failed_twice" | sed '/^$/d'))
if [ -n "$rerun" ]; then
  echo
  echo "Tests that passed only on their second run:"
  printf '  %s\n' $rerun
fi
exit "$status"
