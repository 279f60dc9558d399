#pragma once
// A per-thread cache of large memory blocks, so that parsing one document after another reuses memory the
// system has already handed out instead of returning it and faulting it in again.

#include <cstddef>
#include <cstdint>

namespace brindle::internal {

/// A block of at least `bytes` from the calling thread's cache, with `size` set to its real size; null when the
/// cache holds no block of a fitting size (at least `bytes`, at most about twice as large and at most `most`).
/// Blocks come from and go back to the system allocator (malloc and free).
void* AcquireBlock(size_t bytes, size_t& size, size_t most = SIZE_MAX) noexcept;

/// A block of at least `bytes`, from the cache when it holds a fitting one (no larger than `most`), else from the
/// system allocator, with `size` set to its real size. Raises error 7 when there is no memory.
void* TakeBlock(size_t bytes, size_t& size, size_t most = SIZE_MAX);

/// Gives a block of `size` bytes back: large blocks are kept for reuse up to a bound, the others are freed.
void ReleaseBlock(void* block, size_t size) noexcept;

/// Frees every block the calling thread's cache holds.
void TrimBlockCache() noexcept;

/// The library's own allocations from the system allocator (chunks, blocks, record storage, texts) go through
/// these two, which answer null when there is no memory, as malloc and realloc do.
void* SystemAllocate(size_t bytes) noexcept;
void* SystemReallocate(void* block, size_t bytes) noexcept;

/// Asked before each allocation through SystemAllocate and SystemReallocate: when it answers true, the allocation
/// fails. Null, and so never asked, unless a test that makes allocations fail sets it.
extern bool (*gFailAllocation)() noexcept;

}  // namespace brindle::internal
