#pragma once
// The node storage of a document: one contiguous table of fixed-size records, linked into a tree by index. Their
// texts live in the text store (TextStore.h) and their lists in the pool (BlockPool.h).

#include <brindle/table/BlockPool.h>
#include <brindle/table/TextStore.h>
#include <brindle/text/NameIndex.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brindle {

/// One attribute of a node, or one token of a document type declaration.
struct AttributeRecord {
  RecordText Name;
  RecordText Value;
  int16_t IsID = 0;  ///< 0 false, any other value true
  /// The namespace of a foreign attribute an HTML5 parse adjusted (AttributeNamespace); 0 for every other one.
  /// The name keeps its prefix ("xlink:href").
  uint8_t Namespace = 0;
};
static_assert(sizeof(AttributeRecord) == 24, "the namespace takes a byte of the record's padding");

/// The namespace of an element (NodeRecord::Namespace). Records of the forgiving reader and of the object model
/// keep 0; an HTML5 parse sets Svg and MathMl on the foreign elements it makes.
enum class ElementNamespace : uint8_t { Html = 0, Svg = 1, MathMl = 2 };
/// The namespace of an attribute (AttributeRecord::Namespace).
enum class AttributeNamespace : uint8_t { None = 0, XLink = 1, Xml = 2, Xmlns = 3 };

/// What the layers above keep for one node (the object model: its user data entries). The table holds it without
/// looking inside: it follows its node when records move or are renumbered, is copied with the node by
/// CopyRecord, and is destroyed with the node or the table.
class NodeUserData {
 public:
  virtual ~NodeUserData() = default;
  /// A copy, for a copy of the node.
  virtual std::unique_ptr<NodeUserData> Clone() const = 0;
};

namespace internal {
struct IndexBlock {
  int32_t Count;
  int32_t Capacity;
  int32_t* Items() noexcept { return reinterpret_cast<int32_t*>(this + 1); }
};
struct AttributeBlock {
  int32_t Count;
  int32_t Capacity;
  AttributeRecord* Items() noexcept { return reinterpret_cast<AttributeRecord*>(this + 1); }
};

/// The children of a record: none, a single index held in place (most elements have one child, their text),
/// or a block of indexes from the table's pool.
class ChildLinks {
 public:
  int32_t Count() const noexcept { return HoldsOne() ? 1 : block_ ? block_->Count : 0; }
  bool Empty() const noexcept { return !HoldsOne() && block_ == nullptr; }
  /// The indexes in order; null when there are none.
  const int32_t* Items() const noexcept { return HoldsOne() ? &one_.Index : block_ ? block_->Items() : nullptr; }
  int32_t* Items() noexcept { return HoldsOne() ? &one_.Index : block_ ? block_->Items() : nullptr; }
  /// The block holding the indexes; null when there is none (no children, or one held in place).
  IndexBlock* Block() const noexcept { return HoldsOne() ? nullptr : block_; }
  void SetOne(int32_t index) noexcept {
    one_.Tag = kOne;
    one_.Index = index;
  }
  void SetBlock(IndexBlock* b) noexcept { block_ = b; }
  void Clear() noexcept { block_ = nullptr; }
  bool HoldsOne() const noexcept {
    uint32_t tag;
    std::memcpy(&tag, this, sizeof tag);
    return tag == kOne;
  }

 private:
  // No block starts at an odd address, so the low half of a block's address is never 1.
  static constexpr uint32_t kOne = 1;
  static_assert(std::endian::native == std::endian::little, "the tag shares the low half of a block's address");
  union {
    IndexBlock* block_ = nullptr;
    struct {
      uint32_t Tag;
      int32_t Index;
    } one_;
  };
};
}  // namespace internal

/// One node. The plain fields may be read and written directly; the name, the value and the lists are changed
/// through the table, which owns what they hold. Records are moved as bytes (the table grows by reallocation).
struct NodeRecord {
  RecordText Name;
  RecordText Value;
  internal::ChildLinks Kids;
  internal::AttributeBlock* AttributeBlock = nullptr;
  int32_t ParentIndex = -1;
  int32_t NodeType = 0;
  int32_t SourcePosition = 0;
  int8_t EndTag = 0;        ///< 0 false, any other value true
  int8_t Rejected = 0;      ///< 0 false, any other value true
  uint8_t HasUserData = 0;  ///< the table holds user data for the node (see NodeTable::FindUserData)
  uint8_t Namespace = 0;    ///< an ElementNamespace (the record's last spare byte)

