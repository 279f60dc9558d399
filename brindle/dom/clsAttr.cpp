#include <brindle/dom/clsAttr.h>

#include <brindle/dom/clsElement.h>

#include <iterator>

namespace brindle {

clsAttr::clsAttr() = default;
clsAttr::~clsAttr() = default;

Ref<clsElement> clsAttr::OwnerElement() const noexcept { return ownerElement_; }

void clsAttr::OwnerElement(Ref<clsElement> value) noexcept { ownerElement_ = std::move(value); }

namespace {

constexpr MemberRow kAttrMembers[] = {
    Row(u"NodeIndex", DISPID_clsAttr_NodeIndex, BRINDLE_PROPERTY(clsAttr, NodeIndex)),
    Row(u"AttrIndex", DISPID_clsAttr_AttrIndex, BRINDLE_PROPERTY(clsAttr, AttrIndex)),
    Row(u"OwnerElement", DISPID_clsAttr_OwnerElement, BRINDLE_PROPERTY(clsAttr, OwnerElement)),
    Row(u"Name", DISPID_clsAttr_Name, BRINDLE_PROPERTY(clsAttr, Name)),
    Row(u"Specified", DISPID_clsAttr_Specified, BRINDLE_PROPERTY(clsAttr, Specified)),
    Row(u"Value", DISPID_clsAttr_Value, BRINDLE_PROPERTY(clsAttr, Value)),
    Row(u"IsID", DISPID_clsAttr_IsID, BRINDLE_PROPERTY(clsAttr, IsID)),
    Row(u"NodeName", DISPID_clsAttr_NodeName, BRINDLE_PROPERTY(clsAttr, NodeName)),
    Row(u"NodeValue", DISPID_clsAttr_NodeValue, BRINDLE_PROPERTY(clsAttr, NodeValue)),
};
constexpr MemberTable kAttrTable{kAttrMembers, std::size(kAttrMembers)};

}  // namespace

const MemberTable* clsAttr::Members() const noexcept { return &kAttrTable; }

}  // namespace brindle
