/*
 * Holds a document's nodes as an array of trivially copyable NodeRecord values addressed by int32
 * index. Each record stores its parent's index, a child list (ChildLinks: a single child held in
 * place, or an IndexBlock from the BlockPool) and an AttributeBlock from the same pool. Names and
 * values are RecordText references released through ReleaseText. Record storage comes from the
 * thread's block cache or realloc. Removing records moves later ones down, so every deletion
 * rewrites the parent links, the child lists, the user data map and the template links to the new
 * indices. Edits call RecordChanged or AttributesChanged first.
 */
#include <brindle/table/NodeTable.h>

#include <brindle/object/Error.h>
#include <brindle/table/BlockCache.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace brindle {

// Records are moved with memcpy and memmove throughout, which is only valid for trivially copyable
// types.
static_assert(std::is_trivially_copyable_v<NodeRecord>, "records are moved as bytes");
static_assert(std::is_trivially_copyable_v<AttributeRecord>, "attribute lists are moved as bytes");

namespace {

using internal::AttributeBlock;
using internal::ChildLinks;
using internal::IndexBlock;
using internal::TextBlock;

// Raises and never returns, so callers can treat a returned pointer as non-null.
[[noreturn]] void OutOfMemory() { Raise(ErrorNumber::OutOfMemory); }

// On failure realloc leaves the old block untouched, and the caller still holds it when the error
// is raised.
void* Reallocate(void* p, size_t bytes) {
  void* q = internal::SystemReallocate(p, bytes);
  if (!q) OutOfMemory();
  return q;
}

}  // namespace

// ---- NodeTable ----

RecordText NodeTable::StaticText(std::u16string_view literal) noexcept {
  // A few names shared by every document; their blocks are marked as arena blocks, so they are never freed.
  struct Fixed {
    // Laid out like a heap text block, header followed by its units, so a RecordText can point at
    // the header.
    TextBlock Header;
    char16_t Units[16];
  };
  // Each length must match its literal's unit count, since lookup compares the first Length units.
  static Fixed fixed[] = {
      {{TextBlock::kArena, 5}, u"#text"},
      {{TextBlock::kArena, 8}, u"#comment"},
      {{TextBlock::kArena, 14}, u"#cdata-section"},
      {{TextBlock::kArena, 9}, u"#document"},
  };
  // A literal not among the fixed names yields an empty RecordText.
  RecordText t;
  for (Fixed& f : fixed) {
    if (std::u16string_view(f.Units, static_cast<size_t>(f.Header.Length)) == literal) {
      t.b_ = &f.Header;
      return t;
    }
  }
  return t;
}

// The loop runs only when ownsLooseMemory_ is set; ReserveChildren and ReserveAttributes set it
// whenever they take a block outside the pool's size classes.
NodeTable::~NodeTable() {
  // Small list blocks go with the pool's chunks and arena texts with the arena; only texts made by callers and
  // large lists are freed one by one, and a table that never held any (a parsed one) is not walked at all.
  for (int32_t i = 0; ownsLooseMemory_ && i < count_; ++i) {
    NodeRecord& r = records_[i];
    ReleaseText(r.Name);
    ReleaseText(r.Value);
    // Sizes are measured as header plus capacity, the same measure used when allocating, so class
    // -1 marks exactly the blocks BlockPool handed to the system allocator.
    if (IndexBlock* b = r.Kids.Block(); b && BlockPool::ClassOf(sizeof(IndexBlock) + b->Capacity * sizeof(int32_t)) < 0)
      std::free(b);
    if (AttributeBlock* a = r.AttributeBlock) {
      for (int32_t j = 0; j < a->Count; ++j) {
        ReleaseText(a->Items()[j].Name);
        ReleaseText(a->Items()[j].Value);
      }
      if (BlockPool::ClassOf(sizeof(AttributeBlock) + a->Capacity * sizeof(AttributeRecord)) < 0) std::free(a);
    }
  }
  // Record storage returns to the thread's block cache or is freed; a null pointer is ignored.
  internal::ReleaseBlock(records_, recordBytes_);
}

