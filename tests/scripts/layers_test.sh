#!/usr/bin/env bash
# The dependency rule of src/, checked on every #include "folder/...":
#
#   host -> app -> commands -> domain (game, news, update, archive, records,
#   store) -> json, net, platform, common
#
# A file may include its own layer and the layers below it; an include of a
# higher layer fails, and so does a folder that has no layer yet. The one
# seam: the app layer runs on the window host through the host's neutral
# interface, host/host.hpp, which includes nothing above common.
set -uo pipefail
src="${1:-$(cd "$(dirname "$0")/../.." && pwd)/src}"

layer() {
  case "$1" in
    host) echo 4 ;;
    app) echo 3 ;;
    commands) echo 2 ;;
    game | news | update | archive | records | store) echo 1 ;;
    json | net | platform | common) echo 0 ;;
    *) echo none ;;
  esac
}

failures=0
checked=0
while IFS=: read -r file line text; do
  from="${file#"$src"/}"
  from="${from%%/*}"
  target="$(printf '%s\n' "$text" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')"
  to="${target%%/*}"
  [ "$to" = "$target" ] && continue      # a file of the same folder
  [ -d "$src/$to" ] || continue          # generated headers (<orvane/...>)
  checked=$((checked + 1))
  from_layer="$(layer "$from")"
  to_layer="$(layer "$to")"
  if [ "$from_layer" = none ] || [ "$to_layer" = none ]; then
    echo "FAIL: $file:$line: folder without a layer: $from or $to" >&2
    failures=$((failures + 1))
  elif [ "$from" = app ] && [ "$target" = host/host.hpp ]; then
    continue
  elif [ "$to_layer" -gt "$from_layer" ]; then
    echo "FAIL: $file:$line: $from includes $target from a higher layer" >&2
    failures=$((failures + 1))
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.hpp' --include='*.cpp' --include='*.h' --include='*.c')

# The seam itself stays at the bottom.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/host/host.hpp" | grep -vE '"(common|host)/' >&2; then
  echo "FAIL: host/host.hpp includes more than common" >&2
  failures=$((failures + 1))
fi

if [ "$checked" -eq 0 ]; then
  echo "FAIL: no include between the folders of $src was found" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "all $checked includes between the folders of src/ keep the dependency rule"
