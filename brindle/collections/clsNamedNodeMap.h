#pragma once
// An ordered collection of items that can be looked up by name, over a keyed collection.

#include <brindle/collections/KeyedCollection.h>
#include <brindle/object/LibraryKey.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string_view>

namespace brindle {

class clsAttr;
class clsDocument;

/// A map of items (attribute objects, or plain notation names) in order; a snapshot: removing an item does not
/// touch the document.
class clsNamedNodeMap : public Object {
 public:
  clsNamedNodeMap();
  ~clsNamedNodeMap() override;

  /// The number of items minus one; -1 for an empty map.
  int32_t Lenght();
  /// The object at `Index` (counted from 0); null when there is none there or the item is not an object.
  Ref<Object> Item(int32_t Index);
  /// The first attribute object whose NodeName equals `Name` exactly (letter case counts); null when none does.
  /// Raises error 13 when the map holds values that are not attribute objects.
  Ref<clsAttr> GetNamedItem(std::u16string_view Name);
  /// Removes the item whose key matches `Name` without regard to letter case and returns what GetNamedItem
  /// finds for `Name` (possibly null). Raises error 5 when no item has such a key (nothing changes), 13 as
  /// GetNamedItem.
  Ref<clsAttr> RemoveNamedItem(std::u16string_view Name);
  /// True when `refNode` holds the very same objects in the same order. Raises error 91 for a null map.
  bool IsEqual(const Ref<clsNamedNodeMap>& refNode);

  const MemberTable* Members() const noexcept override;

  // ---- Library-internal operations ----

  /// Makes `items` (shared, not copied) the map's collection.
  void SetCollection(LibraryKey, Ref<KeyedCollection> items) noexcept;
  /// The map's collection, created empty on first use.
  KeyedCollection& Items();

 private:
  [[maybe_unused]] int32_t enumCount_ = 0;
  Ref<KeyedCollection> items_;
  Ref<clsDocument> document_;
};

}  // namespace brindle