// Compacts in place and keeps order: [3, 5, 7] with 5 mapped to -1 and the others lowered by one
// becomes [2, 6] with Count 2. A list left with one child stays in its block; an emptied one is
// freed.
template <class Map>
void NodeTable::MapChildren(ChildLinks& k, Map&& map) noexcept {
  // Each index becomes what `map` gives; those it gives -1 leave the list.
  if (k.HoldsOne()) {
    const int32_t c = map(k.Items()[0]);
    if (c >= 0) k.SetOne(c);
    else k.Clear();
    return;
  }
  IndexBlock* b = k.Block();
  if (!b) return;
  int32_t w = 0;
  for (int32_t j = 0; j < b->Count; ++j) {
    const int32_t c = map(b->Items()[j]);
    if (c >= 0) b->Items()[w++] = c;
  }
  b->Count = w;
  if (w == 0) FreeChildren(k);
}

// The size given is header plus capacity, as allocated, so BlockPool::Free files the block under
// the class it came from; a child held in place has no block and is only cleared.
void NodeTable::FreeChildren(ChildLinks& k) noexcept {
  if (IndexBlock* b = k.Block())
    blocks_.Free(b, sizeof(IndexBlock) + static_cast<size_t>(b->Capacity) * sizeof(int32_t));
  k.Clear();
}

// Takes the pointer by reference so the record no longer points at the freed block.
void NodeTable::FreeAttributeBlock(AttributeBlock*& a) noexcept {
  if (!a) return;
  for (int32_t i = 0; i < a->Count; ++i) {
    ReleaseText(a->Items()[i].Name);
    ReleaseText(a->Items()[i].Value);
  }
  blocks_.Free(a, sizeof(AttributeBlock) + static_cast<size_t>(a->Capacity) * sizeof(AttributeRecord));
  a = nullptr;
}

// Heap texts are reference counted; the last release frees the block.
void NodeTable::ReleaseHeapText(TextBlock* b) noexcept {
  if (--b->Refs == 0) std::free(b);
}

// The user data key is the record's position in records_, so r must be an element of that array.
// The record ends up in its default state.
void NodeTable::FreeRecord(NodeRecord& r) noexcept {
  AttributesChanged();
  ReleaseText(r.Name);
  ReleaseText(r.Value);
  FreeChildren(r.Kids);
  FreeAttributeBlock(r.AttributeBlock);
  if (r.HasUserData) userData_.erase(static_cast<int32_t>(&r - records_));
  r = NodeRecord();
}

// Computed in 64 bits so that a capacity near INT32_MAX cannot overflow before the check raises.
void NodeTable::Grow() {
  // Capacities run 48, 146, 342, 734, ... (highest index NodeCapacity * 2 + 50).
  const int64_t newCap = static_cast<int64_t>(capacity_ - 1) * 2 + 50 + 1;
  if (newCap > INT32_MAX) OutOfMemory();
  capacity_ = static_cast<int32_t>(newCap);
}

void NodeTable::ReserveRecords(int64_t records) {
  // The storage is kept apart from the capacity the table reports: a parse reserves what it expects to add at
  // once, and the storage of a new document is fitted to the records when it ends. Storage that holds a
  // document's records grows by half at least, so that parse after parse into it costs amortised constant time.
  if (records <= Storage()) return;
  if (records > INT32_MAX) OutOfMemory();
  // With more than one record, growth is at least half the current storage: Storage() of 1000
  // asked for 1001 gives room for 1500.
  if (count_ > 1)
    records = std::min<int64_t>(INT32_MAX, std::max<int64_t>(records, Storage() + int64_t{Storage()} / 2));
  const size_t need = static_cast<size_t>(records) * sizeof(NodeRecord);
  size_t got = 0;
  // A cached block is a fresh block, so the records are copied into it and the old storage goes
  // back to the cache; otherwise realloc keeps the content itself.
  if (void* block = internal::AcquireBlock(need, got)) {
    if (count_) std::memcpy(block, static_cast<void*>(records_), static_cast<size_t>(count_) * sizeof(NodeRecord));
    internal::ReleaseBlock(records_, recordBytes_);
    records_ = static_cast<NodeRecord*>(block);
    recordBytes_ = got;
  } else {
    records_ = static_cast<NodeRecord*>(Reallocate(records_, need));
    recordBytes_ = need;
  }
}

void NodeTable::FitRecords() noexcept {
  // Shrunk in place (the allocator gives the end back), only when enough is unused to matter.
  const size_t used = static_cast<size_t>(std::max(count_, 1)) * sizeof(NodeRecord);
  // With one record as the minimum, realloc is never asked for zero bytes. With 80,000 bytes used,
  // the threshold is max(10,000, 4096) bytes, so the storage shrinks only when more than 10,000
  // bytes are unused.
  if (!records_ || recordBytes_ - used < std::max<size_t>(used / 8, 4096)) return;
  // If the shrink fails the larger block stays in use, which is why this can be noexcept.
  if (void* fitted = internal::SystemReallocate(records_, used)) {
    records_ = static_cast<NodeRecord*>(fitted);
    recordBytes_ = used;
  }
}

