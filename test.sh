#!/usr/bin/env bash
# Builds everything and runs every test: once as built normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the end-to-end
# dialogues under valgrind. The release configuration is built with the tests
# too, so that no build type warns. Warnings are errors in these builds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh libgtest-dev valgrind mandoc wamerican
jobs="$(nproc)"

for config in plain:RelWithDebInfo:OFF asan:RelWithDebInfo:ON; do
  IFS=: read -r name type sanitize <<<"$config"
  echo "== build ($name)"
  cmake -S . -B "build/test-$name" -DCMAKE_BUILD_TYPE="$type" -DVOREDIRA_SANITIZE="$sanitize" \
    -DVOREDIRA_WERROR=ON >/dev/null
  cmake --build "build/test-$name" -j"$jobs"
  echo "== tests ($name)"
  ctest --test-dir "build/test-$name" --output-on-failure -j"$jobs"
done

echo "== build (release, with the tests)"
cmake -S . -B build/test-release -DCMAKE_BUILD_TYPE=Release -DVOREDIRA_WERROR=ON >/dev/null
cmake --build build/test-release -j"$jobs"

echo "== end-to-end dialogues under valgrind"
scripts/valgrind-e2e.sh
