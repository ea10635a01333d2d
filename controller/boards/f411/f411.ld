/* SPDX-License-Identifier: Apache-2.0 */
/* STM32F411CE: 512 KB flash, 128 KB RAM. */
MEMORY {
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 512K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}
INCLUDE sections.ld
