#!/usr/bin/env bash
# Builds everything and runs every test: once as built normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then end-to-end dialogues
# under valgrind.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh valgrind
jobs="$(nproc)"

for config in plain:OFF asan:ON; do
  name="${config%%:*}"
  sanitize="${config##*:}"
  echo "== build ($name)"
  cmake -S . -B "build/test-$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREDIRA_SANITIZE="$sanitize" >/dev/null
  cmake --build "build/test-$name" -j"$jobs"
  echo "== tests ($name)"
  ctest --test-dir "build/test-$name" --output-on-failure -j"$jobs"
done

echo "== end-to-end dialogues under valgrind"
scripts/valgrind-e2e.sh
