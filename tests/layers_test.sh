#!/usr/bin/env bash
# The source folders are layers, lowest first; a file may include only from
# its own layer and the ones below it. Prints every include that goes up.
set -euo pipefail
root="${1:?usage: layers_test.sh SOURCE_DIR}"
layers=(textio model autosolve views dialogue)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
bad=0
for dir in "${layers[@]}"; do
  own="$(rank "$dir")"
  while IFS=: read -r file _ line; do
    inc="$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"$line")"
    [ -n "$inc" ] || continue
    r="$(rank "$inc")"
    if [ "$r" -lt 0 ] || [ "$r" -gt "$own" ]; then
      echo "layers: $file includes from $inc/, above or outside $dir/: $line"
      bad=1
    fi
  done < <(grep -Hn '^#include "' "$root/src/$dir"/*.h "$root/src/$dir"/*.cpp 2>/dev/null || true)
done
# The autosolver is a pure library: it needs no other layer.
if grep -Hn '^#include "\(textio\|model\|views\|dialogue\)/' "$root/src/autosolve"/* 2>/dev/null; then
  echo "layers: the automatic solver includes from another layer"
  bad=1
fi
# The program entry is above every layer; nothing includes it.
[ "$bad" -eq 0 ] && echo "layers: every include goes down"
exit "$bad"
