#!/usr/bin/env bash
# Benchmark of the program at its largest puzzles: builds the release binary
# and an unoptimised one, generates the workloads, checks that both builds
# write the same bytes, times every workload several times and prints the
# median times, the ratios with their targets and the peak memory.
#
#   bench/run.sh
#
# Environment (all optional):
#   VOREDIRA_BENCH_BUILD     release build directory (default build/bench)
#   VOREDIRA_BENCH_BUILD_O0  -O0 build directory (default: the release one with -O0 appended)
#   VOREDIRA_BENCH_RUNS      timed runs per workload (default 7)
#   VOREDIRA_BENCH_KEEP      set to 1 to keep the work directory
#
# Exit status 1 when the two builds differ in any output or solution file, or
# a run fails; a missed target is reported in the table but is not a failure.
set -euo pipefail
trap 'echo "bench/run.sh: FAIL: command failed at line $LINENO: $BASH_COMMAND" >&2' ERR

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOREDIRA_BENCH_BUILD:-$root/build/bench}"
build_o0="${VOREDIRA_BENCH_BUILD_O0:-$build-O0}"
runs="${VOREDIRA_BENCH_RUNS:-7}"
jobs="$(nproc 2>/dev/null || echo 2)"

fail() {
  echo >&2
  echo "bench/run.sh: FAIL: $*" >&2
  exit 1
}

for tool in cmake cmp awk sort head sed cat; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# ---------------------------------------------------------------- builds
echo "== release build ($build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target voredira voredira_make_puzzle voredira_bench_runner >/dev/null
echo "== -O0 build ($build_o0)"
cmake -S "$root" -B "$build_o0" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g" \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_o0" -j"$jobs" --target voredira >/dev/null

prog="$build/voredira"
prog_o0="$build_o0/voredira"
gen="$build/voredira-make-puzzle"
runner="$build/bench/voredira_bench_runner"

# The outputs go to memory, so that the disk takes no part in the times.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  work="$(mktemp -d /dev/shm/voredira-bench.XXXXXX)"
else
  work="$(mktemp -d)"
  echo "warning: no writable /dev/shm; working in $work" >&2
fi
if [[ "${VOREDIRA_BENCH_KEEP:-0}" == 1 ]]; then
  echo "== work directory (kept): $work"
else
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# ---------------------------------------------------------------- workloads
# One English-like text under one random key square (fixed seed) for all
# 32766-digit workloads; the huge puzzle is the same text continued.
echo "== generating workloads"
search_at=2001
session_at=3001
huge_at=4321
"$gen" --digits 32766 --tip-at "$search_at" --tip-length 255 --out search.txt
"$gen" --digits 32766 --tip e --out base.txt
"$gen" --digits 32766 --tip-at "$session_at" --tip-length 10 --out session.txt --plain-out session.plain
"$gen" --digits 32766 --session --name session.txt --tip-at "$session_at" --assign 200 --undo 100 \
  --out session.in
"$gen" --digits 1000000 --tip-at "$huge_at" --tip-length 64 --out huge.txt
{ head -c 100000 huge.txt; echo; sed -n 2p huge.txt; } >huge10.txt
# The huge text is the session text continued: the same first digits.
cmp -s <(head -c 32766 huge.txt) <(head -c 32766 session.txt) || fail "the generator is not a stream"

printf -- '-1\n' >quit.in
for w in search base huge huge10; do printf '%s.txt\n-1\n\n' "$w" >"$w.in"; done

# W-session is compared with cat like with like: both write to /dev/null
# (session_null and cat). The session writing to a tmpfs file, and cat doing
# the same, are for reading the table: they show what the sink itself costs.
workloads=(quit search base session huge huge10 cat session_null cat_shm)
label_quit="quit at name"
label_search="W-search"
label_base="W-base"
label_session="(W-session>tmpfs)"
label_huge="W-huge"
label_huge10="W-huge/10"
label_cat="cat"
label_session_null="W-session"
label_cat_shm="(cat>tmpfs)"

# Runs workload $1 with program $2 once; prints "ns kib status".
run_workload() {
  local w="$1" bin="$2" out="${3:-$work/$1.out}"
  case "$w" in
    cat) "$runner" /dev/null /dev/null cat "$work/session.ref" ;;
    cat_shm) "$runner" /dev/null "$work/cat_shm.out" cat "$work/session.ref" ;;
    session_null) "$runner" "$work/session.in" /dev/null "$bin" ;;
    *) "$runner" "$work/$w.in" "$out" "$bin" ;;
  esac
}

