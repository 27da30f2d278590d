# Cross builds with Debian's cross compilers (crossbuild-essential-ARCH),
# test programs run under qemu-user. Included by the per-architecture files
# beside this one, which set KX_CROSS_TRIPLET (the GNU triplet, also the
# multiarch directory name), KX_CROSS_PROCESSOR and KX_CROSS_QEMU:
#   cmake -S . -B build-cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
# scripts/cross-test.sh does all of it (packages, sysroot, build, tests).
#
# Libraries of the target come from one of two places:
#   KX_CROSS_SYSROOT set: a directory holding the target's Debian packages
#     unpacked (usr/include, usr/lib/TRIPLET), as scripts/cross-test.sh
#     makes it. Only that directory is searched for headers, libraries and
#     CMake packages; pkg-config sees only its .pc files.
#   unset: Debian multiarch, the packages installed as NAME:ARCH
#     (/usr/lib/TRIPLET, headers in /usr/include).
# The C library and libstdc++ always come from the cross toolchain's
# /usr/TRIPLET, which is also qemu's -L prefix.
#
# CMAKE_CROSSCOMPILING_EMULATOR runs the test programs (ctest, and
# gtest_discover_tests listing them); KX_CROSS_EMULATOR, when given, replaces
# the plain qemu command (scripts/cross-test.sh gives a wrapper that bounds
# each test's time). Programs that a test starts as child processes run under
# qemu only when the test support is told through the environment
# (KX_TEST_EMULATOR), or through binfmt_misc where it is registered.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KX_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KX_CROSS_TRIPLET})

# Read at the first configure of a build directory: the compile flags made
# from it are cached.
set(KX_CROSS_SYSROOT "" CACHE PATH "Unpacked Debian packages of the target (empty: multiarch)")
set(KX_CROSS_EMULATOR "" CACHE STRING "Command that runs a target program (empty: qemu)")
# try_compile projects read this file again: they need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     KX_CROSS_TRIPLET KX_CROSS_PROCESSOR KX_CROSS_QEMU KX_CROSS_SYSROOT KX_CROSS_EMULATOR)

if(KX_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KX_CROSS_EMULATOR})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KX_CROSS_QEMU} -L /usr/${KX_CROSS_TRIPLET})
endif()

# Programs (code generators, gzip, python3, pkg-config) are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(KX_CROSS_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH ${KX_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  # The compiler searches /usr/include and /usr/include/TRIPLET only under
  # its own root (/): the sysroot's headers come first, the architecture's
  # own (jconfig.h) among them.
  set(CMAKE_C_FLAGS_INIT
      "-isystem ${KX_CROSS_SYSROOT}/usr/include/${KX_CROSS_TRIPLET} -isystem ${KX_CROSS_SYSROOT}/usr/include")
  set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${KX_CROSS_SYSROOT}/usr/lib/${KX_CROSS_TRIPLET}/pkgconfig:${KX_CROSS_SYSROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KX_CROSS_SYSROOT}")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${KX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
endif()