  int32_t ChildCount() const noexcept { return Kids.Count(); }
  /// The child indexes in order.
  std::span<const int32_t> Children() const noexcept {
    const int32_t* items = Kids.Items();
    return items ? std::span<const int32_t>(items, static_cast<size_t>(Kids.Count())) : std::span<const int32_t>();
  }
  int32_t AttributeCount() const noexcept { return AttributeBlock ? AttributeBlock->Count : 0; }
  /// The attributes in the order they were added.
  std::span<const AttributeRecord> Attributes() const noexcept {
    return AttributeBlock
               ? std::span<const AttributeRecord>(AttributeBlock->Items(), static_cast<size_t>(AttributeBlock->Count))
               : std::span<const AttributeRecord>();
  }
};
static_assert(sizeof(NodeRecord) == 48,
              "a record is kept to 48 bytes: the table of a large document is mostly records");

/// The table of a document's nodes. A node's index is its position; ElementCount is the highest index in use.
class NodeTable {
 public:
  NodeTable() = default;
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;
  ~NodeTable();

  /// The highest node index in use; -1 for an empty table.
  int32_t ElementCount() const noexcept { return count_ - 1; }
  /// The highest index the storage holds; -1 while there is no storage.
  int32_t NodeCapacity() const noexcept { return capacity_ - 1; }
  /// True when `index` denotes a record (0 to ElementCount).
  bool IsValid(int32_t index) const noexcept { return index >= 0 && index < count_; }
  /// The record at `index`, which must be valid. The reference is good until the next record is added.
  NodeRecord& operator[](int32_t index) noexcept { return records_[index]; }
  const NodeRecord& operator[](int32_t index) const noexcept { return records_[index]; }
  /// The record at `index`, or null when the index denotes none.
  NodeRecord* Find(int32_t index) noexcept { return IsValid(index) ? &records_[index] : nullptr; }
  const NodeRecord* Find(int32_t index) const noexcept { return IsValid(index) ? &records_[index] : nullptr; }

  /// Appends a record and links it as the last child of `parentIndex` (-1 leaves it without parent); returns
  /// its index. The storage grows to NodeCapacity * 2 + 50 when full.
  int32_t AddNode(std::u16string_view name, int32_t sourcePosition, int32_t parentIndex, int32_t nodeType, bool endTag,
                  std::u16string_view value);
  /// The same with texts already made; the table takes them over.
  int32_t AddNode(OwnedText name, int32_t sourcePosition, int32_t parentIndex, int32_t nodeType, bool endTag,
                  OwnedText value);
  /// The same for a parse, with texts the arena holds (or fixed ones, or none): a record appended under a valid
  /// parent while the storage has room, the common case, costs no call.
  int32_t AddParsedNode(RecordText name, int32_t sourcePosition, int32_t parentIndex, int32_t nodeType, bool endTag,
                        RecordText value) {
    const int32_t n = count_;
    if (n == capacity_ || n == Storage() || !IsValid(parentIndex)) [[unlikely]]
      return AddNode(OwnedText::Share(name), sourcePosition, parentIndex, nodeType, endTag, OwnedText::Share(value));
    new (&records_[n]) NodeRecord{Keep(name),
                                  Keep(value),
                                  {},
                                  nullptr,
                                  parentIndex,
                                  nodeType,
                                  sourcePosition,
                                  static_cast<int8_t>(endTag ? -1 : 0)};
    count_ = n + 1;
    LinkLast(parentIndex, n);
    return n;
  }
  /// Stores `child` at `position` of the children of `parent` (negative: after the last) and makes `parent` its
  /// parent. Nothing happens when either index denotes no record. The child is not taken out of a former parent.
  void InsertChild(int32_t parent, int32_t child, int32_t position);
  /// Stores `parent` into the ParentIndex of `node`; nothing else changes.
  void SetParentIndex(int32_t node, int32_t parent) noexcept;
  /// Stores `child` at `position` (0 to ChildCount - 1) of the children of `parent`; nothing else changes.
  void SetChildAt(int32_t parent, int32_t position, int32_t child) noexcept;
  /// Gives every child of `node` ParentIndex -1 and empties its child list.
  void DetachAllChildren(int32_t node) noexcept;
  /// Removes the record at `index` (0 to ElementCount) and sets `index` to -1. The node leaves its parent's
  /// children, its own children become parentless, and every stored index above it is lowered by one, so every
  /// other node keeps its links. Records above it move down one place.
  void DeleteNodeRecord(int32_t& index);
  /// Removes every record whose `dead` flag is set in one pass, keeping the links of the others as
  /// DeleteNodeRecord does; `dead` has one entry per record.
  void DeleteNodeRecords(const std::vector<uint8_t>& dead);
  /// Appends an attribute to `node` (no check for an existing one of the same name); returns its position.
  int32_t AddAttribute(int32_t node, std::u16string_view name, std::u16string_view value, bool isId);
  /// The same with texts already made; the table takes them over.
  int32_t AddAttribute(int32_t node, OwnedText name, OwnedText value, bool isId);
  /// Room for `count` more attribute records of `node`, written in place and then counted by CommitAttributes
  /// (records not counted are ignored); null when `node` denotes no record or `count` is not positive.
  AttributeRecord* AttributeRoom(int32_t node, int32_t count);
  /// Counts the first `count` records written into the room AttributeRoom gave; the table takes their texts over.
  void CommitAttributes(int32_t node, int32_t count) noexcept;

