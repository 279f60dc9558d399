#include <brindle/dom/clsDocumentType.h>

#include <brindle/dom/clsNamedNodeMap.h>

namespace brindle {

clsDocumentType::clsDocumentType() = default;
clsDocumentType::~clsDocumentType() = default;

Ref<clsNamedNodeMap> clsDocumentType::Entities() {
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

constexpr MemberRow kDocumentTypeMembers[] = {
    Row(u"Name", DISPID_clsDocumentType_Name, BRINDLE_PROPERTY(clsDocumentType, Name)),
    Row(u"Entities", DISPID_clsDocumentType_Entities, BRINDLE_PROPERTY(clsDocumentType, Entities)),
    Row(u"Notations", DISPID_clsDocumentType_Notations, BRINDLE_PROPERTY(clsDocumentType, Notations)),
    Row(u"PublicId", DISPID_clsDocumentType_PublicId, BRINDLE_PROPERTY(clsDocumentType, PublicId)),
    Row(u"SystemId", DISPID_clsDocumentType_SystemId, BRINDLE_PROPERTY(clsDocumentType, SystemId)),
    Row(u"InternalSubset", DISPID_clsDocumentType_InternalSubset, BRINDLE_PROPERTY(clsDocumentType, InternalSubset)),
};
constexpr MemberTable kDocumentTypeTable{kDocumentTypeMembers, std::size(kDocumentTypeMembers)};

}  // namespace

const MemberTable* clsDocumentType::Members() const noexcept { return &kDocumentTypeTable; }

}  // namespace brindle
