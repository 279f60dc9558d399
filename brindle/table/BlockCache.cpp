/*
 * A per-thread cache that keeps up to 32 freed blocks of 64 KB to 64 MB, together at most 64 MB,
 * for reuse. AcquireBlock hands out the smallest kept block that fits a request and removes it
 * from the cache. ReleaseBlock keeps a returned block, dropping smaller kept blocks to make room,
 * or frees it. TakeBlock tries the cache and falls back to the system allocator, raising on
 * failure. SystemAllocate and SystemReallocate wrap malloc and realloc behind a hook that tests
 * can use to make allocations fail. Under AddressSanitizer a block is poisoned while it sits in
 * the cache.
 */
#include <brindle/table/BlockCache.h>

#include <brindle/object/Error.h>

#include <algorithm>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLE_ASAN 1
#endif
#endif
#if defined(BRINDLE_ASAN)
#include <sanitizer/asan_interface.h>
// Kept blocks are poisoned, so a text or record still pointing into a released block is reported.
#define BRINDLE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BRINDLE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BRINDLE_POISON(p, n) ((void)(p), (void)(n))
#define BRINDLE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace brindle::internal {

namespace {

// Blocks below this size are served well by the system allocator's own free lists; the larger ones are those
// it maps and unmaps, whose pages then fault in again on every document.
constexpr size_t kSmallest = 64 * 1024;
// Bounds on the cache: at most this many blocks, and at most kMaxBytes in all; a single block
// above kMaxBytes is never kept.
constexpr size_t kMaxBlocks = 32;
constexpr size_t kMaxBytes = 64 * 1024 * 1024;

// Parallel arrays: entries 0 to count-1 are live, and bytes is the sum of their sizes.
struct Cache {
  void* block[kMaxBlocks] = {};
  size_t size[kMaxBlocks] = {};
  size_t count = 0;
  size_t bytes = 0;
  // Runs at thread exit through the thread_local, freeing whatever the thread still keeps.
  ~Cache() {
    for (size_t i = 0; i < count; ++i) Drop(i);
  }
  // Frees the block only; the caller updates count and bytes.
  void Drop(size_t i) noexcept {
    BRINDLE_UNPOISON(block[i], size[i]);
    std::free(block[i]);
  }
};

Cache& ThreadCache() noexcept {
  thread_local Cache cache;
  return cache;
}

}  // namespace

void* AcquireBlock(size_t bytes, size_t& size, size_t most) noexcept {
  if (bytes < kSmallest) return nullptr;
  Cache& c = ThreadCache();
  size_t best = kMaxBlocks;
  for (size_t i = 0; i < c.count; ++i) {
    // The fit window is from bytes up to twice bytes plus 64 KB, capped by most: a request of 100
    // KB accepts kept blocks of 100 KB to 264 KB, and of those the smallest wins.
    if (c.size[i] >= bytes && c.size[i] <= std::min(bytes * 2 + kSmallest, most) &&
        (best == kMaxBlocks || c.size[i] < c.size[best]))
      best = i;
  }
  if (best == kMaxBlocks) return nullptr;
  void* p = c.block[best];
  size = c.size[best];
  BRINDLE_UNPOISON(p, size);
  c.bytes -= size;
  --c.count;
  // The last entry fills the hole, so the entries keep no order.
  c.block[best] = c.block[c.count];
  c.size[best] = c.size[c.count];
  return p;
}

bool (*gFailAllocation)() noexcept = nullptr;

void* SystemAllocate(size_t bytes) noexcept {
  if (gFailAllocation && gFailAllocation()) return nullptr;
  // A zero-byte request asks for one byte, so a null result means only that there was no memory.
  return std::malloc(bytes ? bytes : 1);
}

void* SystemReallocate(void* block, size_t bytes) noexcept {
  if (gFailAllocation && gFailAllocation()) return nullptr;
  return std::realloc(block, bytes ? bytes : 1);
}

void* TakeBlock(size_t bytes, size_t& size, size_t most) {
  if (void* p = AcquireBlock(bytes, size, most)) return p;
  size = bytes;
  void* p = SystemAllocate(bytes);
  if (!p) Raise(ErrorNumber::OutOfMemory);
  return p;
}

void ReleaseBlock(void* block, size_t size) noexcept {
  if (!block) return;
  Cache& c = ThreadCache();
  // Blocks too small to benefit, or too large for the byte bound, go straight back to the system.
  if (size < kSmallest || size > kMaxBytes) {
    std::free(block);
    return;
  }
  // Make room by dropping the smallest blocks kept.
  while (c.count > 0 && (c.count == kMaxBlocks || c.bytes + size > kMaxBytes)) {
    size_t smallest = 0;
    for (size_t i = 1; i < c.count; ++i)
      if (c.size[i] < c.size[smallest]) smallest = i;
    // Keeping the new block would cost a kept block at least as large, so the new one is freed
    // instead and larger blocks stay.
    if (c.size[smallest] >= size) {
      std::free(block);
      return;
    }
    c.Drop(smallest);
    // Drop does not touch the size array, so the dropped size can still be read here.
    c.bytes -= c.size[smallest];
    --c.count;
    c.block[smallest] = c.block[c.count];
    c.size[smallest] = c.size[c.count];
  }
  BRINDLE_POISON(block, size);
  c.block[c.count] = block;
  c.size[c.count] = size;
  ++c.count;
  c.bytes += size;
}

void TrimBlockCache() noexcept {
  Cache& c = ThreadCache();
  for (size_t i = 0; i < c.count; ++i) c.Drop(i);
  c.count = 0;
  c.bytes = 0;
}

}  // namespace brindle::internal
