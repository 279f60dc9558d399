/*
 * Holds a list of element positions in a document and resolves them to elements only when asked.
 * LoadIndexes supplies the positions and the document, and Item goes through IndexAt, which shifts
 * the caller's index by lowerBound_ and checks it against the list.
 */
#include <brindle/collections/clsNodeList.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsElement.h>

namespace brindle {

clsNodeList::clsNodeList() = default;
clsNodeList::~clsNodeList() = default;

Ref<clsElement> clsNodeList::Item(int32_t Index) const {
  const int32_t node = IndexAt(Index);
  return node < 0 || !document_ ? nullptr : document_->GetElementByIndex(node);
}

// After LoadIndexes sets lowerBound_ to 0, three positions give 2, the last valid Index.
int32_t clsNodeList::Lenght() const noexcept { return lowerBound_ + static_cast<int32_t>(indexes_.size()) - 1; }

bool clsNodeList::IsEqual(const Ref<clsNodeList>&) const { return false; }

int32_t clsNodeList::IndexAt(int32_t Index) const noexcept {
  // Subtracting in 64 bits avoids overflow; a negative Index gives -1 whatever lowerBound_ holds.
  const int64_t i = int64_t{Index} - lowerBound_;
  return Index >= 0 && i >= 0 && i < static_cast<int64_t>(indexes_.size()) ? indexes_[static_cast<size_t>(i)] : -1;
}

// This overload replaces only the document; the positions and lowerBound_ stay as they were.
void clsNodeList::LoadIndexes(LibraryKey, const Variant&, Ref<clsDocument> document) noexcept {
  document_ = std::move(document);
}

void clsNodeList::LoadIndexes(LibraryKey, std::vector<int32_t> indexes, Ref<clsDocument> document) noexcept {
  indexes_ = std::move(indexes);
  lowerBound_ = 0;
  document_ = std::move(document);
}

const MemberTable* clsNodeList::Members() const noexcept { return nullptr; }

}  // namespace brindle
