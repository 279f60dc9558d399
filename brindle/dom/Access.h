#pragma once
// The internal operations of the object model's classes: what the readers, the writers, the other classes of the
// library and its tests reach inside a document, a view or a collection. Each class names its struct here a
// friend; the structs are not exported and this header is not installed, so none of it is part of the public API.

#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/WriteOptions.h>
#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brindle {

class EntityTable;
class NodeTable;

/// The internal operations of a document.
struct DocumentAccess {
  /// The document's node table.
  static NodeTable& Nodes(clsDocument& d) noexcept { return *d.nodes_; }
  static const NodeTable& Nodes(const clsDocument& d) noexcept { return *d.nodes_; }
  /// Gives `parser` access to the document's table through `tableAccess`, and gives the document read access to
  /// the parser's entity table together with a reference to the parser that keeps it alive.
  static void ShareNodeTable(clsDocument& d, NodeTable*& tableAccess, const EntityTable* entities,
                             Ref<Object> parser) noexcept {
    tableAccess = d.nodes_;
    d.entities_ = entities;
    d.owningParser_ = std::move(parser);
  }
  /// The entity table of the parser that last parsed into the document; null when none did.
  static const EntityTable* Entities(const clsDocument& d) noexcept { return d.entities_; }
  /// Marks the document as being parsed into, or no longer (clsDocument::BeingParsed).
  static void BeingParsed(clsDocument& d, bool value) noexcept { d.beingParsed_ = value; }
  /// Replaces the collected parse errors.
  static void ParseErrors(clsDocument& d, std::vector<ParseError> errors) noexcept {
    d.parseErrors_ = std::move(errors);
  }
  /// Records the encoding the parse that made the document found (clsDocument::DetectedEncoding).
  static void EncodingFound(clsDocument& d, std::u16string name, std::u16string source, int32_t undecodable) noexcept {
    d.detectedEncoding_ = std::move(name);
    d.encodingSource_ = std::move(source);
    d.undecodableBytes_ = undecodable;
  }
  /// Builds the document type from the first document type node (its name, tokens 0 and 1 as public and system
  /// identifier, the further tokens as notation names); nothing when there is none.
  static void FinishLoad(clsDocument& d) { d.FinishLoad(); }
  /// The same, for a parse that knows the records from `firstNew` on: `firstType` is the first document type
  /// among them (-1 when none), so only the records before them are searched.
  static void FinishLoad(clsDocument& d, int32_t firstNew, int32_t firstType) { d.FinishLoad(firstNew, firstType); }
  /// Appends the markup of node `index` and its subtree to `out`; nothing for an index that denotes no node.
  /// With `raw`, the stretches of `out` written raw (MarkupWriter::WriteNode) are appended to it.
  static void WriteNode(const clsDocument& d, int32_t index, std::u16string& out, const WriteOptions& options = {},
                        std::vector<std::pair<size_t, size_t>>* raw = nullptr) {
    d.WriteNode(index, out, options, raw);
  }
  /// The markup of node `index` and its subtree (its OuterHTML).
  static std::u16string WriteNode(const clsDocument& d, int32_t index, const WriteOptions& options = {}) {
    return d.WriteNode(index, options);
  }
  /// The same markup as UTF-8.
  static std::string WriteNodeUtf8(const clsDocument& d, int32_t index, const WriteOptions& options = {}) {
    return d.WriteNodeUtf8(index, options);
  }
  /// Copies node `source` (and with `Deep` its descendants, in document order, one new index each) as a new
  /// subtree under `parent` (none when `parent` is no node); returns the copy's index, -1 when `source` is none.
  static int32_t CopySubtree(clsDocument& d, int32_t source, int32_t parent, bool Deep) {
    return d.CopySubtree(source, parent, Deep);
  }
  /// Calls "Handle" on every user data handler of `node` with (operation, key, data, source, destination);
  /// every handler's failure is ignored.
  static void NotifyUserDataHandlers(clsDocument& d, int32_t node, int32_t operation, const Variant& source,
                                     const Variant& destination) {
    d.NotifyUserDataHandlers(node, operation, source, destination);
  }
  /// A new attribute object copied from attribute `position` of `node`, made through `owner`.
  static Ref<clsAttr> MakeAttrObject(clsDocument& d, Ref<clsElement> owner, int32_t node, int32_t position) {
    return d.MakeAttrObject(std::move(owner), node, position);
  }
};

/// The internal operations of a node view.
struct ElementAccess {
  /// Binds the view to `document`, whose table is `nodes`.
  static void BindToDocument(clsElement& e, NodeTable& nodes, Ref<clsDocument> document) noexcept {
    e.nodes_ = &nodes;
    e.ownerDocument_ = std::move(document);
  }
};

/// The internal operations of a node list.
struct NodeListAccess {
  /// Copies `lpArray` (an array of 32-bit node indexes with its bounds; anything else, an array without
  /// elements, or one whose upper bound would pass the 32-bit range, leaves the list empty) and takes `document`
  /// as the maker of the item views. Never fails.
  static void LoadIndexes(clsNodeList& l, const Variant& lpArray, Ref<clsDocument> document) noexcept {
    l.LoadIndexes(lpArray, std::move(document));
  }
  /// The same from indexes already in hand (lower bound 0); more than 2^31 indexes leave the list empty.
  static void LoadIndexes(clsNodeList& l, std::vector<int32_t> indexes, Ref<clsDocument> document) noexcept {
    l.LoadIndexes(std::move(indexes), std::move(document));
  }
  /// A new list of `indexes` (as LoadIndexes takes them) in `document`.
  static Ref<clsNodeList> Of(std::vector<int32_t> indexes, Ref<clsDocument> document) {
    return clsNodeList::Of(std::move(indexes), std::move(document));
  }
};

/// The internal operations of a named node map.
struct NamedNodeMapAccess {
  /// Makes `items` (shared, not copied) the map's collection; a null one is replaced by an empty one on first use.
  static void SetCollection(clsNamedNodeMap& m, Ref<KeyedCollection> items) noexcept { m.items_ = std::move(items); }
  /// Makes the map the attribute map of `element` (see clsNamedNodeMap::SetNamedItem).
  static void SetOwnerElement(clsNamedNodeMap& m, Ref<clsElement> element) noexcept {
    m.ownerElement_ = std::move(element);
  }
};

}  // namespace brindle
