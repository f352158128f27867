# The layers of the tree, checked on the sources.
#
# The device-service library, the plug-ins, the stand-ins and the simulated
# printer sit below the programs: none of them may include what the programs
# share (commonlib), or a library would need code built only for the
# programs. The lock and the trace log are the exception: the colour data
# plug-in links them, and they carry nothing of the programs.
# Appends to the list `out` one line per include, in `files`, of a header
# named as one of `headers` (compared by file name), with `note` after it.
function(includes_of headers files note out)
    set(lines ${${out}})
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        string(REPLACE "." "\\." name_re "${name}")
        foreach(file IN LISTS files)
            file(STRINGS "${file}" hits REGEX "#include [<\"](.*/)?${name_re}[>\"]")
            if(hits)
                list(APPEND lines "${file}: ${hits}${note}")
            endif()
        endforeach()
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(program_shared appcommon taskstore tasksummary libmivowrap)
set(libraries linkora pontrel platform printersim standins hrmpproto printmonitor cdl)

set(shared_headers "")
foreach(folder IN LISTS program_shared)
    file(GLOB_RECURSE headers "${SOURCE_DIR}/commonlib/${folder}/*.h")
    list(APPEND shared_headers ${headers})
endforeach()
list(LENGTH shared_headers count)
if(count EQUAL 0)
    message(FATAL_ERROR "no shared program headers found under ${SOURCE_DIR}/commonlib")
endif()

set(found "")
foreach(library IN LISTS libraries)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${library}")
        message(FATAL_ERROR "library folder ${library} is missing")
    endif()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${library}/*.h" "${SOURCE_DIR}/${library}/*.cpp"
         "${SOURCE_DIR}/${library}/*.c")
    includes_of("${shared_headers}" "${files}" "" found)
endforeach()
if(found)
    message(FATAL_ERROR "libraries include the programs' shared code:\n${found}")
endif()

# Each program keeps to its own code and what the programs share: what two
# programs both need (a record one writes and the other reads, a command
# line one builds and the other parses) lives in commonlib, never in one of
# them for the other to include.
set(programs wizmora tamsel consolva)
set(found "")
foreach(owner IN LISTS programs)
    file(GLOB_RECURSE owner_headers RELATIVE "${SOURCE_DIR}/${owner}" "${SOURCE_DIR}/${owner}/*.h")
    foreach(program IN LISTS programs)
        if(program STREQUAL owner)
            continue()
        endif()
        file(GLOB_RECURSE files "${SOURCE_DIR}/${program}/*.h" "${SOURCE_DIR}/${program}/*.cpp")
        includes_of("${owner_headers}" "${files}" " (${owner}'s)" found)
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "a program includes another program's headers:\n${found}")
endif()

# The console's printer registry and its device work talk to printers and
# files, never to the user: what they show goes through the window side's
# interfaces (the registry's host, the connecting panel's view), which the
# console's windows implement. So the registry includes no widget header:
# neither Qt's, nor a shared one that brings Qt's in, nor one of the shared
# window library (WINDOW_SHARED_HEADERS, its sources' names), whose code
# shows things to the user.
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
if(NOT IS_DIRECTORY "${QT_WIDGETS_DIR}")
    message(FATAL_ERROR "the Qt widget headers' folder is not known (QT_WIDGETS_DIR)")
endif()
file(GLOB widget_headers RELATIVE "${QT_WIDGETS_DIR}" "${QT_WIDGETS_DIR}/*")
string(REPLACE "," ";" window_shared "${WINDOW_SHARED_HEADERS}")
if(NOT window_shared)
    message(FATAL_ERROR "the shared window library's headers are not known (WINDOW_SHARED_HEADERS)")
endif()
list(APPEND widget_headers ${window_shared})
file(GLOB_RECURSE shared_candidates "${SOURCE_DIR}/commonlib/*.h")
foreach(header IN LISTS shared_candidates)
    file(STRINGS "${header}" includes REGEX "^#include [<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include [<\"](.*/)?([^>\"/]+)[>\"].*" "\\2" name "${line}")
        if(name IN_LIST widget_headers)
            get_filename_component(shared_name "${header}" NAME)
            list(APPEND widget_headers "${shared_name}")
            break()
        endif()
    endforeach()
endforeach()
set(found "")
file(GLOB_RECURSE files "${SOURCE_DIR}/consolva/registry/*.h"
     "${SOURCE_DIR}/consolva/registry/*.cpp")
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include [<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include [<\"](.*/)?([^>\"/]+)[>\"].*" "\\2" name "${line}")
        if(name IN_LIST widget_headers)
            list(APPEND found "${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "the console's registry includes widget headers:\n${found}")
endif()

# Nor does a program link another program's libraries: the libraries each
# program's build files make, named in another program's build files.
set(found "")
foreach(owner IN LISTS programs)
    file(GLOB_RECURSE owner_builds "${SOURCE_DIR}/${owner}/CMakeLists.txt")
    set(owner_targets "")
    foreach(build IN LISTS owner_builds)
        file(STRINGS "${build}" made REGEX "add_library\\(([A-Za-z0-9_]+)")
        foreach(line IN LISTS made)
            string(REGEX REPLACE ".*add_library\\(([A-Za-z0-9_]+).*" "\\1" target "${line}")
            list(APPEND owner_targets "${target}")
        endforeach()
    endforeach()
    foreach(program IN LISTS programs)
        if(program STREQUAL owner)
            continue()
        endif()
        file(GLOB_RECURSE builds "${SOURCE_DIR}/${program}/CMakeLists.txt")
        foreach(build IN LISTS builds)
            file(READ "${build}" text)
            foreach(target IN LISTS owner_targets)
                if(text MATCHES "[( \t\n]${target}[) \t\n]")
                    list(APPEND found "${build}: ${target} (${owner}'s)")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "a program links another program's library:\n${found}")
endif()
