// The PC beneath DOS for the real-mode programs built with g++ -m16: memory
// outside the data segment, the BIOS video services (INT 10h), the text
// screen's memory, the speaker (timer channel 2 and port 61h) and pauses.
// Everything here is on any 386 PC with a CGA, EGA, VGA or monochrome card.
#pragma once

#include <cstdint>

namespace dos {

// ---- Memory in other segments ----------------------------------------------
// gcc keeps DS, ES and SS on the data segment and never uses FS, so FS
// reaches any other segment (a 386 has it). Offsets go in a 32-bit register
// with the upper half zero, as everything in -m16 code does.

inline std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline std::uint32_t PeekLong(std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t value;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(segment), "r"(value), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
}

// Copies `count` bytes from `segment`:`offset` to `to` in the data segment,
// four at a time with the odd ones after; `offset` + `count` stays within
// the segment.
inline void CopyFromSegment(std::uint16_t segment, std::uint16_t offset, void* to,
                            std::uint16_t count) {
  std::uint32_t from = offset;
  auto into = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to));
  std::uint32_t longs = count / 4u;
  std::uint32_t rest = count % 4u;
  asm volatile(
      "movw %w4, %%fs\n\t"
      "rep movsl %%fs:(%%esi), %%es:(%%edi)\n\t"
      "movl %3, %%ecx\n\t"
      "rep movsb %%fs:(%%esi), %%es:(%%edi)"
      : "+S"(from), "+D"(into), "+c"(longs), "+r"(rest)
      : "r"(segment)
      : "memory");
}

// Copies `count` bytes from `from` in the data segment to `segment`:`offset`,
// as CopyFromSegment does the other way; ES holds `segment` meanwhile.
inline void CopyToSegment(const void* from, std::uint16_t segment, std::uint16_t offset,
                          std::uint16_t count) {
  auto source = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(from));
  std::uint32_t into = offset;
  std::uint32_t longs = count / 4u;
  std::uint32_t rest = count % 4u;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w4, %%es\n\t"
      "rep movsl (%%esi), %%es:(%%edi)\n\t"
      "movl %3, %%ecx\n\t"
      "rep movsb (%%esi), %%es:(%%edi)\n\t"
      "popw %%es"
      : "+S"(source), "+D"(into), "+c"(longs), "+r"(rest)
      : "r"(segment)
      : "memory");
}

// The offset of the first zero byte in `segment` from `offset` on, among at
// most `count` bytes (`offset` + `count` within the segment); `offset` +
// `count` when there is none. One string scan.
inline std::uint16_t FindZeroByte(std::uint16_t segment, std::uint16_t offset,
                                  std::uint16_t count) {
  if (count == 0) return offset;
  std::uint32_t at = offset;
  std::uint32_t left = count;
  bool found;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w4, %%es\n\t"
      "repne scasb %%es:(%%edi)\n\t"
      "popw %%es"
      : "=@ccz"(found), "+D"(at), "+c"(left)
      : "a"(0u), "r"(segment)
      : "memory");
  return static_cast<std::uint16_t>(found ? at - 1 : offset + count);
}

// Copies `count` words within `segment`, from `from` to `to` (below it, or
// apart), as one string move; `from`, `to` + 2 * `count` stay within it.
inline void MoveWordsWithin(std::uint16_t segment, std::uint16_t from, std::uint16_t to,
                            std::uint16_t count) {
  std::uint32_t source = from;
  std::uint32_t into = to;
  std::uint32_t words = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "movw %w3, %%fs\n\t"
      "rep movsw %%fs:(%%esi), %%es:(%%edi)\n\t"
      "popw %%es"
      : "+S"(source), "+D"(into), "+c"(words)
      : "r"(segment)
      : "memory");
}

// Stores `value` in `count` words of `segment` from `offset` on, as one string
// store; `offset` + 2 * `count` stays within it.
inline void FillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value,
                      std::uint16_t count) {
  std::uint32_t into = offset;
  std::uint32_t words = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosw %%ax, %%es:(%%edi)\n\t"
      "popw %%es"
      : "+D"(into), "+c"(words)
      : "a"(value), "r"(segment)
      : "memory");
}

// ---- BIOS video (INT 10h) --------------------------------------------------
// Some BIOSes change BP in these calls, so it is saved around each one; the
// other registers they may change are outputs.

#define MORVANE_VIDEO_CALL(...) \
  asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp" __VA_ARGS__ : "cc", "memory")

// The video mode (AH=0Fh): AL the mode, AH the columns, BH the active page.
inline void GetVideoMode(std::uint8_t& mode, std::uint8_t& columns, std::uint8_t& page) {
  std::uint32_t ax = 0x0F00, bx = 0;
  MORVANE_VIDEO_CALL( : "+a"(ax), "+b"(bx) :);
  mode = static_cast<std::uint8_t>(ax);
  columns = static_cast<std::uint8_t>(ax >> 8);
  page = static_cast<std::uint8_t>(bx >> 8);
}

// Sets a video mode (AH=00h), which clears the screen: 3 is 80x25 colour text.
inline void SetVideoMode(std::uint8_t mode) {
  std::uint32_t ax = mode;
  MORVANE_VIDEO_CALL( : "+a"(ax) :);
}

// Moves the cursor of page 0 (AH=02h); column and row from 0.
inline void SetCursor(std::uint8_t column, std::uint8_t row) {
  std::uint32_t ax = 0x0200;
  MORVANE_VIDEO_CALL( : "+a"(ax) : "b"(0u), "d"(static_cast<std::uint32_t>(row) << 8 | column));
}

