/*
 * Defines the class's one shown method, which reports no member table by answering null.
 */
#include <brindle/support/clsStringBuilder.h>

namespace brindle {

const MemberTable* clsStringBuilder::Members() const noexcept { return nullptr; }

}  // namespace brindle
