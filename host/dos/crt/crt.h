// The run-time of the DOS programs: start-up (crt0.S, start.cc), the break
// key's handler (ctrlbreak.S), the C functions the compiler calls (crt.cc)
// and the free store (heap.cc). A program supplies `int main(int argc, char** argv)`:
// argv[0] is the program's path from the environment, the rest the command tail's words (split at
// blanks and tabs, as DOS's own COPY does, no quoting).
#pragma once

#include <cstdint>

namespace dos {

// The segment of the program's PSP (the command tail is at PSP:80h).
std::uint16_t PspSegment();

// Points INT 23h (Ctrl-C, Ctrl-Break) at a handler that only notes the key:
// the interrupted DOS call goes on and the program carries on running. DOS
// puts the old handler back when the program ends.
void CatchBreak();
// True once for each break key pressed since CatchBreak or the last call.
bool TakeBreak();

// Runs the functions registered with atexit (and static destructors) in
// reverse order, then ends the program with `status` (INT 21h AH=4Ch).
[[noreturn]] void ExitProgram(int status);

// Ends the program when the free store (heap.cc) runs out or the C++
// library meets an error it would throw: by default a line on standard error
// and status 203, the old run-time's heap overflow. A program may define its
// own, which must not return.
[[noreturn]] void LibraryFailure(const char* what);

}  // namespace dos
