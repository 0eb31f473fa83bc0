# The hardening Debian builds its packages with, as dpkg-buildflags gives it: fortified C
# library calls, the stack protector and all symbols bound at start (and a position-independent
# executable, which the compiler makes by default). The build type keeps choosing optimisation and debug information; the sanitized
# and fuzzing builds go without, as their own checks cover more and fortify gets in their way.
option(VORLACUE_HARDENING "Build with Debian's hardening flags (from dpkg-buildflags)" ON)

if(VORLACUE_HARDENING AND NOT VORLACUE_SANITIZE AND NOT VORLACUE_FUZZ)
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(DPKG_BUILDFLAGS)
        set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
        set(hardening_flags)
        foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${kind}
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(flags UNIX_COMMAND "${flags}")
            # What the build type decides, and a file prefix map for the folder cmake ran in.
            list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
            set(hardening_${kind} ${flags})
        endforeach()
        # Fortify needs the optimiser, which a Debug build goes without.
        foreach(flag IN LISTS hardening_CPPFLAGS)
            if(flag MATCHES "^-D_FORTIFY_SOURCE")
                target_compile_options(vorlacue_settings INTERFACE $<$<NOT:$<CONFIG:Debug>>:${flag}>)
            else()
                target_compile_options(vorlacue_settings INTERFACE ${flag})
            endif()
        endforeach()
        target_compile_options(vorlacue_settings INTERFACE ${hardening_CXXFLAGS})
        target_link_options(vorlacue_settings INTERFACE ${hardening_LDFLAGS})
        message(STATUS "Hardening: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS}")
    else()
        message(STATUS "Hardening: dpkg-buildflags not found, building without")
    endif()
endif()
# PIE is Debian's compilers' default, so dpkg-buildflags leaves it out. CMake's
# POSITION_INDEPENDENT_CODE would build the static libraries as -fPIC instead, whose
# thread-local variables then go through __tls_get_addr and tie the program to the dynamic
# loader by name.