int32_t NodeTable::AddNode(std::u16string_view name, int32_t sourcePosition, int32_t parentIndex, int32_t nodeType,
                           bool endTag, std::u16string_view value) {
  // Wraps both views as OwnedText and defers to the overload below.
  return AddNode(OwnedText(name), sourcePosition, parentIndex, nodeType, endTag, OwnedText(value));
}

int32_t NodeTable::AddNode(OwnedText name, int32_t sourcePosition, int32_t parentIndex, int32_t nodeType, bool endTag,
                           OwnedText value) {
  // The capacity grows first so that the reservation below can cover the new capacity.
  if (count_ == capacity_) Grow();
  // Reserves max(capacity, 1.5 × count + 1): with 100 records that is at least 151.
  if (count_ == Storage()) ReserveRecords(std::max<int64_t>(capacity_, int64_t{count_} * 3 / 2 + 1));
  const int32_t n = count_;
  // A parent that is no record yet (the new record's own index among them) leaves the node without one.
  const bool linked = IsValid(parentIndex);
  // Storage beyond count_ is raw memory, so the record is built in place.
  NodeRecord* r = new (&records_[n]) NodeRecord();
  ++count_;
  r->Name = Keep(name.Release());
  r->Value = Keep(value.Release());
  r->SourcePosition = sourcePosition;
  r->ParentIndex = linked ? parentIndex : -1;
  r->NodeType = nodeType;
  // True flags are stored as -1 and false as 0, the same convention IsID uses.
  r->EndTag = endTag ? -1 : 0;
  if (linked) {
    RecordChanged(parentIndex);
    LinkLast(parentIndex, n);
  }
  return n;
}

// Returns a block with room for extra more children. A single child held in place is copied into
// the new block like any other list. Capacity doubles, starting at 1: one held child plus one
// extra needs 2, giving max(2, 1) = 2.
IndexBlock* NodeTable::ReserveChildren(NodeRecord& r, int32_t extra) {
  IndexBlock* b = r.Kids.Block();
  const int64_t count = r.Kids.Count();
  const int64_t need = count + extra;
  if (b && need <= b->Capacity) return b;
  // Bounding the count keeps the byte size and the doubled capacity within int32 and size_t.
  if (need > INT32_MAX / 8) OutOfMemory();
  const int64_t cap = std::max<int64_t>(need, b ? int64_t{b->Capacity} * 2 : 1);
  size_t usable = 0;
  const size_t bytes = sizeof(IndexBlock) + static_cast<size_t>(cap) * sizeof(int32_t);
  if (BlockPool::ClassOf(bytes) < 0) ownsLooseMemory_ = true;
  auto* grown = static_cast<IndexBlock*>(blocks_.Allocate(bytes, usable));
  grown->Count = static_cast<int32_t>(count);
  // Capacity comes from usable, so the spare room of the block's size class is used as well.
  grown->Capacity = static_cast<int32_t>((usable - sizeof(IndexBlock)) / sizeof(int32_t));
  if (count) std::memcpy(grown->Items(), r.Kids.Items(), static_cast<size_t>(count) * sizeof(int32_t));
  // The old list is freed only after its items have been copied.
  FreeChildren(r.Kids);
  r.Kids.SetBlock(grown);
  return grown;
}

// Only the child's ParentIndex is set; a list in which the child already sits elsewhere is left as
// it was.
void NodeTable::InsertChild(int32_t parent, int32_t child, int32_t position) {
  if (!IsValid(parent) || !IsValid(child)) return;
  RecordChanged(parent);
  NodeRecord& p = records_[parent];
  records_[child].ParentIndex = parent;
  if (p.Kids.Empty()) {
    // An empty list holds one child in place, so position does not matter here.
    p.Kids.SetOne(child);
    return;
  }
  IndexBlock* b = ReserveChildren(p, 1);
  const int32_t k = b->Count;
  // An out-of-range position appends.
  if (position < 0 || position > k) position = k;
  int32_t* items = b->Items();
  // Shifts the tail up one slot to open the position.
  std::memmove(items + position + 1, items + position, static_cast<size_t>(k - position) * sizeof(int32_t));
  items[position] = child;
  b->Count = k + 1;
}

