/*
 * Walks a collection by index through its late-bound "Item" member, without holding a reference to
 * it. AttachSource records the source address, its registration identity, a cursor and a start
 * position. GetItems checks the thread's registry, fetches the element at the cursor and advances,
 * and Next calls GetItems once per element asked for. Skip and Reset move only the cursor, Clone
 * copies all four fields, and the destructor tells a source that still lives, by name, that an
 * enumerator has ended.
 */
#include <brindle/dom/clsEnumator.h>

#include <brindle/dom/clsLookupList.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>

#include <exception>

namespace brindle {

clsEnumator::~clsEnumator() {
  // An enumerator announces its end to a collection that still lives.
  const clsLookupList& registry = clsLookupList::ForThisThread();
  // A source that is gone, or whose address now belongs to a later registration, is not called.
  if (!registry.IsCollectionPointerValid(source_, identity_)) return;
  // Any exception is swallowed, since a destructor must not throw.
  try {
    CallByName(registry.ResolveCollectionPointer(source_), u"DecrementEnumCounter");
  } catch (...) {
  }
}

bool clsEnumator::AttachSource(const Object* source, uint64_t identity, int32_t cursor, int32_t resetIndex) noexcept {
  source_ = source;
  identity_ = identity;
  cursor_ = cursor;
  resetIndex_ = resetIndex;
  return false;
}

void clsEnumator::GetItems(Variant& item, int32_t& lRetVal) noexcept {
  // The end is set first, so every early return and every caught failure reports the end.
  lRetVal = 1;
  try {
    const clsLookupList& registry = clsLookupList::ForThisThread();
    if (!registry.IsCollectionPointerValid(source_, identity_)) return;
    Variant got;
    {
      // The counted reference lives only in this block, so it is released before the element is
      // handed over.
      const Ref<Object> source = registry.ResolveCollectionPointer(source_);
      got = CallByName(source, u"Item", CallKind::Method, {Variant(cursor_)});
    }
    // A null object or a value that is not an object ends the walk, even when later indexes hold
    // items.
    if (!got.IsObject() || !got.ToObject()) return;
    item = std::move(got);
    ++cursor_;
    lRetVal = 0;
  } catch (...) {
    // a failing source ends the enumeration
  }
}

int32_t clsEnumator::Next(uint32_t cElements, Variant* aVariants, uint32_t* lpcElementsFetched) try {
  uint32_t fetched = 0;
  try {
    while (fetched < cElements) {
      int32_t end = 0;
      GetItems(aVariants[fetched], end);
      if (end != 0) break;
      ++fetched;
    }
  } catch (const Error& e) {
    for (uint32_t i = 0; i < fetched; ++i) aVariants[i] = Variant();
    if (lpcElementsFetched) *lpcElementsFetched = 0;
    return HResultFromError(e.Number());
  }
  if (lpcElementsFetched) *lpcElementsFetched = fetched;
  // Example: asked for 3 with two elements left, fetched is 2 and the result is kFalse (1).
  return fetched == cElements ? kOk : kFalse;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsEnumator::Skip(uint32_t cElements) noexcept {
  // The cursor is clamped at INT32_MAX: cursor 10 skipped by 4000000000 gives 2147483647.
  cursor_ = static_cast<int32_t>(
      static_cast<int64_t>(cursor_) + cElements > INT32_MAX ? INT32_MAX : cursor_ + static_cast<int64_t>(cElements));
  return kOk;
}

int32_t clsEnumator::Reset() noexcept {
  cursor_ = resetIndex_;
  return kOk;
}

int32_t clsEnumator::Clone(Ref<clsEnumator>& lppIEnum) try {
  Ref<clsEnumator> copy = MakeRef<clsEnumator>();
  copy->AttachSource(source_, identity_, cursor_, resetIndex_);
  lppIEnum = std::move(copy);
  return kOk;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
