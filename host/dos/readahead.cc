/*
 * Keeps one stretch of one file in a DOS memory block and serves reads from it. Both readers ask
 * for the block on first use, drop what it holds when the handle changes, and refill it when the
 * offset wanted is not held. ReadAt copies the bytes out, while ReadInPlace hands back a place in
 * the block that is good only until the next refill or Release. Without a large enough block, both
 * seek and read straight into the caller's memory.
 */
#include "host/dos/readahead.h"

#include "host/dos/crt/bios.h"

namespace dos {

void ReadAhead::Acquire() {
  // Set before the outcome is known, so that a refusal is not followed by a new request on every
  // read.
  asked_ = true;
  std::uint16_t segment = 0, paragraphs = 0;
  if (AllocateUpTo(kMostParagraphs, kLeastParagraphs, segment, paragraphs) != 0) {
    return;  // no block: reads go straight to the caller
  }
  segment_ = segment;
  blockBytes_ = static_cast<std::uint32_t>(paragraphs) * 16;
}

void ReadAhead::Release() {
  if (segment_ != 0) FreeMemory(segment_);
  segment_ = 0;
  blockBytes_ = 0;
  asked_ = false;
  handle_ = 0xFFFF;
  held_ = 0;
}

void ReadAhead::Forget(std::uint16_t handle) {
  // DOS gives handle numbers out again: bytes kept from a closed file would otherwise answer reads
  // of the next file with that number.
  if (asked_ && handle == handle_) Release();
}

Error ReadAhead::ReadAt(std::uint16_t handle, std::uint32_t offset, void* to, std::uint16_t count,
                        std::uint16_t& got) {
  got = 0;
  if (!asked_) Acquire();
  if (handle != handle_) {
    handle_ = handle;
    held_ = 0;
  }
  // Only a block that holds at least two reads saves a DOS call.
  const std::uint32_t fill = count == 0 ? 0 : blockBytes_ / count * count;
  // With a block of 65520 bytes, reads of 16384 give a fill of 49152, three reads' worth; reads of
  // 40000 give one and go direct.
  if (fill < 2u * count) {
    std::uint32_t at;
    if (Error error = Seek(handle, static_cast<std::int32_t>(offset), kFromStart, at)) {
      return error;
    }
    return Read(handle, to, count, got);
  }
  auto* into = static_cast<char*>(to);
  while (got < count) {
    const std::uint32_t want = offset + got;
    if (held_ == 0 || want < start_ || want >= start_ + held_) {
      // Emptied first, so that a failed seek or read cannot leave the old range described over
      // changed bytes.
      held_ = 0;
      std::uint32_t at;
      if (Error error = Seek(handle, static_cast<std::int32_t>(want), kFromStart, at)) {
        return error;
      }
      std::uint16_t read = 0;
      if (Error error = ReadFar(handle, segment_, 0, static_cast<std::uint16_t>(fill), read)) {
        return error;
      }
      if (read == 0) break;  // the file's end
      start_ = want;
      held_ = read;
    }
    const auto from = static_cast<std::uint16_t>(want - start_);
    const auto available = static_cast<std::uint16_t>(held_ - from);
    const auto take = static_cast<std::uint16_t>(count - got < available ? count - got : available);
    CopyFromSegment(segment_, from, into + got, take);
    got = static_cast<std::uint16_t>(got + take);
  }
  return 0;
}

Error ReadAhead::ReadInPlace(std::uint16_t handle, std::uint32_t offset, std::uint32_t count,
                             std::uint16_t unit, void* spare, std::uint16_t spareBytes,
                             std::uint16_t& segment, std::uint16_t& at, std::uint16_t& got) {
  got = 0;
  if (!asked_) Acquire();
  if (handle != handle_) {
    handle_ = handle;
    held_ = 0;
  }
  const std::uint32_t fill = unit == 0 ? 0 : blockBytes_ / unit * unit;
  if (fill < 2u * unit) {
    const std::uint32_t room = spareBytes / unit * unit;
    segment = DataSegment();
    at = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(spare));
    std::uint32_t position;
    if (Error error = Seek(handle, static_cast<std::int32_t>(offset), kFromStart, position)) {
      return error;
    }
    return Read(handle, spare, static_cast<std::uint16_t>(count < room ? count : room), got);
  }
  const std::uint32_t least = count < unit ? count : unit;
  // One whole unit held at the offset is enough to skip the refill. With 512 bytes held from 0 and
  // units of 128, a request for 512 at 384 gets 128, and the caller goes on from there.
  if (held_ == 0 || offset < start_ || offset - start_ + least > held_) {
    held_ = 0;
    std::uint32_t position;
    if (Error error = Seek(handle, static_cast<std::int32_t>(offset), kFromStart, position)) {
      return error;
    }
    std::uint16_t read = 0;
    const auto want = static_cast<std::uint16_t>(count < fill ? count : fill);
    if (Error error = ReadFar(handle, segment_, 0, want, read)) return error;
    if (read == 0) return 0;  // the file's end
    start_ = offset;
    held_ = read;
  }
  const std::uint32_t from = offset - start_;
  const std::uint32_t available = held_ - from;
  segment = segment_;
  at = static_cast<std::uint16_t>(from);
  got = static_cast<std::uint16_t>(count < available ? count : available);
  return 0;
}

}  // namespace dos
