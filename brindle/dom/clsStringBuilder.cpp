#include <brindle/dom/clsStringBuilder.h>

#include <brindle/object/OutOfMemory.h>
#include <brindle/text/TextCompare.h>

#include <brindle/object/Error.h>

#include <algorithm>
#include <functional>
#include <new>

namespace brindle {

namespace {

// Lengths and capacities are reported as signed 32-bit counts of units.
constexpr size_t kMaxUnits = 0x7FFFFFFF;
// The first storage block holds at least this many units, so a builder that is only ever given a few short
// pieces does not reallocate for each of the first few.
constexpr size_t kFirstStorageUnits = 64;

void CopyUnits(char16_t* to, const char16_t* from, size_t count) noexcept {
  if (count != 0) std::memcpy(to, from, count * sizeof(char16_t));
}

void MoveUnits(char16_t* to, const char16_t* from, size_t count) noexcept {
  if (count != 0) std::memmove(to, from, count * sizeof(char16_t));
}

std::unique_ptr<char16_t[]> Allocate(size_t units) {
  try {
    return std::make_unique_for_overwrite<char16_t[]>(units);
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  }
}

}  // namespace

void clsStringBuilder::ChunkSize(int32_t value) try {
  if (value < 1) Raise(ErrorNumber::InvalidCall);
  chunk_ = value;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

size_t clsStringBuilder::CapacityFor(size_t needed) const noexcept {
  if (needed <= capacity_) return capacity_;
  const size_t chunk = static_cast<size_t>(chunk_);
  const size_t grown = capacity_ + (needed - capacity_ + chunk - 1) / chunk * chunk;
  // Near the top of the count range the last growth may stop short of a whole chunk.
  return std::min(grown, kMaxUnits);
}

size_t clsStringBuilder::StorageFor(size_t needed) const noexcept {
  return std::clamp(std::max(stored_ * 2, kFirstStorageUnits), needed, kMaxUnits);
}

void clsStringBuilder::AppendSlow(const char16_t* units, size_t count) try {
  if (count == 0) return;
  if (count > kMaxUnits - length_) Raise(ErrorNumber::OutOfMemory);
  const size_t needed = length_ + count;
  const size_t capacity = CapacityFor(needed);
  if (needed > stored_) {
    const size_t size = StorageFor(needed);
    std::unique_ptr<char16_t[]> storage = Allocate(size);
    CopyUnits(storage.get(), data_.get(), length_);
    // The piece may be part of the text itself, so it is copied before the old storage goes.
    CopyUnits(storage.get() + length_, units, count);
    data_ = std::move(storage);
    stored_ = size;
  } else {
    CopyUnits(data_.get() + length_, units, count);
  }
  length_ = needed;
  capacity_ = capacity;
  UpdateLimit();
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsStringBuilder::TheString(std::u16string_view value) try {
  if (value.empty()) {
    data_.reset();
    length_ = limit_ = capacity_ = stored_ = 0;
    return;
  }
  if (value.size() > kMaxUnits) Raise(ErrorNumber::OutOfMemory);
  const size_t count = value.size();
  const size_t capacity = CapacityFor(count);
  if (count > stored_) {
    const size_t size = StorageFor(count);
    std::unique_ptr<char16_t[]> storage = Allocate(size);
    CopyUnits(storage.get(), value.data(), count);
    data_ = std::move(storage);
    stored_ = size;
  } else {
    MoveUnits(data_.get(), value.data(), count);  // the value may be part of the text itself
  }
  length_ = count;
  capacity_ = capacity;
  UpdateLimit();
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsStringBuilder::Insert(int32_t iIndex, std::u16string_view sThis) try {
  if (iIndex < 0 || static_cast<size_t>(iIndex) > length_) Raise(ErrorNumber::SubscriptOutOfRange);
  const size_t at = static_cast<size_t>(iIndex);
  const size_t count = sThis.size();
  if (count == 0) return;
  if (count > kMaxUnits - length_) Raise(ErrorNumber::OutOfMemory);
  const size_t needed = length_ + count;
  const size_t capacity = CapacityFor(needed);
  if (needed > stored_) {
    const size_t size = StorageFor(needed);
    std::unique_ptr<char16_t[]> storage = Allocate(size);
    CopyUnits(storage.get(), data_.get(), at);
    CopyUnits(storage.get() + at, sThis.data(), count);
    CopyUnits(storage.get() + at + count, data_.get() + at, length_ - at);
    data_ = std::move(storage);
    stored_ = size;
  } else {
    // Moving the tail would shift a piece taken from the text itself, so such a piece is copied aside first.
    std::unique_ptr<char16_t[]> aside;
    const std::less<const char16_t*> before;
    if (!before(sThis.data(), data_.get()) && before(sThis.data(), data_.get() + stored_)) {
      aside = Allocate(count);
      CopyUnits(aside.get(), sThis.data(), count);
      sThis = {aside.get(), count};
    }
    MoveUnits(data_.get() + at + count, data_.get() + at, length_ - at);
    CopyUnits(data_.get() + at, sThis.data(), count);
  }
  length_ = needed;
  capacity_ = capacity;
  UpdateLimit();
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsStringBuilder::Remove(int32_t iIndex, int32_t lLen) try {
  if (iIndex < 0 || lLen < 0) Raise(ErrorNumber::SubscriptOutOfRange);
  const size_t at = static_cast<size_t>(iIndex);
  const size_t count = static_cast<size_t>(lLen);
  if (at > length_ || count > length_ - at) Raise(ErrorNumber::SubscriptOutOfRange);
  MoveUnits(data_.get() + at, data_.get() + at + count, length_ - at - count);
  length_ -= count;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsStringBuilder::Find(std::u16string_view sToFind, int32_t lStartIndex, int32_t compare) const noexcept {
  const size_t start = lStartIndex < 1 ? 1 : static_cast<size_t>(lStartIndex);
  if (start > length_) return 0;
  if (sToFind.empty()) return static_cast<int32_t>(start);
  const std::u16string_view text = View();
  const size_t from = start - 1;
  if (compare == 0) {
    const size_t at = text.find(sToFind, from);
    return at == std::u16string_view::npos ? 0 : static_cast<int32_t>(at + 1);
  }
  const size_t count = sToFind.size();
  if (count > length_ - from) return 0;
  const char16_t first = FoldCase(sToFind[0]);
  for (size_t at = from, last = length_ - count; at <= last; ++at) {
    if (FoldCase(text[at]) != first) continue;
    size_t i = 1;
    while (i < count && FoldCase(text[at + i]) == FoldCase(sToFind[i])) ++i;
    if (i == count) return static_cast<int32_t>(at + 1);
  }
  return 0;
}

void clsStringBuilder::HeapMinimize() noexcept {
  const size_t chunk = static_cast<size_t>(chunk_);
  const size_t free = capacity_ - length_;
  // Lower by the fewest whole chunks that leave at most one chunk free; at least one unit stays free.
  if (free > chunk) capacity_ -= (free - 1) / chunk * chunk;
  if (stored_ > capacity_) {
    if (capacity_ == 0) {
      data_.reset();
      stored_ = 0;
    } else {
      try {
        std::unique_ptr<char16_t[]> storage = std::make_unique_for_overwrite<char16_t[]>(capacity_);
        CopyUnits(storage.get(), data_.get(), length_);
        data_ = std::move(storage);
        stored_ = capacity_;
      } catch (const std::bad_alloc&) {
        // Giving storage back is only an offer: without room for the smaller block the larger one stays.
      }
    }
  }
  UpdateLimit();
}

}  // namespace brindle
