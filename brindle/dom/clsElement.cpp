/*
 * Gives an element view the DOM operations of every node kind: navigation, tree edits, character
 * data, attributes, user data and markup. The view is bound to an owning document, its node table
 * and one record index. Every method reads or writes the shared NodeTable directly, so all views
 * of one node see each change at once. The views and lists it returns are made through the owning
 * clsDocument. Most getters go through Record, which raises when the view is unbound or stale.
 * Tree edits detach a node from its old parent before inserting it and refuse cycles, and renames
 * and clones are reported to the document's user data handlers.
 */
#include <brindle/dom/clsElement.h>

#include <brindle/dom/Access.h>
#include <brindle/dom/Enumerations.h>
#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/UserData.h>
#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/object/Error.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/select/Match.h>
#include <brindle/table/NodeTable.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <vector>

namespace brindle {

clsElement::clsElement() = default;
clsElement::~clsElement() = default;

Ref<clsDocument> clsElement::OwnerDocument() const noexcept { return ownerDocument_; }

const NodeRecord& clsElement::Record() const try {
  // A view never bound to a document raises ObjectNotSet; one whose index no longer denotes a
  // record raises SubscriptOutOfRange.
  if (!nodes_) Raise(ErrorNumber::ObjectNotSet);
  const NodeRecord* r = nodes_->Find(nodeIndex_);
  if (!r) Raise(ErrorNumber::SubscriptOutOfRange);
  return *r;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsElement::NodeType() const try { return Record().NodeType; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::NodeType(int32_t value) try {
  RequireNode();
  (*nodes_)[nodeIndex_].NodeType = value;
  nodes_->RecordChanged(nodeIndex_);  // a node may become a document type, or stop being one
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::NodeName() const try { return Record().Name.Str(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::NodeName(std::u16string_view value) try {
  RequireNode();
  nodes_->SetName(nodeIndex_, OwnedText(value));
  // Unlike clsDocument::RenameNode, this passes the view itself as source and null as destination.
  DocumentAccess::NotifyUserDataHandlers(*ownerDocument_, nodeIndex_, Node_Renamed, Variant(Ref<clsElement>(this)),
                                         Variant(nullptr));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::NodeValue() const try { return Record().Value.Str(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::NodeValue(std::u16string_view value) try {
  RequireNode();
  nodes_->SetValue(nodeIndex_, OwnedText(value));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::ParentNode() const try {
  const int32_t parent = Record().ParentIndex;
  return parent < 0 ? nullptr : ownerDocument_->GetElementByIndex(parent);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::NamespaceURI() const try {
  const NodeRecord& r = Record();
  if (r.NodeType != DOMElement) return {};
  // Any Namespace value other than Svg or MathMl, Html included, falls through to the XHTML
  // namespace; non-elements answer the empty string.
  switch (static_cast<ElementNamespace>(r.Namespace)) {
    case ElementNamespace::Svg: return u"http://www.w3.org/2000/svg";
    case ElementNamespace::MathMl: return u"http://www.w3.org/1998/Math/MathML";
    case ElementNamespace::Html: break;
  }
  return u"http://www.w3.org/1999/xhtml";
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- navigation ----

namespace {

// The index a node argument denotes; error 91 for a null argument.
int32_t IndexOf(const Ref<clsElement>& node) {
  if (!node) Raise(ErrorNumber::ObjectNotSet);
  return node->NodeIndex();
}

// The position of `child` among the children of `parent`; -1 when it is not there or `parent` is no node. The
// list is searched from both ends at once, so the first and the last children, which most edits touch, are
// found at once in a long list.
int32_t FindChildPosition(const NodeTable& nodes, int32_t child, int32_t parent) noexcept {
  if (!nodes.IsValid(parent)) return -1;
  const auto children = nodes[parent].Children();
  if (children.empty()) return -1;
  // Example with five children: the pairs (0,4), (1,3) and (2,2) are checked, and then the loop
  // ends because front passes back.
  for (size_t front = 0, back = children.size() - 1; front <= back; ++front, --back) {
    if (children[front] == child) return static_cast<int32_t>(front);
    if (children[back] == child) return static_cast<int32_t>(back);
    // This stops back from wrapping below zero when the list has a single child.
    if (back == 0) break;
  }
  return -1;
}

}  // namespace

Ref<clsNodeList> clsElement::ChildNodes() const try {
  const auto children = Record().Children();
  // The list holds a copy of the child indexes, so later edits to this node do not change it.
  return NodeListAccess::Of(std::vector<int32_t>(children.begin(), children.end()), ownerDocument_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::ChildView(int32_t parent, int32_t position) const try {
  Ref<clsElement> view = ownerDocument_->GetElementByIndex((*nodes_)[parent].Children()[static_cast<size_t>(position)]);
  // The hint lets FindSibling on the new view skip its scan for as long as the position still
  // holds.
  if (view) view->positionHint_ = position;
  return view;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::FirstChild() const try {
  const NodeRecord& r = Record();
  return r.ChildCount() == 0 ? nullptr : ChildView(nodeIndex_, 0);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::LastChild() const try {
  const NodeRecord& r = Record();
  return r.ChildCount() == 0 ? nullptr : ChildView(nodeIndex_, r.ChildCount() - 1);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::FindSibling(int32_t first, int32_t endAdjust, int32_t step) const try {
  const int32_t p = Record().ParentIndex;
  // A parentless node has no siblings.
  if (!nodes_->IsValid(p)) return nullptr;
  const auto children = (*nodes_)[p].Children();
  // PreviousSibling passes first 1, end equal to the size and step -1. NextSibling passes first 0,
  // end one less than the size and step +1. So the first child has no previous sibling and the
  // last child has no next one. Example: for children [5,8,9], a view of 8 is found at 1, and
  // NextSibling gives position 2, which is node 9.
  const int32_t end = static_cast<int32_t>(children.size()) + endAdjust;
  first = std::max(first, 0);
  // A node stands once among its parent's children, so a confirmed hint is the only hit.
  const int32_t hint = positionHint_;
  // The hint is trusted only after checking that the child at that position is still this node,
  // because edits made since the view was created may have moved it.
  if (hint >= 0 && hint < static_cast<int32_t>(children.size()) && children[static_cast<size_t>(hint)] == nodeIndex_)
    return hint >= first && hint < end ? ChildView(p, hint + step) : nullptr;
  int32_t hit = -1;
  for (int32_t i = first; i < end; ++i)
    if (children[static_cast<size_t>(i)] == nodeIndex_) hit = i + step;
  return hit < 0 ? nullptr : ChildView(p, hit);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::PreviousSibling() const try { return FindSibling(1, 0, -1); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::NextSibling() const try { return FindSibling(0, -1, +1); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::HasChildNodes() const try { return Record().ChildCount() > 0; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::IsSameNode(const Ref<clsElement>& otherNode) const try { return IndexOf(otherNode) == nodeIndex_; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsElement::GetElementsByTagName(std::u16string_view Name) const try {
  RequireNode();
  return ownerDocument_->GetElementsByTagName(Name, nodeIndex_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsElement::QuerySelectorAll(std::u16string_view selectors) const try {
  return QuerySelectorAll(Selector(selectors));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsElement::QuerySelectorAll(const Selector& selector) const try {
  RequireNode();
  std::vector<int32_t> found;
  select::SelectAll(selector.Program(), *nodes_, nodeIndex_, found);
  return NodeListAccess::Of(std::move(found), ownerDocument_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::QuerySelector(std::u16string_view selectors) const try {
  return QuerySelector(Selector(selectors));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::QuerySelector(const Selector& selector) const try {
  RequireNode();
  std::vector<int32_t> found;
  select::SelectAll(selector.Program(), *nodes_, nodeIndex_, found, 1);
  return found.empty() ? nullptr : ownerDocument_->GetElementByIndex(found[0]);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::Matches(std::u16string_view selectors) const try { return Matches(Selector(selectors)); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::Matches(const Selector& selector) const try {
  RequireNode();
  return select::Matches(selector.Program(), *nodes_, nodeIndex_, nodeIndex_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::Closest(std::u16string_view selectors) const try { return Closest(Selector(selectors)); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::Closest(const Selector& selector) const try {
  RequireNode();
  const int32_t found = select::Closest(selector.Program(), *nodes_, nodeIndex_);
  return found < 0 ? nullptr : ownerDocument_->GetElementByIndex(found);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- tree changes ----

void clsElement::Detach(int32_t child) try {
  NodeTable& nodes = *nodes_;
  const int32_t parent = nodes[child].ParentIndex;
  const int32_t pos = FindChildPosition(nodes, child, parent);
  // A node with no parent, or one its parent does not list, is left as it is.
  if (pos < 0) return;
  nodes.RemoveChildAt(parent, pos);
  nodes.SetParentIndex(child, -1);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::RefuseCycle(int32_t newChild) const try {
  // A node without children is no ancestor of anything, so building a tree from new nodes never walks up.
  if (newChild != nodeIndex_ && (*nodes_)[newChild].ChildCount() == 0) return;
  // IsSelfOrAncestor is true when newChild is this node or one of its ancestors; inserting it here
  // would then close a loop.
  if (IsSelfOrAncestor(*nodes_, newChild, nodeIndex_))
    Raise(ErrorNumber::InvalidCall, u"A node cannot become a child of itself or of its own descendant");
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::AppendChild(const Ref<clsElement>& newChild) try {
  RequireNode();
  const int32_t child = IndexOf(newChild);
  // An index that denotes no record is passed back untouched, with no error.
  if (!nodes_->IsValid(child)) return newChild;
  RefuseCycle(child);
  // Detaching first takes the node out of its old parent's list, so a node appended to its own
  // parent moves to the end instead of being listed twice.
  Detach(child);
  nodes_->InsertChild(nodeIndex_, child, -1);
  return newChild;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::InsertBefore(const Ref<clsElement>& newChild, const Ref<clsElement>& refChild) try {
  RequireNode();
  const int32_t child = IndexOf(newChild);
  const int32_t ref = IndexOf(refChild);
  // Inserting a node before itself changes nothing.
  if (child == ref || !nodes_->IsValid(child)) return newChild;
  RefuseCycle(child);
  Detach(child);
  // The position of refChild is found after the detach, because taking newChild out of this node
  // shifts later children down. A refChild that is not a child here gives -1, the same position
  // AppendChild passes.
  nodes_->InsertChild(nodeIndex_, child, FindChildPosition(*nodes_, ref, nodeIndex_));
  return newChild;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::RemoveChild(const Ref<clsElement>& oldChild) try {
  RequireNode();
  const int32_t child = IndexOf(oldChild);
  const int32_t pos = FindChildPosition(*nodes_, child, nodeIndex_);
  // A node that is not a child of this one gives null and no change.
  if (pos < 0) return nullptr;
  nodes_->RemoveChildAt(nodeIndex_, pos);
  nodes_->SetParentIndex(child, -1);
  return oldChild;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::ReplaceChild(const Ref<clsElement>& newChild, const Ref<clsElement>& oldChild) try {
  RequireNode();
  const int32_t old = IndexOf(oldChild);
  const int32_t child = IndexOf(newChild);
  if (FindChildPosition(*nodes_, old, nodeIndex_) < 0) return nullptr;
  // Replacing a child with itself changes nothing and returns that child.
  if (child == old) return oldChild;
  if (!nodes_->IsValid(child)) return nullptr;
  RefuseCycle(child);
  Detach(child);
  // Taking the new child out of this node may have moved the old one up a place.
  const int32_t pos = FindChildPosition(*nodes_, old, nodeIndex_);
  // Example: with children [A,B,C], replacing C by A first detaches A, leaving [B,C]; C is then
  // found at 1, and A takes that slot.
  nodes_->SetChildAt(nodeIndex_, pos, child);
  nodes_->SetParentIndex(old, -1);
  nodes_->SetParentIndex(child, nodeIndex_);
  return oldChild;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsElement::CloneNode(bool Deep) try {
  RequireNode();
  // The copy is made parentless (-1), so the clone stays outside the tree until a caller inserts
  // it.
  const int32_t copy = DocumentAccess::CopySubtree(*ownerDocument_, nodeIndex_, -1, Deep);
  Ref<clsElement> clone = ownerDocument_->GetElementByIndex(copy);
  DocumentAccess::NotifyUserDataHandlers(*ownerDocument_, nodeIndex_, Node_Cloned, Variant(Ref<clsElement>(this)),
                                         Variant(clone));
  return clone;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::SwapChildren(const Ref<clsElement>& nextChild) try {
  RequireNode();
  const int32_t other = IndexOf(nextChild);
  NodeTable& nodes = *nodes_;
  const int32_t self = nodeIndex_;
  if (other == self || !nodes.IsValid(other)) return;
  if (IsSelfOrAncestor(nodes, other, self) || IsSelfOrAncestor(nodes, self, other))
    Raise(ErrorNumber::InvalidCall, u"A node cannot change places with its own ancestor or descendant");
  // Each slot keeps its parent, so every parent still lists the slot it listed; the children of each moved
  // record then name its new index.
  const int32_t selfParent = nodes[self].ParentIndex;
  const int32_t otherParent = nodes[other].ParentIndex;
  nodes.SwapRecords(self, other);
  nodes.SetParentIndex(self, selfParent);
  nodes.SetParentIndex(other, otherParent);
  for (int32_t slot : {self, other})
    for (int32_t c : nodes[slot].Children()) nodes.SetParentIndex(c, slot);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- comparison ----

int32_t clsElement::CompareDocumentPosition(const Ref<clsElement>& other) const try {
  const NodeRecord& r = Record();
  const int32_t o = IndexOf(other);
  const NodeTable& nodes = *nodes_;
  // A direct child is recognised by the cheap FindChildPosition test, before any walk up the tree.
  if (FindChildPosition(nodes, o, nodeIndex_) >= 0) return DocumentPosition_ContainedBy + DocumentPosition_Following;
  AncestorWalk up(nodes, r.ParentIndex);
  // A node listed as a child of any ancestor, that is, a sibling of this node or of one of its
  // ancestors, answers Preceding.
  for (int32_t a = up.Next(); a >= 0; a = up.Next())
    if (FindChildPosition(nodes, o, a) >= 0) return DocumentPosition_Preceding;
  // A deeper descendant: its chain of parents reaches this node (a direct child was answered above).
  if (nodes.IsValid(o) && o != nodeIndex_ && IsSelfOrAncestor(nodes, nodeIndex_, o))
    return DocumentPosition_ContainedBy;
  return DocumentPosition_Disconnected;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::IsEqualNode(const Ref<clsElement>& arg) const try {
  const NodeRecord& r = Record();
  if (!arg) Raise(ErrorNumber::ObjectNotSet);
  // Node types must match exactly, while names and values are compared without regard to letter
  // case; child lists and attribute maps are then compared through their own IsEqual.
  if (arg->NodeType() != r.NodeType) return false;
  if (!EqualsIgnoringCase(arg->NodeName(), Record().Name.View())) return false;
  if (!EqualsIgnoringCase(arg->NodeValue(), Record().Value.View())) return false;
  if (!ChildNodes()->IsEqual(arg->ChildNodes())) return false;
  // The const_cast is needed because Attributes is a non-const method; it builds new objects but
  // leaves the table unchanged.
  return const_cast<clsElement&>(*this).Attributes()->IsEqual(arg->Attributes());
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::RemoveAllChildren() try {
  RequireNode();
  DocumentAccess::Nodes(*ownerDocument_).DetachAllChildren(nodeIndex_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

namespace {

enum class TextRole { Value, Children, Nothing };

// Text-like kinds give their own value, and container kinds gather text from the nodes below them.
// Every other kind, such as the document node, gives the empty string.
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

std::u16string clsElement::TextContent() const try {
  const NodeRecord& r = Record();
  const TextRole role = RoleOf(r.NodeType);
  if (role == TextRole::Value) return r.Value.Str();
  std::u16string text;
  if (role == TextRole::Nothing) return text;
  // Comments and processing instructions below the node add nothing.
  const NodeTable& nodes = *nodes_;
  ForEachInSubtree(nodes, nodeIndex_, [&](int32_t i) {
    // The start node is entered but adds no text of its own.
    if (i == nodeIndex_) return true;
    const NodeRecord& x = nodes[i];
    if (x.NodeType == DOMProcessingInstruction || x.NodeType == DOMComment) return false;
    const TextRole role = RoleOf(x.NodeType);
    if (role == TextRole::Value) text += x.Value.View();
    // The return value decides whether the walk enters this node's children; only container kinds
    // are entered.
    return role == TextRole::Children;
  });
  return text;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::TextContent(std::u16string_view value) try {
  RequireNode();
  NodeTable& nodes = DocumentAccess::Nodes(*ownerDocument_);
  nodes.DetachAllChildren(nodeIndex_);
  // An empty value still adds an empty text node, so the node always ends with exactly one child.
  nodes.AddNode(u"#text", -1, nodeIndex_, DOMText, true, value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- character data ----

std::u16string clsElement::Target() const try { return Record().Value.Str(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::Data() const try { return Record().Value.Str(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::Data(std::u16string_view value) try { NodeValue(value); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsElement::Length() const try { return Record().Value.Length(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::StoreValue(const std::u16string& value) try { nodes_->SetValue(nodeIndex_, OwnedText(value)); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

namespace {

// The count defaults to 0 so that callers with only an offset can use the same check.
void RefuseNegative(int32_t offset, int32_t count = 0) {
  if (offset < 0 || count < 0) Raise(ErrorNumber::InvalidCall, u"Offset and count must not be negative");
}

// The end of the range of `count` units from `offset` in a text of `n` units, cut off at the text's end.
size_t RangeEnd(size_t n, int32_t offset, int32_t count) noexcept {
  // Adding in 64 bits keeps offset + count from overflowing. For example, n 5, offset 2 and count
  // 2147483647 give 5, while n 5, offset 1 and count 2 give 3.
  return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), int64_t{offset} + count));
}

}  // namespace

std::u16string clsElement::SubstringData(int32_t Offset, int32_t Count) const try {
  const std::u16string_view v = Record().Value.View();
  // The record is read before the arguments are checked, so an unbound view raises its own error
  // first.
  RefuseNegative(Offset, Count);
  // Example: "hello" with offset 1 and count 3 gives "ell"; an offset of 5 or more gives the empty
  // string.
  if (static_cast<size_t>(Offset) >= v.size()) return {};
  return std::u16string(v.substr(static_cast<size_t>(Offset), RangeEnd(v.size(), Offset, Count) - Offset));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::AppendData(std::u16string_view arg) try {
  const std::u16string_view v = Record().Value.View();
  std::u16string value;
  value.reserve(v.size() + arg.size());
  value.append(v).append(arg);
  StoreValue(value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::InsertData(int32_t Offset, std::u16string_view arg) try {
  const std::u16string_view v = Record().Value.View();
  RefuseNegative(Offset);
  // An offset past the end is clamped, so arg is then appended.
  const size_t at = std::min(static_cast<size_t>(Offset), v.size());
  std::u16string value;
  value.reserve(v.size() + arg.size());
  value.append(v.substr(0, at)).append(arg).append(v.substr(at));
  StoreValue(value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::DeleteData(int32_t Offset, int32_t ByvalCount) try {
  const std::u16string_view v = Record().Value.View();
  RefuseNegative(Offset, ByvalCount);
  // An offset at or past the end deletes nothing, and the value is not rewritten.
  if (static_cast<size_t>(Offset) >= v.size()) return;
  std::u16string value(v.substr(0, static_cast<size_t>(Offset)));
  // Example: "hello" with offset 1 and count 2 keeps "h" and "lo", giving "hlo".
  value.append(v.substr(RangeEnd(v.size(), Offset, ByvalCount)));
  StoreValue(value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::ReplaceData(int32_t Offset, int32_t Count, std::u16string_view arg) try {
  const std::u16string_view v = Record().Value.View();
  RefuseNegative(Offset, Count);
  const size_t at = std::min(static_cast<size_t>(Offset), v.size());
  std::u16string value;
  value.reserve(v.size() + arg.size());
  // Example: "hello" with offset 1, count 2 and arg "XY" gives "hXYlo"; an offset past the end
  // appends arg.
  value.append(v.substr(0, at)).append(arg).append(v.substr(std::max(at, RangeEnd(v.size(), Offset, Count))));
  StoreValue(value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- user data ----

int32_t clsElement::FindUserData(std::u16string_view key) const try {
  RequireNode();
  const std::vector<UserDataRecord>* list = FindUserDataEntries(*nodes_, nodeIndex_);
  for (size_t i = 0; list && i < list->size(); ++i)
    if (EqualsIgnoringCase((*list)[i].Key, key)) return static_cast<int32_t>(i);
  return -1;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> clsElement::SetUserData(std::u16string_view Key, Ref<Object> Data, Ref<Object> Handler) try {
  const int32_t pos = FindUserData(Key);
  // FindUserData has already run RequireNode before this list is reached.
  std::vector<UserDataRecord>& list = UserDataEntries(*nodes_, nodeIndex_);
  if (pos < 0) {
    list.push_back(UserDataRecord{std::u16string(Key), std::move(Data), std::move(Handler)});
    // A new key returns null, because there was no earlier data.
    return nullptr;
  }
  UserDataRecord& entry = list[static_cast<size_t>(pos)];
  Ref<Object> previous = std::move(entry.Data);
  entry.Data = std::move(Data);
  entry.Handler = std::move(Handler);
  // The stored key takes the new spelling, so setting "Color" after "color" keeps "Color".
  entry.Key = std::u16string(Key);
  return previous;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> clsElement::GetUserData(std::u16string_view Key) const try {
  const int32_t pos = FindUserData(Key);
  // The entry list exists here, because FindUserData found a position in it.
  return pos < 0 ? nullptr : (*FindUserDataEntries(*nodes_, nodeIndex_))[static_cast<size_t>(pos)].Data;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- attributes ----

int32_t clsElement::FindAttribute(std::u16string_view name) const try {
  RequireNode();
  return nodes_->FindAttribute(nodeIndex_, name);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNamedNodeMap> clsElement::Attributes() try {
  const int32_t count = Record().AttributeCount();
  Ref<KeyedCollection> items = MakeRef<KeyedCollection>();
  for (int32_t i = 0; i < count; ++i) {
    // Each call builds a new map of new attribute objects; they copy the name, value and ID flag
    // as they are now and do not follow later edits.
    Ref<clsAttr> attr = DocumentAccess::MakeAttrObject(*ownerDocument_, Ref<clsElement>(this), nodeIndex_, i);
    // The first attribute of each name (letter case ignored) is the one found by name; later ones of the same
    // name are listed without a key.
    const std::u16string key = attr->Name();
    if (items->HasKey(key)) items->Add(Variant(std::move(attr)));
    else items->Add(Variant(std::move(attr)), key);
  }
  Ref<clsNamedNodeMap> map = MakeRef<clsNamedNodeMap>();
  NamedNodeMapAccess::SetCollection(*map, std::move(items));
  NamedNodeMapAccess::SetOwnerElement(*map, Ref<clsElement>(this));
  return map;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::HasAttributes() const try { return Record().AttributeCount() > 0; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::GetAttribute(std::u16string_view Name) const try {
  const int32_t pos = FindAttribute(Name);
  // A missing attribute and an empty value both give the empty string; HasAttribute tells them
  // apart.
  return pos < 0 ? std::u16string() : Record().Attributes()[static_cast<size_t>(pos)].Value.Str();
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::SetAttribute(std::u16string_view Name, std::u16string_view Value) try {
  const int32_t pos = FindAttribute(Name);
  // An existing attribute keeps its position, name and ID flag, and only its value changes; a new
  // attribute is added without the ID flag.
  if (pos >= 0) nodes_->SetAttributeValue(nodeIndex_, pos, OwnedText(Value));
  else nodes_->AddAttribute(nodeIndex_, Name, Value, false);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsElement::HasAttribute(const Variant& Name) const try {
  RequireNode();
  switch (Name.Type()) {
    case VariantType::Empty:
    case VariantType::Boolean:
    case VariantType::Int32:
    case VariantType::Double:
    // Scalar values are turned into text with ToString before the name is looked up.
    case VariantType::String: return FindAttribute(Name.ToString()) >= 0;
    default: return false;  // Null, objects and arrays equal no name
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsElement::GetAttributeNode(std::u16string_view Name) try {
  const int32_t pos = FindAttribute(Name);
  return pos < 0 ? nullptr : DocumentAccess::MakeAttrObject(*ownerDocument_, Ref<clsElement>(this), nodeIndex_, pos);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsElement::SetAttributeNode(const Ref<clsAttr>& newAttr) try {
  RequireNode();
  if (!newAttr) Raise(ErrorNumber::ObjectNotSet);
  int32_t pos = FindAttribute(newAttr->Name());
  // A matching attribute is overwritten in place and keeps its position, but takes newAttr's
  // spelling of the name and its ID flag.
  if (pos >= 0) {
    nodes_->SetAttributeValue(nodeIndex_, pos, OwnedText(newAttr->Value()));
    nodes_->SetAttributeName(nodeIndex_, pos, OwnedText(newAttr->Name()));
    nodes_->SetAttributeID(nodeIndex_, pos, newAttr->IsID());
  } else {
    pos = nodes_->AddAttribute(nodeIndex_, newAttr->Name(), newAttr->Value(), newAttr->IsID());
  }
  // The object returned is new and bound to the stored position; it is not newAttr itself.
  return DocumentAccess::MakeAttrObject(*ownerDocument_, Ref<clsElement>(this), nodeIndex_, pos);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsElement::RemoveAttributeNode(const Ref<clsAttr>& oldAttr) try {
  RequireNode();
  if (!oldAttr) Raise(ErrorNumber::ObjectNotSet);
  // The attribute is found by oldAttr's name, not by the position it stores, so the one
  // FindAttribute gives for that name is removed.
  const int32_t pos = FindAttribute(oldAttr->Name());
  if (pos < 0) return nullptr;
  nodes_->RemoveAttributeAt(nodeIndex_, pos);
  return oldAttr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::SetIdAttribute(std::u16string_view Name, bool IsID) try {
  const int32_t pos = FindAttribute(Name);
  // An unknown name is ignored.
  if (pos >= 0) nodes_->SetAttributeID(nodeIndex_, pos, IsID);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsElement::SetIdAttributeNode(const Ref<clsAttr>& idAttr, bool IsID) try {
  const NodeRecord& r = Record();
  if (!idAttr) Raise(ErrorNumber::ObjectNotSet);
  // An attribute object of another node, or one with a position out of range, changes nothing and
  // raises nothing.
  if (idAttr->NodeIndex() != nodeIndex_ || idAttr->AttrIndex() < 0 || idAttr->AttrIndex() >= r.AttributeCount()) return;
  nodes_->SetAttributeID(nodeIndex_, idAttr->AttrIndex(), IsID);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- markup ----

std::u16string clsElement::OuterHTML(const WriteOptions& options) const try {
  RequireNode();
  return DocumentAccess::WriteNode(*ownerDocument_, nodeIndex_, options);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::string clsElement::OuterHTMLUtf8(const WriteOptions& options) const try {
  RequireNode();
  return DocumentAccess::WriteNodeUtf8(*ownerDocument_, nodeIndex_, options);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsElement::InnerHTML(const WriteOptions& options, std::vector<std::pair<size_t, size_t>>* raw) const
    try {
  const NodeRecord& r = Record();
  // A template element's contents come first, as the writer writes them; the HTML5 form writes only them, as
  // browsers do.
  const int32_t content = r.NodeType == DOMElement ? nodes_->TemplateContent(nodeIndex_) : -1;
  // A node with neither children nor template contents answers its own value, so a text node's
  // inner markup is its text.
  if (r.ChildCount() == 0 && content < 0) return r.Value.Str();
  std::u16string out;
  // Only a parentless document node reserves space ahead, with a size taken from the table's arena
  // footprint.
  if (r.ParentIndex < 0 && r.NodeType == DOMDocument) out.reserve(static_cast<size_t>(nodes_->Arena().Footprint() / 2));
  if (const NodeRecord* contents = nodes_->Find(content))
    for (int32_t c : contents->Children()) DocumentAccess::WriteNode(*ownerDocument_, c, out, options, raw);
  // In the Html5 form a template writes only its contents; the other forms write the contents and
  // then the children.
  if (content < 0 || !options.Html5)
    for (int32_t c : r.Children()) DocumentAccess::WriteNode(*ownerDocument_, c, out, options, raw);
  return out;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
