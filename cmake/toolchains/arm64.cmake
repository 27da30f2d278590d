# arm64 (aarch64-linux-gnu) with Debian's cross compiler, tests under qemu-aarch64.
# See debian-cross.cmake beside this file.
set(KX_CROSS_TRIPLET aarch64-linux-gnu)
set(KX_CROSS_PROCESSOR aarch64)
set(KX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
