# ppc64el (powerpc64le-linux-gnu) with Debian's cross compiler, tests under qemu-ppc64le.
# See debian-cross.cmake beside this file.
set(KX_CROSS_TRIPLET powerpc64le-linux-gnu)
set(KX_CROSS_PROCESSOR ppc64le)
set(KX_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
