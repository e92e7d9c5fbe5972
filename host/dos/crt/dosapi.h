// DOS services (INT 21h) for the real-mode programs built with g++ -m16.
// Each wrapper returns the DOS error code, 0 on success (the carry flag
// clear), and hands its results back through references. Every register DOS
// may change is declared as an output, so the compiler keeps nothing there.
// Pointers are offsets in the data segment, which DS and ES always hold.
// Everything here is in DOS 3.3 and later.
#pragma once

#include <cstdint>

namespace dos {

using Error = std::uint16_t;  // 0, or a DOS error code (2 file not found, 5 access denied, ...)

// Standard handles that DOS opens for every program.
inline constexpr std::uint16_t kStdIn = 0;
inline constexpr std::uint16_t kStdOut = 1;
inline constexpr std::uint16_t kStdErr = 2;

// Open modes (INT 21h AH=3Dh, AL).
inline constexpr std::uint8_t kReadOnly = 0x00;
inline constexpr std::uint8_t kWriteOnly = 0x01;

// Seek origins (INT 21h AH=42h, AL).
inline constexpr std::uint8_t kFromStart = 0;
inline constexpr std::uint8_t kFromEnd = 2;

// A call that sets the carry flag on failure and returns AX: the error code
// on failure. `ax` goes in with the function number and comes back as AX.
#define MORVANE_DOS_CALL(carry, ax, ...) \
  asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax)__VA_ARGS__ : "cc", "memory")

// Writes `count` bytes to a handle (AH=40h); `written` may fall short on a
// full disk, which is no error to DOS.
inline Error Write(std::uint16_t handle, const void* bytes, std::uint16_t count,
                   std::uint16_t& written) {
  bool carry;
  std::uint32_t ax = 0x4000;
  MORVANE_DOS_CALL(carry, ax, : "b"(handle), "c"(count), "d"(bytes));
  written = carry ? 0 : static_cast<std::uint16_t>(ax);
  return carry ? static_cast<Error>(ax) : 0;
}

// Reads up to `count` bytes from a handle (AH=3Fh); `got` is 0 at the end.
inline Error Read(std::uint16_t handle, void* bytes, std::uint16_t count, std::uint16_t& got) {
  bool carry;
  std::uint32_t ax = 0x3F00;
  MORVANE_DOS_CALL(carry, ax, : "b"(handle), "c"(count), "d"(bytes));
  got = carry ? 0 : static_cast<std::uint16_t>(ax);
  return carry ? static_cast<Error>(ax) : 0;
}

// Reads (AH=3Fh) or writes (AH=40h) up to `count` bytes between a handle and
// `segment`:`offset`, outside the data segment; `moved` is 0 on an error. DS
// holds `segment` during the call only.
inline Error TransferFar(std::uint32_t function, std::uint16_t handle, std::uint16_t segment,
                         std::uint16_t offset, std::uint16_t count, std::uint16_t& moved) {
  bool carry;
  std::uint32_t ax = function << 8;
  asm volatile("pushw %%ds\n\tmovw %w5, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "=@ccc"(carry), "+a"(ax)
               : "b"(handle), "c"(count), "d"(offset), "r"(segment)
               : "cc", "memory");
  moved = carry ? 0 : static_cast<std::uint16_t>(ax);
  return carry ? static_cast<Error>(ax) : 0;
}

// Reads into `segment`:`offset`; `got` is 0 at the end.
inline Error ReadFar(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset,
                     std::uint16_t count, std::uint16_t& got) {
  return TransferFar(0x3F, handle, segment, offset, count, got);
}

// Writes `count` bytes from `segment`:`offset`, as Write does from the data segment.
inline Error WriteFar(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset,
                      std::uint16_t count, std::uint16_t& written) {
  return TransferFar(0x40, handle, segment, offset, count, written);
}

// The data segment, which DS, ES and SS hold.
inline std::uint16_t DataSegment() {
  std::uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// Opens an existing file (AH=3Dh) with one of the open modes.
inline Error Open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  bool carry;
  std::uint32_t ax = 0x3D00u | mode;
  MORVANE_DOS_CALL(carry, ax, : "d"(name));
  handle = static_cast<std::uint16_t>(ax);
  return carry ? static_cast<Error>(ax) : 0;
}

// Creates a file, or truncates an existing one, with the given attributes
// (AH=3Ch), open for reading and writing.
inline Error Create(const char* name, std::uint16_t attributes, std::uint16_t& handle) {
  bool carry;
  std::uint32_t ax = 0x3C00;
  MORVANE_DOS_CALL(carry, ax, : "c"(attributes), "d"(name));
  handle = static_cast<std::uint16_t>(ax);
  return carry ? static_cast<Error>(ax) : 0;
}