void NodeTable::InsertChildren(int32_t parent, int32_t position, std::span<const int32_t> children) {
  if (!IsValid(parent) || children.empty()) return;
  RecordChanged(parent);
  int32_t added = 0;
  // Invalid indices are skipped both here and when writing, so the tail is shifted by exactly the
  // number written.
  for (int32_t c : children) added += IsValid(c) ? 1 : 0;
  if (added == 0) return;
  // A single valid child into an empty list is held in place rather than in a block.
  if (added == 1 && records_[parent].Kids.Empty()) {
    for (int32_t c : children) {
      if (!IsValid(c)) continue;
      records_[parent].Kids.SetOne(c);
      records_[c].ParentIndex = parent;
    }
    return;
  }
  IndexBlock* b = ReserveChildren(records_[parent], added);
  const int32_t k = b->Count;
  if (position < 0 || position > k) position = k;
  int32_t* items = b->Items();
  std::memmove(items + position + added, items + position, static_cast<size_t>(k - position) * sizeof(int32_t));
  int32_t* w = items + position;
  for (int32_t c : children) {
    if (!IsValid(c)) continue;
    *w++ = c;
    records_[c].ParentIndex = parent;
  }
  b->Count = k + added;
}

// The parent is written unchecked; -1 detaches the node without touching any child list.
void NodeTable::SetParentIndex(int32_t node, int32_t parent) noexcept {
  if (IsValid(node)) records_[node].ParentIndex = parent;
}

// Overwrites the slot only; neither the new child's nor the old child's ParentIndex changes.
void NodeTable::SetChildAt(int32_t parent, int32_t position, int32_t child) noexcept {
  if (!IsValid(parent)) return;
  RecordChanged(parent);
  ChildLinks& k = records_[parent].Kids;
  if (position >= 0 && position < k.Count()) k.Items()[position] = child;
}

// The removed child keeps its ParentIndex; callers that detach it must clear that themselves.
void NodeTable::RemoveChildAt(int32_t parent, int32_t position) noexcept {
  if (!IsValid(parent)) return;
  ChildLinks& k = records_[parent].Kids;
  if (position < 0 || position >= k.Count()) return;
  if (k.HoldsOne()) {
    k.Clear();
    return;
  }
  IndexBlock* b = k.Block();
  int32_t* items = b->Items();
  std::memmove(items + position, items + position + 1, static_cast<size_t>(b->Count - position - 1) * sizeof(int32_t));
  // A list reduced to one child goes back to holding it in place and frees its block.
  if (--b->Count == 1) {
    // One child left: it is held in place again.
    const int32_t only = items[0];
    FreeChildren(k);
    k.SetOne(only);
  }
}

void NodeTable::ClearChildren(int32_t node) noexcept {
  if (IsValid(node)) FreeChildren(records_[node].Kids);
}

// Each child's parent link is cleared before the list is freed, so no child keeps naming this
// node.
void NodeTable::DetachAllChildren(int32_t node) noexcept {
  if (!IsValid(node)) return;
  for (int32_t c : records_[node].Children())
    if (IsValid(c)) records_[c].ParentIndex = -1;
  ClearChildren(node);
}

// Costs a pass over every record. Deleting record 2 of 0 to 4 moves records 3 and 4 to 2 and 3;
// every link equal to 2 becomes -1 and every link above 2 is lowered by one. The caller's index is
// set to -1.
void NodeTable::DeleteNodeRecord(int32_t& index) {
  AttributesChanged();
  const int32_t x = index;
  if (!IsValid(x)) return;
  RecordChanged(x);
  NodeRecord& r = records_[x];
  // Take the node out of its parent's children (searching from the end: the parser removes last children).
  if (IsValid(r.ParentIndex)) {
    if (const int32_t* items = records_[r.ParentIndex].Kids.Items()) {
      for (int32_t pos = records_[r.ParentIndex].Kids.Count() - 1; pos >= 0; --pos) {
        if (items[pos] == x) {
          RemoveChildAt(r.ParentIndex, pos);
          break;
        }
      }
    }
  }
  // Detaching first leaves no child naming the removed index once the others shift.
  DetachAllChildren(x);
  // Freed before the records above it slide down over its slot.
  FreeRecord(records_[x]);
  std::memmove(static_cast<void*>(&records_[x]), &records_[x + 1],
               static_cast<size_t>(count_ - x - 1) * sizeof(NodeRecord));
  --count_;
  // Runs after count_ has dropped, with the same mapping as the links.
  RenumberUserData([x](int32_t i) { return i > x ? i - 1 : i; });
  if (x < count_) {
    // Lower every stored index above the removed one; a link to the removed node itself becomes -1.
    auto fix = [x](int32_t& i) {
      if (i > x) --i;
      else if (i == x) i = -1;
    };
    for (int32_t i = 0; i < count_; ++i) {
      NodeRecord& q = records_[i];
      fix(q.ParentIndex);
      int32_t* items = q.Kids.Items();
      for (int32_t j = 0, n = q.Kids.Count(); j < n; ++j) fix(items[j]);
    }
  }
  index = -1;
}

