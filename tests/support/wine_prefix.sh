#!/bin/sh
# The Wine prefix that the tests of one run share: "make PREFIX" makes it
# afresh (this takes a while, so it is done once, by a CTest fixture), and
# "remove PREFIX" ends what still runs in it and removes it.
set -e
prefix=$2
case "$1" in
make)
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all wine wineboot --init
  ;;
remove)
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  ;;
*)
  echo "usage: wine_prefix.sh make|remove PREFIX" >&2
  exit 2
  ;;
esac