// Closes a handle (AH=3Eh).
inline Error Close(std::uint16_t handle) {
  bool carry;
  std::uint32_t ax = 0x3E00;
  MORVANE_DOS_CALL(carry, ax, : "b"(handle));
  return carry ? static_cast<Error>(ax) : 0;
}

// Moves a handle's position (AH=42h) by a signed `distance` from an origin;
// `position` receives the new position from the start.
inline Error Seek(std::uint16_t handle, std::int32_t distance, std::uint8_t origin,
                  std::uint32_t& position) {
  bool carry;
  std::uint32_t ax = 0x4200u | origin;
  const auto raw = static_cast<std::uint32_t>(distance);
  std::uint32_t dx = raw & 0xFFFF;
  MORVANE_DOS_CALL(carry, ax, , "+d"(dx) : "b"(handle), "c"(raw >> 16));
  position = (dx & 0xFFFF) << 16 | (ax & 0xFFFF);
  return carry ? static_cast<Error>(ax) : 0;
}

// Puts a file's buffers and directory entry on the disk (AH=68h, DOS 3.3).
inline Error Commit(std::uint16_t handle) {
  bool carry;
  std::uint32_t ax = 0x6800;
  MORVANE_DOS_CALL(carry, ax, : "b"(handle));
  return carry ? static_cast<Error>(ax) : 0;
}

// Renames or moves a file within a drive (AH=56h); the new name must not exist.
inline Error Rename(const char* from, const char* to) {
  bool carry;
  std::uint32_t ax = 0x5600;
  MORVANE_DOS_CALL(carry, ax, : "d"(from), "D"(to));
  return carry ? static_cast<Error>(ax) : 0;
}

// Deletes a file (AH=41h).
inline Error Delete(const char* name) {
  bool carry;
  std::uint32_t ax = 0x4100;
  MORVANE_DOS_CALL(carry, ax, : "d"(name));
  return carry ? static_cast<Error>(ax) : 0;
}

// A file's or directory's attributes (AX=4300h): read-only 0x01, hidden
// 0x02, system 0x04, directory 0x10, archive 0x20.
inline Error GetAttributes(const char* name, std::uint16_t& attributes) {
  bool carry;
  std::uint32_t ax = 0x4300;
  std::uint32_t cx = 0;
  MORVANE_DOS_CALL(carry, ax, , "+c"(cx) : "d"(name));
  attributes = static_cast<std::uint16_t>(cx);
  return carry ? static_cast<Error>(ax) : 0;
}

// Sets a file's attributes (AX=4301h).
inline Error SetAttributes(const char* name, std::uint16_t attributes) {
  bool carry;
  std::uint32_t ax = 0x4301;
  MORVANE_DOS_CALL(carry, ax, : "c"(attributes), "d"(name));
  return carry ? static_cast<Error>(ax) : 0;
}

// The disk transfer area that a directory search fills (AH=4Eh/4Fh).
struct FindData {
  std::uint8_t reserved[21];  // DOS's own state between the calls
  std::uint8_t attributes;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  char name[13];  // NAME.EXT, zero-terminated
} __attribute__((packed));
static_assert(sizeof(FindData) == 43);

// Makes `area` the disk transfer area (AH=1Ah); no error is possible.
inline void SetTransferArea(FindData& area) {
  std::uint32_t ax = 0x1A00;
  asm volatile("int $0x21" : "+a"(ax) : "d"(&area) : "cc", "memory");
}

// The first entry matching a pattern with wildcards (AH=4Eh), of the kinds
// the attribute mask admits; `area` is made the transfer area and receives
// it. Error 18 (no more files) when there is none.
inline Error FindFirst(const char* pattern, std::uint16_t attributeMask, FindData& area) {
  SetTransferArea(area);
  bool carry;
  std::uint32_t ax = 0x4E00;
  MORVANE_DOS_CALL(carry, ax, : "c"(attributeMask), "d"(pattern));
  return carry ? static_cast<Error>(ax) : 0;
}

// The next matching entry (AH=4Fh) of the search held in `area`.
inline Error FindNext(FindData& area) {
  SetTransferArea(area);
  bool carry;
  std::uint32_t ax = 0x4F00;
  MORVANE_DOS_CALL(carry, ax, :);
  return carry ? static_cast<Error>(ax) : 0;
}

struct Date {
  std::uint16_t year;      // 1980 to 2099
  std::uint8_t month;      // 1 to 12
  std::uint8_t day;        // 1 to 31
  std::uint8_t dayOfWeek;  // 0 = Sunday
};

// Today's date from DOS (AH=2Ah).
inline Date GetDate() {
  std::uint32_t ax = 0x2A00;
  std::uint32_t cx, dx;
  asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc", "memory");
  return {static_cast<std::uint16_t>(cx), static_cast<std::uint8_t>(dx >> 8),
          static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(ax)};
}

