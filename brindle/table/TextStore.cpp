#include <brindle/table/TextStore.h>

#include <brindle/object/Error.h>
#include <brindle/table/BlockCache.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brindle {

using internal::TextBlock;

namespace {

TextBlock* NewHeapBlock(std::u16string_view text) {
  if (text.empty()) return nullptr;
  if (text.size() > static_cast<size_t>(INT32_MAX)) Raise(ErrorNumber::OutOfMemory);
  auto* b = static_cast<TextBlock*>(internal::SystemAllocate(sizeof(TextBlock) + text.size() * sizeof(char16_t)));
  if (!b) Raise(ErrorNumber::OutOfMemory);
  b->Refs = 1;
  b->Length = static_cast<int32_t>(text.size());
  std::memcpy(b->Units(), text.data(), text.size() * sizeof(char16_t));
  return b;
}

}  // namespace

// ---- OwnedText ----

OwnedText::OwnedText(std::u16string_view text) { t_.b_ = NewHeapBlock(text); }

void OwnedText::Drop(TextBlock* b) noexcept {
  if (--b->Refs == 0) std::free(b);
}

// ---- TextArena ----

TextArena::~TextArena() {
  for (auto [chunk, size] : chunks_) internal::ReleaseBlock(chunk, size);
}

char16_t* TextArena::ReserveElsewhere(size_t maxUnits) {
  if (maxUnits > kMaxUnits) Raise(ErrorNumber::OutOfMemory);
  const size_t need = sizeof(TextBlock) + maxUnits * sizeof(char16_t);
  char* at = cur_;
  if (cur_ == nullptr || static_cast<size_t>(end_ - cur_) < need) {
    // A block larger than a quarter of the usual chunk gets a chunk of its own, so one large text never leaves
    // most of a chunk unused; smaller ones start the next chunk, no larger than the parse expects to need.
    const bool own = need * 4 > nextChunk_;
    // A chunk that parses went on filling is followed by one twice its size (up to kRampLimit), so that many
    // small parses into one table take a few chunks, not one per chunk's worth of small ones.
    const size_t ramp = cur_ && carried_ ? std::min(2 * static_cast<size_t>(end_ - start_), kRampLimit) : 0;
    const size_t chunk = std::max({std::min(nextChunk_, expected_), need, kExpectedHeaders, ramp});
    expected_ = SIZE_MAX;
    size_t size = 0;
    chunks_.reserve(chunks_.size() + 1);  // first: once the block is taken, keeping it must not fail
    char* c = static_cast<char*>(internal::TakeBlock(own ? need : chunk, size));
    chunks_.emplace_back(c, size);
    footprint_ += size;
    at = c;
    if (!own) {
      // Blocks start on 4-byte boundaries, so the usable end is one too (a reused block may have any size).
      start_ = c;
      cur_ = c;
      end_ = c + (size & ~size_t{3});
      carried_ = false;
      ramping_ = ramp != 0;
      if (chunk == nextChunk_ && nextChunk_ < 1024 * 1024) nextChunk_ *= 2;
    }
  }
  return Begin(at);
}

TextArena::Move TextArena::SettleChunk(bool last) {
  Move m;
  const size_t used = static_cast<size_t>(cur_ - start_);
  const size_t unused = static_cast<size_t>(end_ - cur_);
  // A chunk that fitting would gain little from stays current: closing it anyway would make every parse into the
  // table start a chunk of its own, however little it stores.
  // Nor is a chunk of the ramp fitted: its room is for the parses to come, and it is small.
  // A parse that expects no other (the first of a document) has its chunk fitted whatever it leaves unused.
  if (!start_ || (!last && (ramping_ || unused <= 4096 || unused <= used / 4)) || unused < 64) {
    carried_ = start_ != nullptr;
    return m;
  }
  // Chunks come from the system allocator, which mostly gives the unused end back in place; only when it moves
  // the used part do the texts have to follow.
  for (auto& chunk : chunks_) {
    if (chunk.first != start_) continue;
    const uintptr_t oldAddress = reinterpret_cast<uintptr_t>(start_);
    auto* fitted = static_cast<char*>(internal::SystemReallocate(start_, used ? used : 1));
    if (!fitted) break;  // the chunk stays as it was
    footprint_ -= chunk.second - used;
    chunk = {fitted, used};
    if (reinterpret_cast<uintptr_t>(fitted) != oldAddress) m = Move{oldAddress, oldAddress + used, fitted};
    break;
  }
  start_ = cur_ = end_ = nullptr;
  return m;
}

RecordText TextArena::Copy(std::u16string_view text) {
  if (text.empty()) return RecordText();
  char16_t* p = Reserve(text.size());
  std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return Commit(text.size());
}

}  // namespace brindle
