#!/usr/bin/env bash
# A short fuzz run of each target (FUZZ_SECONDS each, default 30), after the
# kept crash inputs under fuzz/regressions/ have been replayed. Fails on any
# crash, leak, hang or broken property; skips with a message when clang with
# libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

if ! fuzz/build.sh --check 2>/dev/null; then
  echo "fuzz smoke: skipped: no clang++ with libFuzzer (Debian: apt-get install clang-14 libclang-rt-14-dev)"
  exit 0
fi
fuzz/build.sh
build="$(cd "${FUZZ_BUILD_DIR:-build/fuzz}" && pwd)"
seconds="${FUZZ_SECONDS:-30}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for target in integer_token program; do
  fuzzer="$build/${target}_fuzz"
  shopt -s nullglob
  kept=("$root/fuzz/regressions/$target"/*)
  shopt -u nullglob
  if [ ${#kept[@]} -gt 0 ]; then
    echo "== $target: replaying ${#kept[@]} kept inputs"
    if ! "$fuzzer" -timeout=10 "${kept[@]}" >"$work/$target-replay.log" 2>&1; then
      tail -40 "$work/$target-replay.log"
      echo "fuzz smoke: $target fails on a kept input"
      status=1
      continue
    fi
  fi
  echo "== $target: fuzzing for $seconds s"
  mkdir -p "$work/$target-corpus" "$work/$target-artifacts"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -dict="$root/fuzz/voredira.dict" -artifact_prefix="$work/$target-artifacts/" -print_final_stats=1 \
      "$work/$target-corpus" "$build/seeds/$target" >"$work/$target.log" 2>&1; then
    tail -60 "$work/$target.log"
    mkdir -p "$build/artifacts"
    cp "$work/$target-artifacts"/* "$build/artifacts/" 2>/dev/null || true
    echo "fuzz smoke: $target failed; the input is in $build/artifacts/ (keep it under fuzz/regressions/$target/)"
    status=1
    continue
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$work/$target.log" || true
done
exit $status
