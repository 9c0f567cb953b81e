# What `cmake --install` puts into a prefix, and the Debian package built
# from it with `cpack -G DEB`: the programs, a man page for each (compressed
# as Debian keeps them), the README, the docs, the example job script and the
# copyright file.
include(GNUInstallDirs)

set(SOHC_PROGRAMS sohc_stats sohc_quicklook sohc_batch)
set(SOHC_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sohc-stats)

install(TARGETS ${SOHC_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The reader program, which only the programs start.
install(TARGETS sohc_reader_program RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/sohc-stats)

find_program(GZIP gzip REQUIRED)
foreach(program IN LISTS SOHC_PROGRAMS)
  set(page ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz)
  # -n: no name or time stamp in the archive, so the package is the same
  # from every build.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND SOHC_MAN_PAGES ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${SOHC_MAN_PAGES})
install(FILES ${SOHC_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${SOHC_DOC_DIR})
# docs/ wholesale, its pages and images beside the README (sohc_batch(1)
# names summary-format.md there).
install(DIRECTORY docs/ DESTINATION ${SOHC_DOC_DIR})
install(PROGRAMS examples/sohc_batch_array.sh DESTINATION ${SOHC_DOC_DIR}/examples)

# The copyright file, in Debian's machine-readable format, made from LICENSE:
# its copyright line, and its terms with each line indented (an empty line
# as " .").
set(SOHC_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOHC_LICENSE})
file(READ ${SOHC_LICENSE} license)
if(NOT license MATCHES "Copyright \\(c\\) ([0-9, -]+), ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(SOHC_COPYRIGHT "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
string(FIND "${license}" "Redistribution and use" terms_start)
if(terms_start LESS 0)
  message(FATAL_ERROR "LICENSE has no terms")
endif()
string(SUBSTRING "${license}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
set(SOHC_LICENSE_TERMS " ${terms}")
configure_file(cmake/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${SOHC_DOC_DIR})

set(CPACK_PACKAGE_NAME sohc-stats)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the sohc-stats developers")
set(CPACK_PACKAGE_CONTACT "the sohc-stats developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the sohc-stats developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dumps, statistics and maps of the ocean fields of sohc_all.nc")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The package's dependencies are the shared libraries the programs link,
# as dpkg-shlibdeps finds them; cmake/cpack_checks.cmake stops the build of
# a package where it cannot run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_checks.cmake)
# What is shipped is hardened: cmake/cpack_checks.cmake builds no package
# from a tree configured without it.
set(CPACK_SOHC_HARDENED ${SOHC_HARDENED})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three programs for the netCDF dataset sohc_all.nc and its four gridded
fields ohc, sst, ssha and omld (641 x 241 values each):
 - sohc_stats writes each field as a fixed-width text dump and six
   statistics per field;
 - sohc_batch does what sohc_stats does in many directories at once, each
   in a process of its own, with a CSV summary and Slurm job arrays;
 - sohc_quicklook draws the four fields as maps in one PNG, PDF or SVG.
The dataset is read by a confined process. Every byte of the output is
defined: the same dataset gives byte-identical files on every machine.")
include(CPack)
