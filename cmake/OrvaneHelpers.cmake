# Helpers shared by every module's CMakeLists.txt.

include_guard(GLOBAL)

# Each test executable gets a loopback network of its own, 127.S.N.x, so
# that simulated printers of tests running in parallel never meet. N counts
# the executables of this build; S is drawn from the build folder, so that
# the same test run from two build trees at once (checkouts side by side on
# one machine) binds different addresses too.
set_property(GLOBAL PROPERTY ORVANE_NEXT_TEST_NET 1)
string(MD5 orvane_build_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${orvane_build_hash}" 0 4 orvane_build_hash)
math(EXPR ORVANE_TEST_SITE "0x${orvane_build_hash} % 254 + 1")

# orvane_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|ui|e2e]
#                 [FIXTURES fixture...] [RESOURCE_LOCK lock...] [ENVIRONMENT K=V...]
#                 [TIMEOUT seconds] [NETNS])
# Builds one GoogleTest executable run by the shared test main, which gives
# every test its own XDG folders and imports the environment of the private
# services named by FIXTURES (see tests/services: dbus, cupsd, avahi).
# NETNS runs the executable inside the avahi fixture's network namespace
# (and requires that fixture).
function(orvane_add_test name)
    cmake_parse_arguments(T "NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;RESOURCE_LOCK;ENVIRONMENT"
                          ${ARGN})
    if(T_NETNS AND NOT "avahi" IN_LIST T_FIXTURES)
        list(APPEND T_FIXTURES avahi)
    endif()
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

    if(T_NETNS)
        add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/services/in-netns"
                                      "${ORVANE_SERVICES_DIR}/avahi.env" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "ORVANE_TEST_SITE=${ORVANE_TEST_SITE};ORVANE_TEST_NET=${net};ORVANE_SERVICES_ENV=${services};ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};ORVANE_SUITE_DIR=${ORVANE_SUITE_DIR};${T_ENVIRONMENT}")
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

