include(GoogleTest)

set(KX_WARNINGS -Wall -Wextra -Wpedantic)

# Adds every directory below `root` that holds a CMakeLists.txt, parents before children.
function(kx_add_all_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    add_subdirectory(${dir} ${PROJECT_BINARY_DIR}/${rel})
  endforeach()
endfunction()

# Target name of a package path: "fiscal_store/transport" -> "fiscal_store_transport".
function(kx_target_name out path)
  string(REPLACE "/" "_" name ${path})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(kx_resolve_deps out)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "::" OR TARGET ${dep} OR dep MATCHES "^-")
      list(APPEND result ${dep})
    else()
      kx_target_name(name ${dep})
      list(APPEND result ${name})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# kx_unity_sources(out target sources...): with KX_UNITY, the C++ sources of a target in batches
# of up to KX_UNITY_BATCH (as few as that allows, of sizes that differ by one at most: seventeen
# sources make batches of nine and eight, not sixteen and one), each batch one unit that
# includes its sources, and the sources themselves kept as files of the target that are not
# compiled on their own; the sources as they are otherwise (or when there is only one). The
# batch files include their sources by paths relative to the batch file, so a batch is the same
# text in every checkout and the compiler cache serves a new checkout (CMake's own unity builds
# include absolute paths).
function(kx_unity_sources out target)
  set(cpp)
  set(other)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE abs)
      list(APPEND cpp ${abs})
    else()
      list(APPEND other ${source})
    endif()
  endforeach()
  list(LENGTH cpp count)
  if(NOT KX_UNITY OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  # The first `bigger` batches take `size` + 1 sources, the others `size`.
  math(EXPR nBatches "(${count} + ${KX_UNITY_BATCH} - 1) / ${KX_UNITY_BATCH}")
  math(EXPR size "${count} / ${nBatches}")
  math(EXPR bigger "${count} % ${nBatches}")
  set(batches)
  set(text "")
  set(inBatch 0)
  set(batch 0)
  list(APPEND cpp "")  # the end: writes the last batch
  foreach(source IN LISTS cpp)
    if(source)
      file(RELATIVE_PATH rel ${dir} ${source})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR inBatch "${inBatch} + 1")
    endif()
    set(full ${size})
    if(batch LESS bigger)
      math(EXPR full "${size} + 1")
    endif()
    if(inBatch EQUAL full OR (NOT source AND inBatch GREATER 0))
      # Written only when the text changes, so that a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${dir}/batch_${batch}.cpp CONTENT "${text}" @ONLY)
      list(APPEND batches ${dir}/batch_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(text "")
      set(inBatch 0)
    endif()
  endforeach()
  list(POP_BACK cpp)
  set_source_files_properties(${cpp} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${batches} ${cpp} ${other} PARENT_SCOPE)
endfunction()

# kx_package(SOURCES a.cpp b.cpp DEPS platform fiscal_store/transport LIBS fmt::fmt)
# Declares the library of the package whose folder holds the calling CMakeLists.txt.
function(kx_package)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  kx_target_name(name ${rel})
  kx_resolve_deps(deps ${P_DEPS})
  string(REPLACE ";" "," declared "${P_DEPS}")
  set_property(GLOBAL APPEND PROPERTY KX_PACKAGES "${rel}=${declared}")
  kx_unity_sources(sources ${name} ${P_SOURCES})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${deps} ${P_LIBS})
  target_compile_options(${name} PRIVATE ${KX_WARNINGS})
endfunction()

