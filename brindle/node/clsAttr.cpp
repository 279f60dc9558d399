#include <brindle/node/clsAttr.h>

#include <brindle/node/clsElement.h>

namespace brindle {

clsAttr::clsAttr() = default;
clsAttr::~clsAttr() = default;

Ref<clsElement> clsAttr::OwnerElement() const noexcept { return ownerElement_; }

void clsAttr::OwnerElement(Ref<clsElement> value) noexcept { ownerElement_ = std::move(value); }

const MemberTable* clsAttr::Members() const noexcept { return nullptr; }

}  // namespace brindle
