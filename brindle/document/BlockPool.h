#pragma once
// The pool that child and attribute lists of a node table come from.

#include <brindle/export.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace brindle {

/// Storage for child and attribute lists: small blocks come from size classes carved out of large chunks and
/// are reused once freed, so a parse makes no allocation per list and dropping a document frees a few chunks.
class BRINDLE_API BlockPool {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();
  /// A block of at least `bytes`; `usable` receives how many bytes it really has.
  void* Allocate(size_t bytes, size_t& usable);
  /// Returns a block whose content spans `bytes` (header and used capacity) to the pool.
  void Free(void* block, size_t bytes) noexcept;
  /// Bytes held by the pool's chunks.
  size_t Footprint() const noexcept { return footprint_; }
  /// The size class (0 = 32 bytes, doubling) of a block of `bytes`; -1 for a large block kept by the system
  /// allocator.
  static int ClassOf(size_t bytes) noexcept {
    if (bytes > kLargest) return -1;
    int k = 0;
    while ((size_t{32} << k) < bytes) ++k;
    return k;
  }

 private:
  static constexpr size_t kLargest = 2048;
  static constexpr int kClasses = 7;
  void* free_[kClasses] = {};
  std::vector<std::pair<char*, size_t>> chunks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t nextChunk_ = 4096;
  size_t footprint_ = 0;
};

}  // namespace brindle
