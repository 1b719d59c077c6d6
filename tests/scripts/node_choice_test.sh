#!/usr/bin/env bash
# The set-up's choice of Node.js. On a machine whose node is Debian 12's own
# (v18.19.0, too old for the front end's toolchain), setup brings the
# registry's Node.js 22 into the project's tools folder, the scripts put it
# first on PATH, and the front end builds with it.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

. "$root/scripts/node-env"

# Which versions fit the toolchain (^20.19.0 || >= 22.12.0).
while read -r version expected; do
  if printf '%s\n' "$version" | orvane_node_version_fits; then got=yes; else got=no; fi
  [ "$got" = "$expected" ] || fail "$version fits: $got, expected $expected"
done <<'TABLE'
v18.19.0 no
v20.18.3 no
v20.19.0 yes
v20.20.2 yes
v21.7.3 no
v22.11.0 no
v22.12.0 yes
v24.1.0 yes
v100.0.0 yes
20.19.0 no
garbage no
TABLE

# Debian 12's node and npm, first on PATH.
mkdir -p "$work/debian/bin"
cat > "$work/debian/bin/node" <<'NODE'
#!/bin/sh
[ "$1" = "--version" ] && { echo v18.19.0; exit 0; }
echo "node v18.19.0 cannot run this" >&2
exit 1
NODE
printf '#!/bin/sh\necho 9.2.0\n' > "$work/debian/bin/npm"
chmod +x "$work/debian/bin/node" "$work/debian/bin/npm"
export PATH="$work/debian/bin:$PATH"
export ORVANE_TOOLS_DIR="$work/tools"

if ! "$root/scripts/setup" > "$work/setup.log" 2>&1; then
  cat "$work/setup.log" >&2
  fail "setup failed"
fi
[ "$("$work/tools/node/bin/node" --version 2>&1)" = "v22.24.0" ] || fail "setup did not bring Node.js 22.24.0"

# A fresh shell, as build and test start one: the project's node is chosen.
chosen="$(bash -c ". '$root/scripts/node-env' && orvane_use_node && command -v node && node --version && npm --version" 2>&1)"
[ "$chosen" = "$(printf '%s\n%s\n%s' "$work/tools/node/bin/node" v22.24.0 11.21.3)" ] || fail "chosen: $chosen"

# The front end builds with it: a copy of the front end (sharing its
# installed packages) is built, and every node the build starts records its
# version.
mkdir -p "$work/frontend"
(cd "$root/frontend" && tar --exclude=./node_modules --exclude=./dist --exclude=./test-results -cf - .) |
  tar -xf - -C "$work/frontend"
ln -s "$root/frontend/node_modules" "$work/frontend/node_modules"
cat > "$work/record.cjs" <<'JS'
require('node:fs').appendFileSync(process.env.ORVANE_NODE_RECORD, process.version + '\n');
JS
if ! bash -c ". '$root/scripts/node-env' && orvane_use_node && cd '$work/frontend' &&
      ORVANE_NODE_RECORD='$work/versions' NODE_OPTIONS='--require $work/record.cjs' npm run build" \
      > "$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "the front-end build failed"
fi
[ -s "$work/frontend/dist/index.html" ] || fail "the build wrote no dist/index.html"
[ "$(sort -u "$work/versions" 2>/dev/null)" = "v22.24.0" ] || fail "the build ran on: $(sort -u "$work/versions" | paste -sd' ')"

# A machine whose own node fits keeps it: the PATH stays as it was.
mkdir -p "$work/fits/bin"
printf '#!/bin/sh\necho v22.12.0\n' > "$work/fits/bin/node"
printf '#!/bin/sh\necho 10.9.0\n' > "$work/fits/bin/npm"
chmod +x "$work/fits/bin/node" "$work/fits/bin/npm"
kept="$(PATH="$work/fits/bin:$PATH" bash -c ". '$root/scripts/node-env' && orvane_use_node && command -v node")"
[ "$kept" = "$work/fits/bin/node" ] || fail "a fitting node was replaced by $kept"

[ "$failures" -eq 0 ] && echo "node choice: ok"
exit "$((failures > 0))"
