#pragma once
// The pool that child and attribute lists of a node table come from.

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace brindle {

/// Storage for child and attribute lists: small blocks come from size classes carved out of large chunks and
/// are reused once freed, so a parse makes no allocation per list and dropping a document frees a few chunks.
class BlockPool {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();
  /// A block of at least `bytes`; `usable` receives how many bytes it really has.
  void* Allocate(size_t bytes, size_t& usable) {
    // Most blocks are small: the class's last freed block, else the next bytes of the current chunk.
    const int k = ClassOf(bytes);
    if (k >= 0) {
      usable = size_t{32} << k;
      if (void* p = free_[k]) {
        std::memcpy(&free_[k], p, sizeof(void*));
        return p;
      }
      if (static_cast<size_t>(end_ - cur_) >= usable) {
        void* p = cur_;
        cur_ += usable;
        return p;
      }
    }
    return AllocateElsewhere(bytes, usable);
  }
  /// Returns a block whose content spans `bytes` (header and used capacity) to the pool.
  void Free(void* block, size_t bytes) noexcept;
  /// Bytes held by the pool's chunks.
  size_t Footprint() const noexcept { return footprint_; }
  /// The size class (0 = 32 bytes, doubling) of a block of `bytes`; -1 for a large block kept by the system
  /// allocator.
  static int ClassOf(size_t bytes) noexcept {
    if (bytes > kLargest) return -1;
    return bytes <= 32 ? 0 : static_cast<int>(std::bit_width(bytes - 1)) - 5;
  }

 private:
  void* AllocateElsewhere(size_t bytes, size_t& usable);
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
