# SPDX-License-Identifier: Apache-2.0
# The controller firmware images, cross-compiled as a project of their own into
# <build>/firmware (the same place scripts/firmware.sh puts them), for the tests that run
# them under QEMU.
find_program(TANDO_ARM_GXX arm-none-eabi-g++)
find_program(TANDO_QEMU_ARM qemu-system-arm)
if(NOT TANDO_ARM_GXX OR NOT TANDO_QEMU_ARM)
  message(FATAL_ERROR "The firmware needs gcc-arm-none-eabi, libstdc++-arm-none-eabi-newlib and "
                      "qemu-system-arm (scripts/install-deps.sh installs them); -DTANDO_FIRMWARE=OFF "
                      "builds without it.")
endif()

set(TANDO_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware)
set(firmware_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/arm-none-eabi.cmake
  -DFIRMWARE_OUTPUT_DIR=${TANDO_FIRMWARE_DIR})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND firmware_args -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
                            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

include(ExternalProject)
ExternalProject_Add(firmware
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/controller/boards
  BINARY_DIR ${TANDO_FIRMWARE_DIR}/cmake
  CMAKE_ARGS ${firmware_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
