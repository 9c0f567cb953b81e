#!/usr/bin/env bash
# Every program given has no library search path (RPATH or RUNPATH) that
# is empty or relative: such an entry is taken from the working directory,
# where a dataset and whatever lies beside it are, so a library planted
# there would be loaded before the reader confines itself.
#   check_search_paths.sh PROGRAM...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check_search_paths.sh PROGRAM..." >&2; exit 2; }
status=0
for program in "$@"; do
  paths=$(readelf -d "$program" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -n "$paths" ] || continue
  # Each entry, also the empty ones a leading, trailing or doubled ':' makes.
  rest="$paths:"
  while [ -n "$rest" ]; do
    entry=${rest%%:*}
    rest=${rest#*:}
    case $entry in
      /*) ;;
      *) echo "$program: library search path '$paths' has an entry that is not absolute: '$entry'" >&2
         status=1 ;;
    esac
  done
done
exit $status
