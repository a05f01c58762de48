cmake_minimum_required(VERSION 3.25)
# Runs cmake/KxCheckIncludes.cmake (CHECK) over made-up trees of two or three packages, in a
# folder of its own under WORK: each case gives the packages' DEPS, the layers and the sources,
# and what the check must say (nothing: it passes).
set(failures 0)

# checkCase(name packages layers expected sources...): `expected` is a text the check's
# output must hold and makes the check fail; "" means the check must pass.
function(checkCase name packages layers expected)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/packages.txt "${packages}")
  file(WRITE ${dir}/layers.txt "${layers}")
  foreach(source IN LISTS ARGN)
    string(FIND "${source}" "|" bar)
    string(SUBSTRING "${source}" 0 ${bar} path)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${source}" ${from} -1 text)
    file(WRITE ${dir}/src/${path} "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${dir}/src -DPACKAGES=${dir}/packages.txt
                          -DLAYERS=${dir}/layers.txt -DSTAMP=${dir}/stamp -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(bad "")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/stamp)
      set(bad "should pass, failed (${rc}):\n${out}")
    endif()
  elseif(rc EQUAL 0 OR EXISTS ${dir}/stamp)
    set(bad "should fail with \"${expected}\", passed")
  else()
    # The output is wrapped at blanks: compare with the blanks and line breaks made one.
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      set(bad "should say \"${expected}\", said:\n${out}")
    endif()
  endif()
  if(bad)
    message("FAIL ${name}: ${bad}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message("ok   ${name}")
  endif()
endfunction()

set(base "# lowest first\nlow\nhigh\n")
set(lowHeader "low/low.h|#pragma once")

checkCase(an_include_from_below_passes "low=\nhigh=low\n" "${base}" ""
          "${lowHeader}" "high/high.cpp|#include \"low/low.h\"\n#include \"high/high.h\""
          "high/high.h|#pragma once\n#include <vector>")
checkCase(an_include_from_above_fails "low=high\nhigh=\n" "${base}"
          "src/low/low.cpp includes high/high.h, of package high on layer 2: not below the layer of low (1)"
          "${lowHeader}" "low/low.cpp|#include \"high/high.h\"" "high/high.h|#pragma once")
checkCase(a_dependency_declared_upwards_fails "low=high\nhigh=\n" "${base}"
          "package low (layer 1) declares high in its DEPS, of layer 2: not below its own"
          "${lowHeader}" "high/high.h|#pragma once")
checkCase(an_undeclared_include_fails "low=\nhigh=\n" "${base}"
          "src/high/high.cpp includes low/low.h, but package high does not declare low in its DEPS"
          "${lowHeader}" "high/high.cpp|#include \"low/low.h\"")
checkCase(two_packages_of_one_layer_stay_apart "low=\nside=low\n" "low side\n"
          "src/side/side.cpp includes low/low.h, of package low on layer 1: not below the layer of side (1)"
          "${lowHeader}" "side/side.cpp|#include \"low/low.h\"")
checkCase(a_package_without_a_layer_fails "low=\nhigh=low\nnew=low\n" "${base}"
          "package new has no layer" "${lowHeader}" "new/new.cpp|#include \"low/low.h\"")
checkCase(a_layer_naming_no_package_fails "low=\nhigh=low\n" "${base}gone\n"
          "names gone, which is no package" "${lowHeader}")
checkCase(a_package_on_two_layers_fails "low=\nhigh=low\n" "${base}low\n"
          "package low is on two layers (1 and 3)" "${lowHeader}")
# A header of the package's own folder, and a name that is no header of src/ (a system
# header quoted, a generated file), are nobody's package.
checkCase(own_and_outside_headers_pass "low=\nhigh=low\n" "${base}" ""
          "${lowHeader}" "low/low.cpp|#include \"low/low.h\"\n#include \"gen/okei.inc\"")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases failed")
endif()
