#!/usr/bin/env bash
# Installs the project into a temporary prefix with `cmake --install`, builds
# the Debian package with `cpack -G DEB`, and checks both: the package's
# fields, declared dependencies and file list, its copyright file against
# LICENSE; that cpack refuses to build it without dpkg-shlibdeps; the
# installed programs, run from the extracted package, write exactly what the
# build tree's write on a generated dataset; every man page renders without a
# warning; every packaged program is hardened (tests/install/check_hardening.sh).
# tests/install/run_fresh_install.sh then installs this package on a fresh
# Debian.
# Usage: check_package.sh BUILD_DIR   (a configured and built tree of the
# project, whose make_sample_dataset and programs are compared with)
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$(realpath "${1:?usage: check_package.sh BUILD_DIR}")
build=build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package check: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSOHC_BUILD_TESTS=OFF \
  -DSOHC_BUILD_BENCH=OFF -DSOHC_WERROR=ON -DSOHC_HARDENED=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# 1. cmake --install into a prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/sohc_stats bin/sohc_quicklook bin/sohc_batch libexec/sohc-stats/sohc_reader \
  share/man/man1/sohc_stats.1.gz \
  share/man/man1/sohc_quicklook.1.gz share/man/man1/sohc_batch.1.gz \
  share/doc/sohc-stats/README.md share/doc/sohc-stats/install.md \
  share/doc/sohc-stats/output-format.md share/doc/sohc-stats/batch.md \
  share/doc/sohc-stats/summary-format.md share/doc/sohc-stats/slurm.md \
  share/doc/sohc-stats/archives.md share/doc/sohc-stats/figures.md \
  share/doc/sohc-stats/security.md share/doc/sohc-stats/design.md \
  share/doc/sohc-stats/development.md \
  share/doc/sohc-stats/performance.md share/doc/sohc-stats/performance-history.md \
  share/doc/sohc-stats/sohc_all_quicklook.png share/doc/sohc-stats/archive_quicklook.png \
  share/doc/sohc-stats/examples/sohc_batch_array.sh share/doc/sohc-stats/copyright; do
  [ -f "$work/prefix/$file" ] || fail "cmake --install left out $file"
done
# The installed programs look for libraries in the system's places only.
bash tests/install/check_search_paths.sh "$work/prefix/bin/sohc_stats" \
  "$work/prefix/bin/sohc_quicklook" "$work/prefix/bin/sohc_batch" \
  "$work/prefix/libexec/sohc-stats/sohc_reader" ||
  fail "an installed program has a library search path that is not absolute"

# 2. The package: name, version, dependencies, files.
rm -f "$build"/sohc-stats_*.deb
# Without dpkg-shlibdeps cpack builds no package, rather than one without
# dependencies. As root: cpack with dpkg-shlibdeps turned into no program
# (/dev/null over it, in a private mount namespace that ends with cpack).
# Where no such namespace can be made (not root, a chroot, a container),
# one line says what was refused and that this is not tried.
source scripts/mount_namespace.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "package check: skipped: cpack without dpkg-shlibdeps is not tried: not root" >&2
elif refused=$(private_mount_namespace_refused); then
  echo "package check: skipped: cpack without dpkg-shlibdeps is not tried:" \
    "a private mount namespace is refused here ($refused)" >&2
else
  shlibdeps=$(command -v dpkg-shlibdeps) || fail "dpkg-shlibdeps is not installed"
  if (cd "$build" && unshare --mount --propagation private -- \
    bash -c 'mount --bind /dev/null "$1" && exec cpack -G DEB' without-shlibdeps "$shlibdeps") \
    >"$work/cpack.log" 2>&1; then
    fail "cpack built a package without dpkg-shlibdeps"
  fi
  grep -q 'needs dpkg-shlibdeps (package dpkg-dev)' "$work/cpack.log" ||
    fail "cpack without dpkg-shlibdeps did not say why: $(tail -n 3 "$work/cpack.log")"
  if ls "$build"/sohc-stats_*.deb >/dev/null 2>&1; then
    fail "cpack left a package without dpkg-shlibdeps"
  fi
fi

