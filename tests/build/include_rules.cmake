# Builds a small project of three folders with the project's own target rules, once for each
# way a source may reach for a header, and checks that only the allowed way builds.
#
#   cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -DGENERATOR=<generator>
#         -DCXX=<compiler> -P include_rules.cmake
#
# With -DMODE=layers it checks the checkout itself instead: every include of a product folder
# names its own folder or one on a lower floor of the table below, the layers CODING.md lists.
#
#   cmake -DSOURCE=<checkout> -DMODE=layers -P include_rules.cmake

cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "layers")
    if(NOT DEFINED SOURCE)
        message(FATAL_ERROR "include_rules.cmake needs -DSOURCE=...")
    endif()
    # folder:floor. A folder may include its own headers and those of a lower floor only, so
    # folders on one floor never include each other.
    set(floors
        base/text:0 base/threads:0
        playlist:1 toolkit/templates:1
        playlist/formats:2 sys:2
        import/scan:3 document:3 toolkit:3 res:3
        app/list_box:4 chooser:4 import:4
        app:5
        desktop:6)
    set(folders "")
    foreach(pair ${floors})
        string(REPLACE ":" ";" pair ${pair})
        list(GET pair 0 folder)
        list(GET pair 1 floor)
        set(floor_of_${folder} ${floor})
        list(APPEND folders ${folder})
    endforeach()
    # The folder a path lies in: the longest folder of the table it starts with.
    function(folder_of path out)
        set(best "")
        foreach(folder ${folders})
            string(LENGTH "${folder}" length)
            string(LENGTH "${best}" best_length)
            string(FIND "${path}" "${folder}/" at)
            if(at EQUAL 0 AND length GREATER best_length)
                set(best ${folder})
            endif()
        endforeach()
        set(${out} "${best}" PARENT_SCOPE)
    endfunction()

    set(failures "")
    foreach(folder ${folders})
        file(GLOB sources RELATIVE ${SOURCE} ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp
             ${SOURCE}/${folder}/*/*.h ${SOURCE}/${folder}/*/*.cpp)
        foreach(source ${sources})
            folder_of(${source} home)
            if(NOT home STREQUAL folder)
                continue()  # a nested folder's file, checked with that folder
            endif()
            file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(line ${includes})
                string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
                folder_of(${header} named)
                if(named STREQUAL "" OR named STREQUAL home)
                    continue()
                endif()
                if(NOT floor_of_${named} LESS floor_of_${home})
                    list(APPEND failures "${source} includes ${header}: ${named}/ is not below ${home}/")
                endif()
            endforeach()
        endforeach()
    endforeach()
    # A folder of the checkout the table does not place is a layer nobody decided on.
    file(GLOB lists RELATIVE ${SOURCE} ${SOURCE}/*/CMakeLists.txt ${SOURCE}/*/*/CMakeLists.txt)
    foreach(list ${lists})
        get_filename_component(folder ${list} DIRECTORY)
        string(REGEX MATCH "^(tests|bench|build[^/]*|out)(/|$)" apart "${folder}")
        if(NOT apart AND NOT folder IN_LIST folders)
            list(APPEND failures "${folder}/ has a CMakeLists.txt but no floor in the table")
        endif()
    endforeach()
    if(failures)
        list(JOIN failures "\n" report)
        message(FATAL_ERROR "${report}")
    endif()
    message(STATUS "no folder includes a folder above it")
    return()
endif()

foreach(name SOURCE WORK GENERATOR CXX)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "include_rules.cmake needs -D${name}=...")
    endif()
endforeach()

# Folder a, with a nested folder that is a target of its own; folder c beside it; folder b
# holds the source under test, which links a and, in one case, never c.
function(write_project dir include never)
    file(REMOVE_RECURSE ${dir})
    file(WRITE ${dir}/a/a.h "#pragma once\ninline int a() { return 1; }\n")
    file(WRITE ${dir}/a/a.cpp "#include \"a/a.h\"\nint useA() { return a(); }\n")
    file(WRITE ${dir}/a/nested/n.h "#pragma once\ninline int n() { return 2; }\n")
    file(WRITE ${dir}/a/nested/n.cpp "#include \"a/nested/n.h\"\nint useN() { return n(); }\n")
    file(WRITE ${dir}/c/c.h "#pragma once\ninline int c() { return 3; }\n")
    file(WRITE ${dir}/c/c.cpp "#include \"c/c.h\"\nint useC() { return c(); }\n")
    file(WRITE ${dir}/b/b.cpp "#include \"${include}\"\nint useB() { return 0; }\n")
    set(a_deps "")
    set(b_never "")
    if(never)
        set(a_deps "PUBLIC_DEPS lib_c")
        set(b_never "NEVER_LINKS lib_c")
    endif()
    file(WRITE ${dir}/c/CMakeLists.txt "vorlacue_add_library(lib_c FOLDER c SOURCES c.cpp)\n")
    file(WRITE ${dir}/a/nested/CMakeLists.txt
         "vorlacue_add_library(lib_nested FOLDER a/nested SOURCES n.cpp)\n")
    file(WRITE ${dir}/a/CMakeLists.txt
         "vorlacue_add_library(lib_a FOLDER a SOURCES a.cpp ${a_deps})\n")
    file(WRITE ${dir}/b/CMakeLists.txt
         "vorlacue_add_library(lib_b FOLDER b SOURCES b.cpp PUBLIC_DEPS lib_a ${b_never})\n")
    file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(IncludeRules CXX)
add_library(vorlacue_settings INTERFACE)
include(${SOURCE}/cmake/VorlacueTargets.cmake)
foreach(folder c a/nested a b)
    add_subdirectory(\${folder})
endforeach()
")
endfunction()

# name, the include b.cpp makes, whether b must never link c, and what must come of it: OK,
# or a text the failing configure or build step prints.
set(cases
    "linked|a/a.h||OK"
    "not linked|c/c.h||c/c.h: No such file"
    "nested folder of a linked one|a/nested/n.h||a/nested/n.h: No such file"
    "climbing through a linked root|a/../c/c.h||climbs out of the include roots"
    "climbing from the source's folder|../c/c.h||climbs out of the include roots"
    "absolute|${SOURCE}/playlist/entry.h||climbs out of the include roots"
    "a link the layer forbids, made by another|a/a.h|never|lib_b links lib_c, which its layer must never use")

set(failures "")
foreach(entry ${cases})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 include)
    list(GET fields 2 never)
    list(GET fields 3 expected)
    string(MAKE_C_IDENTIFIER "${name}" id)
    set(dir ${WORK}/${id})
    write_project(${dir}/src "${include}" "${never}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${dir}/src -B ${dir}/build -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX}
        RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(built 1)
    if(configured EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build
                        RESULT_VARIABLE built OUTPUT_VARIABLE build_output
                        ERROR_VARIABLE build_output)
        string(APPEND output "${build_output}")
    endif()
    if(expected STREQUAL "OK")
        if(NOT built EQUAL 0)
            list(APPEND failures "${name}: did not build:\n${output}")
        endif()
    elseif(built EQUAL 0)
        list(APPEND failures "${name}: built, though it must not")
    else()
        # CMake wraps its messages: compare the words, whatever spaces lie between them.
        string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
        string(FIND "${flat}" "${expected}" at)
        if(at EQUAL -1)
            list(APPEND failures "${name}: failed, but not with \"${expected}\":\n${output}")
        endif()
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n" report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "every include rule holds")