  /// The position of the first attribute of `node` whose name equals `name` without regard to letter case; -1
  /// when none does or `node` denotes no record. The attributes of an element that has many are found through an
  /// index that follows the attributes appended since, so adding attributes one by one costs constant time each.
  int32_t FindAttribute(int32_t node, std::u16string_view name) const;
  /// Sets the number of attributes of `node` to `count`: entries beyond it are dropped, missing ones are added
  /// with empty names and values.
  void ResizeAttributes(int32_t node, int32_t count);
  /// Replaces the name of attribute `position` of `node`; nothing for a position that denotes none.
  void SetAttributeName(int32_t node, int32_t position, OwnedText name) noexcept;
  /// Replaces the value of attribute `position` of `node`; nothing for a position that denotes none.
  void SetAttributeValue(int32_t node, int32_t position, OwnedText value) noexcept;
  /// Sets the id flag of attribute `position` of `node`; nothing for a position that denotes none.
  void SetAttributeID(int32_t node, int32_t position, bool isId) noexcept;
  /// Removes attribute `position` of `node`, the later ones moving one place toward the front; the list's
  /// storage is released when it becomes empty. Nothing for a position that denotes none.
  void RemoveAttributeAt(int32_t node, int32_t position) noexcept;
  /// Exchanges the whole records at `a` and `b` (links included, none repaired); nothing when either index
  /// denotes no record.
  void SwapRecords(int32_t a, int32_t b) noexcept;
  /// Appends a copy of record `source` (name, attributes, kind, source position, value, flags and user data;
  /// texts are shared) without children, as the last child of `parent`, or without parent when `parent` is no
  /// record. Returns its index, or -1 when `source` denotes no record.
  int32_t CopyRecord(int32_t source, int32_t parent);
  /// Gives record `node` (which must be valid) `data` as its user data, in place of what it had.
  void SetUserData(int32_t node, std::unique_ptr<NodeUserData> data);
  /// The user data of a record; null when it has none or `node` denotes no record.
  NodeUserData* FindUserData(int32_t node) noexcept;
  const NodeUserData* FindUserData(int32_t node) const noexcept;

  /// The record holding the contents of template element `node`, -1 when it has none. The contents record has
  /// no parent and is in no child list, so walks of the tree never enter it; the writer and the dumpers reach it
  /// through here. Deleting records keeps these links; SwapRecords does not carry them.
  int32_t TemplateContent(int32_t node) const noexcept {
    if (templateContents_.empty()) return -1;
    const auto it = templateContents_.find(node);
    return it == templateContents_.end() ? -1 : it->second;
  }
  /// Links template element `node` to the record of its contents.
  void SetTemplateContent(int32_t node, int32_t content) { templateContents_[node] = content; }

