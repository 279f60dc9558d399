#pragma once
// The names a scan meets, each interned once: an element's name, every attribute name, and the names of the
// nodes a context parse starts under. A name is found by its first four units and a hash, without a call in the
// common case; each entry knows the innermost open node of its name, which is what end tags look up.

#include <brindle/table/NodeTable.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brindle {

namespace names {

// Names are hashed four units at a time, each group of four read as one 64-bit word (unit k in bits 16k and up).
constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

/// The word of `units` (1 to 4) units from `s`; with `wide`, four units may be read.
inline uint64_t UnitWord(const char16_t* s, size_t units, bool wide) noexcept {
  uint64_t w = 0;
  if (kLittleEndian && wide) {
    std::memcpy(&w, s, 8);
    if (units < 4) w &= (uint64_t{1} << (16 * units)) - 1;
  } else {
    for (size_t k = 0; k < units; ++k) w |= uint64_t{s[k]} << (16 * k);
  }
  return w;
}

/// True when one of the four units of `word` is `unit` (units past a name are zero there, and `unit` is not).
inline bool HasUnit(uint64_t word, char16_t unit) noexcept {
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  const uint64_t x = word ^ (kOnes * unit);
  return ((x - kOnes) & ~x & kHigh) != 0;
}

inline uint64_t HashGroup(uint64_t h, uint64_t word) noexcept {
  h = (h ^ word) * kHashMul;
  return h ^ (h >> 32);
}

/// The hash of a name of `length` units whose first word is `first`; `readable` units from `s` may be read.
inline uint32_t HashUnits(const char16_t* s, size_t length, uint64_t first, size_t readable) noexcept {
  uint64_t h = HashGroup((length + 1) * kHashMul, first);
  for (size_t i = 4; i < length; i += 4)
    h = HashGroup(h, UnitWord(s + i, length - i < 4 ? length - i : 4, readable - i >= 4));
  return static_cast<uint32_t>(h ^ (h >> 29));
}

// Names compared by hash are hashed as the sum of unit i times a base to the power i, modulo the prime 2^61 - 1,
// so the hash of a unit followed by a text follows from the text's hash in one step.
constexpr uint64_t kPolyPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kPolyBase = 0x1F2E3D4C5B6A798ull % kPolyPrime;

inline uint64_t PolyStep(char16_t unit, uint64_t rest) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(rest) * kPolyBase;
  uint64_t h = static_cast<uint64_t>(product & kPolyPrime) + static_cast<uint64_t>(product >> 61);
  h += static_cast<uint64_t>(unit) + 1;
  while (h >= kPolyPrime) h -= kPolyPrime;
  return h;
}

uint64_t PolyHash(std::u16string_view name) noexcept;

/// Names are a few units long: compared unit by unit, without a call.
inline bool SameUnits(const char16_t* a, const char16_t* b, size_t n) noexcept {
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace names

/// What finds a name among the names: its first four units as one word, and its hash.
struct NameKey {
  uint64_t First = 0;
  uint32_t Hash = 0;

  static NameKey Of(std::u16string_view name) noexcept {
    const uint64_t first =
        name.empty() ? 0 : names::UnitWord(name.data(), name.size() < 4 ? name.size() : 4, name.size() >= 4);
    return NameKey{first, names::HashUnits(name.data(), name.size(), first, name.size())};
  }
};

struct NameEntry {
  RecordText Text;  // the interned name, held by the table's arena
  NameKey Key;
  uint64_t Poly = 0;              // its polynomial hash, once the end-tag matcher compares by hash
  NameEntry* SamePoly = nullptr;  // the next name with the same polynomial hash
  int32_t Index = 0;              // its place among the names
  int32_t LastOpen = -1;          // chain position of the innermost open node of this name; -1 when none is open
  bool Plain = false;             // not empty, and no unit that decoding changes or that ends a name in an end tag
  bool IsId = false;              // "id" or "name" in any letter case: an attribute of that name identifies its element
  bool Borrowed = false;          // Text is a counted text of a record, which no new record may take as it is
};

class ScanNames {
 public:
  explicit ScanNames(TextArena& arena) : arena_(arena) {}

  /// The entry of `name`, added when it is new (its text copied into the arena).
  NameEntry& Intern(std::u16string_view name, NameKey key) {
    if (NameEntry* e = Find(name, key)) {
      if (e->Borrowed) [[unlikely]]
        Settle(*e);
      return *e;
    }
    return Add(name, key, RecordText());
  }
  NameEntry& Intern(std::u16string_view name) { return Intern(name, NameKey::Of(name)); }
  /// The entry of a name that a record holds already: a new entry shares the record's text, so naming the nodes
  /// above a context parse takes no room. A counted text is borrowed (with a reference of the scan's own, since
  /// a filter may rename its record away): it is copied into the arena only when a new record takes the name.
  NameEntry& InternStored(RecordText name);
  NameEntry* Find(std::u16string_view name, NameKey key) const noexcept {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const size_t len = name.size();
    for (size_t i = key.Hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.Entry) return nullptr;
      // The first word holds the first four units: names no longer than that are equal when it is.
      if (slot.Hash == key.Hash && slot.Length == len && slot.First == key.First &&
          (len <= 4 || names::SameUnits(slot.Entry->Text.View().data() + 4, name.data() + 4, len - 4)))
        return slot.Entry;
    }
  }
  NameEntry& At(int32_t index) noexcept { return *byIndex_[static_cast<size_t>(index)]; }

  /// Indexes every name, and from now on every new one, by its polynomial hash.
  void IndexByPoly();
  /// The names whose polynomial hash is `poly`, linked through SamePoly; null when none.
  const NameEntry* WithPoly(uint64_t poly) const noexcept {
    const auto found = byPoly_.find(poly);
    return found == byPoly_.end() ? nullptr : found->second;
  }

 private:
  struct Slot {
    uint32_t Hash = 0;
    uint32_t Length = 0;
    uint64_t First = 0;
    NameEntry* Entry = nullptr;
  };
  NameEntry& Add(std::u16string_view name, NameKey key, RecordText stored);
  void Settle(NameEntry& entry);
  void AddByPoly(NameEntry& entry);

  TextArena& arena_;
  std::vector<OwnedText> shared_;  // the counted texts that entries share with records
  // A deque keeps entries in place; byIndex_ reaches them without the deque's division.
  std::deque<NameEntry> entries_;
  std::vector<NameEntry*> byIndex_;
  std::vector<Slot> slots_;  // open addressing, at most half full
  bool byPolyOn_ = false;
  std::unordered_map<uint64_t, NameEntry*> byPoly_;
};

}  // namespace brindle
