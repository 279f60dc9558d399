#pragma once
// The enumerator of node lists and maps, in the form of the standard variant enumeration interface.

#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstdint>

namespace brindle {

/// Walks a collection through its "Item" member, by index. It holds no reference to the collection: before every
/// use it asks the thread's registry whether the collection still lives, and one that is gone counts as ended.
class clsEnumator : public Object {
 public:
  /// Result codes of the enumeration interface: every element asked for was fetched, or fewer were.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kFalse = 1;

  /// Fetches up to `cElements` elements into `aVariants` (room for that many), writing how many it fetched to
  /// `lpcElementsFetched` when that is not null. Returns 0 (S_OK) when all were fetched, 1 (S_FALSE) when fewer
  /// were, or the failure code of an error (then nothing is fetched and the count is 0).
  int32_t Next(uint32_t cElements, Variant* aVariants, uint32_t* lpcElementsFetched);
  /// Moves the position `cElements` elements on, without looking at the collection; returns 0.
  int32_t Skip(uint32_t cElements) noexcept;
  /// Moves back to the start position; returns 0.
  int32_t Reset() noexcept;
  /// A new enumerator at the same position and with the same start position; returns 0.
  int32_t Clone(Ref<clsEnumator>& lppIEnum);
  /// Fetches the element at the position into `item` and moves on (`lRetVal` 0), or ends (`lRetVal` 1) when the
  /// collection is gone, has no object there, or fails. Never fails itself.
  void GetItems(Variant& item, int32_t& lRetVal) noexcept;

  /// The members Next, Skip, Reset and Clone for late-bound clients. By name, Next(count, item, fetched) fetches
  /// at most one element (count 0 or 1, else error 5) into `item`, writes the count to `fetched` and returns the
  /// result code; Skip of a negative count raises error 5; Clone returns the new enumerator.
  const MemberTable* Members() const noexcept override;

  /// Binds the enumerator to the collection at `source` registered under `identity`; always false.
  bool AttachSource(const Object* source, uint64_t identity, int32_t cursor, int32_t resetIndex) noexcept;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsEnumator() override;

 private:
  int32_t cursor_ = 0;
  int32_t resetIndex_ = 0;
  const Object* source_ = nullptr;
  uint64_t identity_ = 0;
};

}  // namespace brindle
