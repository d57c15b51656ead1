# Cross toolchain for the tablet: Debian's aarch64-linux-gnu compilers, the
# arm64 packages' static archives (multiarch, /usr/lib/aarch64-linux-gnu) and
# the libraries scripts/tablet/build-deps builds from Debian's source packages.
# Every executable is linked statically, so it needs nothing from the tablet
# but the kernel. Used for those libraries and for the program itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The libraries built from source. The path is fixed by the build layout;
# QUORLIN_TABLET_DEPS moves it.
if(DEFINED ENV{QUORLIN_TABLET_DEPS})
  set(QUORLIN_TABLET_DEPS $ENV{QUORLIN_TABLET_DEPS})
else()
  get_filename_component(QUORLIN_TABLET_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build-aarch64/deps/prefix ABSOLUTE)
endif()
list(PREPEND CMAKE_PREFIX_PATH ${QUORLIN_TABLET_DEPS})

# pkg-config must see the target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUORLIN_TABLET_DEPS}/lib/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs (gtest discovery, ctest) run under user-mode emulation.
find_program(QUORLIN_QEMU qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_QEMU})

# Static archives only; the platform files would reset the suffixes, so they
# are set again after project() (static.cmake).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/static.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
