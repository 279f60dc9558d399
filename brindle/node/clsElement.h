#pragma once
// The node view: a light object that denotes one node of a document by its index.

#include <brindle/object/LibraryKey.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>

namespace brindle {

class clsDocument;
class NodeTable;

/// A view of one node of any kind (an element, a text, a comment, ...). It holds no node data: every member
/// reads and writes the node's record in the document's table, so changes are seen at once by all views.
class clsElement : public Object {
 public:
  clsElement();
  ~clsElement() override;

  /// The index of the node in its document's table.
  int32_t NodeIndex() const noexcept { return nodeIndex_; }
  /// Points the view at another node of the same document.
  void NodeIndex(int32_t value) noexcept { nodeIndex_ = value; }
  /// The node's kind (a NodeType value). Raises error 91 for an unbound view, 9 for an index that denotes no node.
  int32_t NodeType() const;
  /// The node's name. Errors as for NodeType.
  std::u16string NodeName() const;
  /// The node's value. Errors as for NodeType.
  std::u16string NodeValue() const;
  /// A new view of the parent; null when the node has none. Errors as for NodeType.
  Ref<clsElement> ParentNode() const;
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
  std::u16string OuterHTML() const;
  /// The markup of the node's children one after another; for a node without children its value as stored,
  /// unescaped. Errors as for NodeType.
  std::u16string InnerHTML() const;
  /// The document of the view; null for an unbound view.
  Ref<clsDocument> OwnerDocument() const noexcept;

  const MemberTable* Members() const noexcept override;

  // ---- Library-internal operations ----

  /// Binds the view to `document`, whose table is `nodes`.
  void BindToDocument(LibraryKey, NodeTable& nodes, Ref<clsDocument> document) noexcept;

 private:
  const struct NodeRecord& Record() const;

  int32_t nodeIndex_ = 0;
  NodeTable* nodes_ = nullptr;
  Ref<clsDocument> ownerDocument_;
};

}  // namespace brindle
