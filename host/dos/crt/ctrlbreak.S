// The INT 23h handler (Ctrl-C, Ctrl-Break) that CatchBreak installs. DOS calls
// it with DS at whatever the interrupted call had, so it takes the data
// segment from crt0.S's copy in the code segment, counts the key and returns
// with IRET: DOS then resumes the call it was making.
        .text
        .code16
        .globl  DosBreakHandler
DosBreakHandler:
        pushw   %ds
        pushw   %ax
        movw    %cs:__data_segment, %ax
        movw    %ax, %ds
        incb    dos_break_count
        popw    %ax
        popw    %ds
        iret
