/* SPDX-License-Identifier: Apache-2.0 */
/* QEMU netduinoplus2 (STM32F405): 1 MB flash; the 128 KB main RAM (not the core-coupled 64 KB). */
MEMORY {
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 1024K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}
INCLUDE sections.ld