# A cross build runs its tests through CMAKE_CROSSCOMPILING_EMULATOR (qemu-user); a test that
# starts another program of the build starts it through the same emulator
# (tests/support/target_emulator.h reads this definition; empty in a native build).
string(JOIN "|" KX_TARGET_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
function(kx_use_target_emulator target scope)
  target_compile_definitions(${target} ${scope} KX_TARGET_EMULATOR="${KX_TARGET_EMULATOR}")
endfunction()

# The headers every test includes (GoogleTest, GoogleMock, fmt and the standard library's
# common ones) take more than half of a test's compile time; they are compiled once, into one
# precompiled header that every test reuses. The tests link fmt and spdlog and are compiled with
# -pthread (which RE2's pkg-config flags give only some of them) so that they have the very
# definitions the header was made with (FMT_SHARED, _REENTRANT), or GCC would refuse it.
option(KX_PCH "Precompile the headers every test includes" ON)
# The tests' own code (their sources, the fuzz replays) is compiled for debugging, not for speed,
# in the optimised builds: -Og with line tables compiles a test source in about two fifths of
# the time -O2 with full debugging information takes (template-heavy GoogleTest code spends most
# of it in the optimiser and in writing debugging information). The libraries they test keep
# the build's own flags (-O2 with line tables in the presets); a Debug build (the sanitizers')
# is left as it is.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  set(KX_TEST_OPTIONS -Og -g1)
else()
  set(KX_TEST_OPTIONS)
endif()
# Called once at the top, after the build-wide compile options (the sanitizers'), which the
# header must be made with too.
function(kx_add_test_pch)
  if(NOT KX_PCH)
    return()
  endif()
  add_library(kx_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/kx_test_pch.cpp)
  target_link_libraries(kx_test_pch PUBLIC GTest::gmock GTest::gtest fmt::fmt spdlog::spdlog
                                           Threads::Threads)
  target_compile_options(kx_test_pch PRIVATE ${KX_WARNINGS} ${KX_TEST_OPTIONS} -pthread)
  target_precompile_headers(kx_test_pch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h> <fmt/format.h>
    <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <optional> <set> <span> <sstream> <string> <string_view> <thread> <utility>
    <vector>)
endfunction()

# ctest runs each case of a test executable in a process of its own (the cases are listed when
# ctest starts), or, with KX_TEST_WHOLE, each unit test executable once with all its cases: the
# same cases, without the start of a process and the listing for every case, which is what
# makes a suite slow under qemu-user (the cross builds) and under the sanitizers. The end-to-end
# cases stay one a process (they wait on the utility and the drive, two at a time). Per case
# in the normal build, where a failure names its case and ctest -R picks one.
option(KX_TEST_WHOLE "One ctest test per test executable instead of one per case" OFF)

# kx_test(NAME name SOURCES ... DEPS ... [LABEL unit|e2e] [CONCURRENCY regex])
# CONCURRENCY matches the names (Suite.Test) of the cases that run threads: they carry the
# label "concurrency" beside LABEL, and the tsan test preset runs just those.
function(kx_test)
  cmake_parse_arguments(T "" "NAME;LABEL;CONCURRENCY" "SOURCES;DEPS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  kx_resolve_deps(deps ${T_DEPS})
  kx_unity_sources(sources ${T_NAME} ${T_SOURCES})
  add_executable(${T_NAME} ${sources})
  target_link_libraries(${T_NAME} PRIVATE ${deps} GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${T_NAME} PRIVATE ${KX_WARNINGS} ${KX_TEST_OPTIONS})
  if(KX_PCH)
    target_link_libraries(${T_NAME} PRIVATE fmt::fmt spdlog::spdlog Threads::Threads)
    target_compile_options(${T_NAME} PRIVATE -pthread)
    target_precompile_headers(${T_NAME} REUSE_FROM kx_test_pch)
  endif()
  if(T_LABEL STREQUAL "unit")
    add_dependencies(kx_unit_tests ${T_NAME})
  endif()
  # One ctest test for the whole executable, or one per case (see KX_TEST_WHOLE above).
  set(whole FALSE)
  if(KX_TEST_WHOLE AND T_LABEL STREQUAL "unit")
    set(whole TRUE)
  endif()
  if(whole)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(T_CONCURRENCY)
      set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};concurrency")
    else()
      set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL})
    endif()
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${T_LABEL}
                         DISCOVERY_TIMEOUT 30)
  endif()
  # scripts/shuffled.sh runs every unit test executable once more as a whole, its cases in
  # random order, from the folder ctest runs it in: "<folder>|<executable>" a line in
  # build/<preset>/test_executables.txt. (An end-to-end case starts the utility and the
  # simulated drive of its own in a folder of its own: nothing of one case is there for the
  # next; run one after another, the end-to-end cases alone would take the stage's minute.)
  if(T_LABEL STREQUAL "unit")
    set_property(GLOBAL APPEND PROPERTY KX_TEST_EXECUTABLES
                 "${CMAKE_CURRENT_BINARY_DIR}|$<TARGET_FILE:${T_NAME}>")
  endif()
  if(T_CONCURRENCY AND NOT whole)
    # The cases are known only once ctest has listed them (${T_NAME}_TESTS); a script that
    # ctest includes after that listing adds the label. A pattern that matches nothing in a
    # built test says so.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_concurrency.cmake)
    file(WRITE ${script}
         "set(kx_found FALSE)\n"
         "foreach(kx_test IN LISTS ${T_NAME}_TESTS)\n"
         "  if(kx_test MATCHES [==[${T_CONCURRENCY}]==])\n"
         "    set_tests_properties(\"\${kx_test}\" PROPERTIES LABELS \"${T_LABEL};concurrency\")\n"
         "    set(kx_found TRUE)\n"
         "  endif()\n"
         "endforeach()\n"
         "if(${T_NAME}_TESTS AND NOT kx_found)\n"
         "  message(WARNING \"${T_NAME}: no test matches the concurrency pattern\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# kx_test_paths(target PRIVATE|PUBLIC NAME path [NAME path ...]): the compile definition
# NAME="<path relative to the folder of the target's output>" for each path of the source tree
# or the build, which the test turns back into a path (tests/support/build_paths.h). The text is
# the same in every checkout: an absolute path in a definition made every source of the target
# miss the compiler cache in a new checkout (CI's, a second clone).
function(kx_test_paths target scope)
  set(defs)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${path})
    list(APPEND defs "${name}=\"${rel}\"")
  endwhile()
  target_compile_definitions(${target} ${scope} ${defs})
