// The MZ header and the first instructions of every DOS program here. DOS
// loads the module with CS:IP = load segment:_start, SS = the data segment,
// SP = 0xFFFE and DS = ES = the PSP. This sets DS and ES to the data segment,
// clears .bss and hands over to DosStart (start.cc) with the PSP segment.
        .section .mzheader, "a"
        .ascii  "MZ"
        .word   __exe_last_page_bytes
        .word   __exe_pages
        .word   0                       // relocations
        .word   __exe_header_paragraphs
        .word   __exe_extra_paragraphs  // least memory beyond the file
        .word   __exe_extra_paragraphs  // and no more: room stays for others
        .word   __exe_stack_paragraph   // SS, relative to the load segment
        .word   0xFFFE                  // SP
        .word   0                       // checksum
        .word   _start                  // IP
        .word   0                       // CS, relative to the load segment
        .word   0x1C                    // relocation table (empty)
        .word   0                       // overlay
        .fill   4, 1, 0

        .section .text.start, "ax"
        .code16
        .globl  _start
_start:
        cli
        movw    %ss, %ax
        movw    %ax, %es
        movzwl  %sp, %esp               // -m16 code addresses the stack through ESP
        sti
        cld
        movw    %ds, %bx                // the PSP
        movw    $__bss_start, %di       // .bss: whole double words, both
        movw    $__bss_end, %cx         // ends aligned on 4 by dos.ld
        subw    %di, %cx
        shrw    $2, %cx
        xorl    %eax, %eax
        rep stosl                       // DOSBox counts a move as one cycle
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %cs:__data_segment // for handlers entered with any DS
        movzwl  %bx, %ebx
        pushl   %ebx
        calll   DosStart                // never returns
1:      hlt
        jmp     1b

// The data segment, kept in the code segment where an interrupt handler
// (ctrlbreak.S) finds it whatever DS holds when it is entered.
        .globl  __data_segment
__data_segment:
        .word   0
