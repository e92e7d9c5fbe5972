/*
 * Walks fixed-length records through FS with one pointer, comparing two-character keys as a single
 * word and shorter ones by length and first byte.
 */
#include "host/dos/farscan.h"

uint32_t FarFindRecord(uint16_t segment, uint16_t offset, uint32_t from, uint32_t count,
                       uint32_t length, uint32_t field, uint32_t keyLength, uint16_t key) {
  __asm__ volatile("movw %0, %%fs" : : "rm"(segment));
  typedef const __seg_fs uint8_t FarByte;
  typedef const __seg_fs uint16_t FarWord;
  FarByte* at = (FarByte*)(uintptr_t)(offset + from * length + field);
  if (keyLength == 2) {
    // Every record but about one in twelve fails the word compare.
    for (; from < count; ++from, at += length) {
      if (*(FarWord*)(at + 1) == key && at[0] >= 2) return from;
    }
    return count;
  }
  for (; from < count; ++from, at += length) {
    // A stored length of 5 counts as 2, so a one-character key matches only one-character fields.
    const uint32_t stored = at[0] < 2 ? at[0] : 2;
    if (stored == keyLength && (stored == 0 || at[1] == (uint8_t)key)) return from;
  }
  return count;
}