endfunction()

# The path of the executable `target` builds (in its own build folder, as everywhere here).
function(kx_target_output out target)
  get_target_property(dir ${target} BINARY_DIR)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(${out} ${dir}/${name}${CMAKE_EXECUTABLE_SUFFIX} PARENT_SCOPE)
endfunction()

# kx_bench(NAME name SOURCES ... DEPS ...)
function(kx_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS" ${ARGN})
  kx_resolve_deps(deps ${B_DEPS})
  kx_unity_sources(sources ${B_NAME} ${B_SOURCES})
  add_executable(${B_NAME} ${sources})
  target_link_libraries(${B_NAME} PRIVATE ${deps} benchmark::benchmark)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${B_NAME} PRIVATE ${KX_WARNINGS})
endfunction()

# kx_fuzz(NAME name SOURCES ... DEPS ... [CORPUS dir] [OPTIONS -flag=value ...])
# With KX_FUZZ (clang) the target is a libFuzzer binary; otherwise it is linked with a
# replay main that feeds every file of the corpus to the target, and runs as a unit test.
# OPTIONS are libFuzzer flags scripts/fuzz.sh gives this target after its own defaults.
function(kx_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;DEPS;OPTIONS" ${ARGN})
  kx_resolve_deps(deps ${F_DEPS})
  kx_unity_sources(F_SOURCES ${F_NAME} ${F_SOURCES})
  if(KX_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz.sh runs every target listed in build/<preset>/fuzz_targets.txt.
    string(JOIN " " options ${F_OPTIONS})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
    set_property(GLOBAL APPEND PROPERTY KX_FUZZ_TARGETS
                 "${F_NAME}|$<TARGET_FILE:${F_NAME}>|${corpus}|${options}")
  else()
    # The replay main is compiled once for every target.
    if(NOT TARGET kx_fuzz_replay_main)
      add_library(kx_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_compile_options(kx_fuzz_replay_main PRIVATE ${KX_WARNINGS} ${KX_TEST_OPTIONS})
    endif()
    add_executable(${F_NAME} ${F_SOURCES} $<TARGET_OBJECTS:kx_fuzz_replay_main>)
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${deps})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${F_NAME} PRIVATE ${KX_WARNINGS})
  if(NOT KX_FUZZ)
    target_compile_options(${F_NAME} PRIVATE ${KX_TEST_OPTIONS})
  endif()
  if(NOT KX_FUZZ AND F_CORPUS)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
    set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS unit)
    add_dependencies(kx_unit_tests ${F_NAME})
  endif()
endfunction()

# kx_embed(TARGET tgt FUNCTION ns::Name PREFIX dir FILES a b c)
# Compiles the files, gzip-compressed, into `tgt` and defines
#   std::span<const platform::EmbeddedFile> ns::Name();
# listing them under their path relative to PREFIX (read back with platform::ReadAsset).
function(kx_embed)
  cmake_parse_arguments(E "" "TARGET;FUNCTION;PREFIX" "FILES" ${ARGN})
  string(MAKE_C_IDENTIFIER ${E_FUNCTION} id)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${id}.cpp)
  set(names)
  foreach(f IN LISTS E_FILES)
    file(RELATIVE_PATH name ${E_PREFIX} ${f})
    list(APPEND names ${name})
  endforeach()
  string(REPLACE ";" "|" files_arg "${E_FILES}")
  string(REPLACE ";" "|" names_arg "${names}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${files_arg}" "-DNAMES=${names_arg}" -DOUTPUT=${out}
            -DFUNCTION=${E_FUNCTION} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/embed_work_${id}
            -P ${PROJECT_SOURCE_DIR}/cmake/KxEmbedFiles.cmake
    DEPENDS ${E_FILES} ${PROJECT_SOURCE_DIR}/cmake/KxEmbedFiles.cmake
    COMMENT "Embedding ${names}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
