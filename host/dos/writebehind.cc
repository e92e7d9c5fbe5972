/*
 * Gathers small writes in a DOS memory block split into equal parts, one for each handle being
 * written. Write copies into the handle's part until the next bytes no longer fit, and then Flush
 * sends out what is held. A successful Write may therefore have stored nothing on the disk yet,
 * and Flush has to come before Forget.
 */
#include "host/dos/writebehind.h"

#include "host/dos/crt/bios.h"

namespace dos {

void WriteBehind::Acquire() {
  asked_ = true;
  std::uint16_t segment = 0, paragraphs = 0;
  if (AllocateUpTo(kMostParagraphs, kLeastParagraphs, segment, paragraphs) != 0) {
    return;  // no block: every write goes straight to DOS
  }
  segment_ = segment;
  blockBytes_ = static_cast<std::uint32_t>(paragraphs) * 16;
  partBytes_ = static_cast<std::uint16_t>(blockBytes_ / kParts / 16 * 16);
}

void WriteBehind::Release() {
  if (segment_ != 0) FreeMemory(segment_);
  segment_ = 0;
  blockBytes_ = 0;
  partBytes_ = 0;
  asked_ = false;
  for (Part& part : parts_) part = {};
}

WriteBehind::Part* WriteBehind::PartOf(std::uint16_t handle, bool take) {
  Part* free = nullptr;
  for (Part& part : parts_) {
    if (part.used && part.handle == handle) return &part;
    if (!part.used && free == nullptr) free = &part;
  }
  // Without a part, a write goes straight to DOS and a flush has nothing to do.
  if (!take || free == nullptr || partBytes_ == 0) return nullptr;
  *free = {true, handle, 0};
  return free;
}

Error WriteBehind::Flush(std::uint16_t handle, std::uint16_t& written, std::uint16_t& held) {
  written = held = 0;
  Part* part = PartOf(handle, false);
  if (part == nullptr || part->held == 0) return 0;
  const auto index = static_cast<std::uint16_t>(part - parts_);
  held = part->held;
  // Emptied whatever the outcome: a failed flush is not repeated, so the caller must check the
  // error and compare written with held.
  part->held = 0;
  return WriteFar(handle, segment_, static_cast<std::uint16_t>(index * partBytes_), held, written);
}

Error WriteBehind::Write(std::uint16_t handle, const void* bytes, std::uint16_t count,
                         std::uint16_t& written) {
  written = 0;
  if (!asked_) Acquire();
  Part* part = PartOf(handle, true);
  if (part == nullptr) return dos::Write(handle, bytes, count, written);
  if (count > partBytes_ - part->held) {
    std::uint16_t out, held;
    if (Error error = Flush(handle, out, held)) return error;
    if (out < held) return 0;  // the disk is full: nothing of these was written
    // The earlier bytes are already out, so writing directly keeps the file's order.
    if (count >= partBytes_) return dos::Write(handle, bytes, count, written);
  }
  const auto index = static_cast<std::uint16_t>(part - parts_);
  CopyToSegment(bytes, segment_, static_cast<std::uint16_t>(index * partBytes_ + part->held),
                count);
  part->held = static_cast<std::uint16_t>(part->held + count);
  written = count;
  return 0;
}

void WriteBehind::Forget(std::uint16_t handle) {
  // Bytes still held are dropped here, not written.
  if (Part* part = PartOf(handle, false)) *part = {};
}

}  // namespace dos
