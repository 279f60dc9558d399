#include <brindle/serializer/clsLSOutput.h>

namespace brindle {

namespace {

clsLSOutput& Self(Object& o) { return static_cast<clsLSOutput&>(o); }

template <const std::u16string& (clsLSOutput::*Get)() const noexcept, void (clsLSOutput::*Set)(std::u16string)>
Variant TextField(Object& o, CallKind k, std::vector<Variant>& a) {
  if (k == CallKind::Let) {
    (Self(o).*Set)(args::NewValue(a).ToString());
    return {};
  }
  return (Self(o).*Get)();
}

constexpr MemberRow kOutputMembers[] = {
    {u"SystemId", 0x40030000, kGet | kLet, 0, 0, false, &TextField<&clsLSOutput::SystemId, &clsLSOutput::SystemId>},
    {u"Encoding", 0x40030001, kGet | kLet, 0, 0, false, &TextField<&clsLSOutput::Encoding, &clsLSOutput::Encoding>},
    {u"ByteStream", 0x40030002, kGet | kLet, 0, 0, false,
     &TextField<&clsLSOutput::ByteStream, &clsLSOutput::ByteStream>},
};
constexpr MemberTable kOutputTable{kOutputMembers, std::size(kOutputMembers)};

}  // namespace

const MemberTable* clsLSOutput::Members() const noexcept { return &kOutputTable; }

}  // namespace brindle