  /// How the table's document was read: by the HTML5 reader in one of the HTML standard's modes (the document's
  /// quirks mode, which its document type decides), or otherwise (the forgiving reader, or built by calls).
  enum class ReadMode : uint8_t { Other, Html5NoQuirks, Html5LimitedQuirks, Html5Quirks };
  ReadMode DocumentReadMode() const noexcept { return readMode_; }
  /// Records how a whole-document parse read the table's document.
  void DocumentReadMode(ReadMode mode) noexcept { readMode_ = mode; }

  /// Replaces the name of a record.
  void SetName(int32_t index, OwnedText name) noexcept;
  /// Replaces the value of a record.
  void SetValue(int32_t index, OwnedText value) noexcept;
  /// Stores `children` in order at `position` of the children of `parent` (negative: after the last child) and
  /// makes `parent` their parent; indexes that denote no record are left out.
  void InsertChildren(int32_t parent, int32_t position, std::span<const int32_t> children);
  /// Takes the child at `position` out of the children of `parent`; the child's ParentIndex is not touched.
  void RemoveChildAt(int32_t parent, int32_t position) noexcept;
  /// Empties the child list of `node` without touching the former children.
  void ClearChildren(int32_t node) noexcept;

  /// Makes room for `records` records in all without changing NodeCapacity (a parse reserves what it expects);
  /// the storage of a table that holds records grows by half at least, so parse after parse into one table
  /// moves it only now and then.
  void ReserveRecords(int64_t records);
  /// Gives back the room beyond the records in use, when it is much (the end of a parse into a new document).
  void FitRecords() noexcept;

  /// Records below this index have not changed since a parse last completed the table (ForgetChanges): none
  /// was given children, moved, renumbered or had a plain field written from outside. A parse into the table
  /// looks again only at the records from here on, and at those it adds.
  int32_t ChangedFrom() const noexcept { return changedFrom_; }
  /// Notes that record `index` changed in a way the table cannot see: its NodeType, EndTag or Rejected written
  /// from outside, or children added to it by a parse.
  void RecordChanged(int32_t index) noexcept { changedFrom_ = std::min(changedFrom_, std::max(index, 0)); }
  /// Notes that a parse has looked at every record: none has changed since.
  void ForgetChanges() noexcept { changedFrom_ = count_; }

  /// Sets ElementCount to `count` (-1 to NodeCapacity): records above it are released, new ones are empty.
  /// Raises error 9 for any other value.
  void SetElementCount(int32_t count);

  /// True when an HTML5 parse has built records of the table: its elements are then in namespaces (HTML unless
  /// NodeRecord::Namespace says SVG or MathML) and the foreign attributes it adjusted in theirs. False for the
  /// forgiving reader's tables and the object model's, whose elements and attributes have no namespace.
  bool Namespaced() const noexcept { return namespaced_; }
  /// Sets Namespaced (an HTML5 parse does, and emptying the table clears it).
  void Namespaced(bool value) noexcept { namespaced_ = value; }

  /// Shared text that never goes away ("#text", "#comment", ...), for names that many records carry.
  static RecordText StaticText(std::u16string_view literal) noexcept;

  /// A mark for one walk over the tree, that no record carries yet (see MarkVisited).
  uint32_t NewWalkMark() const;
  /// Gives record `index` (which must be valid) the walk's `mark`; false when it had it already, that is when the
  /// walk has been there before.
  bool MarkVisited(int32_t index, uint32_t mark) const noexcept {
    if (static_cast<size_t>(index) >= marks_.size()) return true;  // added after the walk began
    uint32_t& m = marks_[static_cast<size_t>(index)];
    if (m == mark) return false;
    m = mark;
    return true;
  }

