# Building the Qt-free part of the program for another Debian architecture with its cross
# compiler, and running what it builds under qemu-user. scripts/cross_test.sh sets:
#   VORLACUE_CROSS_TRIPLE  the GNU triple of the target (aarch64-linux-gnu, s390x-linux-gnu)
#   VORLACUE_CROSS_QEMU    the qemu-user program that runs its binaries (qemu-aarch64)
#   VORLACUE_CROSS_ROOT    a folder with the target's libraries that the cross compiler lacks
#                          (ICU, TagLib and its zlib, which lives in lib/), unpacked from the target's Debian packages
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${VORLACUE_CROSS_TRIPLE}")
set(CMAKE_C_COMPILER ${VORLACUE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VORLACUE_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORLACUE_CROSS_TRIPLE})
# The checks CMake compiles while configuring read this file again and need the same.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORLACUE_CROSS_TRIPLE VORLACUE_CROSS_QEMU
     VORLACUE_CROSS_ROOT)

# Headers and libraries of the target only; programs (the tools that run while building)
# of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORLACUE_CROSS_TRIPLE} ${VORLACUE_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The linker finds what the target's shared libraries need in turn (TagLib's zlib) there too.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${VORLACUE_CROSS_ROOT}/lib/${VORLACUE_CROSS_TRIPLE}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# Test discovery and ctest run the target's programs through qemu, by way of the target's
# dynamic loader, which is told where the target's libraries are. qemu's -L would do that too,
# but it also shows the target's root as this machine's "/", which sends a walk from "/" (as
# the folder listing does for paths longer than PATH_MAX) into the wrong tree.
file(GLOB VORLACUE_CROSS_LOADER /usr/${VORLACUE_CROSS_TRIPLE}/lib/ld-linux-*.so.1
     /usr/${VORLACUE_CROSS_TRIPLE}/lib/ld64.so.1)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${VORLACUE_CROSS_QEMU} ${VORLACUE_CROSS_LOADER} --library-path
    /usr/${VORLACUE_CROSS_TRIPLE}/lib:${VORLACUE_CROSS_ROOT}/lib/${VORLACUE_CROSS_TRIPLE}:${VORLACUE_CROSS_ROOT}/usr/lib/${VORLACUE_CROSS_TRIPLE})
