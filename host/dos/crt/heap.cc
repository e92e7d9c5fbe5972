// The free store of the DOS programs: operator new and delete over one fixed
// arena in the data segment, first fit with free blocks merged on release,
// and the library's own failures (std::__throw_*), which -fno-exceptions
// code cannot throw. Every failure ends in dos::LibraryFailure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"

namespace {

// A block's header: its size in bytes, the header included, and whether it
// is in use. Blocks follow one another through the arena without gaps.
struct Block {
  std::uint16_t size;
  std::uint16_t used;
};
constexpr std::size_t kHeader = sizeof(Block);
constexpr std::size_t kArenaBytes = 16 * 1024;
// Kept back for the report of a failure: only usable once one has happened.
constexpr std::size_t kReserveBytes = 1024;

// Not cleared at start: only the first block's header is read before it is
// written, and Start writes it.
[[gnu::section(".noinit")]] alignas(4) unsigned char arena[kArenaBytes];
bool started = false;
bool failing = false;
// Every block below this offset is in use: the search for a free one starts
// here.
std::size_t firstFree = 0;

Block* At(std::size_t offset) {
  return reinterpret_cast<Block*>(arena + offset);
}

void Start() {
  *At(0) = {static_cast<std::uint16_t>(kArenaBytes), 0};
  started = true;
}

// The first free block of at least `bytes` (header included), split to size;
// nullptr when none is free within `limit` bytes of the arena.
void* FirstFit(std::size_t bytes, std::size_t limit) {
  bool allUsed = true;  // so far: firstFree can move past the blocks seen
  for (std::size_t at = firstFree; at < kArenaBytes; at += At(at)->size) {
    Block* block = At(at);
    if (block->used) {
      if (allUsed) firstFree = at + block->size;
      continue;
    }
    allUsed = false;
    // Merge the free blocks that follow into this one.
    while (at + block->size < kArenaBytes && !At(at + block->size)->used) {
      block->size = static_cast<std::uint16_t>(block->size + At(at + block->size)->size);
    }
    if (block->size < bytes || at + bytes > limit) continue;
    if (block->size - bytes >= kHeader + 4) {
      *At(at + bytes) = {static_cast<std::uint16_t>(block->size - bytes), 0};
      block->size = static_cast<std::uint16_t>(bytes);
    }
    block->used = 1;
    if (at == firstFree) firstFree = at + block->size;
    return arena + at + kHeader;
  }
  return nullptr;
}

void* Allocate(std::size_t size) {
  if (!started) Start();
  if (size < kArenaBytes) {
    const std::size_t bytes = (size + kHeader + 3) & ~std::size_t{3};
    if (void* memory = FirstFit(bytes, failing ? kArenaBytes : kArenaBytes - kReserveBytes)) {
      return memory;
    }
  }
  failing = true;
  dos::LibraryFailure("out of memory");
}

void Release(void* memory) {
  if (memory == nullptr) return;
  unsigned char* header = static_cast<unsigned char*>(memory) - kHeader;
  reinterpret_cast<Block*>(header)->used = 0;
  firstFree = std::min<std::size_t>(firstFree, static_cast<std::size_t>(header - arena));
}

}  // namespace

namespace dos {

// Programs that have a report of their own replace this one.
[[gnu::weak]] void LibraryFailure(const char* what) {
  std::uint16_t written;
  std::size_t length = 0;
  while (what[length] != '\0') ++length;
  Write(kStdErr, what, static_cast<std::uint16_t>(length), written);
  Write(kStdErr, "\r\n", 2, written);
  Exit(203);
}

}  // namespace dos

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* memory) noexcept {
  Release(memory);
}
void operator delete[](void* memory) noexcept {
  Release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  Release(memory);
}

// What the library's header code calls where it would throw.
namespace std {
void __throw_bad_alloc() {
  dos::LibraryFailure("out of memory");
}
void __throw_length_error(const char*) {
  dos::LibraryFailure("a string grew too long");
}
void __throw_logic_error(const char*) {
  dos::LibraryFailure("a library call was misused");
}
void __throw_out_of_range_fmt(const char*, ...) {
  dos::LibraryFailure("an index out of range");
}
void __throw_out_of_range(const char*) {
  dos::LibraryFailure("an index out of range");
}
void __throw_bad_array_new_length() {
  dos::LibraryFailure("out of memory");
}
}  // namespace std
