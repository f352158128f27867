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
