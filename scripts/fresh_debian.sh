# Sourced by the scripts that make a fresh Debian 12 system
# (tests/install/run_fresh_install.sh, scripts/run_tests_in_chroot.sh),
# which define step, skip and fail (a line of progress; a line and exit 0;
# a line and exit 1) before they call these.
#
# debian12_sources prints this machine's apt sources for Debian 12
# (bookworm), one "URI SUITE COMPONENT..." a line, from both of apt's
# formats (the one-line sources.list and *.list, and deb822 *.sources);
# debian12_mirror prints the first one's URI without a trailing slash, or
# nothing. Both read the sources when they are called: no mirror is written
# into the project.
debian12_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
      awk '$1 == "deb" && NF >= 4 { line = $2; for (i = 3; i <= NF; i++) line = line " " $i; print line }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush(   n, m, i, j, u, s) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], components
        }
        types = uris = suites = components = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[A-Za-z-]+:/ {
        key = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "components") components = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$file"
  done | awk '$1 ~ /^https?:\/\// && $2 ~ /^bookworm(-updates|-security)?$/' | sort -u
}
debian12_mirror() {
  local mirror
  mirror=$(debian12_sources | awk '$2 == "bookworm" { print $1; exit }')
  echo "${mirror%/}"
}

# fresh_debian12 ROOT WORK: a new Debian 12 minbase system in the empty
# directory ROOT, with this machine's name servers and Debian 12 sources (as
# a one-line sources.list); WORK is a scratch directory for the logs. The
# base system is made once with debootstrap and kept as a tar archive in
# /var/cache/sohc-stats-tests/ (or SOHC_TEST_CACHE): outside the source and
# build trees, so that a fresh clone or a new build tree on the same machine
# finds it (bootstrapping takes minutes, unpacking it seconds). Every call
# unpacks a new copy: no system starts from what an earlier one left.
# Skips where the mirror cannot be reached.
fresh_debian12() {
  local root=$1 work=$2 mirror sources cache base status
  sources=$(debian12_sources)
  mirror=$(debian12_mirror)
  [ -n "$mirror" ] || skip "this machine's apt sources name no Debian 12 (bookworm) mirror"
  timeout 120 /usr/lib/apt/apt-helper download-file "$mirror/dists/bookworm/InRelease" \
    "$work/InRelease" >"$work/reach.log" 2>&1 ||
    skip "cannot reach the mirror $mirror: $(tail -n 1 "$work/reach.log")"

  cache=${SOHC_TEST_CACHE:-/var/cache/sohc-stats-tests}
  base=$cache/debian12-minbase.tar
  mkdir -p "$cache"
  exec 9>"$cache/debian12-minbase.lock"
  flock 9  # one bootstrap at a time on this machine
  if [ -f "$base" ]; then
    step "the base system from $base"
  else
    step "no base system in $cache: bootstrapping Debian 12 from $mirror (minutes)"
    mkdir "$work/bootstrap"
    status=0
    # In a mount namespace of its own: whatever debootstrap mounts in its
    # target ends with the namespace, even if debootstrap stops halfway.
    unshare --mount --propagation private -- \
      debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" \
      >"$work/debootstrap.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      if grep -q "Couldn't download\|Failed getting release file" "$work/debootstrap.log"; then
        skip "debootstrap cannot reach the mirror $mirror: $(grep -m1 "Couldn't download\|Failed getting release file" "$work/debootstrap.log")"
      fi
      tail -n 20 "$work/debootstrap.log" >&2
      fail "debootstrap failed with status $status"
    fi
    # The downloaded archives are no part of a fresh system.
    rm -f "$work/bootstrap/var/cache/apt/archives/"*.deb
    tar --numeric-owner -C "$work/bootstrap" -cpf "$base.partial" .
    mv "$base.partial" "$base"
    rm -rf "$work/bootstrap"
    step "bootstrapped and kept as $base ($(du -m "$base" | cut -f1) MB)"
  fi
  flock -u 9
  exec 9>&-

  tar --numeric-owner -C "$root" -xpf "$base"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  awk '{ print "deb " $0 }' <<<"$sources" >"$root/etc/apt/sources.list"
  rm -f "$root"/etc/apt/sources.list.d/*
}

# mounted_under DIR: whether anything is mounted at DIR or beneath it. A
# tree with something still mounted in it is never removed.
mounted_under() {
  awk -v dir="$1" 'index($5, dir "/") == 1 || $5 == dir { found = 1 } END { exit !found }' \
    /proc/self/mountinfo
}
