#!/usr/bin/env bash
# Proves that the committed HEAD of this repository builds, passes its tests
# and runs on a fresh Debian 12 machine: makes a minimal Debian 12 root with
# mmdebstrap from this machine's own apt sources, clones the repository into
# it and, as root inside it,
#   1. runs ./test.sh in the clone (it installs what it needs with apt-get);
#   2. from another folder runs ../voredira/run.sh mine.txt on a copy of
#      examples/puzzle.txt named mine.txt, with "-1", a line end and an empty
#      line on standard input, and checks that minesol.txt appears beside it.
# Prints the time of each step and PASS or FAIL; exit status 0 on PASS.
#
#   scripts/fresh-machine.sh [--keep] [--dir DIR]
#
#   --keep     keep the root and the logs afterwards (default: remove the root)
#   --dir DIR  make the root and the logs in a new folder under DIR
#              (default: $TMPDIR or /var/tmp)
#
# Needs root, mmdebstrap, unshare and chroot, and the network of the apt
# sources. Only committed work is tested: uncommitted changes are not cloned.
set -uo pipefail

keep=0
base="${TMPDIR:-/var/tmp}"
while (($# > 0)); do
  case "$1" in
    --keep) keep=1 ;;
    --dir)
      [[ $# -ge 2 ]] || { echo "fresh-machine.sh: --dir needs a folder" >&2; exit 2; }
      base="$2"
      shift
      ;;
    -h | --help)
      sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "fresh-machine.sh: unknown argument $1 (see --help)" >&2
      exit 2
      ;;
  esac
  shift
done

die() {
  echo "fresh-machine.sh: $*" >&2
  echo "FAIL"
  exit 1
}

[[ "$(id -u)" -eq 0 ]] || die "must run as root (mmdebstrap --mode=root, chroot, mounts)"
for tool in mmdebstrap unshare chroot mount git; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done

repo="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)" || die "not inside a git repository"
head="$(git -C "$repo" rev-parse HEAD)" || die "the repository has no commit"
if [[ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]]; then
  echo "note: $repo has uncommitted changes; only the committed HEAD is tested" >&2
fi

# This machine's own apt sources, as they are (files that apt itself reads).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" && -s "$f" ]] && sources+=("$f")
done
((${#sources[@]} > 0)) || die "no apt sources found in /etc/apt"
suite=bookworm # Debian 12

work="$(mktemp -d "$base/voredira-fresh.XXXXXX")" || die "cannot make a folder under $base"
root="$work/root"
logs="$work/logs"
mkdir -p "$logs"

# Nothing is mounted in the root outside the private mount namespaces of
# in_root, so removing it can never reach the host's /dev, /proc or /sys;
# --one-file-system guards that all the same.
cleanup() {
  if ((keep)); then
    echo "kept: root $root, logs $logs"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

# Runs a command inside the root as root, in a mount namespace of its own in
# which /dev, /proc and /sys are mounted (as mmdebstrap's hooks do) and the
# repository is seen read-only at /mnt/voredira-source. The mounts end with
# the command.
# shellcheck disable=SC2016 # the inner script expands its own variables
in_root() {
  unshare --mount --propagation private -- /bin/sh -c '
    set -e
    root=$1 repo=$2
    shift 2
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/mnt/voredira-source"
    mount --bind "$repo" "$root/mnt/voredira-source"
    mount -o remount,bind,ro "$root/mnt/voredira-source"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' in_root "$root" "$repo" "$@"
}

names=()
seconds=()
results=()
# step NAME COMMAND...: runs the command with its output in logs/NAME.log,
# records its time and result; on failure shows the end of the log.
step() {
  local name="$1" start end status
  shift
  echo "== $name"
  start="$EPOCHREALTIME"
  "$@" >"$logs/$name.log" 2>&1 </dev/null
  status=$?
  end="$EPOCHREALTIME"
  names+=("$name")
  seconds+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')")
  if ((status == 0)); then
    results+=(ok)
  else
    results+=("FAILED ($status)")
    echo "   failed with status $status; last lines of $logs/$name.log:"
    tail -n 25 "$logs/$name.log" | sed 's/^/   | /'
  fi
  return "$status"
}

summary() {
  echo
  printf '%-12s %10s  %s\n' step seconds result
  local i verdict=PASS
  for i in "${!names[@]}"; do
    printf '%-12s %10s  %s\n' "${names[$i]}" "${seconds[$i]}" "${results[$i]}"
    [[ "${results[$i]}" == ok ]] || verdict=FAIL
  done
  ((${#names[@]} == 4)) || verdict=FAIL
  echo "commit $head"
  echo "$verdict"
  [[ "$verdict" == PASS ]]
}

bootstrap() {
  mmdebstrap --mode=root --variant=minbase --include=git,ca-certificates \
    "$suite" "$root" "${sources[@]}" || return
  # Name resolution for apt-get inside the root.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

clone() {
  in_root git clone --no-hardlinks /mnt/voredira-source /root/work/voredira || return
  # The commit taken at the start, even if HEAD has moved on since.
  in_root git -C /root/work/voredira checkout -q --detach "$head" || return
  local got
  got="$(in_root git -C /root/work/voredira rev-parse HEAD)" || return
  echo "cloned $got"
  [[ "$got" == "$head" ]] || { echo "the clone is at $got, not at $head" >&2; return 1; }
}

run_tests() {
  in_root /bin/bash -c 'cd /root/work/voredira && ./test.sh </dev/null'
}

# shellcheck disable=SC2016
run_program() {
  in_root /bin/bash -c '
    set -u
    mkdir -p /root/work/elsewhere && cd /root/work/elsewhere || exit 1
    rm -f mine.txt minesol.txt
    cp ../voredira/examples/puzzle.txt mine.txt || exit 1
    printf -- "-1\n\n" | ../voredira/run.sh mine.txt
    echo "run.sh ended with status $?"
    if [[ -f minesol.txt ]]; then
      echo "minesol.txt:"
      cat -A minesol.txt
    else
      echo "no minesol.txt beside mine.txt; the folder holds: $(ls -A)"
      exit 1
    fi'
}

echo "fresh Debian 12 root for $repo at $head"
echo "apt sources: ${sources[*]}"
echo "work folder: $work"
step bootstrap bootstrap || { summary; exit 1; }
step clone clone || { summary; exit 1; }
step test.sh run_tests
step run.sh run_program
echo "== inside the root"
# shellcheck disable=SC2016
in_root /bin/sh -c 'echo "Debian $(cat /etc/debian_version)"; git --version
  gcc --version 2>/dev/null | head -n 1; cmake --version 2>/dev/null | head -n 1' 2>&1 | sed 's/^/   /'
summary
