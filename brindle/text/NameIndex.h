#pragma once
// The positions of a growing list of names (the attributes of an element, or of a tag being read) by their
// hashes, for lists long enough that a search from the first name costs more than hashing.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brindle {

/// Open addressing over the first position of each name, at most half full. On a long list the slots lie far
/// beyond the caches, so a filter of two bits per slot answers most lookups of a name the list lacks without
/// touching them, and the names read wait in a batch until 64 of them go into their slots together, their slots
/// fetched ahead. `Traits` gives `static uint32_t Hash(std::u16string_view)` and `static bool Equal(a, b)`
/// (names equal under Equal must have equal hashes). The list itself stays with its owner: each call that
/// needs names takes `nameAt(position)`, which gives the name at a position below the count read.
template <class Traits>
class NameIndex {
 public:
  /// Forgets every name (keeping the memory).
  void Clear() noexcept {
    slots_.clear();
    filter_.clear();
    waiting_.clear();
    count_ = 0;
  }
  /// The names read: positions 0 to Count() - 1.
  size_t Count() const noexcept { return count_; }

  /// Reads the names from Count() up to `count` - 1 (the list grew by appends).
  template <class NameAt>
  void Read(size_t count, const NameAt& nameAt) {
    if (count * 2 + 2 > slots_.size()) Grow(std::bit_ceil(std::max<size_t>(64, count * 2 + 2)), nameAt);
    while (count_ < count) {
      const uint32_t h = Traits::Hash(nameAt(count_));
      Filter(h);
      waiting_.push_back(h);  // within the room reserved: no allocation to fail
      ++count_;
      if (waiting_.size() == kBatch) Place(nameAt);
    }
  }

  /// The first position of `name` among the names read, or -1.
  template <class NameAt>
  int64_t Find(std::u16string_view name, const NameAt& nameAt) const {
    if (slots_.empty()) return -1;
    const uint32_t h = Traits::Hash(name);
    const Bits f = BitsOf(h);
    if ((filter_[f.word] & f.bits) != f.bits) return -1;
    if (const Slot& s = SlotOf(name, h, nameAt); s.position >= 0) return s.position;
    // Not in the slots: it may be waiting.
    size_t position = count_ - waiting_.size();
    for (uint32_t w : waiting_) {
      if (w == h && Traits::Equal(nameAt(position), name)) return static_cast<int64_t>(position);
      ++position;
    }
    return -1;
  }

 private:
  static constexpr size_t kBatch = 64;
  struct Slot {
    uint32_t hash = 0;
    int32_t position = -1;  // -1: empty
  };
  // The word of the filter that stands for a hash, and the two bits of it; they come from other bits of the
  // hash than the slot does.
  struct Bits {
    size_t word;
    uint64_t bits;
  };
  Bits BitsOf(uint32_t h) const noexcept {
    const uint64_t p = h * 0x9E3779B97F4A7C15ull;
    return {static_cast<size_t>(p >> 32) & (filter_.size() - 1),
            (1ull << ((p >> 20) & 63)) | (1ull << ((p >> 26) & 63))};
  }
  void Filter(uint32_t h) noexcept {
    const Bits f = BitsOf(h);
    filter_[f.word] |= f.bits;
  }
  // The slot holding `name` (hash `h`), or the empty one where it goes.
  template <class NameAt>
  Slot& SlotOf(std::u16string_view name, uint32_t h, const NameAt& nameAt) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.position < 0 || (s.hash == h && Traits::Equal(nameAt(static_cast<size_t>(s.position)), name))) return s;
    }
  }
  // Puts the waiting names in their slots, the slots fetched first, all at once.
  template <class NameAt>
  void Place(const NameAt& nameAt) {
    const size_t mask = slots_.size() - 1;
    for (uint32_t h : waiting_) __builtin_prefetch(&slots_[h & mask]);
    size_t position = count_ - waiting_.size();
    for (uint32_t h : waiting_) {
      if (Slot& s = SlotOf(nameAt(position), h, nameAt); s.position < 0) s = Slot{h, static_cast<int32_t>(position)};
      ++position;
    }
    waiting_.clear();
  }
  // Moves to `size` slots. The names keep their hashes, so they move without being read again.
  template <class NameAt>
  void Grow(size_t size, const NameAt& nameAt) {
    waiting_.reserve(kBatch);
    if (slots_.empty()) {
      filter_.assign(size / 32, 0);  // first: Find reads the filter only once there are slots
      slots_.assign(size, Slot{});
      return;
    }
    Place(nameAt);
    std::vector<Slot> grown(size);
    filter_.assign(size / 32, 0);
    const size_t mask = size - 1;
    for (const Slot& s : slots_) {
      if (s.position < 0) continue;
      size_t i = s.hash & mask;
      while (grown[i].position >= 0) i = (i + 1) & mask;
      grown[i] = s;
      Filter(s.hash);
    }
    slots_.swap(grown);
  }

  mutable std::vector<Slot> slots_;  // SlotOf hands out a slot to fill
  std::vector<uint64_t> filter_;
  std::vector<uint32_t> waiting_;  // the hashes of the names at Count() - waiting_.size() to Count() - 1
  size_t count_ = 0;
};

}  // namespace brindle
