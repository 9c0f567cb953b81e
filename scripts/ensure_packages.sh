# Sourced by the project's scripts: ensure_packages PKG... makes sure the
# Debian packages are installed. As root it installs what is missing
# (non-interactive), printing a line as apt-get sets up each package;
# otherwise it names what to install and stops.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing with apt-get: ${missing[*]} (and what they need; minutes on a fresh machine)"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # apt-get's own lines for the download and for each package set up,
    # and its errors.
    if ! (set -o pipefail
      apt-get install -y -q --no-install-recommends "${missing[@]}" 2>&1 |
        { grep --line-buffered -E '^(Need to get|Setting up|E:|W:|Err:|dpkg:)' || true; }); then
      echo "apt-get install failed" >&2
      exit 1
    fi
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# What building the tool and its Debian package need (`file` and dpkg-dev's
# dpkg-shlibdeps for `cpack -G DEB`).
build_packages=(cmake make g++ pkg-config libnetcdf-dev libhdf5-dev libseccomp-dev zlib1g-dev libcairo2-dev
  fonts-dejavu-core libcli11-dev libssl-dev file dpkg-dev)
# What building and running every test needs on top.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev)
# What the static and memory checks, the package check (binutils' readelf
# reads how the packaged programs were built), the fresh install and the
# Slurm example's run of the test command need.
check_packages=(clang-tidy cppcheck valgrind man-db gzip binutils debootstrap slurm-wlm munge)
