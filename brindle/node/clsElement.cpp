/*
 * Implements the node view. Most members first resolve the view's record through Record(), which
 * checks the binding and the index, then read fields from it or hand tree changes and markup
 * writing to the owning document. BindToDocument must run first, because until then nodes_ is
 * null. Reads go through the table pointer stored at bind time, while changes fetch the table
 * again from ownerDocument_.
 */
#include <brindle/node/clsElement.h>

#include <brindle/document/clsDocument.h>
#include <brindle/object/Error.h>
#include <brindle/support/Enumerations.h>

namespace brindle {

clsElement::clsElement() = default;
clsElement::~clsElement() = default;

Ref<clsDocument> clsElement::OwnerDocument() const noexcept { return ownerDocument_; }

// The table is kept by raw pointer and not owned, so every later Record() call depends on it still
// existing.
void clsElement::BindToDocument(LibraryKey, NodeTable& nodes, Ref<clsDocument> document) noexcept {
  nodes_ = &nodes;
  ownerDocument_ = std::move(document);
}

// An unbound view raises ObjectNotSet, and an index the table cannot find raises
// SubscriptOutOfRange.
const NodeRecord& clsElement::Record() const {
  if (!nodes_) Raise(ErrorNumber::ObjectNotSet);
  const NodeRecord* r = nodes_->Find(nodeIndex_);
  if (!r) Raise(ErrorNumber::SubscriptOutOfRange);
  return *r;
}

int32_t clsElement::NodeType() const { return Record().NodeType; }

std::u16string clsElement::NodeName() const { return Record().Name.Str(); }

std::u16string clsElement::NodeValue() const { return Record().Value.Str(); }

Ref<clsElement> clsElement::ParentNode() const {
  const int32_t parent = Record().ParentIndex;
  // A negative ParentIndex means the node has no parent. Otherwise a fresh view is made through
  // the document.
  return parent < 0 ? nullptr : ownerDocument_->GetElementByIndex(parent);
}

void clsElement::RemoveAllChildren() {
  // Called only to validate the view, so its errors are raised before any change is made. The same
  // holds at 421 and 428.
  Record();
  ownerDocument_->Nodes(LibraryKey()).DetachAllChildren(nodeIndex_);
}

namespace {

enum class TextRole { Value, Children, Nothing };

// Value kinds answer with their own value, Children kinds with their descendants' text, and every
// other kind with nothing.
TextRole RoleOf(int32_t kind) noexcept {
  switch (kind) {
    case DOMText:
    case DOMCDataSection:
    case DOMProcessingInstruction:
    case DOMComment: return TextRole::Value;
    case DOMElement:
    case DOMAttribute:
    case DOMEntityReference:
    case DOMEntity: return TextRole::Children;
    default: return TextRole::Nothing;
  }
}

}  // namespace

// Example: an element whose children are text "a", a comment, and an element holding text "b". The
// stack, top last, is [elem, comment, "a"]. Popping gives "a", skips the comment, then pushes "b"
// and appends it, giving "ab".
std::u16string clsElement::TextContent() const {
  const NodeRecord& r = Record();
  const TextRole role = RoleOf(r.NodeType);
  if (role == TextRole::Value) return r.Value.Str();
  std::u16string text;
  if (role == TextRole::Nothing) return text;
  // Depth first with an explicit stack; comments and processing instructions below the node add nothing.
  const NodeTable& nodes = *nodes_;
  std::vector<int32_t> stack;
  // Children are pushed in reverse so that popping visits them in document order. Indices the
  // table rejects are skipped.
  const auto push = [&](const NodeRecord& node) {
    const auto children = node.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (nodes.IsValid(*it)) stack.push_back(*it);
  };
  push(r);
  const size_t limit = static_cast<size_t>(nodes.ElementCount()) + 1;  // more visits only through a cycle
  // If the cap is reached, the loop stops and the text gathered so far is returned.
  for (size_t visits = 0; !stack.empty() && visits < limit; ++visits) {
    const NodeRecord& x = nodes[stack.back()];
    stack.pop_back();
    // These kinds count only when they are the starting node, which is handled above, and never as
    // descendants.
    if (x.NodeType == DOMProcessingInstruction || x.NodeType == DOMComment) continue;
    const TextRole role = RoleOf(x.NodeType);
    if (role == TextRole::Value) text += x.Value.View();
    else if (role == TextRole::Children) push(x);
  }
  return text;
}

void clsElement::TextContent(std::u16string_view value) {
  Record();
  NodeTable& nodes = ownerDocument_->Nodes(LibraryKey());
  // The old children stay in the table, parentless, and the node gets exactly one new text child.
  nodes.DetachAllChildren(nodeIndex_);
  nodes.AddNode(u"#text", -1, nodeIndex_, DOMText, true, value);
}

std::u16string clsElement::OuterHTML() const {
  Record();
  return ownerDocument_->WriteNode(LibraryKey(), nodeIndex_);
}

std::u16string clsElement::InnerHTML() const {
  const NodeRecord& r = Record();
  if (r.ChildCount() == 0) return r.Value.Str();
  std::u16string out;
  // For a parentless node, half the arena footprint is reserved as a size estimate before writing.
  if (r.ParentIndex < 0) out.reserve(static_cast<size_t>(nodes_->Arena().Footprint() / 2));
  // This WriteNode overload appends each child's markup into out, unlike the returning form used
  // by OuterHTML.
  for (int32_t c : r.Children()) ownerDocument_->WriteNode(LibraryKey(), c, out);
  return out;
}

namespace {

clsElement& Self(Object& o) { return static_cast<clsElement&>(o); }

// Rows flagged kGet alone ignore the CallKind argument and always read.
constexpr MemberRow kElementMembers[] = {
    {u"NodeIndex", 0x40030001, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).NodeIndex(args::NewValue(a).ToInt32());
         return {};
       }
       return Self(o).NodeIndex();
     }},
    {u"NodeType", 0x6803000B, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).NodeType(); }},
    {u"NodeName", 0x6803000A, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).NodeName(); }},
    {u"NodeValue", 0x68030009, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).NodeValue(); }},
    {u"RemoveAllChildren", 0x60030015, kMethod, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant {
       Self(o).RemoveAllChildren();
       return {};
     }},
    {u"ParentNode", 0x68030012, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).ParentNode(); }},
    {u"TextContent", 0x68030006, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).TextContent(args::NewValue(a).ToString());
         return {};
       }
       return Self(o).TextContent();
     }},
    {u"OuterHTML", 0x68030004, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).OuterHTML(); }},
    {u"InnerHTML", 0x68030003, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).InnerHTML(); }},
    {u"OwnerDocument", 0x68030008, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).OwnerDocument(); }},
};
constexpr MemberTable kElementTable{kElementMembers, std::size(kElementMembers)};

}  // namespace

const MemberTable* clsElement::Members() const noexcept { return &kElementTable; }

}  // namespace brindle
