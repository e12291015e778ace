#!/usr/bin/env bash
# Runs the tests whose names match TEST-REGEX (all of them by default) N times in a row in
# BUILD-FOLDER (build/ by default) and prints, for each test, how many of the N runs it failed. A
# test that fails by chance shows up here; the output of every run with a failure is kept in
# BUILD-FOLDER/repeat/ so that its cause can be read.
# Usage: tools/repeat.sh N [TEST-REGEX] [BUILD-FOLDER]
set -euo pipefail
usage="usage: tools/repeat.sh N [TEST-REGEX] [BUILD-FOLDER]"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:?$usage}
regex=${2:-.}
build=$(cd "${3:-$root/build}" && pwd)
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "No tests in $build: build it first" >&2; exit 2; }

cd "$build"
mapfile -t tests < <(ctest -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: //p')
((${#tests[@]})) || { echo "No test matches '$regex' in $build" >&2; exit 2; }
declare -A failures
for t in "${tests[@]}"; do failures[$t]=0; done

logs=$build/repeat
rm -rf "$logs"
mkdir -p "$logs"
failed_list=Testing/Temporary/LastTestsFailed.log
for ((i = 1; i <= runs; i++)); do
  rm -f "$failed_list"
  start=$SECONDS
  if ctest -R "$regex" --timeout 300 --output-on-failure >"$logs/run-$i.log" 2>&1; then
    rm "$logs/run-$i.log"
    echo "run $i of $runs: all ${#tests[@]} passed ($((SECONDS - start)) s)"
  else
    names=()
    # Lines of "number:name"; a run that fails to start at all has no list.
    [ -f "$failed_list" ] || { cat "$logs/run-$i.log" >&2; exit 1; }
    while IFS=: read -r _ name; do
      failures[$name]=$((${failures[$name]:-0} + 1))
      names+=("$name")
    done <"$failed_list"
    echo "run $i of $runs: failed ${names[*]} ($((SECONDS - start)) s; output in $logs/run-$i.log)"
  fi
done

echo
printf '%-32s %s\n' "Test" "Failures of $runs"
status=0
for t in "${tests[@]}"; do
  printf '%-32s %d\n' "$t" "${failures[$t]}"
  ((failures[$t] == 0)) || status=1
done
exit $status
