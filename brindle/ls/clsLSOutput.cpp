/*
 * Gives every clsLSOutput the same member table, built at compile time from the list macro.
 */
#include <brindle/ls/clsLSOutput.h>

#include <brindle/object/MemberLists.h>

namespace brindle {

namespace {

constexpr MemberRow kOutputMembers[] = {BRINDLE_MEMBERS_clsLSOutput};
constexpr MemberTable kOutputTable{kOutputMembers, std::size(kOutputMembers)};

}  // namespace

const MemberTable* clsLSOutput::Members() const noexcept { return &kOutputTable; }

}  // namespace brindle
