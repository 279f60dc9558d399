#pragma once
// A snapshot list of nodes of one document, held as node indexes.

#include <brindle/base/export.h>
#include <brindle/dom/PositionIterator.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle {

class clsDocument;
class clsEnumator;
class clsElement;

/// An ordered list of nodes of one document. It copies the node indexes when it is made and hands out every
/// item as a new view; later changes of the tree do not change it.
class BRINDLE_API clsNodeList : public Object {
 public:
  clsNodeList();

  /// A new view of the item at `Index` (0 to Lenght); null for an index outside that range, also for subscripts
  /// below the lower bound of an array the list was made from.
  Ref<clsElement> Item(int32_t Index) const;
  /// The last valid Index: the upper bound of the copied array (the number of nodes minus one for the library's
  /// own lists); -1 for a list without nodes.
  int32_t Lenght() const noexcept;
  /// True when `refNode` holds the same node indexes in the same order; false at the first position where this
  /// list has no index or `refNode` gives no item. Raises error 91 for a null list.
  bool IsEqual(const Ref<clsNodeList>& refNode) const;
  /// The node index stored at subscript `Index`, or -1 when the subscript lies outside the copied array.
  int32_t IndexAt(int32_t Index) const noexcept;
  /// Lowers the count of enumerators handed out by one (an enumerator's last call on its list); never fails.
  void DecrementEnumCounter() noexcept;

  /// A new enumerator over the items, from the first; it holds no reference to this collection.
  Ref<clsEnumator> NewEnum();

  /// Walks Item(0) to Item(Lenght), each a new view (null where Item answers null).
  using iterator = PositionIterator<const clsNodeList, &clsNodeList::Item>;
  /// An iterator at Item(0).
  iterator begin() const noexcept { return {this, 0}; }
  /// An iterator past Item(Lenght).
  iterator end() const noexcept { return {this, static_cast<int64_t>(size())}; }
  /// The number of positions Item answers for: Lenght + 1 (the number of nodes of the library's own lists).
  size_t size() const noexcept { return Lenght() < 0 ? 0 : static_cast<size_t>(Lenght()) + 1; }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsNodeList() override;

 private:
  // The library fills lists through NodeListAccess (brindle/dom/Access.h); see there.
  friend struct NodeListAccess;
  BRINDLE_LOCAL void LoadIndexes(const Variant& lpArray, Ref<clsDocument> document) noexcept;
  BRINDLE_LOCAL void LoadIndexes(std::vector<int32_t> indexes, Ref<clsDocument> document) noexcept;
  BRINDLE_LOCAL static Ref<clsNodeList> Of(std::vector<int32_t> indexes, Ref<clsDocument> document);

  int32_t enumCount_ = 0;
  uint64_t registration_ = 0;  // identity in the thread's registry of living collections
  int32_t lowerBound_ = 0;
  std::vector<int32_t> indexes_;  // empty: no array
  Ref<clsDocument> document_;
};

/// Range-for over a list as the library returns it: `for (Ref<clsElement> e : doc->GetElementsByTagName(u"a"))`
/// (the reference keeps the list alive through the loop); a null list has no items.
inline clsNodeList::iterator begin(const Ref<clsNodeList>& list) noexcept {
  return list ? list->begin() : clsNodeList::iterator();
}
/// The end of a list held by reference (see begin).
inline clsNodeList::iterator end(const Ref<clsNodeList>& list) noexcept {
  return list ? list->end() : clsNodeList::iterator();
}

}  // namespace brindle
