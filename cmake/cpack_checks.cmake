# Read by cpack before it builds each package (CPACK_PROJECT_CONFIG_FILE).
# The Debian package's dependencies are the libraries dpkg-shlibdeps finds
# the programs linked to; without it cpack only warns and builds a package
# that depends on nothing, which installs anywhere and then cannot start
# where the libraries are missing. So without dpkg-shlibdeps (and `file`,
# which cpack needs to find the programs) no package is built at all.
if(CPACK_GENERATOR STREQUAL "DEB")
  # A program found only where it may be run, as cpack itself looks for it.
  cmake_policy(SET CMP0109 NEW)
  find_program(SOHC_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(SOHC_FILE file)
  if(NOT SOHC_DPKG_SHLIBDEPS OR NOT SOHC_FILE)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (package dpkg-dev) and file "
      "to find its dependencies: sudo apt-get install dpkg-dev file")
  endif()
  # The reader parses hostile bytes: what users install is built hardened.
  if(NOT CPACK_SOHC_HARDENED)
    message(FATAL_ERROR "The Debian package is built from a hardened tree only: configure it "
      "with -DSOHC_HARDENED=ON (the release preset does)")
  endif()
endif()
