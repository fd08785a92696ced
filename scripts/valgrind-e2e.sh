#!/usr/bin/env bash
# Runs the end-to-end table (tests/dialogue_test.cpp, the EndToEnd* tests)
# with the program under valgrind: the harness puts VOREDIRA_TEST_WRAPPER in
# front of every run and gives it ten times the time. Each run must still
# give its exact output, status and files; a valgrind error or leak makes
# the program end with 99, which fails its row as a wrong status.
# Builds its own unsanitized test build (valgrind cannot run sanitized code)
# in $VALGRIND_BUILD_DIR, default build/valgrind-tests, and runs the table in
# parallel shards.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind-e2e: skipped: valgrind is not installed (Debian: apt-get install valgrind)"
  exit 0
fi
build="${VALGRIND_BUILD_DIR:-build/valgrind-tests}"
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREDIRA_SANITIZE=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target voredira voredira_tests >/dev/null
tests="$(cd "$build" && pwd)/voredira_tests"

export VOREDIRA_TEST_WRAPPER="valgrind --error-exitcode=99 --leak-check=full -q"
# --solve searches on every core for seconds; under valgrind that is many
# minutes, so its one whole run is left to the plain and sanitized suites.
filter='EndToEnd*:-EndToEndCommandLine.SolveWriteOfTheShippedExampleMatchesTheDialogue'
shards="${VALGRIND_SHARDS:-$(nproc)}"
[ "$shards" -gt 8 ] && shards=8
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$tests" --gtest_filter="$filter" >"$logs/$i.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "== shard $i of $shards failed:"
    grep -E '^\[  FAILED  \]|Failure|case:|valgrind|==[0-9]+==' "$logs/$i.log" | head -80 || true
  fi
done
ran=$(cat "$logs"/*.log | grep -c '^\[       OK \]' || true)
failed=$(cat "$logs"/*.log | grep -c '^\[  FAILED  \] [A-Za-z]*\.[A-Za-z]* (' || true)
if [ $status -eq 0 ]; then
  echo "valgrind-e2e: $ran end-to-end tests passed under valgrind in $((SECONDS - started)) s"
else
  echo "valgrind-e2e: $failed of $((ran + failed)) end-to-end tests failed under valgrind ($((SECONDS - started)) s)"
fi
exit $status
