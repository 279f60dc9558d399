#pragma once
// An ordered collection of items that can be looked up by name, over a keyed collection.

#include <brindle/base/export.h>
#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/PositionIterator.h>
#include <brindle/object/Object.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindle {

class clsAttr;
class clsDocument;
class clsElement;
class clsEnumator;

/// A map of items (attribute objects, or plain notation names) in order; a snapshot: removing an item does not
/// touch the document.
class BRINDLE_API clsNamedNodeMap : public Object {
 public:
  clsNamedNodeMap();

  /// The number of items minus one; -1 for an empty map.
  int32_t Lenght();
  /// The object at `Index` (counted from 0); null when there is none there or the item is not an object.
  Ref<Object> Item(int32_t Index);
  /// The first attribute object whose NodeName equals `Name` exactly (letter case counts); null when none does.
  /// Raises error 13 when the walk meets a value that is not an attribute object before a match.
  Ref<clsAttr> GetNamedItem(std::u16string_view Name);
  /// Removes the item whose key matches `Name` without regard to letter case and returns what GetNamedItem
  /// finds for `Name` (possibly null). Raises error 5 when no item has such a key (nothing changes), 13 as
  /// GetNamedItem.
  Ref<clsAttr> RemoveNamedItem(std::u16string_view Name);
  /// In the attribute map of an element: stores the attribute object `arg` on that element (replacing the value
  /// of its namesake there, letter case ignored, or added at the end), renews the map from the element, and
  /// returns the item it replaced, or `arg` when it added one. Raises error 13 for any other kind of item and
  /// 91 for a null `arg`, before anything changes.
  /// In any other map: puts `arg` (an attribute object or a node view) in the place of the item with the same
  /// NodeName (exact letter case) and returns that item: an attribute is stored on the element the item came
  /// from, a node takes the item's place among its parent's children. Without such an item, an attribute is
  /// stored on its own element, a node is appended to the parent of the map's first item, and `arg` is added at
  /// the end of the map and returned. The map's document is that of its items (or of `arg`). Raises error 91
  /// for a null `arg`, 5 when no document can be found, and the errors of the element members it calls.
  Ref<Object> SetNamedItem(const Ref<Object>& arg);
  /// True when `refNode` holds the very same objects in the same order (values that are not objects count as
  /// null); false otherwise. Raises error 91 for a null map.
  bool IsEqual(const Ref<clsNamedNodeMap>& refNode);
  /// Lowers the count of enumerators handed out by one (an enumerator's last call on its map); never fails.
  void DecrementEnumCounter() noexcept;

  /// A new enumerator over the items, from the first; it holds no reference to this collection.
  Ref<clsEnumator> NewEnum();

  /// The item at `Index` (counted from 0) as it is stored: an attribute object, or a name of a notation map.
  /// Raises error 9 for an index outside 0 to Lenght.
  const Variant& StoredItem(int32_t Index);
  /// Walks the items as they are stored (see StoredItem), from the first.
  using iterator = PositionIterator<clsNamedNodeMap, &clsNamedNodeMap::StoredItem>;
  /// An iterator at the first item.
  iterator begin() { return {this, 0}; }
  /// An iterator past the last item.
  iterator end() { return {this, static_cast<int64_t>(size())}; }
  /// The number of items (Lenght + 1).
  size_t size() { return static_cast<size_t>(Items().Count()); }

  const MemberTable* Members() const noexcept override;

  /// The map's collection, created empty on first use. Raises error 7 when it cannot be created.
  KeyedCollection& Items();

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsNamedNodeMap() override;

 private:
  // The library gives maps their collection and owner through NamedNodeMapAccess (brindle/dom/Access.h).
  friend struct NamedNodeMapAccess;

  int32_t enumCount_ = 0;
  uint64_t registration_ = 0;  // identity in the thread's registry of living collections
  Ref<KeyedCollection> items_;
  Ref<clsDocument> document_;
  Ref<clsElement> ownerElement_;  // set for the attribute map of an element
  BRINDLE_LOCAL clsDocument& Document(const Ref<Object>& arg);
};

/// Range-for over a map as the library returns it: `for (const Variant& item : element->Attributes())` (the
/// reference keeps the map alive through the loop); a null map has no items.
inline clsNamedNodeMap::iterator begin(const Ref<clsNamedNodeMap>& map) {
  return map ? map->begin() : clsNamedNodeMap::iterator();
}
/// The end of a map held by reference (see begin).
inline clsNamedNodeMap::iterator end(const Ref<clsNamedNodeMap>& map) {
  return map ? map->end() : clsNamedNodeMap::iterator();
}

}  // namespace brindle
