#pragma once
// The node view: a light object that denotes one node of a document by its index.

#include <brindle/base/export.h>
#include <brindle/dom/WriteOptions.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>
#include <brindle/select/Selector.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

class clsAttr;
class clsDocument;
class clsNamedNodeMap;
class clsNodeList;
class NodeTable;

/// A view of one node of any kind (an element, a text, a comment, ...). It holds no node data: every member
/// reads and writes the node's record in the document's table, so changes are seen at once by all views.
class BRINDLE_API clsElement : public Object {
 public:
  clsElement();

  /// The index of the node in its document's table.
  int32_t NodeIndex() const noexcept { return nodeIndex_; }
  /// Points the view at another node of the same document.
  void NodeIndex(int32_t value) noexcept {
    nodeIndex_ = value;
    positionHint_ = -1;
  }
  /// The node's kind (a NodeType value). Raises error 91 for an unbound view, 9 for an index that denotes no node.
  int32_t NodeType() const;
  /// Stores `value` as the node's kind, unchecked. Errors as for NodeType.
  void NodeType(int32_t value);
  /// The node's name. Errors as for NodeType.
  std::u16string NodeName() const;
  /// Stores `value` as the node's name, then calls its user data handlers with Node_Renamed (source this view,
  /// destination null; their failures are ignored). Errors as for NodeType.
  void NodeName(std::u16string_view value);
  /// The node's value. Errors as for NodeType.
  std::u16string NodeValue() const;
  /// Stores `value` as the node's value. Errors as for NodeType.
  void NodeValue(std::u16string_view value);
  /// A new view of the parent; null when the node has none. Errors as for NodeType.
  Ref<clsElement> ParentNode() const;
  /// The namespace of an element: "http://www.w3.org/2000/svg" or "http://www.w3.org/1998/Math/MathML" for the
  /// SVG and MathML elements the HTML5 reader makes, "http://www.w3.org/1999/xhtml" for every other element (the
  /// forgiving reader and the object model make HTML elements only); empty for a node that is no element. Errors
  /// as for NodeType. For C++ callers: it is no member of the object model.
  std::u16string NamespaceURI() const;

  // ---- Navigation ----

  /// A new list holding a copy of the child indexes in order (empty for a node without children). Errors as
  /// for NodeType.
  Ref<clsNodeList> ChildNodes() const;
  /// A new view of the first child; null when there is none. Errors as for NodeType.
  Ref<clsElement> FirstChild() const;
  /// A new view of the last child; null when there is none. Errors as for NodeType.
  Ref<clsElement> LastChild() const;
  /// A new view of the child before this one in its parent; null for a first child or a parentless node.
  /// Errors as for NodeType.
  Ref<clsElement> PreviousSibling() const;
  /// A new view of the child after this one in its parent; null for a last child or a parentless node. Errors
  /// as for NodeType.
  Ref<clsElement> NextSibling() const;
  /// True when the node has at least one child. Errors as for NodeType.
  bool HasChildNodes() const;
  /// True when `otherNode` has this view's NodeIndex. Raises error 91 when `otherNode` is null.
  bool IsSameNode(const Ref<clsElement>& otherNode) const;
  /// A new list of every descendant (not the node itself) whose name equals `Name` without regard to letter
  /// case, in document order; empty when none does. Errors as for NodeType.
  Ref<clsNodeList> GetElementsByTagName(std::u16string_view Name) const;
  /// A new list of the descendants (not the node itself) that match the CSS selector list `selectors`, in
  /// document order; :scope denotes this node. A selector that does not parse raises error 5, whose description
  /// names the position and what was expected; errors as for NodeType.
  Ref<clsNodeList> QuerySelectorAll(std::u16string_view selectors) const;
  /// The same with a selector compiled before.
  Ref<clsNodeList> QuerySelectorAll(const Selector& selector) const;
  /// A view of the first descendant in document order that matches; null when none does. Errors as for
  /// QuerySelectorAll.
  Ref<clsElement> QuerySelector(std::u16string_view selectors) const;
  Ref<clsElement> QuerySelector(const Selector& selector) const;
  /// True when the node is an element that matches `selectors`. Errors as for QuerySelectorAll.
  bool Matches(std::u16string_view selectors) const;
  bool Matches(const Selector& selector) const;
  /// A view of the nearest of this node and its ancestors that matches `selectors`; null when none does.
  /// Errors as for QuerySelectorAll.
  Ref<clsElement> Closest(std::u16string_view selectors) const;
  Ref<clsElement> Closest(const Selector& selector) const;

  // ---- Tree changes ----

