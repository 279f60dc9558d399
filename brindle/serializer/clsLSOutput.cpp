/*
 * Exposes the output object's SystemId, Encoding and ByteStream as members that are read and
 * assigned by name, each routed through TextProperty to the getter and setter of the same name.
 */
#include <brindle/serializer/clsLSOutput.h>

namespace brindle {

namespace {

constexpr MemberRow kOutputMembers[] = {
    {u"SystemId", 0x40030000, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSOutput, &clsLSOutput::SystemId, &clsLSOutput::SystemId>},
    {u"Encoding", 0x40030001, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSOutput, &clsLSOutput::Encoding, &clsLSOutput::Encoding>},
    {u"ByteStream", 0x40030002, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSOutput, &clsLSOutput::ByteStream, &clsLSOutput::ByteStream>},
};
constexpr MemberTable kOutputTable{kOutputMembers, std::size(kOutputMembers)};

}  // namespace

// Every instance shares this one static table.
const MemberTable* clsLSOutput::Members() const noexcept { return &kOutputTable; }

}  // namespace brindle