// dead is indexed by record; records beyond its end stay. With dead = {0, 1, 0, 1}, remap is [0,
// -1, 1, -1] and two records remain.
void NodeTable::DeleteNodeRecords(const std::vector<uint8_t>& dead) {
  AttributesChanged();
  // New index of every record, -1 for removed ones; then one pass moves records down and rewrites links.
  std::vector<int32_t> remap(static_cast<size_t>(count_));
  int32_t next = 0;
  for (int32_t i = 0; i < count_; ++i) remap[i] = (i < static_cast<int32_t>(dead.size()) && dead[i]) ? -1 : next++;
  if (next == count_) return;
  for (int32_t i = 0; i < count_; ++i) {
    if (remap[i] < 0) {
      // Called once, with the lowest removed index.
      RecordChanged(i);
      break;
    }
  }
  auto map = [&](int32_t i) { return i >= 0 && i < count_ ? remap[i] : -1; };
  for (int32_t i = 0; i < count_; ++i) {
    // Records are freed at their old positions, so FreeRecord erases user data under the old keys
    // before the remaining keys are renumbered.
    if (remap[i] < 0) FreeRecord(records_[i]);
  }
  RenumberUserData(map);
  for (int32_t i = 0; i < count_; ++i) {
    if (remap[i] < 0) continue;
    NodeRecord& q = records_[i];
    q.ParentIndex = map(q.ParentIndex);
    MapChildren(q.Kids, map);
    // remap[i] is never above i, so copying in ascending order never overwrites a record not yet
    // visited.
    if (remap[i] != i) std::memcpy(static_cast<void*>(&records_[remap[i]]), &q, sizeof(NodeRecord));
  }
  count_ = next;
}

int32_t NodeTable::AddAttribute(int32_t node, std::u16string_view name, std::u16string_view value, bool isId) {
  return AddAttribute(node, OwnedText(name), OwnedText(value), isId);
}

// Returns a block with room for extra more attributes, doubling the capacity or taking exactly
// what is needed if that is more.
AttributeBlock* NodeTable::ReserveAttributes(NodeRecord& r, int32_t extra) {
  AttributeBlock* a = r.AttributeBlock;
  const int64_t count = a ? a->Count : 0;
  const int64_t need = count + extra;
  if (a && need <= a->Capacity) return a;
  if (need > INT32_MAX / 64) OutOfMemory();
  const int64_t cap = std::max<int64_t>(need, count * 2);
  const size_t bytes = sizeof(AttributeBlock) + static_cast<size_t>(cap) * sizeof(AttributeRecord);
  // Only when both the old and the new size lie outside the pool's classes may realloc grow the
  // block, since only then did the system allocator supply it.
  if (a && BlockPool::ClassOf(bytes) < 0 &&
      BlockPool::ClassOf(sizeof(AttributeBlock) + static_cast<size_t>(a->Capacity) * sizeof(AttributeRecord)) < 0) {
    // A large block grows where it stands when the system can: no copy, and no new pages for what it holds.
    auto* grown = static_cast<AttributeBlock*>(Reallocate(a, bytes));
    // The capacity is the one asked for, since realloc reports no spare room.
    grown->Capacity = static_cast<int32_t>(cap);
    r.AttributeBlock = grown;
    return grown;
  }
  size_t usable = 0;
  auto* grown = static_cast<AttributeBlock*>(blocks_.Allocate(bytes, usable));
  if (BlockPool::ClassOf(bytes) < 0) ownsLooseMemory_ = true;
  grown->Count = static_cast<int32_t>(count);
  grown->Capacity = static_cast<int32_t>((usable - sizeof(AttributeBlock)) / sizeof(AttributeRecord));
  if (a) {
    std::memcpy(static_cast<void*>(grown->Items()), a->Items(), static_cast<size_t>(count) * sizeof(AttributeRecord));
    // Count is zeroed so that FreeAttributeBlock releases none of the texts now owned by the new
    // block.
    a->Count = 0;  // the texts moved to the new block
    FreeAttributeBlock(r.AttributeBlock);
  }
  r.AttributeBlock = grown;
  return grown;
}

