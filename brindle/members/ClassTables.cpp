// The member tables of the public classes and of the enumerator, which every call by name goes through: each
// class's rows as the description of the object model lists them (MemberLists.h), and the adapters of the members
// it marks custom. Each class's adapters and table are in a namespace of their own, as classes share names of
// custom members.

#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsImplementation.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/dom/clsStringBuilder.h>
#include <brindle/ls/clsImplementationLS.h>
#include <brindle/ls/clsLSInput.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/ls/clsLSSerializer.h>
#include <brindle/ls/clsParser.h>
#include <brindle/members/MemberLists.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace brindle {

namespace {

template <size_t N>
constexpr MemberTable TableOf(const MemberRow (&rows)[N]) {
  return MemberTable{rows, N};
}

namespace string_builder {
// Append is overloaded in C++; by name it takes the text.
constexpr adapt::Adapter kAppendAdapter = Method<+[](clsStringBuilder& o, std::u16string_view s) { o.Append(s); }>;
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsStringBuilder};
}  // namespace string_builder

namespace parser {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsParser};
}  // namespace parser

namespace element {
// OuterHTML and InnerHTML are overloaded in C++ (with write options); by name they write in the default forms.
constexpr adapt::Adapter kOuterHTMLAdapter = Getter<+[](clsElement& o) { return o.OuterHTML(); }>;
constexpr adapt::Adapter kInnerHTMLAdapter = Getter<+[](clsElement& o) { return o.InnerHTML(); }>;
// The selector members are overloaded in C++ (with a compiled Selector); by name they take the selector's text.
constexpr adapt::Adapter kQuerySelectorAdapter =
    Method<+[](clsElement& o, std::u16string_view s) { return o.QuerySelector(s); }>;
constexpr adapt::Adapter kQuerySelectorAllAdapter =
    Method<+[](clsElement& o, std::u16string_view s) { return o.QuerySelectorAll(s); }>;
constexpr adapt::Adapter kMatchesAdapter = Method<+[](clsElement& o, std::u16string_view s) { return o.Matches(s); }>;
constexpr adapt::Adapter kClosestAdapter = Method<+[](clsElement& o, std::u16string_view s) { return o.Closest(s); }>;
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsElement};
}  // namespace element

namespace node_list {
// The enumerator answers a property read and a method call alike.
constexpr adapt::Adapter kNewEnumAdapter = Getter<&clsNodeList::NewEnum>.WithKinds(kGet | kMethod);
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsNodeList};
}  // namespace node_list

namespace document {
// The interface assigns the document type with propput, though it is an object: by name it takes both forms of
// assignment.
constexpr adapt::Adapter kDocTypeAdapter = BRINDLE_PROPERTY(clsDocument, DocType, kGet | kLet | kSet);
// The selector members are overloaded in C++ (with a compiled Selector); by name they take the selector's text.
constexpr adapt::Adapter kQuerySelectorAdapter =
    Method<+[](clsDocument& o, std::u16string_view s) { return o.QuerySelector(s); }>;
constexpr adapt::Adapter kQuerySelectorAllAdapter =
    Method<+[](clsDocument& o, std::u16string_view s) { return o.QuerySelectorAll(s); }>;
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsDocument};
}  // namespace document

namespace named_node_map {
// The enumerator answers a property read and a method call alike.
constexpr adapt::Adapter kNewEnumAdapter = Getter<&clsNamedNodeMap::NewEnum>.WithKinds(kGet | kMethod);
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsNamedNodeMap};
}  // namespace named_node_map

namespace attr {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsAttr};
}  // namespace attr

namespace document_type {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsDocumentType};
}  // namespace document_type

namespace implementation {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsImplementation};
}  // namespace implementation

namespace ls_input {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsLSInput};
}  // namespace ls_input

namespace implementation_ls {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsImplementationLS};
}  // namespace implementation_ls

namespace ls_serializer {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsLSSerializer};
}  // namespace ls_serializer

