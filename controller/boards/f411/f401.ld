/* SPDX-License-Identifier: Apache-2.0 */
/* STM32F401CC: 256 KB flash, 64 KB RAM (the smallest Black Pill). */
MEMORY {
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 256K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}
INCLUDE sections.ld
