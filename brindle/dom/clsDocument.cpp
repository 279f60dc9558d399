/*
 * Owns the node table that holds every node of a document by index, and makes the clsElement and
 * clsAttr views that wrap those indexes. The creation functions add parentless records and return
 * fresh views. Lookups walk the table and wrap what they find in views or node lists. FinishLoad,
 * run after a parse, rebuilds the clsDocumentType from the first document type record and caches
 * where it found it, so a later parse need not rescan records that did not change. Renames and
 * clones are reported to each node's user data handlers, and writing is handed to MarkupWriter
 * together with the document's entity table.
 */
#include <brindle/dom/clsDocument.h>

#include <brindle/dom/Access.h>
#include <brindle/dom/Enumerations.h>
#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/UserData.h>
#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsImplementation.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/select/Match.h>
#include <brindle/serializer/MarkupWriter.h>
#include <brindle/table/NodeTable.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/TextConvert.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace brindle {

// The table is allocated once, with the document; nodes_ is const, so every view made later reads
// this same table.
clsDocument::clsDocument() try : nodes_(new NodeTable) {}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsDocument::~clsDocument() {
  // The entity table belongs to the parser: drop the access before the reference that keeps it alive.
  entities_ = nullptr;
  // The table is owned by the document alone and is freed with it.
  delete nodes_;
}

// This is the highest index in use, not a count: a document with nodes 0 to 9 answers 9.
int32_t clsDocument::ElementCount() const noexcept { return nodes_->ElementCount(); }

