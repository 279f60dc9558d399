/*
 * Defines out of line the members that create, copy or destroy the Ref<clsElement> owner, where
 * clsElement's definition is included.
 */
#include <brindle/dom/clsAttr.h>

#include <brindle/dom/clsElement.h>

namespace brindle {

clsAttr::clsAttr() = default;
clsAttr::~clsAttr() = default;

Ref<clsElement> clsAttr::OwnerElement() const noexcept { return ownerElement_; }

void clsAttr::OwnerElement(Ref<clsElement> value) noexcept { ownerElement_ = std::move(value); }

}  // namespace brindle
