# SPDX-License-Identifier: Apache-2.0
# Cross-compiling for bare-metal Cortex-M with Debian's gcc-arm-none-eabi and its newlib:
#   cmake -S controller -B build/firmware/cmake --toolchain cmake/arm-none-eabi.cmake
# The CPU flags belong to each image (an F411 and an F405 image share one build).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "objcopy for the .bin images")
set(CMAKE_SIZE arm-none-eabi-size CACHE FILEPATH "size for the image report")

# No operating system to link a test program against while CMake probes the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
