# Cross toolchain for the reMarkable 1 and 2 (i.MX 6/7, Cortex-A7/A9: ARMv7-A
# with VFPv3-D16 and NEON, hard float): Debian's arm-linux-gnueabihf compilers,
# the armhf packages' static archives (multiarch, /usr/lib/arm-linux-gnueabihf)
# and the libraries scripts/tablet/build-deps builds from Debian's source
# packages. Every executable is linked statically, as for aarch64.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# A 32-bit C library keeps off_t and time_t at 32 bits unless asked: a file
# past 2 GiB would fail to open or seek, a time past 2038 would wrap. glibc
# 2.34 and later (bookworm has 2.36) give 64-bit time_t with _TIME_BITS=64,
# which requires _FILE_OFFSET_BITS=64. Every library built here (arch.sh's
# c_flags for those with their own configure) and the program itself are
# compiled so. Debian 12's armhf archives predate its 64-bit time transition:
# the ones whose interface or checks carry a time (c-ares, OpenSSL) are built
# from source by build-deps, and the unit tests under qemu-arm check the rest.
set(QUORLIN_TABLET_32BIT_FLAGS "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
# Everything is built by the one compiler, so GCC's notes on the ABI change of
# GCC 7.1 (parameter passing of some aggregates) concern nothing here.
set(QUORLIN_TABLET_32BIT_CXX_FLAGS "${QUORLIN_TABLET_32BIT_FLAGS} -Wno-psabi")
set(CMAKE_C_FLAGS_INIT "${QUORLIN_TABLET_32BIT_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QUORLIN_TABLET_32BIT_CXX_FLAGS}")

if(DEFINED ENV{QUORLIN_TABLET_DEPS})
  set(QUORLIN_TABLET_DEPS $ENV{QUORLIN_TABLET_DEPS})
else()
  get_filename_component(QUORLIN_TABLET_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build-armv7/deps/prefix ABSOLUTE)
endif()
list(PREPEND CMAKE_PREFIX_PATH ${QUORLIN_TABLET_DEPS})

set(ENV{PKG_CONFIG_LIBDIR} "${QUORLIN_TABLET_DEPS}/lib/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(QUORLIN_QEMU qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_QEMU})

set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/static.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