namespace ls_output {
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsLSOutput};
}  // namespace ls_output

namespace enumerator {
// Late-bound callers hand over one variant for the elements, so by name one element is fetched at a time.
int32_t NextByName(clsEnumator& e, int32_t cElements, Variant& aVariants, Variant& lpcElementsFetched) {
  if (cElements < 0 || cElements > 1) Raise(ErrorNumber::InvalidCall);
  Variant item;
  uint32_t fetched = 0;
  const int32_t result = e.Next(static_cast<uint32_t>(cElements), &item, &fetched);
  aVariants = std::move(item);
  lpcElementsFetched = static_cast<int32_t>(fetched);
  return result;
}

int32_t SkipByName(clsEnumator& e, int32_t cElements) {
  if (cElements < 0) Raise(ErrorNumber::InvalidCall);
  return e.Skip(static_cast<uint32_t>(cElements));
}

Ref<clsEnumator> CloneByName(clsEnumator& e) {
  Ref<clsEnumator> copy;
  e.Clone(copy);
  return copy;
}

// By name, Next, Skip and Clone go through the functions above.
constexpr adapt::Adapter kNextAdapter = Method<&NextByName, 0, 0>;
constexpr adapt::Adapter kSkipAdapter = Method<&SkipByName>;
constexpr adapt::Adapter kCloneAdapter = Method<&CloneByName>;
constexpr MemberRow kRows[] = {BRINDLE_MEMBERS_clsEnumator};
}  // namespace enumerator

constexpr MemberTable kStringBuilderTable = TableOf(string_builder::kRows);
constexpr MemberTable kParserTable = TableOf(parser::kRows);
constexpr MemberTable kElementTable = TableOf(element::kRows);
constexpr MemberTable kNodeListTable = TableOf(node_list::kRows);
constexpr MemberTable kDocumentTable = TableOf(document::kRows);
constexpr MemberTable kNamedNodeMapTable = TableOf(named_node_map::kRows);
constexpr MemberTable kAttrTable = TableOf(attr::kRows);
constexpr MemberTable kDocumentTypeTable = TableOf(document_type::kRows);
constexpr MemberTable kImplementationTable = TableOf(implementation::kRows);
constexpr MemberTable kLSInputTable = TableOf(ls_input::kRows);
constexpr MemberTable kImplementationLSTable = TableOf(implementation_ls::kRows);
constexpr MemberTable kLSSerializerTable = TableOf(ls_serializer::kRows);
constexpr MemberTable kLSOutputTable = TableOf(ls_output::kRows);
constexpr MemberTable kEnumatorTable = TableOf(enumerator::kRows);

}  // namespace

const MemberTable* clsStringBuilder::Members() const noexcept { return &kStringBuilderTable; }
const MemberTable* clsParser::Members() const noexcept { return &kParserTable; }
const MemberTable* clsElement::Members() const noexcept { return &kElementTable; }
const MemberTable* clsNodeList::Members() const noexcept { return &kNodeListTable; }
const MemberTable* clsDocument::Members() const noexcept { return &kDocumentTable; }
const MemberTable* clsNamedNodeMap::Members() const noexcept { return &kNamedNodeMapTable; }
const MemberTable* clsAttr::Members() const noexcept { return &kAttrTable; }
const MemberTable* clsDocumentType::Members() const noexcept { return &kDocumentTypeTable; }
const MemberTable* clsImplementation::Members() const noexcept { return &kImplementationTable; }
const MemberTable* clsLSInput::Members() const noexcept { return &kLSInputTable; }
const MemberTable* clsImplementationLS::Members() const noexcept { return &kImplementationLSTable; }
const MemberTable* clsLSSerializer::Members() const noexcept { return &kLSSerializerTable; }
const MemberTable* clsLSOutput::Members() const noexcept { return &kLSOutputTable; }
const MemberTable* clsEnumator::Members() const noexcept { return &kEnumatorTable; }

}  // namespace brindle
