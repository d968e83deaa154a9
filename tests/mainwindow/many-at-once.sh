#!/bin/bash
# Runs one test of a test program in COUNT processes at once, each below its own HARVEX_HOME as
# every test process is: a test that leans on a quiet computer fails in some of them. Each process
# runs it REPEAT times (default 1), so that the computer stays busy long enough for the load
# average to show it; prints the highest load average seen meanwhile.
# Usage: many-at-once.sh PROGRAM COUNT TEST [REPEAT]
set -u
program=$1
count=$2
test=$3
repeat=${4:-1}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
highest=0
sample() {
  local now
  now=$(cut -d' ' -f1 /proc/loadavg)
  if awk -v a="$now" -v b="$highest" 'BEGIN { exit !(a > b) }'; then highest=$now; fi
}
pids=()
for ((i = 0; i < count; i++)); do
  "$program" --gtest_filter="$test" --gtest_repeat="$repeat" >"$logs/$i.log" 2>&1 &
  pids+=($!)
done
running=$count
while ((running > 0)); do
  sample
  sleep 1
  running=0
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=$((running + 1)); done
done
failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  code=$?
  # A test that no longer goes by that name runs nothing and passes: counted as failed.
  if ((code != 0)) || (($(grep -c '^\[  PASSED  \] 1 test' "$logs/$i.log") != repeat)); then
    failed=$((failed + 1))
    echo "---- run $i (exit code $code):"
    cat "$logs/$i.log"
  fi
done
echo "$((count - failed)) of $count processes passed $test $repeat times each, all at once;" \
  "highest load average $highest on $(nproc) processors"
((failed == 0))
