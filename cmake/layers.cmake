# sohc_layer(TARGET SOURCES file... [PUBLIC target...] [PRIVATE target...])
#
# The static library of the folder of src/ whose CMakeLists.txt calls it.
# Its headers are included as "<folder>/<name>.hpp" through an include root
# of its own in the build tree, which holds a link to that one folder only:
# a library (and whatever links it) sees the headers of the layers it links
# and no others, so an include that runs upward does not build.
function(sohc_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC sohc_build_settings ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# sohc_program(TARGET SOURCES file... LIBRARIES target...)
#
# One of the project's programs: its own sources and the layers it links.
# Each reads its dataset through the reader program, built with it.
function(sohc_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  target_compile_definitions(${target} PRIVATE SOHC_VERSION="${PROJECT_VERSION}")
  add_dependencies(${target} sohc_reader_program)
endfunction()
