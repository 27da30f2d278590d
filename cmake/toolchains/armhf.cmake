# armhf (arm-linux-gnueabihf) with Debian's cross compiler, tests under qemu-arm.
# See debian-cross.cmake beside this file.
set(KX_CROSS_TRIPLET arm-linux-gnueabihf)
set(KX_CROSS_PROCESSOR armv7l)
set(KX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
