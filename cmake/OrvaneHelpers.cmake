# Helpers shared by every module's CMakeLists.txt.

include_guard(GLOBAL)

# Each test executable gets a loopback network of its own, 127.0.N.x, so
# that simulated printers of tests running in parallel never meet.
set_property(GLOBAL PROPERTY ORVANE_NEXT_TEST_NET 1)

# orvane_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|ui|e2e]
#                 [FIXTURES fixture...] [RESOURCE_LOCK lock...] [ENVIRONMENT K=V...]
#                 [TIMEOUT seconds])
# Builds one GoogleTest executable run by the shared test main, which gives
# every test its own XDG folders and imports the environment of the private
# services named by FIXTURES.
function(orvane_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;RESOURCE_LOCK;ENVIRONMENT"
                          ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} orvane_test_main GTest::gtest GTest::gmock)

    get_property(net GLOBAL PROPERTY ORVANE_NEXT_TEST_NET)
    if(net GREATER 254)
        message(FATAL_ERROR "more test executables than loopback networks")
    endif()
    math(EXPR next "${net} + 1")
    set_property(GLOBAL PROPERTY ORVANE_NEXT_TEST_NET ${next})

    set(services "")
    foreach(f IN LISTS T_FIXTURES)
        list(APPEND services "${ORVANE_SERVICES_DIR}/${f}.env")
    endforeach()
    list(JOIN services ":" services)

    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "ORVANE_TEST_NET=${net};ORVANE_SERVICES_ENV=${services};ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};ORVANE_SUITE_DIR=${ORVANE_SUITE_DIR};${T_ENVIRONMENT}")
    if(T_FIXTURES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
    if(T_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
endfunction()

# orvane_add_fuzzer(<name> SOURCES ... [LIBS ...])
# A libFuzzer target; built only in the clang fuzz build into <build>/fuzzers,
# where the CI runner finds it; seeded from fuzz/corpus/<name> when present.
function(orvane_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ORVANE_FUZZ)
        return()
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
    add_dependencies(fuzzers ${name})
endfunction()

# orvane_add_benchmark(<name> SOURCES ... [LIBS ...])
function(orvane_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
