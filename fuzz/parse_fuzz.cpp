// Parses arbitrary bytes: as file bytes (through ParseBytes, and decoded first and then parsed as text, which
// must give the same document), and as raw 16-bit units, so unpaired surrogates and every unit value reach the
// scanner. Every document must satisfy the table's invariants and what a plain parse leaves.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

using namespace brindle;

constexpr const char* kTarget = "parse_fuzz";

brindle::clsParser& SharedParser() {
  // One parser for every run: it reads Entities.dat once.
  static Ref<clsParser> parser = MakeRef<clsParser>();
  return *parser;
}

// What every parse without a filter must leave, beyond the table's invariants: node 0 is the document and every
// other node hangs below it, elements that never met their end tag are emptied, and nothing marked for removal
// is left.
std::string CheckParsedDocument(const NodeTable& nodes) {
  if (nodes.ElementCount() < 0) return "the document has no nodes";
  const NodeRecord& root = nodes[0];
  if (root.NodeType != DOMDocument || root.Name.View() != u"#document" || root.ParentIndex != -1)
    return "node 0 is not a parentless #document node";
  for (int32_t i = 1; i <= nodes.ElementCount(); ++i) {
    const NodeRecord& r = nodes[i];
    if (r.ParentIndex == -1) return "node " + fuzz::Num(i) + " is not below the document";
    if (r.Rejected != 0) return "node " + fuzz::Num(i) + " is still marked rejected";
    if (r.EndTag == 0 && r.ChildCount() > 0)
      return "node " + fuzz::Num(i) + " has no end tag but keeps " + fuzz::Num(r.ChildCount()) + " children";
    switch (r.NodeType) {
      case DOMElement:
      case DOMText:
      case DOMCDataSection:
      case DOMEntity:
      case DOMProcessingInstruction:
      case DOMComment:
      case DOMDocumentType: break;
      default: return "node " + fuzz::Num(i) + " has kind " + fuzz::Num(r.NodeType);
    }
  }
  return {};
}

// A filter that accepts every node. A parse with a filter completes its tree from the whole table, one without
// from what its scan saw; both must give the same document.
class AcceptAll : public Object {
 public:
  const MemberTable* Members() const noexcept override;
};

int32_t ShowAll(AcceptAll&) { return -1; }
int32_t Accept(AcceptAll&) { return Filter_Accept; }
int32_t AcceptElement(AcceptAll&, const Ref<clsElement>&) { return Filter_Accept; }

constexpr MemberRow kAcceptAllMembers[] = {
    Row(u"WhatToShow", 1, Getter<&ShowAll>),
    Row(u"AcceptNode", 2, Method<&Accept>),
    Row(u"StartElement", 3, Method<&AcceptElement>),
};
constexpr MemberTable kAcceptAllTable{kAcceptAllMembers, std::size(kAcceptAllMembers)};
const MemberTable* AcceptAll::Members() const noexcept { return &kAcceptAllTable; }

brindle::clsParser& FilteredParser() {
  static Ref<clsParser> parser = [] {
    Ref<clsParser> p = MakeRef<clsParser>();
    p->Filter(MakeRef<AcceptAll>());
    return p;
  }();
  return *parser;
}

void Check(const Ref<clsDocument>& doc) {
  // Blocks the library keeps for reuse go back to the system first, so a read of one it let go of is seen.
  fuzz::DropCachedBlocks();
  const NodeTable& nodes = DocumentAccess::Nodes(*doc);
  fuzz::Require(kTarget, fuzz::CheckInvariants(nodes));
  fuzz::Require(kTarget, CheckParsedDocument(nodes));
  fuzz::TouchEverything(nodes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  clsParser& parser = SharedParser();

  const Ref<clsDocument> fromBytes = parser.ParseBytes(bytes);
  Check(fromBytes);
  const Ref<clsDocument> fromText = parser.ParseString(BytesToText(bytes));
  Check(fromText);
  if (std::string d = fuzz::CompareTables(DocumentAccess::Nodes(*fromBytes), DocumentAccess::Nodes(*fromText));
      !d.empty())
    fuzz::Fail(kTarget, "ParseBytes and ParseString of the decoded text disagree: " + d);
  const Ref<clsDocument> filtered = FilteredParser().ParseBytes(bytes);
  if (std::string d = fuzz::CompareTables(DocumentAccess::Nodes(*fromBytes), DocumentAccess::Nodes(*filtered));
      !d.empty())
    fuzz::Fail(kTarget, "a filter that accepts every node changed the document: " + d);
  if ((fromBytes->DocType() != nullptr) != (filtered->DocType() != nullptr) ||
      (fromBytes->DocType() && fromBytes->DocType()->Name() != filtered->DocType()->Name()))
    fuzz::Fail(kTarget, "a filter that accepts every node changed the document type");

  // Byte pairs as units, low byte first; an odd last byte stands alone.
  std::u16string units((size + 1) / 2, u'\0');
  for (size_t i = 0; i < size; ++i)
    units[i / 2] |= static_cast<char16_t>(static_cast<unsigned>(data[i]) << (i % 2 ? 8 : 0));
  Check(parser.ParseString(units));
  return 0;
}
