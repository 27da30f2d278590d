# s390x (s390x-linux-gnu) with Debian's cross compiler, tests under qemu-s390x.
# See debian-cross.cmake beside this file.
set(KX_CROSS_TRIPLET s390x-linux-gnu)
set(KX_CROSS_PROCESSOR s390x)
set(KX_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