(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
version=$(sed -n 's/^project(sohc_stats VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package="$build/sohc-stats_${version}_amd64.deb"
[ -f "$package" ] || fail "no $package"
[ "$(dpkg-deb -f "$package" Package)" = sohc-stats ] || fail "wrong package name"
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "wrong version"
[ "$(dpkg-deb -f "$package" Section)" = science ] || fail "wrong section"
[ "$(dpkg-deb -f "$package" Maintainer)" = "the sohc-stats developers" ] ||
  fail "wrong maintainer: $(dpkg-deb -f "$package" Maintainer)"
description=$(dpkg-deb -f "$package" Description)
for program in sohc_stats sohc_batch sohc_quicklook; do
  grep -q "^ *- $program " <<<"$description" || fail "the description does not present $program"
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libnetcdf19 libseccomp2 libssl3 libstdc++6 libcairo2; do
  tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -Fqx "$library" ||
    fail "Depends lacks $library: $depends"
done
expected_files="./usr/bin/sohc_batch
./usr/bin/sohc_quicklook
./usr/bin/sohc_stats
./usr/libexec/sohc-stats/sohc_reader
./usr/share/doc/sohc-stats/README.md
./usr/share/doc/sohc-stats/archive_quicklook.png
./usr/share/doc/sohc-stats/archives.md
./usr/share/doc/sohc-stats/batch.md
./usr/share/doc/sohc-stats/copyright
./usr/share/doc/sohc-stats/design.md
./usr/share/doc/sohc-stats/development.md
./usr/share/doc/sohc-stats/examples/sohc_batch_array.sh
./usr/share/doc/sohc-stats/figures.md
./usr/share/doc/sohc-stats/install.md
./usr/share/doc/sohc-stats/output-format.md
./usr/share/doc/sohc-stats/performance-history.md
./usr/share/doc/sohc-stats/performance.md
./usr/share/doc/sohc-stats/security.md
./usr/share/doc/sohc-stats/slurm.md
./usr/share/doc/sohc-stats/sohc_all_quicklook.png
./usr/share/doc/sohc-stats/summary-format.md
./usr/share/man/man1/sohc_batch.1.gz
./usr/share/man/man1/sohc_quicklook.1.gz
./usr/share/man/man1/sohc_stats.1.gz"
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "unexpected file list:
$files"

dpkg-deb -x "$package" "$work/root"
# Every packaged program is hardened (PIE, full RELRO, BIND_NOW, stack
# protector, FORTIFY), read from the programs themselves; and the check
# refuses a program built with none of it, each property by name.
bash tests/install/check_hardening.sh "$work/root/usr/bin/sohc_stats" \
  "$work/root/usr/bin/sohc_quicklook" "$work/root/usr/bin/sohc_batch" \
  "$work/root/usr/libexec/sohc-stats/sohc_reader" || fail "a packaged program is not hardened"
cat >"$work/plain.cpp" <<'EOF'
#include <cstdio>
int main(int n, char** v) { char s[64]; std::snprintf(s, sizeof s, "%d %s", n, v[0]); return std::puts(s); }
EOF
c++ -O2 -fno-stack-protector -U_FORTIFY_SOURCE -no-pie -Wl,-z,norelro -Wl,-z,lazy \
  "$work/plain.cpp" -o "$work/plain"
if bash tests/install/check_hardening.sh "$work/plain" 2>"$work/plain.log" ||
  [ "$(wc -l <"$work/plain.log")" -ne 5 ]; then
  fail "the hardening check does not refuse each flag a program lacks: $(cat "$work/plain.log")"
fi

# The copyright file, in Debian's machine-readable format: BSD-3-Clause for
# every file, with LICENSE's copyright line and terms.
copyright=$work/root/usr/share/doc/sohc-stats/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file does not cover every file"
[ "$(grep -c '^License: BSD-3-Clause$' "$copyright")" -eq 2 ] ||
  fail "the copyright file does not name and give BSD-3-Clause"
holder=$(sed -n 's/^Copyright (c) \(.*\), \(.*\)$/\1 \2/p' LICENSE)
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file lacks \"$holder\""
terms=$(awk 'seen == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
  /^License: BSD-3-Clause$/ { seen++ }' "$copyright")
[ "$terms" = "$(sed -n '/^Redistribution and use/,$p' LICENSE)" ] ||
  fail "the copyright file's terms are not LICENSE's"

# 3. The packaged program writes what the build tree's writes, each in a
#    directory of the same name (the figure's title shows it).
installed=$work/installed/sample
built=$work/built/sample
mkdir -p "$installed/data" "$built/data"
"$reference/make_sample_dataset" "$installed/sohc_all.nc"
cp "$installed/sohc_all.nc" "$built/"
(cd "$installed" && "$work/root/usr/bin/sohc_stats")
(cd "$built" && "$reference/sohc_stats")
(cd "$installed" && "$work/root/usr/bin/sohc_quicklook")
(cd "$built" && "$reference/sohc_quicklook")
for file in fort.91 fort.92 fort.93 fort.94 data/sohc_all_statistics.dat sohc_all_quicklook.png; do
  cmp -s "$installed/$file" "$built/$file" || fail "$file differs"
done
# The packaged batch, in a copy of the directory, writes the same again.
mkdir -p "$work/batched/data"
cp "$built/sohc_all.nc" "$work/batched/"
(cd "$work" && "$work/root/usr/bin/sohc_batch" batched 2>/dev/null)
for file in fort.91 fort.92 fort.93 fort.94 data/sohc_all_statistics.dat; do
  cmp -s "$work/batched/$file" "$built/$file" || fail "$file differs from the batch's"
done

# 4. Every man page renders without a warning, in a UTF-8 locale and in
#    the C locale (ASCII) that a shell without LANG has.
for page in "$work/root/usr/share/man/man1/"*.1.gz; do
  for locale in C.UTF-8 C; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") in the locale $locale: $warnings"
  done
done
echo "package check passed: $(basename "$package"), Depends: $depends"
