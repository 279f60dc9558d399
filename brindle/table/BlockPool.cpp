#include <brindle/table/BlockPool.h>

#include <brindle/object/Error.h>
#include <brindle/table/BlockCache.h>

#include <cstdlib>
#include <cstring>

namespace brindle {

// ---- BlockPool ----

BlockPool::~BlockPool() {
  for (auto [chunk, size] : chunks_) internal::ReleaseBlock(chunk, size);
}

void* BlockPool::AllocateElsewhere(size_t bytes, size_t& usable) {
  const int k = ClassOf(bytes);
  if (k < 0) {
    usable = bytes;
    void* p = internal::SystemAllocate(bytes);
    if (!p) Raise(ErrorNumber::OutOfMemory);
    return p;
  }
  usable = size_t{32} << k;
  if (void* p = free_[k]) {
    std::memcpy(&free_[k], p, sizeof(void*));
    return p;
  }
  if (static_cast<size_t>(end_ - cur_) < usable) {
    // Chunks grow from 4 KB to 1 MB, so a small document holds little more than it uses.
    size_t size = 0;
    chunks_.reserve(chunks_.size() + 1);  // first: once the block is taken, keeping it must not fail
    char* c = static_cast<char*>(internal::TakeBlock(nextChunk_, size));
    chunks_.emplace_back(c, size);
    footprint_ += size;
    cur_ = c;
    end_ = c + size;
    if (nextChunk_ < 1024 * 1024) nextChunk_ *= 2;
  }
  void* p = cur_;
  cur_ += usable;
  return p;
}

void BlockPool::Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  const int k = ClassOf(bytes);
  if (k < 0) {
    std::free(block);
    return;
  }
  std::memcpy(block, &free_[k], sizeof(void*));
  free_[k] = block;
}

}  // namespace brindle
