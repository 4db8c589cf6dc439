# Shared build rules: warnings, floating-point flags, sanitizers and the
# helpers every folder uses to declare its library and its tests.

set(PDX_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports std::string concatenations as overlapping copies at -O3
  # (a known false positive of its -Wrestrict).
  list(APPEND PDX_WARNINGS -Wno-restrict)
endif()
set(PDX_FP_FLAGS -fno-fast-math -ffp-contract=off)

add_compile_options(${PDX_FP_FLAGS})

if(PDX_SANITIZE)
  if(PDX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  else()
    add_compile_options(-fsanitize=${PDX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${PDX_SANITIZE})
  endif()
endif()

# Adds each listed folder that exists (folders appear as the project grows).
macro(pdx_add_folders)
  foreach(_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    endif()
  endforeach()
endmacro()

# pdx_library(<target> [SOURCES files...] [DEPS targets...] [PRIVATE_DEPS targets...])
# Without SOURCES, every .cpp of the calling folder (not its subfolders) is compiled.
# The folder's parent is the include root, so headers are included as
# "base/endian.h", "core/song_memory.h" and so on.
function(pdx_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    # A folder that has only headers so far still gives a library to link.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(CONFIGURE OUTPUT ${_empty} CONTENT "// no sources yet\n")
    set(ARG_SOURCES ${_empty})
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  get_filename_component(_parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  target_include_directories(${target} PUBLIC ${_parent})
  target_compile_options(${target} PRIVATE ${PDX_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# pdx_test(<target> [SOURCES files...] DEPS targets... [THREADS])
# One GoogleTest executable per folder. Test suites whose name ends in
# "Threads" run more than one thread: they carry the CTest label "threads"
# (handy for `ctest -L threads`). Mark the executable THREADS when it has
# such suites. CI runs the whole suite under ThreadSanitizer, not only this
# label, since other tests start threads too. Suites or tests with "Jack" in
# their name talk to a real JACK server and run on their own.
function(pdx_test target)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${PDX_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock pdx_test_main)
  target_compile_definitions(${target} PRIVATE
    PDX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PDX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    TEST_FILTER "-*Threads.*:*Jack*"
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120)
  if(ARG_THREADS)
    gtest_discover_tests(${target}
      TEST_FILTER "*Threads.*-*Jack*"
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS threads TIMEOUT 300)
    # Tests against a real JACK server keep real time: they run alone, so
    # the rest of the suite cannot starve the server into overloads.
    gtest_discover_tests(${target}
      TEST_FILTER "*Jack*"
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS threads RUN_SERIAL TRUE TIMEOUT 300)
    add_dependencies(pdx_threads_tests ${target})
  endif()
  add_dependencies(pdx_all_tests ${target})
endfunction()
