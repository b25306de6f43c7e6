#!/bin/sh
# Runs one libFuzzer target for FUZZ_SECONDS on its corpus (and its committed seeds, if
# any); `make fuzz` starts one of these per target, several at once. On a finding it
# shows the end of the target's log and fails.
set -u
f=$1
n=$(basename "$f")
mkdir -p "build/fuzz/corpus/$n"
seeds=""
[ -d "fuzz/seeds/$n" ] && seeds="fuzz/seeds/$n"
# shellcheck disable=SC2086  # no seeds: no argument
if "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=1024 -print_final_stats=0 \
     -artifact_prefix="build/fuzz/$n-" "build/fuzz/corpus/$n" $seeds >"build/fuzz/$n.log" 2>&1; then
  echo "$n: $FUZZ_SECONDS s, no finding"
else
  echo "$n: FAILED (build/fuzz/$n.log)"
  tail -n 40 "build/fuzz/$n.log"
  exit 255  # xargs starts no further target
fi
