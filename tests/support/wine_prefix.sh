#!/bin/sh
# The Wine prefix that the tests of one run share: "make PREFIX" makes it
# afresh (this takes a while, so it is done once, by a CTest fixture), and
# "remove PREFIX" ends what still runs in it and removes it, with the
# folder below TMPDIR that its wineserver kept (named in PREFIX/wineserver).
set -e
prefix=$2

remove() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  if [ -f "$prefix/wineserver" ]; then
    name=$(cat "$prefix/wineserver")
    case "$name" in
      wine-*) rm -rf "${TMPDIR:-/tmp}/$name" ;;
    esac
  fi
  rm -rf "$prefix"
}

case "$1" in
make)
  remove
  WINEPREFIX="$prefix" WINEDEBUG=-all wine wineboot --init
  # Done once its server has written the registry and ended.
  WINEPREFIX="$prefix" wineserver -w
  ;;
remove)
  remove
  ;;
*)
  echo "usage: wine_prefix.sh make|remove PREFIX" >&2
  exit 2
  ;;
esac