// Device information word bits (AX=4400h).
inline constexpr std::uint16_t kIsDevice = 0x80;      // a device, not a disk file
inline constexpr std::uint16_t kIsConsoleIn = 0x01;   // device: the console's input
inline constexpr std::uint16_t kIsConsoleOut = 0x02;  // device: the console's output
inline constexpr std::uint16_t kIsNulDevice = 0x04;   // device: NUL, which discards writes
inline constexpr std::uint16_t kIsRawDevice = 0x20;   // device: binary mode (no ^C, no echo)

// The device information word of a handle (AX=4400h).
inline Error GetDeviceInfo(std::uint16_t handle, std::uint16_t& info) {
  bool carry;
  std::uint32_t ax = 0x4400;
  std::uint32_t dx = 0;
  MORVANE_DOS_CALL(carry, ax, , "+d"(dx) : "b"(handle));
  info = static_cast<std::uint16_t>(dx);
  return carry ? static_cast<Error>(ax) : 0;
}

// Sets a device's information word (AX=4401h); only the low byte counts,
// e.g. kIsRawDevice for keys one at a time without echo.
inline Error SetDeviceInfo(std::uint16_t handle, std::uint16_t info) {
  bool carry;
  std::uint32_t ax = 0x4401;
  MORVANE_DOS_CALL(carry, ax, : "b"(handle), "d"(info & 0xFF));
  return carry ? static_cast<Error>(ax) : 0;
}

// True when standard input has a character waiting (AH=0Bh).
inline bool InputReady() {
  std::uint32_t ax = 0x0B00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
  return (ax & 0xFF) != 0;
}

// An interrupt vector (AH=35h) as segment and offset.
inline void GetVector(std::uint8_t number, std::uint16_t& segment, std::uint16_t& offset) {
  std::uint32_t ax = 0x3500u | number;
  std::uint32_t bx, cx;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%cx\n\tpopw %%es"
               : "+a"(ax), "=b"(bx), "=c"(cx)
               :
               : "cc", "memory");
  segment = static_cast<std::uint16_t>(cx);
  offset = static_cast<std::uint16_t>(bx);
}

// Points an interrupt vector (AH=25h) at segment:offset.
inline void SetVector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t ax = 0x2500u | number;
  asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "c"(segment), "d"(offset)
               : "cc", "memory");
}

// DOS's BREAK setting (AX=3300h/3301h): when on, Ctrl-C is looked for in
// every DOS call, not only in console ones.
inline bool GetBreakChecking() {
  std::uint32_t ax = 0x3300;
  std::uint32_t dx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
  return (dx & 0xFF) != 0;
}
inline void SetBreakChecking(bool on) {
  std::uint32_t ax = 0x3301;
  std::uint32_t dx = on ? 1 : 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
}

// A memory block of `paragraphs` 16-byte units (AH=48h), outside the
// program's own memory: `segment` receives its segment. On error 8 (not
// enough memory) `largest` receives the most paragraphs DOS could give.
inline Error AllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment,
                            std::uint16_t& largest) {
  bool carry;
  std::uint32_t ax = 0x4800;
  std::uint32_t bx = paragraphs;
  MORVANE_DOS_CALL(carry, ax, , "+b"(bx) :);
  segment = carry ? 0 : static_cast<std::uint16_t>(ax);
  largest = carry ? static_cast<std::uint16_t>(bx) : paragraphs;
  return carry ? static_cast<Error>(ax) : 0;
}

// A block of `most` paragraphs or, when DOS has less, of all it has if that
// is at least `least`: `paragraphs` receives the size taken. On an error
// nothing is taken.
inline Error AllocateUpTo(std::uint16_t most, std::uint16_t least, std::uint16_t& segment,
                          std::uint16_t& paragraphs) {
  Error error = AllocateMemory(most, segment, paragraphs);
  if (error == 8 && paragraphs >= least) error = AllocateMemory(paragraphs, segment, paragraphs);
  return error;
}

// Gives a block from AllocateMemory back to DOS (AH=49h).
inline Error FreeMemory(std::uint16_t segment) {
  bool carry;
  std::uint32_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(carry), "+a"(ax)
               : "r"(segment)
               : "cc", "memory");
  return carry ? static_cast<Error>(ax) : 0;
}

// Ends the program with an exit status (AH=4Ch), seen as ERRORLEVEL.
[[noreturn]] inline void Exit(std::uint8_t status) {
  asm volatile("int $0x21" : : "a"(0x4C00u | status) : "memory");
  __builtin_unreachable();
}

#undef MORVANE_DOS_CALL

}  // namespace dos
