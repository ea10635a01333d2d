/* SPDX-License-Identifier: Apache-2.0 */
/* Sections of every image; each board's script gives MEMORY and includes this. */
ENTRY(Reset_Handler)

_stack_size = 8K;

SECTIONS {
  .text : {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(4);
  } > FLASH
  .ARM.exidx : { *(.ARM.exidx*) } > FLASH

  _sidata = LOADADDR(.data);
  .data : {
    _sdata = .;
    *(.data*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH

  .bss (NOLOAD) : {
    _sbss = .;
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM

  /* The stack sits at the top of RAM; reserving it here makes the link fail when the
     variables leave no room for it. */
  .stack (NOLOAD) : {
    . = ALIGN(8);
    . = . + _stack_size;
  } > RAM
  _estack = ORIGIN(RAM) + LENGTH(RAM);

}
