# One library target per folder, and the build holds the layering: a target exports only
# its own folder's headers, so including another folder's header without linking that
# folder's target fails to compile.
#
# Headers are included by their path from the source root ("playlist/entry.h"). Each target
# gets an include root of its own in the build tree that holds a single link, named like
# its folder, to that folder; nothing else of the source tree is visible through it.

# vorlacue_add_library(target FOLDER dir SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(vorlacue_add_library target)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT ARG_FOLDER)
        message(FATAL_ERROR "vorlacue_add_library(${target}): FOLDER is required")
    endif()
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
    if(compiled)
        add_library(${target} STATIC ${ARG_SOURCES})
        set(scope PUBLIC)
    else()
        # Headers only: what links it gets its include root and its dependencies.
        add_library(${target} INTERFACE ${ARG_SOURCES})
        set(scope INTERFACE)
    endif()
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    get_filename_component(parent ${root}/${ARG_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${ARG_FOLDER} ${root}/${ARG_FOLDER} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
    target_link_libraries(${target} ${scope} vorlacue_settings ${ARG_PUBLIC_DEPS})
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
endfunction()
