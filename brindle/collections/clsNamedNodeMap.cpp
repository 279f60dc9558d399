/*
 * Exposes a keyed collection of attribute objects or notation names as a named node map, both to
 * C++ callers and through a member table for calls by name or identifier. Each map registers
 * itself in the calling thread's lookup list for its whole lifetime, and NewEnum hands that
 * registration to every enumerator it makes. The collection is either shared in by SetCollection
 * or made empty on first use by Items, which every accessor goes through. Callers count positions
 * from 0, while the collection counts them from 1.
 */
#include <brindle/collections/clsNamedNodeMap.h>

#include <brindle/collections/clsEnumator.h>
#include <brindle/collections/clsLookupList.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsAttr.h>

#include <iterator>
#include <limits>
#include <new>

namespace brindle {

namespace {

// The value as an attribute object; a value of any other kind (a notation name, another object, nothing) cannot
// be looked up by name.
Ref<clsAttr> AsAttr(const Variant& value) {
  Ref<clsAttr> attr = value.IsObject() ? RefCast<clsAttr>(value.ToObject()) : nullptr;
  if (!attr) Raise(ErrorNumber::TypeMismatch);
  return attr;
}

}  // namespace

// The registration is taken before any member can run, so NewEnum always has one to pass on; the
// destructor removes the same pointer again.
clsNamedNodeMap::clsNamedNodeMap() : registration_(clsLookupList::ForThisThread().AddPointerToLookupList(this)) {}

clsNamedNodeMap::~clsNamedNodeMap() { clsLookupList::ForThisThread().RemovePointerFromLookupList(this); }

Ref<clsEnumator> clsNamedNodeMap::NewEnum() {
  Ref<clsEnumator> e = MakeRef<clsEnumator>();
  e->AttachSource(LibraryKey(), this, registration_, 0, 0);
  // Counts the enumerators handed out; DecrementEnumCounter takes one back.
  ++enumCount_;
  return e;
}

// An empty map gives -1 and a one-item map gives 0, so the result is the last valid Index rather
// than a count.
int32_t clsNamedNodeMap::Lenght() { return Items().Count() - 1; }

Ref<Object> clsNamedNodeMap::Item(int32_t Index) {
  const KeyedCollection& items = Items();
  // Widening to 64 bits means Index 2147483647 becomes position 2147483648, which fails the range
  // check instead of overflowing; any negative Index gives a position of at most 0 and so null.
  const int64_t position = int64_t{Index} + 1;
  if (position < 1 || position > items.Count()) return nullptr;
  const Variant& value = items.Item(static_cast<int32_t>(position));
  return value.IsObject() ? value.ToObject() : nullptr;
}

Ref<clsAttr> clsNamedNodeMap::GetNamedItem(std::u16string_view Name) {
  const KeyedCollection& items = Items();
  const int32_t count = items.Count();
  for (int32_t i = 0; i < count; ++i) {
    // AsAttr raises error 13 at the first item that is not an attribute object, so such an item
    // before a match ends the search even when a later item would have matched.
    Ref<clsAttr> attr = AsAttr(items.Item(i + 1));
    if (attr->NodeName() == Name) return attr;
  }
  return nullptr;
}

Ref<clsAttr> clsNamedNodeMap::RemoveNamedItem(std::u16string_view Name) {
  // The lookup matches letter case and the removal does not, so an entry can go while nothing is returned.
  Ref<clsAttr> found = GetNamedItem(Name);
  Items().Remove(Name);
  return found;
}

bool clsNamedNodeMap::IsEqual(const Ref<clsNamedNodeMap>& refNode) {
  if (!refNode) Raise(ErrorNumber::ObjectNotSet);
  const int32_t last = Lenght();
  if (refNode->Lenght() != last) return false;
  // The loop runs from 0 through last inclusive: for two empty maps last is -1, so it is skipped
  // and the result is true. Item yields null for non-object values, so two such values at the same
  // position count as equal.
  for (int64_t i = 0; i <= last; ++i) {
    const int32_t at = static_cast<int32_t>(i);
    if (Item(at).get() != refNode->Item(at).get()) return false;
  }
  return true;
}

void clsNamedNodeMap::DecrementEnumCounter() noexcept {
  // Stopping at the smallest int32_t keeps repeated calls from overflowing the signed counter.
  if (enumCount_ > std::numeric_limits<int32_t>::min()) --enumCount_;
}

void clsNamedNodeMap::SetCollection(LibraryKey, Ref<KeyedCollection> items) noexcept { items_ = std::move(items); }

KeyedCollection& clsNamedNodeMap::Items() {
  if (!items_) {
    try {
      items_ = MakeRef<KeyedCollection>();
    } catch (const std::bad_alloc&) {
      Raise(ErrorNumber::OutOfMemory);
    }
  }
  return *items_;
}

namespace {

// The table is reached only through clsNamedNodeMap::Members, so the object handed to each row is
// a clsNamedNodeMap.
clsNamedNodeMap& Self(Object& o) { return static_cast<clsNamedNodeMap&>(o); }

// SetNamedItem (0x60030003) joins the table once it is built.
constexpr MemberRow kNamedNodeMapMembers[] = {
    {u"Lenght", 0x68030001, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).Lenght(); }},
    {u"IsEqual", 0x60030004, kMethod, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).IsEqual(args::Object<clsNamedNodeMap>(a, 0));
     }},
    {u"GetNamedItem", 0x60030005, kMethod, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant { return Self(o).GetNamedItem(a[0].ToString()); }},
    {u"RemoveNamedItem", 0x60030006, kMethod, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).RemoveNamedItem(a[0].ToString());
     }},
    {u"Item", 0x68030000, kGet, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant { return Self(o).Item(a[0].ToInt32()); }},
    {u"NewEnum", -4, kGet | kMethod, 0, 0, true,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).NewEnum(); }},
    {u"DecrementEnumCounter", 0x60030007, kMethod, 0, 0, true,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant {
       Self(o).DecrementEnumCounter();
       return {};
     }},
};
constexpr MemberTable kNamedNodeMapTable{kNamedNodeMapMembers, std::size(kNamedNodeMapMembers)};

}  // namespace

const MemberTable* clsNamedNodeMap::Members() const noexcept { return &kNamedNodeMapTable; }

}  // namespace brindle
