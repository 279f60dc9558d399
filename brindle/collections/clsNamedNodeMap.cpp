#include <brindle/collections/clsNamedNodeMap.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsAttr.h>

namespace brindle {

clsNamedNodeMap::clsNamedNodeMap() = default;
clsNamedNodeMap::~clsNamedNodeMap() = default;

int32_t clsNamedNodeMap::Lenght() { return Items().Count() - 1; }

Ref<Object> clsNamedNodeMap::Item(int32_t) { return nullptr; }

Ref<clsAttr> clsNamedNodeMap::GetNamedItem(std::u16string_view) { return nullptr; }

Ref<clsAttr> clsNamedNodeMap::RemoveNamedItem(std::u16string_view) { return nullptr; }

bool clsNamedNodeMap::IsEqual(const Ref<clsNamedNodeMap>&) { return false; }

void clsNamedNodeMap::SetCollection(LibraryKey, Ref<KeyedCollection> items) noexcept { items_ = std::move(items); }

KeyedCollection& clsNamedNodeMap::Items() {
  if (!items_) items_ = MakeRef<KeyedCollection>();
  return *items_;
}

const MemberTable* clsNamedNodeMap::Members() const noexcept { return nullptr; }

}  // namespace brindle
