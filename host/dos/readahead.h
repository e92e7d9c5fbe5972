// Reads of a file at given offsets, served from a DOS memory block of its own
// outside the data segment, which one DOS read fills with nearly 64 KB at a
// time; the bytes asked for are then copied into the data segment. In DOSBox
// every DOS read of more than a few KB costs about the same, so four 16 KB
// reads cost what one read of the block does, while the copy costs far less.
// When DOS has no block to give, each read goes straight into the caller's
// buffer instead.
#pragma once

#include <cstdint>

#include "host/dos/crt/dosapi.h"

namespace dos {

class ReadAhead {
 public:
  // The largest block asked for: 4095 paragraphs, 16 bytes short of 64 KB.
  static constexpr std::uint16_t kMostParagraphs = 0x0FFF;
  // A smaller block is taken only down to this size, 32 KB.
  static constexpr std::uint16_t kLeastParagraphs = 0x0800;

  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() { Release(); }  // the block goes back when the program ends normally

  // Reads up to `count` bytes of `handle` from `offset` into `to`; `got` is
  // short of `count` only at the file's end. The block is filled from the
  // offset asked for with as many times `count` bytes as it holds, so that a
  // reader that goes on in steps of `count` meets each block's end exactly.
  // The handle's position in the file afterwards is wherever the last DOS read
  // left it. The block is asked of DOS on the first call.
  Error ReadAt(std::uint16_t handle, std::uint32_t offset, void* to, std::uint16_t count,
               std::uint16_t& got);

  // Reads up to `count` bytes of `handle` from `offset` where they can stay:
  // in the block, filled from there with as many times `unit` bytes as it
  // holds, or, when there is no block that holds two units, in `spare`
  // (`spareBytes`, in the data segment) as many times `unit` bytes as fit.
  // `segment`:`at` receives where they are; `got` is short of what was asked
  // for only at the file's end. Bytes the block holds already are not read
  // again.
  Error ReadInPlace(std::uint16_t handle, std::uint32_t offset, std::uint32_t count,
                    std::uint16_t unit, void* spare, std::uint16_t spareBytes,
                    std::uint16_t& segment, std::uint16_t& at, std::uint16_t& got);

  // Called when `handle` is closed: when the block serves it, gives the block
  // back to DOS; a later read asks for one again.
  void Forget(std::uint16_t handle);

  // Gives the block back to DOS, if it holds one.
  void Release();

  // The block's size in bytes: 0 before the first read and when DOS had no
  // block of at least kLeastParagraphs to give.
  std::uint32_t BlockBytes() const { return blockBytes_; }

 private:
  void Acquire();

  std::uint16_t segment_ = 0;
  std::uint32_t blockBytes_ = 0;
  bool asked_ = false;             // DOS was asked for a block since the last Release
  std::uint16_t handle_ = 0xFFFF;  // the file last read, whose bytes the block holds
  std::uint32_t start_ = 0;        // the offset in that file of the block's first byte
  std::uint16_t held_ = 0;         // how many bytes from there it holds; 0 for none
};

}  // namespace dos
