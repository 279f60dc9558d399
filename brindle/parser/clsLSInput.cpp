/*
 * Turns the input's text into bytes and lists the members reached by name. The five text fields go
 * through TextProperty, while CertifiedText and the read-only LSInputStream have their own
 * handlers.
 */
#include <brindle/parser/clsLSInput.h>

#include <brindle/object/Error.h>

#include <iterator>
#include <new>
#include <stdexcept>

namespace brindle {

std::vector<uint8_t> clsLSInput::LSInputStream() const {
  std::vector<uint8_t> bytes;
  try {
    // Both a failed allocation and a size past the vector's maximum are reported as OutOfMemory.
    bytes.resize(stringData_.size() * 2);
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  } catch (const std::length_error&) {
    Raise(ErrorNumber::OutOfMemory);
  }
  size_t at = 0;
  for (const char16_t unit : stringData_) {
    // Low byte first: the unit 0x20AC gives 0xAC, then 0x20.
    bytes[at++] = static_cast<uint8_t>(unit & 0xFF);
    bytes[at++] = static_cast<uint8_t>(unit >> 8);
  }
  return bytes;
}

namespace {

clsLSInput& Self(Object& o) { return static_cast<clsLSInput&>(o); }

// The five text fields differ only in the member they reach.
constexpr MemberRow kLSInputMembers[] = {
    {u"StringData", 0x40030000, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSInput, &clsLSInput::StringData, &clsLSInput::StringData>},
    {u"SystemId", 0x40030001, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSInput, &clsLSInput::SystemId, &clsLSInput::SystemId>},
    {u"PublicId", 0x40030002, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSInput, &clsLSInput::PublicId, &clsLSInput::PublicId>},
    {u"BaseURI", 0x40030003, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSInput, &clsLSInput::BaseURI, &clsLSInput::BaseURI>},
    {u"Encoding", 0x40030004, kGet | kLet, 0, 0, false,
     &TextProperty<clsLSInput, &clsLSInput::Encoding, &clsLSInput::Encoding>},
    {u"CertifiedText", 0x40030005, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       // A Let stores the new value as a Boolean and returns nothing; any other call kind reads
       // the flag.
       if (k == CallKind::Let) {
         Self(o).CertifiedText(args::NewValue(a).ToBool());
         return {};
       }
       return Self(o).CertifiedText();
     }},
    {u"LSInputStream", 0x68030000, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant {
       // Each get builds a fresh array from the current text.
       return Variant::ByteArray(Self(o).LSInputStream());
     }},
};
// The count comes from the array, so a row added above is listed with no other change.
constexpr MemberTable kLSInputTable{kLSInputMembers, std::size(kLSInputMembers)};

}  // namespace

const MemberTable* clsLSInput::Members() const noexcept { return &kLSInputTable; }

}  // namespace brindle
