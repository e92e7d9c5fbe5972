// Writes to files held back in a DOS memory block of their own, outside the
// data segment, and written out a part at a time: in DOSBox every DOS write
// of more than a few KB costs about the same, so one write of a 32 KB part
// costs what one of a 2 KB buffer does, while copying the buffer into the
// part costs far less. The block is shared by at most kParts files at once;
// a file without a part, or all of them when DOS has no block to give, is
// written straight through.
#pragma once

#include <cstdint>

#include "host/dos/crt/dosapi.h"

namespace dos {

class WriteBehind {
 public:
  // The largest block asked for: 4095 paragraphs, 16 bytes short of 64 KB.
  static constexpr std::uint16_t kMostParagraphs = 0x0FFF;
  // A smaller block is taken only down to this size, 8 KB.
  static constexpr std::uint16_t kLeastParagraphs = 0x0200;
  static constexpr int kParts = 2;

  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() { Release(); }

  // Writes `count` bytes from `bytes` (in the data segment) to `handle`,
  // held back while its part has room. `written` is short of `count` only
  // when DOS stored less: the disk is full. The block is asked of DOS on the
  // first call.
  Error Write(std::uint16_t handle, const void* bytes, std::uint16_t count, std::uint16_t& written);
  // Writes out what is held for `handle`; `written` as for Write.
  Error Flush(std::uint16_t handle, std::uint16_t& written, std::uint16_t& held);
  // Drops what is held for `handle`, unwritten, and frees its part.
  void Forget(std::uint16_t handle);
  // Gives the block back to DOS, dropping whatever it holds.
  void Release();

  // The block's size in bytes: 0 before the first write and when DOS had no
  // block of at least kLeastParagraphs to give.
  std::uint32_t BlockBytes() const { return blockBytes_; }

 private:
  struct Part {
    bool used = false;
    std::uint16_t handle = 0;
    std::uint16_t held = 0;  // bytes waiting to be written
  };
  void Acquire();
  Part* PartOf(std::uint16_t handle, bool take);

  std::uint16_t segment_ = 0;
  std::uint32_t blockBytes_ = 0;
  std::uint16_t partBytes_ = 0;
  bool asked_ = false;
  Part parts_[kParts];
};

}  // namespace dos
