/*
 * Holds a document type's entity and notation maps, each created empty when first read, and
 * publishes its name, identifiers, internal subset and both maps as named members. Text members go
 * through TextProperty, and the maps through MapField, which can also assign a map or null by
 * reference.
 */
#include <brindle/support/clsDocumentType.h>

#include <brindle/collections/clsNamedNodeMap.h>

namespace brindle {

clsDocumentType::clsDocumentType() = default;
clsDocumentType::~clsDocumentType() = default;

Ref<clsNamedNodeMap> clsDocumentType::Entities() {
  // After a null is assigned, the next read makes a fresh empty map again.
  if (!entities_) entities_ = MakeRef<clsNamedNodeMap>();
  return entities_;
}

void clsDocumentType::Entities(Ref<clsNamedNodeMap> value) noexcept { entities_ = std::move(value); }

Ref<clsNamedNodeMap> clsDocumentType::Notations() {
  if (!notations_) notations_ = MakeRef<clsNamedNodeMap>();
  return notations_;
}

void clsDocumentType::Notations(Ref<clsNamedNodeMap> value) noexcept { notations_ = std::move(value); }

namespace {

clsDocumentType& Self(Object& o) { return static_cast<clsDocumentType&>(o); }

// A map field: get, or set by reference with a map or null.
template <Ref<clsNamedNodeMap> (clsDocumentType::*Get)(), void (clsDocumentType::*Set)(Ref<clsNamedNodeMap>) noexcept>
Variant MapField(Object& o, CallKind k, std::vector<Variant>& a) {
  if (k == CallKind::Set) {
    (Self(o).*Set)(args::Object<clsNamedNodeMap>(a, a.size() - 1));
    return {};
  }
  // Reading goes through the getter, which makes the map first if it is unset.
  return (Self(o).*Get)();
}

constexpr MemberRow kDocumentTypeMembers[] = {
    {u"Name", 0x40030000, kGet | kLet, 0, 0, false,
     &TextProperty<clsDocumentType, &clsDocumentType::Name, &clsDocumentType::Name>},
    {u"Entities", 0x40030001, kGet | kSet, 0, 0, false,
     &MapField<&clsDocumentType::Entities, &clsDocumentType::Entities>},
    {u"Notations", 0x40030002, kGet | kSet, 0, 0, false,
     &MapField<&clsDocumentType::Notations, &clsDocumentType::Notations>},
    {u"PublicId", 0x40030003, kGet | kLet, 0, 0, false,
     &TextProperty<clsDocumentType, &clsDocumentType::PublicId, &clsDocumentType::PublicId>},
    {u"SystemId", 0x40030004, kGet | kLet, 0, 0, false,
     &TextProperty<clsDocumentType, &clsDocumentType::SystemId, &clsDocumentType::SystemId>},
    {u"InternalSubset", 0x40030005, kGet | kLet, 0, 0, false,
     &TextProperty<clsDocumentType, &clsDocumentType::InternalSubset, &clsDocumentType::InternalSubset>},
};
constexpr MemberTable kDocumentTypeTable{kDocumentTypeMembers, std::size(kDocumentTypeMembers)};

}  // namespace

const MemberTable* clsDocumentType::Members() const noexcept { return &kDocumentTypeTable; }

}  // namespace brindle
