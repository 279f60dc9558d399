#pragma once
// The text store of a node table: counted text blocks, the handles records keep to them, and the arena that
// holds the text a parse makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

namespace internal {
// Header of a piece of record text; the 16-bit units follow it. Blocks are shared between records (a copy
// only counts one more reference) and never change once made.
struct TextBlock {
  static constexpr uint32_t kArena = 0xFFFFFFFFu;  // held by the table's arena, never freed alone
  uint32_t Refs;
  int32_t Length;
  char16_t* Units() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* Units() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
};
}  // namespace internal

/// The text of a record field (a name or a value). A plain handle: the table that holds the record owns it.
class RecordText {
 public:
  /// The units of the text; empty for an empty text.
  std::u16string_view View() const noexcept {
    return b_ ? std::u16string_view(b_->Units(), static_cast<size_t>(b_->Length)) : std::u16string_view();
  }
  std::u16string Str() const { return std::u16string(View()); }
  bool Empty() const noexcept { return b_ == nullptr || b_->Length == 0; }
  int32_t Length() const noexcept { return b_ ? b_->Length : 0; }
  /// True when the table's arena (or the library's fixed names) holds the text, which then lives as long as the
  /// table and is shared without counting.
  bool InArena() const noexcept { return b_ && b_->Refs == internal::TextBlock::kArena; }
  friend bool operator==(RecordText a, std::u16string_view b) noexcept { return a.View() == b; }

 private:
  friend class NodeTable;
  friend class OwnedText;
  friend class TextArena;
  internal::TextBlock* b_ = nullptr;
};

/// A piece of record text held outside the table (one counted reference), ready to be stored into a field.
class OwnedText {
 public:
  OwnedText() noexcept = default;
  explicit OwnedText(std::u16string_view text);
  OwnedText(const OwnedText& o) noexcept : t_(o.t_) { Retain(t_.b_); }
  OwnedText(OwnedText&& o) noexcept : t_(o.t_) { o.t_.b_ = nullptr; }
  OwnedText& operator=(OwnedText o) noexcept {
    std::swap(t_.b_, o.t_.b_);
    return *this;
  }
  // Texts of the arena are not counted, so taking and dropping them costs no call.
  ~OwnedText() {
    if (t_.b_ && t_.b_->Refs != internal::TextBlock::kArena) Drop(t_.b_);
  }
  /// A new reference to text that a record holds.
  static OwnedText Share(RecordText t) noexcept {
    OwnedText o;
    o.t_ = t;
    Retain(t.b_);
    return o;
  }
  std::u16string_view View() const noexcept { return t_.View(); }
  /// Hands the reference over to the caller, who stores it into a record.
  RecordText Release() noexcept {
    RecordText t = t_;
    t_.b_ = nullptr;
    return t;
  }

 private:
  friend class TextArena;
  static void Retain(internal::TextBlock* b) noexcept {
    if (b && b->Refs != internal::TextBlock::kArena) ++b->Refs;
  }
  static void Drop(internal::TextBlock* b) noexcept;  // one reference less to a counted block
  RecordText t_;
};

