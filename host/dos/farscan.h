// The record scan's inner loop over records outside the data segment, in C:
// GCC's named address spaces (__seg_fs) reach them through FS from -m16
// code, a byte or a word at a time, without copying them in (g++ has no
// named address spaces).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The first of records [from, count), `length` bytes each from
// `segment`:`offset`, whose field at `field` (a length byte and its
// characters) matches a key of `keyLength` characters, 0 to 2, `key`'s low
// byte first: the field's length cut to the key's is the key's, and its
// characters start with the key's. `count` when none does. FS is changed.
uint32_t FarFindRecord(uint16_t segment, uint16_t offset, uint32_t from, uint32_t count,
                       uint32_t length, uint32_t field, uint32_t keyLength, uint16_t key);

#ifdef __cplusplus
}
#endif
