#!/usr/bin/env bash
# Every program given was built as Debian hardens its own packages, read
# from the program itself with readelf: position-independent (ELF type DYN,
# so its addresses are random), every symbol bound at start (BIND_NOW) and
# its relocations then read-only (a GNU_RELRO segment): together full
# RELRO; a stack protector (it calls __stack_chk_fail) and FORTIFY (it
# calls some checked copy of libc's, __*_chk). One line for each property a
# program lacks.
#   check_hardening.sh PROGRAM...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check_hardening.sh PROGRAM..." >&2; exit 2; }
status=0
lacks() {
  echo "$1: $2" >&2
  status=1
}
for program in "$@"; do
  header=$(readelf -hW "$program")
  dynamic=$(readelf -dW "$program")
  segments=$(readelf -lW "$program")
  # The functions it takes from shared libraries, without their versions.
  imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  grep -Eq '^ *Type: +DYN ' <<<"$header" &&
    grep -Eq '\(FLAGS_1\) .*\bPIE\b' <<<"$dynamic" ||
    lacks "$program" "not a position-independent executable"
  grep -Eq '\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' <<<"$dynamic" ||
    lacks "$program" "symbols bound lazily (no BIND_NOW)"
  grep -Eq '^ *GNU_RELRO ' <<<"$segments" || lacks "$program" "no read-only relocations (no GNU_RELRO)"
  grep -qx '__stack_chk_fail' <<<"$imports" ||
    lacks "$program" "no stack protector (__stack_chk_fail is not called)"
  grep -v '^__stack_chk_fail$' <<<"$imports" | grep -Eqx '__[a-z0-9_]+_chk' ||
    lacks "$program" "no FORTIFY (no __*_chk function is called)"
done
exit $status
