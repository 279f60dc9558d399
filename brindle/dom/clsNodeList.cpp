/*
 * Holds a list of elements as node indexes into one document and resolves each index to an element
 * view only when Item is called. Subscripts run from lowerBound_ to lowerBound_ plus the count
 * minus one, so an array loaded with another lower bound keeps its numbering. Both LoadIndexes
 * overloads empty the list first, and they keep it empty when the subscripts would not fit in 32
 * bits. The list stays registered in the thread's registry for its whole life, as the named map
 * does, so its enumerators can tell when it is gone.
 */
#include <brindle/dom/clsNodeList.h>

#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsLookupList.h>
#include <brindle/object/OutOfMemory.h>

#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsElement.h>

#include <limits>

namespace brindle {

namespace {

constexpr int64_t kMaxIndex = std::numeric_limits<int32_t>::max();

// True when subscripts lowerBound .. lowerBound + count - 1 all fit in 32 bits, so Lenght needs no wider type.
bool BoundsFit(int64_t lowerBound, size_t count) noexcept {
  // Example: lower bound 2147483647 with one index fits; with two, the last subscript would be
  // 2147483648 and the array is refused.
  return count <= static_cast<size_t>(kMaxIndex) + 1 && lowerBound + static_cast<int64_t>(count) - 1 <= kMaxIndex;
}

}  // namespace

clsNodeList::clsNodeList() try : registration_(clsLookupList::ForThisThread().AddPointerToLookupList(this)) {}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsNodeList::~clsNodeList() { clsLookupList::ForThisThread().RemovePointerFromLookupList(this); }

Ref<clsEnumator> clsNodeList::NewEnum() try {
  Ref<clsEnumator> e = MakeRef<clsEnumator>();
  e->AttachSource(this, registration_, 0, 0);
  ++enumCount_;
  return e;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsNodeList::Item(int32_t Index) const try {
  if (Index < 0 || Index > Lenght() || !document_) return nullptr;
  const int32_t node = IndexAt(Index);
  return node < 0 ? nullptr : document_->GetElementByIndex(node);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsNodeList::Lenght() const noexcept {
  if (indexes_.empty()) return -1;
  // The result is the last subscript, not a count: lower bound 1 with 3 indexes gives 3.
  return static_cast<int32_t>(lowerBound_ + static_cast<int64_t>(indexes_.size()) - 1);
}

bool clsNodeList::IsEqual(const Ref<clsNodeList>& refNode) const try {
  if (!refNode) Raise(ErrorNumber::ObjectNotSet);
  const int32_t last = Lenght();
  if (refNode->Lenght() != last) return false;
  for (int64_t i = 0; i <= last; ++i) {
    const int32_t at = static_cast<int32_t>(i);
    // A subscript this list lacks gives -1, which no view's NodeIndex carries.
    const Ref<clsElement> item = refNode->Item(at);
    // The node index stored here must equal the NodeIndex of the other list's element at the same
    // subscript.
    if (!item || item->NodeIndex() != IndexAt(at)) return false;
  }
  return true;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsNodeList::IndexAt(int32_t Index) const noexcept {
  const int64_t i = int64_t{Index} - lowerBound_;
  // Example: lower bound 2 with 3 indexes accepts subscripts 2 to 4; subscript 1 or 5 gives -1.
  return i >= 0 && i < static_cast<int64_t>(indexes_.size()) ? indexes_[static_cast<size_t>(i)] : -1;
}

void clsNodeList::DecrementEnumCounter() noexcept {
  if (enumCount_ > std::numeric_limits<int32_t>::min()) --enumCount_;
}

void clsNodeList::LoadIndexes(const Variant& lpArray, Ref<clsDocument> document) noexcept {
  indexes_.clear();
  // The list is reset first, so each early return leaves an empty list bound to the new document.
  lowerBound_ = 0;
  document_ = std::move(document);
  if (lpArray.Type() != VariantType::Int32Array) return;
  const Int32ArrayValue& array = lpArray.AsInt32Array();
  if (!BoundsFit(array.LowerBound, array.Values.size())) return;
  try {
    // Copying can throw, and the function is noexcept, so the failure is caught here.
    indexes_ = array.Values;
    lowerBound_ = array.LowerBound;
  } catch (...) {
    // A list that cannot copy its array stays empty.
    indexes_.clear();
    lowerBound_ = 0;
  }
}

void clsNodeList::LoadIndexes(std::vector<int32_t> indexes, Ref<clsDocument> document) noexcept {
  indexes_.clear();
  lowerBound_ = 0;
  document_ = std::move(document);
  if (BoundsFit(0, indexes.size())) indexes_ = std::move(indexes);
}

Ref<clsNodeList> clsNodeList::Of(std::vector<int32_t> indexes, Ref<clsDocument> document) {
  Ref<clsNodeList> list = MakeRef<clsNodeList>();
  list->LoadIndexes(std::move(indexes), std::move(document));
  return list;
}

}  // namespace brindle
