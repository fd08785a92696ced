#!/bin/sh
# Builds the automatic solver's benchmark in Release and runs it on one core
# and on every core: per class of puzzle, the count, the share solved exactly,
# the median and worst time per puzzle and the peak memory.
#   bench/solve/run.sh [BUILD_DIR] [benchmark options, e.g. --count 40]
set -eu
Root=$(cd "$(dirname "$0")/../.." && pwd)
Build=$Root/build/solve-bench
case "${1:-}" in
  "" | -*) ;;
  *) Build=$1; shift ;;
esac
# The puzzles are made from Debian's word list and licence texts.
"$Root/scripts/ensure-deps.sh" wamerican base-files
cmake -S "$Root" -B "$Build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$Build" --target voredira_solve_bench -j"$(nproc)" >/dev/null
exec "$Build/bench/solve/voredira_solve_bench" --threads 1,0 "$@"