/// Bulk storage for the text a parse creates: blocks are carved out of large chunks and live as long as the
/// table, so a parse makes no allocation per name, value or text run.
///
/// Arena texts never move. A block stays at the address it was made at until the table goes: chunks are never
/// fitted, reallocated or given back one by one, so any record (made by a parse, made before it, or changed by a
/// caller) may hold an arena text, and nothing has to follow texts around. The room a chunk leaves is kept for
/// later texts instead: the current chunk stays current from one parse to the next, and when the next chunk
/// starts because a text does not fit, the room left behind takes the later texts that fit there. What stays
/// unused is bounded by how chunks are sized: while a parse runs, each chunk it starts takes a share of what the
/// parse may still store (ExpectText; a quarter for its first chunk, a sixteenth for the later ones, from 1 KB to
/// 1 MB), so the chunk it leaves part empty is small beside what it stored; a chunk that parses went on filling
/// is followed by one twice its size, up to 64 KB (many small parses into one document); a text too large for a
/// quarter of the chunk it would start gets a block of its own.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  ~TextArena();
  /// Room for up to `maxUnits` units; write them, then call Commit with the count actually written.
  char16_t* Reserve(size_t maxUnits) {
    // Most texts fit in the current chunk.
    if (cur_ && maxUnits <= kMaxUnits &&
        static_cast<size_t>(end_ - cur_) >= sizeof(internal::TextBlock) + maxUnits * sizeof(char16_t))
      return Begin(cur_);
    return ReserveElsewhere(maxUnits);
  }
  /// Ends the block begun by Reserve with `units` units (at most the reserved count) and returns it.
  RecordText Commit(size_t units) noexcept {
    RecordText t;
    auto* b = reinterpret_cast<internal::TextBlock*>(pending_);
    if (units == 0) {
      pending_ = nullptr;
      return t;  // the empty text has no block; the reservation is simply reused
    }
    b->Length = static_cast<int32_t>(units);
    // Keeps the next header aligned. A block of its own may start where a region without room ends, so only a
    // region with room can hold the block.
    const size_t size = (sizeof(internal::TextBlock) + units * sizeof(char16_t) + 3) & ~size_t{3};
    if (pending_ == cur_ && cur_ != end_) cur_ += size;
    else if (pending_ == rest_ && rest_ != restEnd_) rest_ += size;
    pending_ = nullptr;
    t.b_ = b;
    return t;
  }
  /// Where Reserve puts the units of a block that fits in the current chunk, with `units` set to how many fit
  /// there; null (and 0) without a current chunk. Units written there ahead of a Reserve that lands at the same
  /// place are kept by it.
  char16_t* Spare(size_t& units) const noexcept {
    if (!cur_ || static_cast<size_t>(end_ - cur_) < sizeof(internal::TextBlock)) {
      units = 0;
      return nullptr;
    }
    units = std::min(kMaxUnits, (static_cast<size_t>(end_ - cur_) - sizeof(internal::TextBlock)) / sizeof(char16_t));
    return reinterpret_cast<char16_t*>(cur_ + sizeof(internal::TextBlock));
  }
  /// A block holding a copy of `text`.
  RecordText Copy(std::u16string_view text);
  /// Bytes held by the arena.
  size_t Footprint() const noexcept { return footprint_; }
  /// Bytes held by the arena less the room it has left for later texts (for measurements).
  size_t Used() const noexcept {
    return footprint_ - static_cast<size_t>(end_ - cur_) - static_cast<size_t>(restEnd_ - rest_);
  }
  /// The number of blocks the arena took from the system (for measurements).
  size_t Chunks() const noexcept { return chunks_.size(); }

  /// Begins a parse that may store about `units` units of text, with room for the headers of its blocks: the
  /// chunks the arena starts until EndText are sized by what the parse may still store, so a small parse into a
  /// large table takes a small chunk, and the last chunk of a large parse is small beside what it stored.
  void ExpectText(size_t units) noexcept {
    expected_ = units > kMaxUnits ? SIZE_MAX : units * sizeof(char16_t) + kExpectedHeaders;
    expectedFrom_ = Used();
    chunksOfParse_ = 0;
  }
  /// Ends the parse that ExpectText began. The current chunk stays current: the next texts, of this table's next
  /// parse or of later ones, go on filling it. When the parse was not the first of a new document (`fresh`),
  /// the chunk counts as one that parses go on filling (the next chunk started is at least twice its size, up
  /// to 64 KB).
  void EndText(bool fresh) noexcept {
    expected_ = SIZE_MAX;
    carried_ = cur_ != nullptr && !fresh;
  }

 private:
  static constexpr size_t kMaxUnits = 0x7FFFFFFF;
  // Room for the headers of the blocks a parse makes beside its units. A page holds a block per 30 units or
  // more, so 2 KB covers those of pages up to about 6,000 units; a larger parse that needs more simply starts
  // another chunk.
  static constexpr size_t kExpectedHeaders = 2048;
  char16_t* Begin(char* at) noexcept {
    pending_ = at;
    auto* b = reinterpret_cast<internal::TextBlock*>(at);
    b->Refs = internal::TextBlock::kArena;
    b->Length = 0;
    return b->Units();
  }
  char16_t* ReserveElsewhere(size_t maxUnits);
  size_t NextChunkSize() const noexcept;
  std::vector<std::pair<char*, size_t>> chunks_;
  char* start_ = nullptr;  // the current chunk
  char* cur_ = nullptr;
  char* end_ = nullptr;
  char* pending_ = nullptr;
  char* rest_ = nullptr;  // the room an earlier chunk had left when the current one started
  char* restEnd_ = nullptr;
  size_t nextChunk_ = 64 * 1024;  // the chunk started when no parse told what it stores, doubling to 1 MB
  bool carried_ = false;          // parses went on filling the current chunk (see EndText)
  size_t expected_ = SIZE_MAX;    // what the running parse may store in all (see ExpectText)
  size_t expectedFrom_ = 0;       // Used() when it began
  size_t chunksOfParse_ = 0;      // chunks it started
  size_t footprint_ = 0;
};

}  // namespace brindle
