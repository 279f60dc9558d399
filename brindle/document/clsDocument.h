#pragma once
// The document: owner of the node table, and the only maker of node views.

#include <brindle/document/NodeTable.h>
#include <brindle/object/LibraryKey.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>

namespace brindle {

class clsElement;
class clsParser;
class clsStringBuilder;
class EntityTable;

/// A document: its nodes, held in one table by index, and what it knows about them.
class clsDocument : public Object {
 public:
  clsDocument() = default;
  ~clsDocument() override;

  /// The highest node index in use; -1 when the document has no nodes.
  int32_t ElementCount() const noexcept { return nodes_.ElementCount(); }
  /// Sets the highest node index in use: -1 to the table's capacity. Records above it are dropped, new ones are
  /// empty. Raises error 9 for any other value and changes nothing.
  void ElementCount(int32_t value) { nodes_.SetElementCount(value); }

  /// A new view of node `lngIndex`; null when the index is below 0 or above ElementCount.
  Ref<clsElement> GetElementByIndex(int32_t lngIndex);
  /// A new view of node 0 (the "#document" node of a parsed document); null in a document without nodes.
  Ref<clsElement> DocumentElement();

  const MemberTable* Members() const noexcept override;

  // ---- Library-internal operations ----

  /// The document's node table.
  NodeTable& Nodes(LibraryKey) noexcept { return nodes_; }
  const NodeTable& Nodes() const noexcept { return nodes_; }
  /// Gives `parser` access to this document's table through `tableAccess`, and takes read access to the
  /// parser's entity table together with a reference to the parser that keeps it alive.
  void ShareNodeTable(LibraryKey, NodeTable*& tableAccess, const EntityTable* entities, Ref<clsParser> parser);
  /// The entity table of the parser that last parsed into the document; null when none did.
  const EntityTable* Entities() const noexcept { return entities_; }
  /// Completes the document after a parse into it.
  void FinishLoad(LibraryKey);
  /// Appends the markup of node `index` and its subtree to `out`; nothing for an index that denotes no node.
  void WriteNode(LibraryKey, int32_t index, clsStringBuilder& out) const;

 private:
  NodeTable nodes_;
  const EntityTable* entities_ = nullptr;
  Ref<clsParser> owningParser_;
};

}  // namespace brindle
