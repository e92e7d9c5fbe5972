// The INT 21h hook that STAGE (stage.cc) leaves resident: at the first DOS
// call with the function number (AH) it is armed for, it stores a key in the
// BIOS keyboard buffer (INT 16h AH=05h), as if it were typed at that moment,
// then goes on to DOS's own handler with every register as it came. Its state
// lives here in the code segment, the only part of STAGE that stays resident.
        .text
        .code16
        .globl  StageHook
StageHook:
        cmpb    $0, %cs:stage_hook_armed
        je      1f
        cmpb    %cs:stage_hook_function, %ah
        jne     1f
        movb    $0, %cs:stage_hook_armed        // once only
        pushw   %ax
        pushw   %cx
        movw    %cs:stage_hook_key, %cx
        movb    $0x05, %ah
        int     $0x16
        popw    %cx
        popw    %ax
1:      ljmp    *%cs:stage_hook_next

// The state, four words that stage.cc fills before the hook is installed.
        .globl  stage_hook_state
stage_hook_state:
stage_hook_next:
        .word   0, 0            // DOS's handler: offset, segment
stage_hook_key:
        .word   0               // scan code high, character low
stage_hook_function:
        .byte   0
stage_hook_armed:
        .byte   0
