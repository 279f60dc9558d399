#include <brindle/table/TextStore.h>

#include <brindle/object/Error.h>
#include <brindle/table/BlockCache.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brindle {

using internal::TextBlock;

namespace {

// The bounds of a chunk sized by a parse's expectation, and of the ramp of chunks that parses go on filling.
constexpr size_t kSmallestChunk = 1024;
constexpr size_t kLargestChunk = 1024 * 1024;
constexpr size_t kRampLimit = 64 * 1024;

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

size_t TextArena::NextChunkSize() const noexcept {
  size_t size = nextChunk_;
  if (expected_ != SIZE_MAX) {
    // A share of what the running parse may still store: large while much may come, small near its end, so
    // that the room its last chunk leaves is small beside what it stored. Its first chunk takes a quarter (a
    // page stores more than that), the later ones a sixteenth. Past its expectation (texts longer than its
    // input), a quarter of what it stored.
    const size_t stored = Used() - expectedFrom_;
    const size_t left = expected_ > stored ? expected_ - stored : 0;
    size = left ? left / (chunksOfParse_ == 0 ? 4 : 16) : stored / 4;
    size = std::clamp(size, kSmallestChunk, kLargestChunk);
  }
  // A chunk that parses went on filling is followed by one twice its size (up to kRampLimit), so that many
  // small parses into one table take a few chunks, not one per chunk's worth of small ones.
  if (cur_ && carried_) size = std::max(size, std::min(2 * static_cast<size_t>(end_ - start_), kRampLimit));
  return size;
}

char16_t* TextArena::ReserveElsewhere(size_t maxUnits) {
  if (maxUnits > kMaxUnits) Raise(ErrorNumber::OutOfMemory);
  const size_t need = sizeof(TextBlock) + maxUnits * sizeof(char16_t);
  char* at = cur_;
  if (cur_ == nullptr || static_cast<size_t>(end_ - cur_) < need) {
    // The room a chunk had left when the next one started takes the texts that fit there.
    if (static_cast<size_t>(restEnd_ - rest_) >= need) return Begin(rest_);
    // A block larger than a quarter of the chunk that would start gets a chunk of its own, so one large text
    // never leaves most of a chunk unused; smaller ones start the next chunk. No chunk is ever fitted or moved.
    const size_t planned = NextChunkSize();
    const bool own = need * 4 > planned;
    const size_t chunk = own ? need : planned;
    size_t size = 0;
    chunks_.reserve(chunks_.size() + 1);  // first: once the block is taken, keeping it must not fail
    // A reused block may be larger than asked for, by an eighth at most: the room a parse leaves stays small.
    char* c = static_cast<char*>(internal::TakeBlock(chunk, size, chunk + chunk / 8));
    chunks_.emplace_back(c, size);
    footprint_ += size;
    at = c;
    if (!own) {
      // The room the current chunk has left is kept for later texts that fit there, when it is the larger.
      if (end_ - cur_ > restEnd_ - rest_) {
        rest_ = cur_;
        restEnd_ = end_;
      }
      // Blocks start on 4-byte boundaries, so the usable end is one too (a reused block may have any size).
      start_ = c;
      cur_ = c;
      end_ = c + (size & ~size_t{3});
      carried_ = false;
      ++chunksOfParse_;
      if (expected_ == SIZE_MAX && chunk == nextChunk_ && nextChunk_ < kLargestChunk) nextChunk_ *= 2;
    }
  }
  return Begin(at);
}

RecordText TextArena::Copy(std::u16string_view text) {
  if (text.empty()) return RecordText();
  char16_t* p = Reserve(text.size());
  std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return Commit(text.size());
}

}  // namespace brindle