// Returns the new attribute's position, or -1 for an invalid node.
int32_t NodeTable::AddAttribute(int32_t node, OwnedText name, OwnedText value, bool isId) {
  if (!IsValid(node)) return -1;
  AttributeBlock* a = ReserveAttributes(records_[node], 1);
  AttributeRecord& e = a->Items()[a->Count];
  e.Name = Keep(name.Release());
  e.Value = Keep(value.Release());
  e.IsID = isId ? -1 : 0;
  e.Namespace = 0;
  return a->Count++;
}

// The first of two steps: the caller writes up to count records into the returned room, then calls
// CommitAttributes. Any other growth of the same block before that may move the room.
AttributeRecord* NodeTable::AttributeRoom(int32_t node, int32_t count) {
  if (!IsValid(node) || count <= 0) return nullptr;
  AttributeBlock* a = ReserveAttributes(records_[node], count);
  return a->Items() + a->Count;
}

void NodeTable::CommitAttributes(int32_t node, int32_t count) noexcept {
  AttributeBlock* a = IsValid(node) ? records_[node].AttributeBlock : nullptr;
  if (!a || count <= 0) return;
  // Each committed text gets its reference through Keep, as AddAttribute's texts do.
  for (int32_t i = a->Count; i < a->Count + count; ++i) {
    Keep(a->Items()[i].Name);
    Keep(a->Items()[i].Value);
  }
  a->Count += count;
}

