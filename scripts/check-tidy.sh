#!/usr/bin/env bash
# Static checks: clang-format over every C++ file of the project, and
# clang-tidy (the checks in .clang-tidy) over the program's sources.
# Prints every finding and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-tidy: clang-format would change the files above (run: clang-format -i FILE)"
  status=1
fi

build=build/tidy
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF >/dev/null
mapfile -t sources < <(git ls-files 'src/*.cpp')
if ! printf '%s\n' "${sources[@]}" | xargs -P"$(nproc)" -n1 clang-tidy -p "$build" --quiet 2>/dev/null; then
  echo "check-tidy: clang-tidy found the faults above"
  status=1
fi
[ "$status" -eq 0 ] && echo "check-tidy: clean (${#files[@]} files formatted, ${#sources[@]} sources checked)"
exit "$status"