  /// The arena that holds the text of parsed nodes.
  TextArena& Arena() noexcept { return arena_; }
  const TextArena& Arena() const noexcept { return arena_; }
  /// Begins a parse's use of the arena, for a parse of `units` units of text: the chunks it takes are sized by
  /// what it may store (TextArena::ExpectText).
  void OpenArena(size_t units) noexcept { arena_.ExpectText(units); }
  /// Ends a parse's use of the arena; `fresh` tells that the parse was the first of a new document. Its texts
  /// stay where they are, as every arena text does, and the room its last chunk has left goes to later texts.
  void CloseArena(bool fresh) noexcept { arena_.EndText(fresh); }
  /// Bytes of the block that holds the records (for measurements).
  size_t RecordBytes() const noexcept { return recordBytes_; }
  /// Bytes held by the table, its lists and its texts (for measurements).
  size_t Footprint() const noexcept;

 private:
  void Grow();
  // Appends `child` to the children of `parent`, both valid records: the one step that links a new record, for
  // every way of adding one.
  void LinkLast(int32_t parent, int32_t child) {
    internal::ChildLinks& k = records_[parent].Kids;
    if (k.Empty()) {
      k.SetOne(child);
      return;
    }
    internal::IndexBlock* b = k.Block();
    if (!b || b->Count == b->Capacity) [[unlikely]]
      b = ReserveChildren(records_[parent], 1);
    b->Items()[b->Count++] = child;
  }
  void FreeRecord(NodeRecord& r) noexcept;
  // Notes a text that the arena does not hold, which the table must then free by itself.
  RecordText Keep(RecordText t) noexcept {
    if (t.b_ && t.b_->Refs != internal::TextBlock::kArena) ownsLooseMemory_ = true;
    return t;
  }
  // Moves the user data of every node to the index `to` gives it (-1: dropped).
  void RenumberUserData(const std::function<int32_t(int32_t)>& to);
  static void ReleaseText(RecordText& t) noexcept {
    if (t.b_ && t.b_->Refs != internal::TextBlock::kArena) ReleaseHeapText(t.b_);
    t.b_ = nullptr;
  }
  static void ReleaseHeapText(internal::TextBlock* b) noexcept;
  internal::IndexBlock* ReserveChildren(NodeRecord& r, int32_t extra);
  internal::AttributeBlock* ReserveAttributes(NodeRecord& r, int32_t extra);

  void FreeChildren(internal::ChildLinks& k) noexcept;
  template <class Map>
  void MapChildren(internal::ChildLinks& k, Map&& map) noexcept;
  void FreeAttributeBlock(internal::AttributeBlock*& a) noexcept;

  // Called by every change that may rename, remove or move attributes: the attribute index is then rebuilt.
  void AttributesChanged() noexcept { ++attributeEdits_; }

  // The attributes of one element (the last one looked up that has many) by their names, letter case folded.
  // Appends need no rebuild: the index reads the attributes past the ones it holds on its next use.
  struct FoldedNames {
    static uint32_t Hash(std::u16string_view name) noexcept;
    static bool Equal(std::u16string_view a, std::u16string_view b) noexcept;
  };
  struct AttributeIndex {
    int32_t Node = -1;
    uint64_t Edits = 0;
    NameIndex<FoldedNames> Names;
  };
  mutable AttributeIndex attributeIndex_;
  uint64_t attributeEdits_ = 0;
  // The mark of the last walk that reached each record; made on the first walk.
  mutable std::vector<uint32_t> marks_;
  mutable uint32_t lastMark_ = 0;
  // User data is rare, so it lives beside the records, by node index.
  std::unordered_map<int32_t, std::unique_ptr<NodeUserData>> userData_;
  // Template elements and the records of their contents, which are rare too.
  std::unordered_map<int32_t, int32_t> templateContents_;
  // Set once a text that is not in the arena (one made by a caller) or a large list is stored: until then a
  // table is freed without visiting its records.
  bool ownsLooseMemory_ = false;
  ReadMode readMode_ = ReadMode::Other;
  bool namespaced_ = false;
  NodeRecord* records_ = nullptr;
  size_t recordBytes_ = 0;  // size of the block holding the records (more or less than the capacity)
  int32_t Storage() const noexcept { return static_cast<int32_t>(recordBytes_ / sizeof(NodeRecord)); }
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t changedFrom_ = 0;  // see ChangedFrom
  TextArena arena_;
  BlockPool blocks_;
};

}  // namespace brindle