uint32_t NodeTable::FoldedNames::Hash(std::u16string_view name) noexcept {
  uint64_t h = 0xCBF29CE484222325ull;
  // A multiply-and-xor hash over case-folded units, so names differing only in case hash alike;
  // the high half is folded into the low.
  for (char16_t c : name) h = (h ^ FoldCase(c)) * 0x100000001B3ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool NodeTable::FoldedNames::Equal(std::u16string_view a, std::u16string_view b) noexcept {
  // Equality ignores case as the hash does, so equal names always share a hash.
  return EqualsIgnoringCase(a, b);
}

// Matches names ignoring case; with 16 or more attributes it uses a name index kept for one node
// at a time.
int32_t NodeTable::FindAttribute(int32_t node, std::u16string_view name) const {
  // Elements with few attributes are searched: that costs less than folding the name.
  constexpr size_t kIndexedFrom = 16;
  const NodeRecord* r = Find(node);
  if (!r) return -1;
  const std::span<const AttributeRecord> attributes = r->Attributes();
  if (attributes.size() < kIndexedFrom) {
    for (size_t i = 0; i < attributes.size(); ++i)
      if (EqualsIgnoringCase(attributes[i].Name.View(), name)) return static_cast<int32_t>(i);
    return -1;
  }
  AttributeIndex& index = attributeIndex_;
  // The kept index is cleared when another node is asked about, when attributeEdits_ has moved on,
  // or when it holds more names than the node now has.
  if (index.Node != node || index.Edits != attributeEdits_ || index.Names.Count() > attributes.size()) {
    index.Names.Clear();
    index.Node = node;
    index.Edits = attributeEdits_;
  }
  const auto nameAt = [&](size_t i) { return attributes[i].Name.View(); };
  index.Names.Read(attributes.size(), nameAt);
  return static_cast<int32_t>(index.Names.Find(name, nameAt));
}

// Shrinking releases the texts of the cut attributes and keeps the block, even at zero; growing
// appends empty, non-ID attributes one at a time; an equal count changes nothing.
void NodeTable::ResizeAttributes(int32_t node, int32_t count) {
  if (!IsValid(node) || count < 0) return;
  AttributeBlock* a = records_[node].AttributeBlock;
  const int32_t have = a ? a->Count : 0;
  if (count < have) {
    AttributesChanged();
    for (int32_t i = count; i < have; ++i) {
      ReleaseText(a->Items()[i].Name);
      ReleaseText(a->Items()[i].Value);
    }
    a->Count = count;
    return;
  }
  for (int32_t i = have; i < count; ++i) AddAttribute(node, OwnedText(), OwnedText(), false);
}

// Among the attribute setters only name edits and removals call AttributesChanged; value and ID
// edits do not.
void NodeTable::SetAttributeName(int32_t node, int32_t position, OwnedText name) noexcept {
  AttributesChanged();
  if (!IsValid(node)) return;
  AttributeBlock* a = records_[node].AttributeBlock;
  if (!a || position < 0 || position >= a->Count) return;
  ReleaseText(a->Items()[position].Name);
  a->Items()[position].Name = Keep(name.Release());
}

void NodeTable::SetAttributeValue(int32_t node, int32_t position, OwnedText value) noexcept {
  if (!IsValid(node)) return;
  AttributeBlock* a = records_[node].AttributeBlock;
  if (!a || position < 0 || position >= a->Count) return;
  ReleaseText(a->Items()[position].Value);
  a->Items()[position].Value = Keep(value.Release());
}

void NodeTable::SetAttributeID(int32_t node, int32_t position, bool isId) noexcept {
  if (!IsValid(node)) return;
  AttributeBlock* a = records_[node].AttributeBlock;
  if (!a || position < 0 || position >= a->Count) return;
  a->Items()[position].IsID = isId ? -1 : 0;
}

// Later attributes move down one position, and the block is freed when its last attribute goes.
void NodeTable::RemoveAttributeAt(int32_t node, int32_t position) noexcept {
  AttributesChanged();
  if (!IsValid(node)) return;
  AttributeBlock* a = records_[node].AttributeBlock;
  if (!a || position < 0 || position >= a->Count) return;
  AttributeRecord* items = a->Items();
  ReleaseText(items[position].Name);
  ReleaseText(items[position].Value);
  std::memmove(static_cast<void*>(items + position), items + position + 1,
               static_cast<size_t>(a->Count - position - 1) * sizeof(AttributeRecord));
  if (--a->Count == 0) FreeAttributeBlock(records_[node].AttributeBlock);
}

// Only the two records trade places: parent links, child lists and template links elsewhere still
// name the old indices.
void NodeTable::SwapRecords(int32_t a, int32_t b) noexcept {
  AttributesChanged();
  if (!IsValid(a) || !IsValid(b) || a == b) return;
  alignas(NodeRecord) unsigned char held[sizeof(NodeRecord)];
  std::memcpy(held, static_cast<void*>(&records_[a]), sizeof(NodeRecord));
  std::memcpy(static_cast<void*>(&records_[a]), &records_[b], sizeof(NodeRecord));
  std::memcpy(static_cast<void*>(&records_[b]), held, sizeof(NodeRecord));
  if (records_[a].HasUserData || records_[b].HasUserData) {
    // The user data follows its record.
    auto ea = userData_.extract(a), eb = userData_.extract(b);
    if (!ea.empty()) {
      ea.key() = b;
      userData_.insert(std::move(ea));
    }
    if (!eb.empty()) {
      eb.key() = a;
      userData_.insert(std::move(eb));
    }
  }
  RecordChanged(std::min(a, b));
}

// Copies one record, its texts shared and its attributes and user data cloned, as the last child
// of parent; its children are not copied.
int32_t NodeTable::CopyRecord(int32_t source, int32_t parent) {
  if (!IsValid(source)) return -1;
  const int32_t n = AddNode(OwnedText::Share(records_[source].Name), 0, IsValid(parent) ? parent : -1, 0, false,
                            OwnedText::Share(records_[source].Value));
  // Taken only after AddNode, which may move records_ to new storage.
  NodeRecord& from = records_[source];
  NodeRecord& to = records_[n];
  to.NodeType = from.NodeType;
  to.SourcePosition = from.SourcePosition;
  to.EndTag = from.EndTag;
  to.Rejected = from.Rejected;
  to.Namespace = from.Namespace;
  for (const AttributeRecord& a : from.Attributes()) {
    const int32_t at = AddAttribute(n, OwnedText::Share(a.Name), OwnedText::Share(a.Value), a.IsID != 0);
    // The record is read again because AddAttribute may replace the attribute block.
    records_[n].AttributeBlock->Items()[at].Namespace = a.Namespace;
  }
  // Requires a user data Clone; the copy gets its own object.
  if (const NodeUserData* data = FindUserData(source)) SetUserData(n, data->Clone());
  return n;
}

// The node is not checked, so it must be valid; any earlier data for it is replaced.
void NodeTable::SetUserData(int32_t node, std::unique_ptr<NodeUserData> data) {
  userData_[node] = std::move(data);
  records_[node].HasUserData = 1;
}

// The HasUserData flag spares a map lookup for the many records with none.
NodeUserData* NodeTable::FindUserData(int32_t node) noexcept {
  if (!IsValid(node) || !records_[node].HasUserData) return nullptr;
  const auto it = userData_.find(node);
  return it == userData_.end() ? nullptr : it->second.get();
}

const NodeUserData* NodeTable::FindUserData(int32_t node) const noexcept {
  return const_cast<NodeTable*>(this)->FindUserData(node);
}

// Builds fresh maps from the old ones; an entry mapped to -1 is dropped, and a template link is
// dropped if either end is.
void NodeTable::RenumberUserData(const std::function<int32_t(int32_t)>& to) {
  if (!templateContents_.empty()) {
    std::unordered_map<int32_t, int32_t> links;
    for (const auto& [node, content] : templateContents_) {
      const int32_t a = to(node), b = to(content);
      if (a >= 0 && b >= 0) links.emplace(a, b);
    }
    templateContents_.swap(links);
  }
  if (userData_.empty()) return;
  std::unordered_map<int32_t, std::unique_ptr<NodeUserData>> moved;
  for (auto& [node, data] : userData_) {
    const int32_t at = to(node);
    if (at >= 0) moved.emplace(at, std::move(data));
  }
  userData_.swap(moved);
}

// The old name is released before the new one is kept.
void NodeTable::SetName(int32_t index, OwnedText name) noexcept {
  if (!IsValid(index)) return;
  ReleaseText(records_[index].Name);
  records_[index].Name = Keep(name.Release());
}

void NodeTable::SetValue(int32_t index, OwnedText value) noexcept {
  if (!IsValid(index)) return;
  ReleaseText(records_[index].Value);
  records_[index].Value = Keep(value.Release());
}

// A walk treats a record as visited when its mark equals the returned value, so a new mark needs
// no clearing. Only when the counter wraps to 0 is every mark cleared once.
uint32_t NodeTable::NewWalkMark() const {
  if (marks_.size() < static_cast<size_t>(count_)) marks_.resize(static_cast<size_t>(count_), 0);
  if (++lastMark_ == 0) {  // the marks went round: clear them all once
    std::fill(marks_.begin(), marks_.end(), 0);
    lastMark_ = 1;
  }
  return lastMark_;
}

void NodeTable::SetElementCount(int32_t count) {
  AttributesChanged();
  // count counts records after record 0: -1 leaves no records, 3 leaves four.
  if (count < -1 || count > NodeCapacity()) Raise(ErrorNumber::SubscriptOutOfRange);
  const int32_t n = count + 1;
  RecordChanged(n);
  std::erase_if(templateContents_, [n](const auto& link) { return link.first >= n || link.second >= n; });
  if (n < count_) {
    // No record that stays may name a released one: a new record would take its index and be listed twice.
    for (int32_t i = 0; i < n; ++i) {
      NodeRecord& r = records_[i];
      if (r.ParentIndex >= n) r.ParentIndex = -1;
      MapChildren(r.Kids, [n](int32_t c) { return c >= 0 && c < n ? c : -1; });
    }
  }
  for (int32_t i = n; i < count_; ++i) FreeRecord(records_[i]);
  if (n > count_) ReserveRecords(n);
  // Added records start in their default state.
  for (int32_t i = count_; i < n; ++i) new (&records_[i]) NodeRecord();
  count_ = n;
  if (n <= 1) {  // no element is left
    namespaced_ = false;
    readMode_ = ReadMode::Other;
  }
}

// The pool reports only its chunks, so large blocks held outside them are added one by one; a
// record without a list measures 0, whose class is 0, so it adds nothing.
size_t NodeTable::Footprint() const noexcept {
  size_t bytes = recordBytes_ + arena_.Footprint() + blocks_.Footprint();
  for (int32_t i = 0; i < count_; ++i) {
    const NodeRecord& r = records_[i];
    const IndexBlock* kids = r.Kids.Block();
    const size_t c = kids ? sizeof(IndexBlock) + kids->Capacity * sizeof(int32_t) : 0;
    const size_t a =
        r.AttributeBlock ? sizeof(AttributeBlock) + r.AttributeBlock->Capacity * sizeof(AttributeRecord) : 0;
    if (BlockPool::ClassOf(c) < 0) bytes += c;
    if (BlockPool::ClassOf(a) < 0) bytes += a;
  }
  return bytes;
}

}  // namespace brindle