  /// Takes `newChild` out of its parent and makes it this node's last child; returns `newChild`. Nothing
  /// changes when its index denotes no node. Raises error 91 when `newChild` is null, 5 (nothing changed) when
  /// it is this node or one of its ancestors; errors as for NodeType.
  Ref<clsElement> AppendChild(const Ref<clsElement>& newChild);
  /// Takes `newChild` out of its parent and puts it before the child `refChild` (at the end when `refChild` is
  /// not a child of this node); returns `newChild`, unchanged when the two are the same node. Errors as for
  /// AppendChild, and 91 for a null `refChild`.
  Ref<clsElement> InsertBefore(const Ref<clsElement>& newChild, const Ref<clsElement>& refChild);
  /// Takes `oldChild` out of this node's children and leaves it parentless; returns it, or null (nothing
  /// changed) when it is not a child of this node. Raises error 91 when `oldChild` is null; errors as for
  /// NodeType.
  Ref<clsElement> RemoveChild(const Ref<clsElement>& oldChild);
  /// Puts `newChild` (taken out of its parent) in the place of the child `oldChild`, which becomes parentless;
  /// returns `oldChild`, or null (nothing changed) when it is not a child of this node or `newChild` denotes
  /// no node. Raises error 91 when either is null, 5 (nothing changed) when `newChild` is this node or one of
  /// its ancestors; errors as for NodeType.
  Ref<clsElement> ReplaceChild(const Ref<clsElement>& newChild, const Ref<clsElement>& oldChild);
  /// A view of a new parentless copy of the node (with `Deep`, of its subtree); the node's user data handlers
  /// are then called with Node_Cloned (their failures ignored). Errors as for NodeType.
  Ref<clsElement> CloneNode(bool Deep);
  /// Exchanges this node and `nextChild` in the tree: each takes the other's place among its parent's
  /// children and keeps its own children; both views keep their indexes and so show the other node. Nothing
  /// changes for the same node or an index that denotes none. Raises error 91 when `nextChild` is null, 5
  /// (nothing changed) when one of the two is an ancestor of the other; errors as for NodeType.
  void SwapChildren(const Ref<clsElement>& nextChild);

  // ---- Comparison ----

  /// The place of `other` relative to this node, a sum of DocumentPosition values: 20 for a child, 2 for a
  /// child of this node's parent or of any ancestor, 16 for a deeper descendant, 1 for anything else. Raises
  /// error 91 when `other` is null; errors as for NodeType.
  int32_t CompareDocumentPosition(const Ref<clsElement>& other) const;
  /// True when `arg` has the same kind, the same name and value (letter case ignored), the same child indexes
  /// in order and equal attribute maps (maps of different calls never share items, so any attribute makes this
  /// false). Raises error 91 when `arg` is null, and what `arg`'s members raise; errors as for NodeType.
  bool IsEqualNode(const Ref<clsElement>& arg) const;

  // ---- Character data ----

  /// The node's value (the target's data of a processing instruction). Errors as for NodeType.
  std::u16string Target() const;
  /// The node's value. Errors as for NodeType.
  std::u16string Data() const;
  /// Stores `value` as the node's value. Errors as for NodeType.
  void Data(std::u16string_view value);
  /// The number of 16-bit units in the value. Errors as for NodeType.
  int32_t Length() const;
  /// `Count` units of the value from `Offset`, cut off at its end; empty when `Offset` is at or past the end.
  /// Raises error 5 for a negative `Offset` or `Count`; errors as for NodeType.
  std::u16string SubstringData(int32_t Offset, int32_t Count) const;
  /// Appends `arg` to the value. Errors as for NodeType.
  void AppendData(std::u16string_view arg);
  /// Inserts `arg` into the value at `Offset` (at the end when past it). Raises error 5 for a negative
  /// `Offset`, leaving the value as it was; errors as for NodeType.
  void InsertData(int32_t Offset, std::u16string_view arg);
  /// Removes `ByvalCount` units from `Offset` (up to the end when the range runs past it; nothing when
  /// `Offset` is past the end). Raises error 5 for a negative `Offset` or count, leaving the value as it was;
  /// errors as for NodeType.
  void DeleteData(int32_t Offset, int32_t ByvalCount);
  /// Replaces `Count` units from `Offset` by `arg` (cut off at the end; appends when `Offset` is past it).
  /// Raises error 5 for a negative `Offset` or `Count`, leaving the value as it was; errors as for NodeType.
  void ReplaceData(int32_t Offset, int32_t Count, std::u16string_view arg);

  // ---- User data ----

  /// Stores `Data` and `Handler` under `Key` (letter case ignored; the latest spelling is kept) and returns the
  /// data stored before under it, or null when the key is new. Errors as for NodeType.
  Ref<Object> SetUserData(std::u16string_view Key, Ref<Object> Data, Ref<Object> Handler);
  /// The data stored under `Key` (letter case ignored); null when there is none. Errors as for NodeType.
  Ref<Object> GetUserData(std::u16string_view Key) const;

  // ---- Attributes ----