# ---------------------------------------------------------------- correctness
echo "== correctness: release and -O0 builds must write the same bytes"
for w in quit search base session huge huge10; do
  for kind in release O0; do
    bin="$prog"; [[ "$kind" == O0 ]] && bin="$prog_o0"
    rm -f "${w}sol.txt"
    read -r _ _ status < <(run_workload "$w" "$bin" "$work/$w.out.$kind")
    [[ "$status" == 0 ]] || fail "$w ($kind build) ended with status $status; output in $work/$w.out.$kind"
    if [[ "$w" != quit ]]; then
      [[ -f "${w}sol.txt" ]] || fail "$w ($kind build) wrote no solution file ${w}sol.txt"
      mv "${w}sol.txt" "$w.sol.$kind"
    fi
  done
  cmp "$w.out.release" "$w.out.O0" >&2 || fail "$w: standard output differs between the release and -O0 builds"
  if [[ "$w" != quit ]]; then
    cmp "$w.sol.release" "$w.sol.O0" >&2 || fail "$w: solution file differs between the release and -O0 builds"
  fi
  printf '   %-10s identical (%s bytes of output)\n' "$w" "$(wc -c <"$w.out.release")"
done
cp session.out.release session.ref

# A few checks that the workloads do what they are meant to.
grep -q "Solution written to text file: sessionsol.txt" session.ref || fail "W-session did not end through the solution file"
if grep -q -e "No more undos possible" -e "ERROR:" session.ref; then
  fail "W-session met an empty or full undo stack"
fi
for w in huge huge10; do
  grep -q " Tip match at digram #$huge_at " "$w.out.release" || fail "$w: the tip's own window $huge_at is not listed"
done
# Every letter the session left in the text is the true plaintext letter.
awk 'NR == FNR { if (FNR == 1) plain = $0; next }
     FNR == 1 { sub(/\r$/, ""); got = $0 }
     END {
       if (length(got) != length(plain)) { print "length " length(got) " != " length(plain); exit 1 }
       known = 0
       for (i = 1; i <= length(got); i++) {
         c = substr(got, i, 1)
         if (c == ".") continue
         if (c != substr(plain, i, 1)) { print "digram " i ": " c " != " substr(plain, i, 1); exit 1 }
         known++
       }
       if (known == 0) { print "no letter known"; exit 1 }
     }' session.plain session.sol.release >&2 || fail "W-session's solution disagrees with the plaintext"

# ---------------------------------------------------------------- timing
echo "== timing: $runs runs of each workload, interleaved"
for w in "${workloads[@]}"; do : >"$w.times"; : >"$w.rss"; done
for ((r = 1; r <= runs; r++)); do
  for w in "${workloads[@]}"; do
    read -r ns kib status < <(run_workload "$w" "$prog")
    [[ "$status" == 0 ]] || fail "$w ended with status $status in timed run $r"
    echo "$ns" >>"$w.times"
    echo "$kib" >>"$w.rss"
  done
  printf '   round %d of %d\n' "$r" "$runs"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }
maximum() { sort -n "$1" | tail -n 1; }

declare -A ms kib
for w in "${workloads[@]}"; do
  ms[$w]="$(median "$w.times" | awk '{ printf "%.3f", $1 / 1e6 }')"
  kib[$w]="$(maximum "$w.rss")"
done

# ratio A B -> A / B with three decimals
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }

cpu="$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)"
compiler="$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build/CMakeCache.txt")"
compiler_version="$("$compiler" --version 2>/dev/null | head -n 1 || true)"

missed=0
echo
echo "voredira benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: ${cpu:-unknown CPU}, $(nproc) CPUs, $(uname -sr); $compiler_version"
echo "median of $runs runs; output to $work (tmpfs); peak RSS is the largest of the runs"
echo
printf '%-18s %12s %14s\n' "workload" "median ms" "peak RSS KiB"
for w in "${workloads[@]}"; do
  lbl="label_$w"
  printf '%-18s %12s %14s\n' "${!lbl}" "${ms[$w]}" "${kib[$w]}"
done
echo
printf '%-32s %10s %10s  %s\n' "ratio / difference" "measured" "target" "verdict"
row() {
  local name="$1" value="$2" target="$3" v
  v="$(verdict "$value" "$target")"
  [[ "$v" == met ]] || missed=$((missed + 1))
  printf '%-32s %10s %10s  %s\n' "$name" "$value" "<= $target" "$v"
}
row "W-session / cat" "$(ratio "${ms[session_null]}" "${ms[cat]}")" 1.3
row "W-search / W-base" "$(ratio "${ms[search]}" "${ms[base]}")" 1.5
row "W-huge / W-huge/10" "$(ratio "${ms[huge]}" "${ms[huge10]}")" 12
row "W-session RSS - quit RSS (KiB)" "$((kib[session] - kib[quit]))" 1024
row "W-huge RSS - quit RSS (KiB)" "$((kib[huge] - kib[quit]))" 8192
printf '%-32s %10s\n' "(W-session>tmpfs / cat>tmpfs)" "$(ratio "${ms[session]}" "${ms[cat_shm]}")"
echo
echo "W-session wrote $(wc -c <session.ref) bytes; release and -O0 outputs identical for all workloads"
echo "W-session and cat both write to /dev/null; rows in parentheses are for reading the"
echo "table only: the same bytes written to a tmpfs file by the program and by cat"
if ((missed == 0)); then
  echo "all targets met"
else
  echo "targets missed: $missed"
fi
