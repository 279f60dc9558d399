/*
 * Stores the map's items in a keyed collection counted from 1 and exposes them counted from 0, so
 * each accessor shifts the index by one. The map stays registered in the thread's registry for its
 * whole life, so enumerators from NewEnum, which call Item by name, can tell when it is gone.
 * SetNamedItem takes one of two paths. For an element's attribute map it stores through that
 * element and then shares the element's collection; otherwise it changes the document through the
 * item with the same name. The map's document is cached once found.
 */
#include <brindle/dom/clsNamedNodeMap.h>

#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsLookupList.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>

#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsElement.h>
#include <brindle/text/TextCompare.h>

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

// The identity is kept so NewEnum can hand it to enumerators, which compare it with the registry.
clsNamedNodeMap::clsNamedNodeMap() try : registration_(clsLookupList::ForThisThread().AddPointerToLookupList(this)) {}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsNamedNodeMap::~clsNamedNodeMap() { clsLookupList::ForThisThread().RemovePointerFromLookupList(this); }

Ref<clsEnumator> clsNamedNodeMap::NewEnum() try {
  Ref<clsEnumator> e = MakeRef<clsEnumator>();
  e->AttachSource(this, registration_, 0, 0);
  // Each destroyed enumerator whose map still lives calls DecrementEnumCounter, which lowers this
  // count again.
  ++enumCount_;
  return e;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsNamedNodeMap::Lenght() try { return Items().Count() - 1; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> clsNamedNodeMap::Item(int32_t Index) try {
  const KeyedCollection& items = Items();
  // The index is widened so that Index INT32_MAX cannot overflow; Index -1 gives position 0 and a
  // null result.
  const int64_t position = int64_t{Index} + 1;
  if (position < 1 || position > items.Count()) return nullptr;
  const Variant& value = items.Item(static_cast<int32_t>(position));
  return value.IsObject() ? value.ToObject() : nullptr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

const Variant& clsNamedNodeMap::StoredItem(int32_t Index) try {
  const KeyedCollection& items = Items();
  if (Index < 0 || Index >= items.Count()) Raise(ErrorNumber::SubscriptOutOfRange);
  // Index is below Count, so Index + 1 stays within 32 bits.
  return items.Item(Index + 1);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsNamedNodeMap::GetNamedItem(std::u16string_view Name) try {
  const KeyedCollection& items = Items();
  const int32_t count = items.Count();
  for (int32_t i = 0; i < count; ++i) {
    Ref<clsAttr> attr = AsAttr(items.Item(i + 1));
    // The comparison is exact, and the first match in stored order wins.
    if (attr->NodeName() == Name) return attr;
  }
  return nullptr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsNamedNodeMap::RemoveNamedItem(std::u16string_view Name) try {
  // The lookup matches letter case and the removal does not, so an entry can go while nothing is returned.
  Ref<clsAttr> found = GetNamedItem(Name);
  Items().Remove(Name);
  return found;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsDocument& clsNamedNodeMap::Document(const Ref<Object>& arg) try {
  // The document of the first item that names one, else that of the argument.
  const auto documentOf = [](const Ref<Object>& o) -> Ref<clsDocument> {
    if (const Ref<clsElement> view = RefCast<clsElement>(o)) return view->OwnerDocument();
    if (const Ref<clsAttr> attr = RefCast<clsAttr>(o))
      return attr->OwnerElement() ? attr->OwnerElement()->OwnerDocument() : nullptr;
    return nullptr;
  };
  // Once found, the document is kept for the map's life, even if its items change.
  if (!document_) {
    const KeyedCollection& items = Items();
    // The loop stops at the first item that yields a document.
    for (int32_t i = 1; i <= items.Count() && !document_; ++i)
      if (items.Item(i).IsObject()) document_ = documentOf(items.Item(i).ToObject());
  }
  if (!document_) document_ = documentOf(arg);
  if (!document_) Raise(ErrorNumber::InvalidCall, u"The map belongs to no document");
  return *document_;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> clsNamedNodeMap::SetNamedItem(const Ref<Object>& arg) try {
  if (!arg) Raise(ErrorNumber::ObjectNotSet);
  if (ownerElement_) {
    // An attribute map: the attribute goes to the map's own element, whoever made it.
    const Ref<clsAttr> attr = RefCast<clsAttr>(arg);
    if (!attr) Raise(ErrorNumber::TypeMismatch, u"Only attributes can be stored in an attribute map");
    const std::u16string name = attr->Name();
    Ref<Object> replaced;
    const KeyedCollection& items = Items();
    // The namesake is found before storing, while the collection still shows the element's old
    // attributes.
    for (int32_t i = 1; i <= items.Count() && !replaced; ++i) {
      const Ref<clsAttr> item = items.Item(i).IsObject() ? RefCast<clsAttr>(items.Item(i).ToObject()) : nullptr;
      if (item && EqualsIgnoringCase(item->Name(), name)) replaced = item;
    }
    ownerElement_->SetAttributeNode(attr);
    // The map takes the element's own collection, so it shows the element's attributes after the
    // change rather than a separate copy.
    items_ = ownerElement_->Attributes()->items_;
    return replaced ? replaced : arg;
  }
  // Document is called first, so a map with no document raises before anything changes.
  clsDocument& document = Document(arg);
  const std::u16string name = CallByName(arg, u"NodeName", CallKind::Get).ToString();
  const Ref<clsAttr> attr = RefCast<clsAttr>(arg);
  const Ref<clsElement> node = RefCast<clsElement>(arg);
  const KeyedCollection& items = Items();
  // Names are compared exactly, and the first item with the same NodeName is the one replaced.
  for (int32_t i = 1; i <= items.Count(); ++i) {
    if (!items.Item(i).IsObject()) continue;
    const Ref<Object> item = items.Item(i).ToObject();
    if (!item || CallByName(item, u"NodeName", CallKind::Get).ToString() != name) continue;
    if (attr) {
      // An attribute object's NodeIndex is its owner element's index.
      const int32_t owner = CallByName(item, u"NodeIndex", CallKind::Get).ToInt32();
      // The element is looked up in the map's document by that index; if there is none,
      // SubscriptOutOfRange is raised.
      const Ref<clsElement> element = document.GetElementByIndex(owner);
      if (!element) Raise(ErrorNumber::SubscriptOutOfRange);
      element->SetAttributeNode(attr);
    } else if (node) {
      // The node takes the item's place among its parent's children, keeping every link consistent.
      const Ref<Object> parent = CallByName(item, u"ParentNode", CallKind::Get).ToObject();
      const Ref<clsElement> parentView = RefCast<clsElement>(parent);
      const Ref<clsElement> itemView = RefCast<clsElement>(item);
      if (parentView && itemView) parentView->ReplaceChild(node, itemView);
    }
    // The map's own entry is left as it was; only the document changes on this path.
    return item;
  }
  if (attr) {
    Ref<clsElement> owner = attr->OwnerElement();
    // An attribute without an element goes to the element of the map's first item, if there is
    // one; with neither, only the map gets it.
    if (!owner && items.Count() > 0 && items.Item(1).IsObject())
      if (const Ref<clsAttr> first = RefCast<clsAttr>(items.Item(1).ToObject())) owner = first->OwnerElement();
    if (owner) owner->SetAttributeNode(attr);
  } else if (node && items.Count() > 0 && items.Item(1).IsObject()) {
    const Ref<Object> parent = CallByName(items.Item(1).ToObject(), u"ParentNode", CallKind::Get).ToObject();
    // The new node is appended by name to the parent of the map's first item; otherwise only the
    // map gets it.
    if (parent) CallByName(parent, u"AppendChild", CallKind::Method, {Variant(arg)});
  }
  Items().Add(Variant(arg));
  return arg;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsNamedNodeMap::IsEqual(const Ref<clsNamedNodeMap>& refNode) try {
  if (!refNode) Raise(ErrorNumber::ObjectNotSet);
  const int32_t last = Lenght();
  if (refNode->Lenght() != last) return false;
  // The counter is 64 bits, so the loop ends even when last is INT32_MAX.
  for (int64_t i = 0; i <= last; ++i) {
    const int32_t at = static_cast<int32_t>(i);
    // Object addresses are compared, so equal but distinct objects count as different.
    if (Item(at).get() != refNode->Item(at).get()) return false;
  }
  return true;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsNamedNodeMap::DecrementEnumCounter() noexcept {
  // The count stops at INT32_MIN instead of wrapping.
  if (enumCount_ > std::numeric_limits<int32_t>::min()) --enumCount_;
}

KeyedCollection& clsNamedNodeMap::Items() try {
  if (!items_) {
    try {
      items_ = MakeRef<KeyedCollection>();
    } catch (const std::bad_alloc&) {
      // A failed allocation is raised as the library's OutOfMemory error.
      Raise(ErrorNumber::OutOfMemory);
    }
  }
  return *items_;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
