#include <brindle/dom/clsAttr.h>

#include <brindle/dom/clsElement.h>
#include <brindle/object/MemberLists.h>

#include <iterator>

namespace brindle {

clsAttr::clsAttr() = default;
clsAttr::~clsAttr() = default;

Ref<clsElement> clsAttr::OwnerElement() const noexcept { return ownerElement_; }

void clsAttr::OwnerElement(Ref<clsElement> value) noexcept { ownerElement_ = std::move(value); }

namespace {

constexpr MemberRow kAttrMembers[] = {BRINDLE_MEMBERS_clsAttr};
constexpr MemberTable kAttrTable{kAttrMembers, std::size(kAttrMembers)};

}  // namespace

const MemberTable* clsAttr::Members() const noexcept { return &kAttrTable; }

}  // namespace brindle