// The cursor of page 0 (AH=03h); column and row from 0.
inline void GetCursor(std::uint8_t& column, std::uint8_t& row) {
  std::uint32_t ax = 0x0300, cx, dx;
  MORVANE_VIDEO_CALL( : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(0u));
  column = static_cast<std::uint8_t>(dx);
  row = static_cast<std::uint8_t>(dx >> 8);
}

// The character and attribute under the cursor of page 0 (AH=08h).
inline void ReadCell(std::uint8_t& character, std::uint8_t& attribute) {
  std::uint32_t ax = 0x0800;
  MORVANE_VIDEO_CALL( : "+a"(ax) : "b"(0u));
  character = static_cast<std::uint8_t>(ax);
  attribute = static_cast<std::uint8_t>(ax >> 8);
}

// Writes a character and attribute `count` times from the cursor of page 0
// (AH=09h); the cursor stays where it is.
inline void WriteCells(std::uint8_t character, std::uint8_t attribute, std::uint16_t count) {
  std::uint32_t ax = 0x0900u | character;
  MORVANE_VIDEO_CALL( : "+a"(ax) : "b"(static_cast<std::uint32_t>(attribute)), "c"(count));
}

// Fills the window from (left, top) to (right, bottom), inclusive and from 0,
// with blanks in `attribute` (AH=06h, AL=0).
inline void ClearWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                        std::uint8_t bottom, std::uint8_t attribute) {
  std::uint32_t ax = 0x0600;
  MORVANE_VIDEO_CALL(
      : "+a"(ax)
      : "b"(static_cast<std::uint32_t>(attribute) << 8),
        "c"(static_cast<std::uint32_t>(top) << 8 | left),
        "d"(static_cast<std::uint32_t>(bottom) << 8 | right));
}

#undef MORVANE_VIDEO_CALL

// ---- The text screen's memory ----------------------------------------------
// 80x25 cells of a character byte and an attribute byte (background << 4 |
// foreground), row by row, on page 0.

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// The segment of the text screen: B000h for a monochrome card (mode 7),
// B800h for the others.
inline std::uint16_t TextScreenSegment() {
  std::uint8_t mode, columns, page;
  GetVideoMode(mode, columns, page);
  return mode == 7 ? 0xB000 : 0xB800;
}

inline std::uint16_t CellOffset(int column, int row) {
  return static_cast<std::uint16_t>((row * kScreenColumns + column) * 2);
}

// Puts a character and attribute in a cell; column and row from 0.
inline void PutCell(std::uint16_t screen, int column, int row, std::uint8_t character,
                    std::uint8_t attribute) {
  PokeWord(screen, CellOffset(column, row), static_cast<std::uint16_t>(attribute << 8 | character));
}

// ---- BIOS keyboard (INT 16h) -----------------------------------------------

// True when a key waits in the BIOS buffer (AH=01h); `key` then holds it
// (scan code high, character low) without taking it.
inline bool PeekKey(std::uint16_t& key) {
  bool empty;
  std::uint32_t ax = 0x0100;
  asm volatile("int $0x16" : "=@ccz"(empty), "+a"(ax) : : "cc", "memory");
  key = static_cast<std::uint16_t>(ax);
  return !empty;
}

// Takes the next key from the BIOS buffer, waiting for one (AH=00h): scan
// code high, character low (0 or E0h for cursor and function keys; 0000h
// after Ctrl-Break).
inline std::uint16_t TakeKey() {
  std::uint32_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
  return static_cast<std::uint16_t>(ax);
}

// Stores a key at the end of the BIOS buffer, as if it had been typed
// (AH=05h, AT BIOS and later): scan code high, character low. False when the
// buffer is full.
inline bool StoreKey(std::uint16_t key) {
  std::uint32_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "cc", "memory");
  return (ax & 0xFF) == 0;
}

// ---- I/O ports ------------------------------------------------------------

inline void OutByte(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t InByte(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

// ---- The speaker -----------------------------------------------------------

// Sounds a continuous tone: timer channel 2 as a square wave of `hertz`
// (19 to 20000), gated to the speaker through port 61h bits 0 and 1.
inline void SpeakerOn(unsigned hertz) {
  if (hertz < 19) hertz = 19;
  const unsigned divisor = 1193182u / hertz;
  OutByte(0x43, 0xB6);  // channel 2, low byte then high byte, mode 3
  OutByte(0x42, static_cast<std::uint8_t>(divisor));
  OutByte(0x42, static_cast<std::uint8_t>(divisor >> 8));
  OutByte(0x61, static_cast<std::uint8_t>(InByte(0x61) | 0x03));
}

inline void SpeakerOff() {
  OutByte(0x61, static_cast<std::uint8_t>(InByte(0x61) & ~0x03));
}

// ---- Time ------------------------------------------------------------------

// The BIOS tick count at 0040:006Ch, 18.2 ticks a second since midnight,
// read in one instruction so that the timer cannot change it halfway.
inline std::uint32_t BiosTicks() {
  return PeekLong(0x40, 0x6C);
}

// Waits about `milliseconds`: the AT BIOS wait (INT 15h AH=86h, in
// microseconds); where the BIOS refuses it, whole BIOS ticks of 55 ms,
// rounded up.
inline void Wait(unsigned milliseconds) {
  const std::uint32_t micro = milliseconds * 1000u;
  bool carry;
  std::uint32_t ax = 0x8600;
  asm volatile("int $0x15"
               : "=@ccc"(carry), "+a"(ax)
               : "c"(micro >> 16), "d"(micro & 0xFFFF)
               : "memory");
  if (!carry) return;
  const std::uint32_t ticks = (milliseconds * 182u + 9999u) / 10000u;
  const std::uint32_t start = BiosTicks();
  while (BiosTicks() - start < ticks) {
    // A tick that passes midnight restarts the count at 0; stop there.
    if (BiosTicks() < start) break;
  }
}

}  // namespace dos
