#include <brindle/ls/clsLSOutput.h>

namespace brindle {

namespace {

constexpr MemberRow kOutputMembers[] = {
    Row(u"SystemId", DISPID_clsLSOutput_SystemId, BRINDLE_PROPERTY(clsLSOutput, SystemId)),
    Row(u"Encoding", DISPID_clsLSOutput_Encoding, BRINDLE_PROPERTY(clsLSOutput, Encoding)),
    Row(u"ByteStream", DISPID_clsLSOutput_ByteStream, BRINDLE_PROPERTY(clsLSOutput, ByteStream)),
};
constexpr MemberTable kOutputTable{kOutputMembers, std::size(kOutputMembers)};

}  // namespace

const MemberTable* clsLSOutput::Members() const noexcept { return &kOutputTable; }

}  // namespace brindle
