# One ctest test per GoogleTest suite: qiv_add_gtest_suites(<target> LABELS <label>...
# [ENVIRONMENT <VAR=value>...]) adds, for every suite the built <target> lists, a test named after
# the suite that runs `<target> --gtest_filter=<Suite>.*` in one process. The suites are listed
# after every link of <target> (as gtest_discover_tests does), so a new suite needs no re-configure.
set(QIV_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteGTestSuites.cmake)

function(qiv_add_gtest_suites target)
  cmake_parse_arguments(ARG "" "" "LABELS;ENVIRONMENT" ${ARGN})
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  # Lists are passed joined with "|", which no label or environment entry here contains.
  string(REPLACE ";" "|" labels "${ARG_LABELS}")
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${target}> -DOUTPUT=${suites_file}
            -DLABELS=${labels} -DENVIRONMENT=${environment} -P ${QIV_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${suites_file}
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
