#pragma once
// A growable text buffer: pieces are appended into spare room, so building a long text copies each piece once.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace brindle {

/// A text of 16-bit units built piece by piece. The reported capacity grows by whole chunks of `ChunkSize`
/// units; the storage behind it grows geometrically, so appending n units in any pieces costs O(n) in all.
/// Insert and Remove take 0-based positions, Find takes and returns 1-based positions.
class BRINDLE_API clsStringBuilder : public Object {
 public:
  /// An empty builder: Length 0, Capacity 0, ChunkSize 2048.
  clsStringBuilder() = default;

  /// The number of units of text; never fails.
  int32_t Length() const noexcept { return static_cast<int32_t>(length_); }
  /// The number of units the text may reach before the next growth by a chunk; never fails.
  int32_t Capacity() const noexcept { return static_cast<int32_t>(capacity_); }
  /// The growth step in units; never fails.
  int32_t ChunkSize() const noexcept { return chunk_; }
  /// Sets the growth step used by the next growth and the next HeapMinimize; raises error 5 for a value below 1
  /// and keeps the old step.
  void ChunkSize(int32_t value);
  /// A copy of the text (empty when Length is 0); fails only when the copy cannot be allocated.
  std::u16string ToString() const { return std::u16string(View()); }
  /// The text without a copy; valid until the next change of the builder. Never fails.
  std::u16string_view View() const noexcept { return {data_.get(), length_}; }
  /// Replaces the whole text. The capacity grows by chunks until the value fits and never shrinks, except that
  /// an empty value sets it to 0. Raises error 7 when the storage cannot be had; the builder is then unchanged.
  void TheString(std::u16string_view value);

  /// Adds `sThis` at the end of the text, growing the capacity by as many chunks as it needs. Raises error 7
  /// when the text would pass 2^31 - 1 units or the storage cannot be had; the builder is then unchanged.
  void Append(std::u16string_view sThis) { Append(sThis.data(), sThis.size()); }
  /// The same as Append(sThis).
  void AppendByVal(std::u16string_view sThis) { Append(sThis.data(), sThis.size()); }
  /// Adds `count` units from `units` at the end of the text; fails as Append(sThis).
  void Append(const char16_t* units, size_t count) {
    // An empty piece wraps round to the largest size and takes the slow path, so the common case costs one
    // comparison and memcpy never sees a null pointer.
    if (count - 1 < limit_ - length_) [[likely]] {
      std::memcpy(data_.get() + length_, units, count * sizeof(char16_t));
      length_ += count;
      return;
    }
    AppendSlow(units, count);
  }
  /// Adds one unit at the end of the text; fails as Append(sThis).
  void AppendUnit(char16_t unit) {
    if (length_ < limit_) [[likely]] {
      data_[length_++] = unit;
      return;
    }
    AppendSlow(&unit, 1);
  }

  /// Inserts `sThis` so that it starts at 0-based position `iIndex` (Length appends). Raises error 9 when
  /// `iIndex` is below 0 or beyond Length, 7 as Append; the builder is then unchanged.
  void Insert(int32_t iIndex, std::u16string_view sThis);
  /// The same as Insert(iIndex, sThis).
  void InsertByVal(int32_t iIndex, std::u16string_view sThis) { Insert(iIndex, sThis); }
  /// Deletes `lLen` units from 0-based position `iIndex`; the capacity stays. Raises error 9 when either is below
  /// 0 or the range passes the end of the text; the builder is then unchanged.
  void Remove(int32_t iIndex, int32_t lLen);
  /// The 1-based position of the first occurrence of `sToFind` at or after `lStartIndex` (0 or below means 1);
  /// 0 when there is none or the start lies beyond the text. An empty `sToFind` gives the start when it lies
  /// within the text. `compare` 0 compares units exactly; any other value ignores letter case. Never fails.
  int32_t Find(std::u16string_view sToFind, int32_t lStartIndex = 1, int32_t compare = 1) const noexcept;
  /// Lowers the capacity by whole chunks until at most one chunk of it is free (it stays when no more is free)
  /// and gives back the storage beyond it. Never fails: without memory for a smaller block the old one stays.
  void HeapMinimize() noexcept;

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsStringBuilder() override = default;

 private:
  void AppendSlow(const char16_t* units, size_t count);
  // The capacity after growing by whole chunks until `needed` units fit.
  BRINDLE_LOCAL size_t CapacityFor(size_t needed) const noexcept;
  // The size of a new storage block for at least `needed` units: twice the old one, so growth costs O(n) in all.
  BRINDLE_LOCAL size_t StorageFor(size_t needed) const noexcept;
  void UpdateLimit() noexcept { limit_ = capacity_ < stored_ ? capacity_ : stored_; }

  // length_ <= limit_ = min(capacity_, stored_): the fast paths check only limit_. capacity_ is the reported
  // capacity, stored_ the units `data_` really holds; either may be the larger.
  std::unique_ptr<char16_t[]> data_;
  size_t length_ = 0;
  size_t limit_ = 0;
  size_t capacity_ = 0;
  size_t stored_ = 0;
  int32_t chunk_ = 2048;
};

}  // namespace brindle
