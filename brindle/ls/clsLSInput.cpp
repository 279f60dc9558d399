#include <brindle/ls/clsLSInput.h>

#include <brindle/object/Error.h>

#include <iterator>
#include <new>
#include <stdexcept>

namespace brindle {

std::vector<uint8_t> clsLSInput::LSInputStream() const {
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(stringData_.size() * 2);
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  } catch (const std::length_error&) {
    Raise(ErrorNumber::OutOfMemory);
  }
  size_t at = 0;
  for (const char16_t unit : stringData_) {
    bytes[at++] = static_cast<uint8_t>(unit & 0xFF);
    bytes[at++] = static_cast<uint8_t>(unit >> 8);
  }
  return bytes;
}

namespace {

constexpr MemberRow kLSInputMembers[] = {
    Row(u"StringData", DISPID_clsLSInput_StringData, BRINDLE_PROPERTY(clsLSInput, StringData)),
    Row(u"SystemId", DISPID_clsLSInput_SystemId, BRINDLE_PROPERTY(clsLSInput, SystemId)),
    Row(u"PublicId", DISPID_clsLSInput_PublicId, BRINDLE_PROPERTY(clsLSInput, PublicId)),
    Row(u"BaseURI", DISPID_clsLSInput_BaseURI, BRINDLE_PROPERTY(clsLSInput, BaseURI)),
    Row(u"Encoding", DISPID_clsLSInput_Encoding, BRINDLE_PROPERTY(clsLSInput, Encoding)),
    Row(u"CertifiedText", DISPID_clsLSInput_CertifiedText, BRINDLE_PROPERTY(clsLSInput, CertifiedText)),
    Row(u"LSInputStream", DISPID_clsLSInput_LSInputStream, Getter<&clsLSInput::LSInputStream>),
};
constexpr MemberTable kLSInputTable{kLSInputMembers, std::size(kLSInputMembers)};

}  // namespace

const MemberTable* clsLSInput::Members() const noexcept { return &kLSInputTable; }

}  // namespace brindle
