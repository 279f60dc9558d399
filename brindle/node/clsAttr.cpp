#include <brindle/node/clsAttr.h>

#include <brindle/node/clsElement.h>

namespace brindle {

const MemberTable* clsAttr::Members() const noexcept { return nullptr; }

}  // namespace brindle
