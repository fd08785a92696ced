#!/usr/bin/env bash
# Builds the program (release) and starts it on this terminal.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVOREDIRA_TESTS=OFF >/dev/null
cmake --build build/release --target voredira -j"$(nproc)" >/dev/null
exec build/release/voredira