void clsDocument::ElementCount(int32_t value) try { nodes_->SetElementCount(value); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsImplementation> clsDocument::Implementation() const noexcept { return implementation_; }

void clsDocument::Implementation(Ref<clsImplementation> value) noexcept { implementation_ = std::move(value); }

// ---- creation ----

namespace {

// A new parentless node; the view of it.
Ref<clsElement> Create(clsDocument& doc, NodeTable& nodes, std::u16string_view name, int32_t kind, bool endTag,
                       std::u16string_view value) {
  // The -1 leaves the new record without a parent, so it stays outside the tree until a caller
  // inserts it. The view comes from GetElementByIndex, which answers null for an index the table
  // does not accept.
  return doc.GetElementByIndex(nodes.AddNode(name, 0, -1, kind, endTag, value));
}

}  // namespace

Ref<clsNodeList> clsDocument::CreateNodeList(const Variant& lpArray) try {
  Ref<clsNodeList> list = MakeRef<clsNodeList>();
  NodeListAccess::LoadIndexes(*list, lpArray, Ref<clsDocument>(this));
  return list;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::CreateProcessingInstruction(std::u16string_view Target, std::u16string_view Data) try {
  return Create(*this, *nodes_, Target, DOMProcessingInstruction, true, Data);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::CreateElement(std::u16string_view TagName, bool EndTag) try {
  // EndTag is stored with the record; the other creation calls always pass true.
  return Create(*this, *nodes_, TagName, DOMElement, EndTag, {});
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::CreateComment(std::u16string_view Data) try {
  // Comments, text nodes and CDATA sections use a fixed "#" name and keep their text as the node
  // value, as processing instructions keep Data.
  return Create(*this, *nodes_, u"#comment", DOMComment, true, Data);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsDocument::CreateAttribute(std::u16string_view Name) try {
  // Only the name is set, so the object is tied to no node. Passing it to
  // clsElement::SetAttributeNode copies its name, value and ID flag into the table.
  Ref<clsAttr> attr = MakeRef<clsAttr>();
  attr->Name(std::u16string(Name));
  return attr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::CreateTextNode(std::u16string_view sText) try {
  return Create(*this, *nodes_, u"#text", DOMText, true, sText);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::CreateCDATASection(std::u16string_view Data) try {
  return Create(*this, *nodes_, u"#cdata-section", DOMCDataSection, true, Data);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- lookups ----

Ref<clsElement> clsDocument::GetElementByIndex(int32_t lngIndex) try {
  // Each call makes a new view, so two views of one node are different objects;
  // clsElement::IsSameNode compares them by index.
  if (!nodes_->IsValid(lngIndex)) return nullptr;
  Ref<clsElement> view = MakeRef<clsElement>();
  ElementAccess::BindToDocument(*view, *nodes_, Ref<clsDocument>(this));
  view->NodeIndex(lngIndex);
  return view;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::DocumentElement() try { return GetElementByIndex(0); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsDocument::GetElementsByTagName(std::u16string_view TagName, int32_t lngStart) try {
  std::vector<int32_t> found;
  // In document order; the start node itself is never listed.
  ForEachInSubtree(*nodes_, lngStart, [&](int32_t x) {
    // Names of every node kind are compared, not only those of elements, so a TagName of "#text"
    // lists the text nodes.
    if (x != lngStart && EqualsIgnoringCase((*nodes_)[x].Name.View(), TagName)) found.push_back(x);
    // Returning true lets the walk go on into this node's children.
    return true;
  });
  return NodeListAccess::Of(std::move(found), Ref<clsDocument>(this));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsDocument::QuerySelectorAll(std::u16string_view selectors) try {
  // A Selector is compiled on each call; a caller that repeats a query can build the Selector once
  // and use the overload.
  return QuerySelectorAll(Selector(selectors));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsNodeList> clsDocument::QuerySelectorAll(const Selector& selector) try {
  std::vector<int32_t> found;
  // Matching starts at node 0, so the whole tree under it is searched.
  select::SelectAll(selector.Program(), *nodes_, 0, found);
  return NodeListAccess::Of(std::move(found), Ref<clsDocument>(this));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::QuerySelector(std::u16string_view selectors) try {
  return QuerySelector(Selector(selectors));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::QuerySelector(const Selector& selector) try {
  std::vector<int32_t> found;
  // The trailing 1 is passed as a limit; when anything was found, found[0] is the element
  // returned.
  select::SelectAll(selector.Program(), *nodes_, 0, found, 1);
  return found.empty() ? nullptr : GetElementByIndex(found[0]);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::GetElementByID(int32_t lngID) try {
  // Every record from 0 to ElementCount inclusive is scanned in index order, which need not be
  // document order once nodes have been moved.
  for (int32_t i = 0; i <= nodes_->ElementCount(); ++i) {
    for (const AttributeRecord& a : (*nodes_)[i].Attributes()) {
      if (a.IsID == 0) continue;
      if (Variant(a.Value.View()).ToDouble() == lngID) return GetElementByIndex(i);
    }
  }
  return nullptr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsDocument::FirstElementNamed(int32_t start, std::u16string_view name) const try {
  // The walk ends at the first match.
  SubtreeWalk walk(*nodes_, start);
  // The walk reports each node twice, once on Enter and once on Leave. Only Enter steps are
  // tested, so the first match in document order wins.
  for (SubtreeWalk::Step s = walk.Next(); s != SubtreeWalk::Step::End; s = walk.Next()) {
    const int32_t x = walk.Node();
    if (s == SubtreeWalk::Step::Enter && x != start && (*nodes_)[x].NodeType == DOMElement &&
        EqualsIgnoringCase((*nodes_)[x].Name.View(), name))
      return x;
  }
  return -1;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsElement> clsDocument::FindTitleElement() try {
  // Elements only: the declaration <!DOCTYPE html> is a node named html too, and it comes first.
  int32_t x = FirstElementNamed(0, u"html");
  // Each search looks at any depth below the node found before, so a head nested deeper inside
  // html is still found.
  if (x >= 0) x = FirstElementNamed(x, u"head");
  if (x >= 0) x = FirstElementNamed(x, u"title");
  return x >= 0 ? GetElementByIndex(x) : nullptr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsDocument::Title() try {
  // Any error from the search or from the writer is swallowed by the inner try and gives the empty
  // string.
  try {
    const Ref<clsElement> title = FindTitleElement();
    return title ? title->InnerHTML() : std::u16string();
  } catch (...) {
    return {};
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocument::Title(std::u16string_view value) try {
  try {
    // TextContent replaces all children of the title with one text node, so any markup in value
    // stays text.
    if (const Ref<clsElement> title = FindTitleElement()) title->TextContent(value);
  } catch (...) {
    // a title that cannot be set stays as it was; nothing is reported
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- document type ----

Ref<clsDocumentType> clsDocument::DocType() try {
  // The type is made lazily and kept, so later calls return the same object until DocType(value)
  // or FinishLoad replaces it.
  if (!docType_) docType_ = MakeRef<clsDocumentType>();
  return docType_;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocument::DocType(Ref<clsDocumentType> value) try {
  // A null value is stored as well, so the next DocType() read makes a fresh empty type.
  docType_ = value;
  if (!value) return;  // nothing to give the declaration
  int32_t node = -1;
  // Only the first document type record in index order is updated.
  for (int32_t i = 0; i <= nodes_->ElementCount() && node < 0; ++i)
    if ((*nodes_)[i].NodeType == DOMDocumentType) node = i;
  if (node < 0) return;
  // Each step that fails is skipped; the next one runs.
  const auto step = [](auto&& work) {
    try {
      work();
    } catch (...) {
    }
  };
  // The record's name holds the type's name, and the first two attribute names hold the public and
  // system identifiers. Notation names follow from slot 2, which is the same layout FinishLoad
  // reads.
  step([&] { nodes_->SetName(node, OwnedText(value->Name())); });
  int32_t notations = 0;
  // If reading the notations fails, notations stays 0 and the record is sized for the two
  // identifier slots only.
  step([&] { notations = value->Notations()->Lenght() + 1; });
  step([&] { nodes_->ResizeAttributes(node, 2 + notations); });
  step([&] { nodes_->SetAttributeName(node, 0, OwnedText(value->PublicId())); });
  step([&] { nodes_->SetAttributeName(node, 1, OwnedText(value->SystemId())); });
  for (int32_t k = 0; k < notations; ++k) {
    step([&] { nodes_->SetAttributeName(node, k + 2, OwnedText(Variant(value->Notations()->Item(k)).ToString())); });
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocument::FinishLoad() try { FinishLoad(nodes_->ElementCount() + 1, -1); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocument::FinishLoad(int32_t firstNew, int32_t firstType) try {
  NodeTable& nodes = *nodes_;
  const int32_t count = nodes.ElementCount() + 1;
  // Records from end upward are not searched, and a firstNew outside 0 to count is clamped.
  const int32_t end = std::clamp(firstNew, 0, count);
  // What the last search found still holds below the records that changed since, so a parse into a large
  // document does not search it all again.
  const int32_t unchanged = std::min(nodes.ChangedFrom(), end);
  int32_t node = -1;
  // A cached hit below every changed record is still the first type node, because nothing before
  // it has changed.
  if (typeSearch_.Found >= 0 && typeSearch_.Found < unchanged) {
    node = typeSearch_.Found;
  } else {
    // A cached miss means there was no type node below End, so the scan resumes at the lower of
    // End and the first changed record. For example, with a miss cached at End 500, ChangedFrom
    // 450 and end 800, the scan covers 450 to 799. A cached hit that changed restarts the scan
    // from 0.
    const int32_t from = typeSearch_.Found < 0 ? std::min(typeSearch_.End, unchanged) : 0;
    for (int32_t i = from; i < end && node < 0; ++i)
      if (nodes[i].NodeType == DOMDocumentType) node = i;
  }
  // A firstType given by the caller is used only when the scan found nothing and that record
  // really is a document type.
  if (node < 0 && nodes.IsValid(firstType) && nodes[firstType].NodeType == DOMDocumentType) node = firstType;
  // The cache is stored before the build below, so it holds even when building the type fails.
  typeSearch_ = TypeSearch{node, count};
  try {
    if (node < 0) return;
    Ref<clsDocumentType> type = MakeRef<clsDocumentType>();
    const NodeRecord& r = nodes[node];
    type->Name(r.Name.Str());
    const auto tokens = r.Attributes();
    // Slots 0 and 1 carry the identifiers in their attribute names, not in their values; the
    // remaining names are the notations.
    if (tokens.size() > 0) type->PublicId(tokens[0].Name.Str());
    if (tokens.size() > 1) type->SystemId(tokens[1].Name.Str());
    // The notation names are the map's items, so its Lenght counts them.
    Ref<KeyedCollection> names = MakeRef<KeyedCollection>();
    for (size_t i = 2; i < tokens.size(); ++i) names->Add(Variant(tokens[i].Name.View()));
    Ref<clsNamedNodeMap> notations = MakeRef<clsNamedNodeMap>();
    NamedNodeMapAccess::SetCollection(*notations, names);
    type->Notations(notations);
    // docType_ changes only after the whole type is built.
    docType_ = type;
  } catch (...) {
    // a document type that cannot be built leaves the earlier one
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- renaming, copying, user data ----

Ref<Object> clsDocument::RenameNode(const Ref<Object>& Node, std::u16string_view strName) try {
  Ref<Object> result;
  int32_t node = -1;
  if (const Ref<clsElement> view = RefCast<clsElement>(Node)) {
    node = view->NodeIndex();
    if (!nodes_->IsValid(node)) return nullptr;
    // The name is written straight into the record, so every existing view of the node sees it;
    // the returned view is new.
    nodes_->SetName(node, OwnedText(strName));
    result = GetElementByIndex(node);
  } else if (const Ref<clsAttr> attr = RefCast<clsAttr>(Node)) {
    node = attr->NodeIndex();
    const int32_t position = attr->AttrIndex();
    if (!nodes_->IsValid(node) || position < 0 || position >= (*nodes_)[node].AttributeCount()) return nullptr;
    nodes_->SetAttributeName(node, position, OwnedText(strName));
    // The new attribute object reads its name back from the table and so carries strName, while
    // the object passed in keeps the name it had.
    result = MakeAttrObject(GetElementByIndex(node), node, position);
  } else {
    return nullptr;
  }
  // The handlers receive the object passed in as source and the new object as destination.
  NotifyUserDataHandlers(node, Node_Renamed, Variant(Node), Variant(result));
  return result;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsDocument::CopySubtree(int32_t source, int32_t parent, bool Deep) try {
  // A shallow copy takes just the source record, placed under parent.
  if (!Deep) return nodes_->CopyRecord(source, parent);
  // Copies in document order (each node before its descendants), each copy under the copy of its parent. Only
  // nodes that existed before the copy began are copied: the walk passes over records added after it began.
  SubtreeWalk walk(*nodes_, source);
  // The walk is made before the first copy so that it also passes over that copy, which matters
  // when parent lies inside the source subtree.
  const int32_t top = nodes_->CopyRecord(source, parent);
  // A negative index from CopyRecord is handed back, and nothing more is copied.
  if (top < 0) return top;
  std::vector<int32_t> copies{top};  // the copy of each node entered and not yet left
  walk.Next();                       // the source itself, copied already
  // Example: take A with children B (which holds C) and D. Entering B copies it under A'. Entering
  // C copies it under B'. Two Leave steps pop back to A', and entering D copies it under A'.
  for (SubtreeWalk::Step s = walk.Next(); s != SubtreeWalk::Step::End; s = walk.Next()) {
    if (s == SubtreeWalk::Step::Leave) {
      copies.pop_back();
      continue;
    }
    copies.push_back(nodes_->CopyRecord(walk.Node(), copies.back()));
  }
  return top;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocument::NotifyUserDataHandlers(int32_t node, int32_t operation, const Variant& source,
                                         const Variant& destination) try {
  if (!nodes_->IsValid(node)) return;
  // The count is taken once, so entries that a handler adds are not called in this round.
  const int32_t count = UserDataCount(*nodes_, node);
  for (int32_t i = 0; i < count; ++i) {
    // A handler may change the node's user data; each entry is read afresh.
    if (i >= UserDataCount(*nodes_, node)) return;
    // The entry is copied, so its handler and data stay referenced during the call even if the
    // handler removes or replaces the entry.
    const UserDataRecord entry = (*FindUserDataEntries(*nodes_, node))[static_cast<size_t>(i)];
    try {
      std::vector<Variant> args{Variant(operation), Variant(entry.Key), Variant(entry.Data), source, destination};
      // The Handle method is called by name with the operation, key, data, source and destination,
      // in that order.
      CallByName(entry.Handler, u"Handle", CallKind::Method, args);
    } catch (...) {
      // a handler's failure, whatever it throws, never stops the others
    }
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsAttr> clsDocument::MakeAttrObject(Ref<clsElement> owner, int32_t node, int32_t position) try {
  // The indexes are kept even when they denote no attribute; in that case the name, value and ID
  // flag stay as a new object has them.
  Ref<clsAttr> attr = MakeRef<clsAttr>();
  attr->OwnerElement(std::move(owner));
  attr->AttrIndex(position);
  attr->NodeIndex(node);
  if (nodes_->IsValid(node) && position >= 0 && position < (*nodes_)[node].AttributeCount()) {
    const AttributeRecord& a = (*nodes_)[node].Attributes()[static_cast<size_t>(position)];
    attr->Value(a.Value.Str());
    attr->Name(a.Name.Str());
    attr->IsID(a.IsID != 0);
  }
  return attr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// ---- writing ----

namespace {

MarkupForm FormOf(const WriteOptions& options) noexcept {
  // Html5 wins when both flags are set; with neither flag set, the Described form is used.
  return options.Html5 ? MarkupForm::Html5 : options.BrowserCompatible ? MarkupForm::Browser : MarkupForm::Described;
}

}  // namespace

void clsDocument::WriteNode(int32_t index, std::u16string& out, const WriteOptions& options,
                            std::vector<std::pair<size_t, size_t>>* raw) const try {
  // The markup is appended to out; raw, when given, is passed through to the writer.
  MarkupWriter(*nodes_, entities_, FormOf(options), options.KeepTree).WriteNode(index, out, raw);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsDocument::WriteNode(int32_t index, const WriteOptions& options) const try {
  const MarkupWriter writer(*nodes_, entities_, FormOf(options), options.KeepTree);
  std::u16string out;
  // Reserving the writer's estimate first spares out from growing again and again on large
  // subtrees.
  out.reserve(writer.EstimateSize(index));
  writer.WriteNode(index, out);
  return out;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::string clsDocument::WriteNodeUtf8(int32_t index, const WriteOptions& options) const try {
  std::string out;
  MarkupWriter(*nodes_, entities_, FormOf(options), options.KeepTree).WriteNodeUtf8(index, out);
  return out;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsDocument::ParseErrorText() const try {
  std::u16string out;
  for (const ParseError& e : parseErrors_)
    out += FromUtf8(std::to_string(e.Line) + ":" + std::to_string(e.Column) + ": ") + e.Name + u"\n";
  return out;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsDocument::CompatMode() const {
  return nodes_->DocumentReadMode() == NodeTable::ReadMode::Html5Quirks ? u"BackCompat" : u"CSS1Compat";
}

std::u16string clsDocument::TreeDump(int32_t index) const try {
  if (!nodes_->IsValid(index)) return {};
  return html5::DumpTree(*nodes_, index);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