  /// A new map holding one new attribute object per attribute, in order. An attribute whose name (letter case
  /// ignored) an earlier one has is listed too, without a key, so RemoveNamedItem reaches only the first. Errors
  /// as for NodeType.
  Ref<clsNamedNodeMap> Attributes();
  /// True when the node has at least one attribute. Errors as for NodeType.
  bool HasAttributes() const;
  /// The value of the attribute named `Name` (letter case ignored); the empty string when there is none.
  /// Errors as for NodeType.
  std::u16string GetAttribute(std::u16string_view Name) const;
  /// Gives the attribute named `Name` (letter case ignored; its stored name and id flag stay) the value
  /// `Value`, or appends a new attribute when there is none. Errors as for NodeType.
  void SetAttribute(std::u16string_view Name, std::u16string_view Value);
  /// True when an attribute's name equals the text of `Name` without regard to letter case; false when none
  /// does or `Name` holds no text, number or boolean. Errors as for NodeType.
  bool HasAttribute(const Variant& Name) const;
  /// A new attribute object for the attribute named `Name` (letter case ignored); null when there is none.
  /// Errors as for NodeType.
  Ref<clsAttr> GetAttributeNode(std::u16string_view Name);
  /// Stores the value, name and id flag of `newAttr` into the attribute of that name (letter case ignored),
  /// or appends one; returns a new attribute object for it. Raises error 91 when `newAttr` is null; errors as
  /// for NodeType.
  Ref<clsAttr> SetAttributeNode(const Ref<clsAttr>& newAttr);
  /// Removes the attribute named as `oldAttr` (letter case ignored, whatever node `oldAttr` came from) and
  /// returns `oldAttr`; null (nothing changed) when there is none. Raises error 91 when `oldAttr` is null;
  /// errors as for NodeType.
  Ref<clsAttr> RemoveAttributeNode(const Ref<clsAttr>& oldAttr);
  /// Sets the id flag of the attribute named `Name` (letter case ignored); nothing when there is none. Errors
  /// as for NodeType.
  void SetIdAttribute(std::u16string_view Name, bool IsID);
  /// Sets the id flag of the attribute at the position `idAttr` was made for, when it was made for this node
  /// and the position still exists; nothing otherwise. Raises error 91 when `idAttr` is null; errors as for
  /// NodeType.
  void SetIdAttributeNode(const Ref<clsAttr>& idAttr, bool IsID);

  /// Makes every child parentless (the children stay in the table) and empties the child list. Errors as for
  /// NodeType.
  void RemoveAllChildren();
  /// The node's text: the value of a text, CDATA, comment or processing instruction node; for an element (or
  /// attribute, entity reference, entity) the text of its children, leaving out comments and processing
  /// instructions, at every level; the empty string for any other kind. Errors as for NodeType.
  std::u16string TextContent() const;
  /// Makes the children parentless and gives the node one new "#text" child holding `value` (for every kind
  /// of node). Errors as for NodeType.
  void TextContent(std::u16string_view value);
  /// The markup of the node and its subtree. Errors as for NodeType.
  std::u16string OuterHTML() const { return OuterHTML(WriteOptions{}); }
  /// The same, written as `options` say.
  std::u16string OuterHTML(const WriteOptions& options) const;
  /// The same markup as UTF-8 bytes, equal to `ToUtf8(OuterHTML(options))` but written straight away, without
  /// the 16-bit text in between (for files and sockets).
  std::string OuterHTMLUtf8(const WriteOptions& options = {}) const;
  /// The markup of the node's children one after another; for a node without children its value as stored,
  /// unescaped. Errors as for NodeType.
  std::u16string InnerHTML() const { return InnerHTML(WriteOptions{}); }
  /// The same, written as `options` say. With `raw`, the stretches of the result that the reader takes as they
  /// stand (comments, raw text; see MarkupWriter::WriteNode) are appended to it as [begin, end) positions.
  std::u16string InnerHTML(const WriteOptions& options, std::vector<std::pair<size_t, size_t>>* raw = nullptr) const;
  /// The document of the view; null for an unbound view.
  Ref<clsDocument> OwnerDocument() const noexcept;

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsElement() override;

 private:
  // The library binds views to their documents through ElementAccess (brindle/dom/Access.h).
  friend struct ElementAccess;
  // The node's record; raises error 91 for an unbound view, 9 for an index that denotes no node.
  BRINDLE_LOCAL const struct NodeRecord& Record() const;
  // The same check, for members that only need the node to exist before they change it.
  BRINDLE_LOCAL void RequireNode() const { Record(); }
  BRINDLE_LOCAL int32_t FindAttribute(std::u16string_view name) const;
  BRINDLE_LOCAL int32_t FindUserData(std::u16string_view key) const;
  BRINDLE_LOCAL Ref<clsElement> FindSibling(int32_t first, int32_t endAdjust, int32_t step) const;
  BRINDLE_LOCAL void Detach(int32_t child);
  BRINDLE_LOCAL void RefuseCycle(int32_t newChild) const;
  BRINDLE_LOCAL void StoreValue(const std::u16string& value);
  BRINDLE_LOCAL Ref<clsElement> ChildView(int32_t parent, int32_t position) const;

  int32_t nodeIndex_ = 0;
  // Where the node stood among its parent's children when a sibling or child walk made this view; checked
  // before use, so a walk over many siblings costs one step per view instead of a scan.
  int32_t positionHint_ = -1;
  NodeTable* nodes_ = nullptr;
  Ref<clsDocument> ownerDocument_;
};

}  // namespace brindle