# orvane_bundle(<target> KIND APP|PLUGIN|FRAMEWORK
#               [NAME name] [IDENTIFIER suffix] [VERSION v] [SHORT_VERSION v]
#               [DESTINATION dir] [INSIDE relative/folder] [EXTENSION ext]
#               [FRAMEWORKS framework-target...] [RESOURCES file-or-folder...]
#               [INFO key value ...])
# Lays an existing target out as a bundle folder, by default under the suite
# folder (build/suite), as it is installed:
#   APP:       <dest>/<inside>/Name.app/Contents/{MacOS/Name, Info.plist, Resources/}
#   PLUGIN:    <dest>/<inside>/Name.bundle/Contents/{MacOS/Name.so, Info.plist, Resources/}
#   FRAMEWORK: <dest>/<inside>/Name.framework/Versions/A/{Name.so, Resources/Info.plist, ...}
# APP targets come from add_executable, PLUGIN from add_library(MODULE),
# FRAMEWORK from add_library(SHARED); create the framework before the bundles
# that list it in FRAMEWORKS. Info.plist gets CFBundleIdentifier
# "${ORVANE_VENDOR_PREFIX}.<IDENTIFIER or NAME>", CFBundleVersion (default: the
# project's version), CFBundleName, CFBundleExecutable and the INFO pairs as
# strings. The target links the FRAMEWORKS and finds them at run time through
# an $ORIGIN-relative RPATH, so the laid-out suite can be moved as a whole.
function(orvane_bundle target)
    cmake_parse_arguments(B "" "KIND;NAME;IDENTIFIER;VERSION;SHORT_VERSION;DESTINATION;INSIDE;EXTENSION"
                          "FRAMEWORKS;RESOURCES;INFO" ${ARGN})
    if(NOT B_NAME)
        set(B_NAME ${target})
    endif()
    if(NOT B_IDENTIFIER)
        set(B_IDENTIFIER ${B_NAME})
    endif()
    if(NOT B_VERSION)
        set(B_VERSION ${PROJECT_VERSION})
    endif()
    if(NOT B_SHORT_VERSION)
        set(B_SHORT_VERSION ${B_VERSION})
    endif()
    if(NOT B_DESTINATION)
        set(B_DESTINATION ${ORVANE_SUITE_DIR})
    endif()
    set(base "${B_DESTINATION}")
    if(B_INSIDE)
        set(base "${B_DESTINATION}/${B_INSIDE}")
    endif()

    if(B_KIND STREQUAL "APP")
        if(NOT B_EXTENSION)
            set(B_EXTENSION app)
        endif()
        set(root "${base}/${B_NAME}.${B_EXTENSION}")
        set(contents "${root}/Contents")
        set(bindir "${contents}/MacOS")
        set(info "${contents}/Info.plist")
        set(exe "${B_NAME}")
        set(package APPL)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${B_NAME}
                              RUNTIME_OUTPUT_DIRECTORY "${bindir}")
    elseif(B_KIND STREQUAL "PLUGIN" OR B_KIND STREQUAL "FRAMEWORK")
        if(B_KIND STREQUAL "PLUGIN")
            if(NOT B_EXTENSION)
                set(B_EXTENSION bundle)
            endif()
            set(root "${base}/${B_NAME}.${B_EXTENSION}")
            set(contents "${root}/Contents")
            set(bindir "${contents}/MacOS")
            set(info "${contents}/Info.plist")
            set(package BNDL)
            # A plug-in binds its own symbols first, so a function of the same
            # name in the program never replaces one of the plug-in's.
            target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
        else()
            if(NOT B_EXTENSION)
                set(B_EXTENSION framework)
            endif()
            set(root "${base}/${B_NAME}.${B_EXTENSION}")
            set(contents "${root}/Versions/A")
            set(bindir "${contents}")
            set(info "${contents}/Resources/Info.plist")
            set(package FMWK)
        endif()
        set(exe "${B_NAME}.so")
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${B_NAME} PREFIX "" SUFFIX ".so"
                              LIBRARY_OUTPUT_DIRECTORY "${bindir}")
    else()
        message(FATAL_ERROR "orvane_bundle(${target}): KIND must be APP, PLUGIN or FRAMEWORK")
    endif()
    set_target_properties(${target} PROPERTIES ORVANE_BUNDLE_DIR "${root}"
                          ORVANE_BUNDLE_BINARY_DIR "${bindir}")

    # Run-time search path: every listed framework, relative to this binary.
    set(rpath "")
    foreach(fw IN LISTS B_FRAMEWORKS)
        get_target_property(fwdir ${fw} ORVANE_BUNDLE_BINARY_DIR)
        if(NOT fwdir)
            message(FATAL_ERROR "orvane_bundle(${target}): ${fw} is not laid out as a framework yet")
        endif()
        file(RELATIVE_PATH rel "${bindir}" "${fwdir}")
        list(APPEND rpath "$ORIGIN/${rel}")
        target_link_libraries(${target} PRIVATE ${fw})
    endforeach()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                          INSTALL_RPATH "${rpath}")

    # Info.plist, generated here and copied into the bundle by the build.
    set(identifier "${ORVANE_VENDOR_PREFIX}.${B_IDENTIFIER}")
    set(entries "")
    unset(_ob_key)
    foreach(kv IN ITEMS CFBundleIdentifier "${identifier}" CFBundleName "${B_NAME}"
                        CFBundleExecutable "${exe}" CFBundleVersion "${B_VERSION}"
                        CFBundleShortVersionString "${B_SHORT_VERSION}"
                        CFBundlePackageType "${package}" CFBundleInfoDictionaryVersion "6.0"
                        ${B_INFO})
        string(REPLACE "&" "&amp;" kv "${kv}")
        string(REPLACE "<" "&lt;" kv "${kv}")
        string(REPLACE ">" "&gt;" kv "${kv}")
        if(NOT DEFINED _ob_key)
            set(_ob_key "${kv}")
        else()
            string(APPEND entries "\t<key>${_ob_key}</key>\n\t<string>${kv}</string>\n")
            unset(_ob_key)
        endif()
    endforeach()
    if(DEFINED _ob_key)
        message(FATAL_ERROR "orvane_bundle(${target}): INFO needs key value pairs")
    endif()
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist")
    file(CONFIGURE OUTPUT "${generated}" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
${entries}</dict>
</plist>
" @ONLY)

    set(outputs "${info}")
    add_custom_command(OUTPUT "${info}" DEPENDS "${generated}"
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${generated}" "${info}"
                       COMMENT "Info.plist of ${B_NAME}.${B_EXTENSION}" VERBATIM)
    foreach(res IN LISTS B_RESOURCES)
        get_filename_component(abs "${res}" ABSOLUTE)
        get_filename_component(leaf "${abs}" NAME)
        set(dest "${contents}/Resources/${leaf}")
        if(IS_DIRECTORY "${abs}")
            file(GLOB_RECURSE files CONFIGURE_DEPENDS "${abs}/*")
            set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.${leaf}.stamp")
            add_custom_command(OUTPUT "${stamp}" DEPENDS ${files}
                               COMMAND ${CMAKE_COMMAND} -E copy_directory "${abs}" "${dest}"
                               COMMAND ${CMAKE_COMMAND} -E touch "${stamp}" VERBATIM)
            list(APPEND outputs "${stamp}")
        else()
            add_custom_command(OUTPUT "${dest}" DEPENDS "${abs}"
                               COMMAND ${CMAKE_COMMAND} -E copy_if_different "${abs}" "${dest}"
                               VERBATIM)
            list(APPEND outputs "${dest}")
        endif()
    endforeach()
    add_custom_target(${target}_bundle_files DEPENDS ${outputs})
    add_dependencies(${target} ${target}_bundle_files)
endfunction()
