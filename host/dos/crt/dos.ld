/* MORVANE.EXE and the other DOS programs: an MZ executable without
   relocations. The load module holds the code segment (CS = load segment,
   IP = the entry) followed, on a paragraph boundary, by one segment for data,
   .bss and the stack (SS = DS = ES, SP = 0xFFFE). Both segments start at
   offset 0, so the linker's addresses are segment offsets; gcc's -m16 code
   reads constants, jump tables and vtables through DS, never through CS.
   crt0.S writes the header from the symbols defined here. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Bytes kept free for the stack at the top of the data segment. */
__stack_bytes = DEFINED(__stack_bytes) ? __stack_bytes : 0x2000;

SECTIONS
{
  .mzheader 0 : { KEEP(*(.mzheader)) }
  __header_bytes = SIZEOF(.mzheader);

  .text 0 : AT(__header_bytes) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);

  .data 0 : AT(__header_bytes + __code_bytes) {
    /* Nothing lives at offset 0, so that no object's address is a null
       pointer. */
    LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_file_bytes = SIZEOF(.data);

  /* Storage that crt0.S leaves as DOS gave it: what is in it is written
     before it is read. Besides the free store's arena, MORVANE.EXE's files
     (built with -fdata-sections): their constructors set every member but
     the buffer, which holds only what was read or written. Clearing these
     24 KB would cost 0.3 ms of every run in DOSBox. An object renamed falls
     back to .bss, cleared. Placed before .bss, so that these patterns are
     matched first. */
  .noinit __data_file_bytes (NOLOAD) : {
    *(.noinit .noinit.*)
    *(.bss._ZZ9ScanUsersvE5users)
    *(.bss._ZN12_GLOBAL__N_114ColourBulletinE .bss._ZN12_GLOBAL__N_113PlainBulletinE)
    *(.bss._ZZ17LoadConfigurationvE4file .bss._ZZ8RunSetupvE4file)
    . = ALIGN(4);
  }

  .bss ADDR(.noinit) + SIZEOF(.noinit) (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*)
  }

  /* The header's fields (crt0.S): file size in 512-byte pages and the bytes
     used in the last one, the paragraphs to allocate beyond the file (the
     rest of the 64 KB data segment) and the stack segment's paragraph. */
  __exe_file_bytes = __header_bytes + __code_bytes + __data_file_bytes;
  __exe_last_page_bytes = __exe_file_bytes % 512;
  __exe_pages = (__exe_file_bytes + 511) / 512;
  __exe_header_paragraphs = __header_bytes / 16;
  __exe_extra_paragraphs = (0x10000 - __data_file_bytes) / 16;
  __exe_stack_paragraph = __code_bytes / 16;

  ASSERT(__header_bytes == 32, "the MZ header must be 32 bytes")
  ASSERT(__code_bytes <= 0x10000, "code does not fit in one 64 KB segment")
  ASSERT(__bss_end + __stack_bytes <= 0x10000,
         "data, .bss and the stack do not fit in one 64 KB segment")
}
