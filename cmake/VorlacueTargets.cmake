# One library target per folder, and the build holds the layering: a target exports only
# its own folder's headers, so including another folder's header without linking that
# folder's target fails to compile.
#
# Headers are included by their path from the source root ("playlist/entry.h"). Each target
# gets an include root of its own in the build tree: a folder named like its own, holding a
# link to each header of that folder (and to a header of a nested folder only where the
# target lists it among its sources). Nothing else of the source tree is visible through it:
# not a nested folder that is a target of its own, and not, through "..", another folder.
#
# An include that climbs ("../app/main_dlg.h", "playlist/../app/main_dlg.h") or names an
# absolute path would reach past the roots from the including file's own folder, so the
# configure step refuses it. A target may name the targets it must never come to link, even
# through others (NEVER_LINKS); the configure step checks that once every target is made.

# vorlacue_add_library(target FOLDER dir SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]
#                      [NEVER_LINKS ...])
function(vorlacue_add_library target)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;NEVER_LINKS" ${ARGN})
    if(NOT ARG_FOLDER)
        message(FATAL_ERROR "vorlacue_add_library(${target}): FOLDER is required")
    endif()
    set(folder ${PROJECT_SOURCE_DIR}/${ARG_FOLDER})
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

    # The folder's own headers, and those of nested folders the target lists itself.
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*.h)
    set(listed ${ARG_SOURCES})
    list(FILTER listed INCLUDE REGEX "\\.h$")
    list(APPEND headers ${listed})
    list(REMOVE_DUPLICATES headers)

    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    # Made afresh, so a header removed or moved away is gone from it too. A root of an
    # older build may hold a link to the whole folder: that link goes, never what it points
    # at.
    if(IS_SYMLINK ${root}/${ARG_FOLDER})
        file(REMOVE ${root}/${ARG_FOLDER})
    endif()
    file(REMOVE_RECURSE ${root})
    foreach(header ${headers})
        get_filename_component(parent ${root}/${ARG_FOLDER}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${folder}/${header} ${root}/${ARG_FOLDER}/${header} SYMBOLIC)
    endforeach()
    file(MAKE_DIRECTORY ${root})

    set(checked ${ARG_SOURCES})
    foreach(header ${headers})
        list(APPEND checked ${header})
    endforeach()
    list(REMOVE_DUPLICATES checked)
    foreach(source ${checked})
        file(STRINGS ${folder}/${source} climbing
             REGEX "^[ \t]*#[ \t]*include[ \t]*\"(/|[^\"]*\\.\\./|\\.\\./)")
        if(climbing)
            list(GET climbing 0 first)
            string(STRIP "${first}" first)
            message(FATAL_ERROR "${ARG_FOLDER}/${source}: ${first} climbs out of the include "
                                "roots; include the header by its path from the source root, "
                                "and link the target of its folder")
        endif()
    endforeach()

    target_include_directories(${target} ${scope} ${root})
    target_link_libraries(${target} ${scope} vorlacue_settings ${ARG_PUBLIC_DEPS})
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
    if(ARG_NEVER_LINKS)
        set_property(GLOBAL APPEND PROPERTY VORLACUE_NEVER_LINKS "${target}")
        set_target_properties(${target} PROPERTIES VORLACUE_NEVER_LINKS "${ARG_NEVER_LINKS}")
        get_property(deferred GLOBAL PROPERTY VORLACUE_LAYERS_CHECK_DEFERRED)
        if(NOT deferred)
            set_property(GLOBAL PROPERTY VORLACUE_LAYERS_CHECK_DEFERRED TRUE)
            cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorlacue_check_layers)
        endif()
    endif()
endfunction()

# Every target a target links, directly or through others, into the variable out.
function(vorlacue_linked_targets target out)
    set(seen)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(type ${current} TYPE)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:x> is how CMake keeps a static library's private links.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(TARGET ${link} AND NOT link IN_LIST seen)
                get_target_property(aliased ${link} ALIASED_TARGET)
                if(aliased)
                    set(link ${aliased})
                endif()
                list(APPEND seen ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(vorlacue_check_layers)
    get_property(targets GLOBAL PROPERTY VORLACUE_NEVER_LINKS)
    foreach(target ${targets})
        get_target_property(forbidden ${target} VORLACUE_NEVER_LINKS)
        vorlacue_linked_targets(${target} linked)
        foreach(name ${forbidden})
            set(resolved ${name})
            if(TARGET ${name})
                get_target_property(aliased ${name} ALIASED_TARGET)
                if(aliased)
                    set(resolved ${aliased})
                endif()
            endif()
            if(name IN_LIST linked OR resolved IN_LIST linked)
                message(FATAL_ERROR "${target} links ${name}, which its layer must never use")
            endif()
        endforeach()
    endforeach()
endfunction()
