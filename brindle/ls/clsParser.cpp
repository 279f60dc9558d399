#include <brindle/ls/clsParser.h>

#include <brindle/dom/Access.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsImplementation.h>
#include <brindle/html5/TreeBuilder.h>
#include <brindle/ls/Access.h>
#include <brindle/ls/clsLSInput.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/parser/MarkupScanner.h>
#include <brindle/table/NodeTable.h>
#include <brindle/table/TreePass.h>

#include <brindle/parser/EntityTable.h>
#include <brindle/platform/Charset.h>
#include <brindle/platform/Files.h>
#include <brindle/table/BlockCache.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/TextConvert.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

namespace brindle {

clsParser::clsParser() try : clsParser(AddBackslash(LibraryDirectory()) + "Entities.dat") {}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsParser::clsParser(const std::string& entitiesPath) try
    : entities_(new EntityTable(EntityTable::LoadEntities(entitiesPath))) {}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

clsParser::~clsParser() { delete entities_; }

Ref<clsParser> ParserAccess::WithEntities(const std::string& entitiesPath) try {
  return Ref<clsParser>(new clsParser(entitiesPath));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

// Busy is a report for the caller, not a guard. Every parse operation (Parse, ParseURI, ParseWithContext and the
// C++ ParseString and ParseBytes) sets it on entry and clears it where it returns normally; an operation that
// ends with an error leaves it set until the next one of this parser returns normally, which is what callers of
// Busy have always seen. What refuses a parse started from inside a running one is parsing_, which every way out
// of ParseInto clears.

void clsParser::RefuseWhileParsing() const try {
  // The running parse shares the document's table with this parser; a second one would take it over.
  if (parsing_) Raise(ErrorNumber::InvalidCall, u"The parser is already parsing");
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsParser::Mode(int32_t value) try {
  if (value != ParserMode_Forgiving && value != ParserMode_Html5)
    Raise(ErrorNumber::InvalidCall, u"No such parser mode");
  mode_ = value;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsDocument> clsParser::ParseString(std::u16string_view markup) try {
  RefuseWhileParsing();
  busy_ = true;
  Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument({}, {}, nullptr);
  wholeDocument_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{wholeDocument_};
  ParseInto(*doc, markup, 1, 0);
  busy_ = false;
  return doc;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsDocument> clsParser::Parse(const Ref<clsLSInput>& objInput) try {
  RefuseWhileParsing();
  busy_ = true;
  if (!objInput) Raise(ErrorNumber::ObjectNotSet);
  return ParseString(objInput->StringData());
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsParser::CallerEncoding(std::u16string value) try {
  if (!value.empty() && encoding::FromLabel(ToUtf8(value)) == encoding::Enc_Count)
    Raise(ErrorNumber::InvalidCall, u"No encoding has that name");
  callerEncoding_ = std::move(value);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

namespace {

// Text decoded from bytes goes into a buffer that is not cleared first (every unit the parse reads has been
// written), taken from the thread's block cache when it holds a fitting block. It lives only for the parse, so it
// goes back to the system allocator afterwards rather than being kept beside the documents.
struct DecodeBuffer {
  size_t size = 0;
  char16_t* units = nullptr;
  explicit DecodeBuffer(size_t bytes) : units(static_cast<char16_t*>(internal::TakeBlock(bytes, size))) {}
  ~DecodeBuffer() { std::free(units); }
  DecodeBuffer(const DecodeBuffer&) = delete;
  DecodeBuffer& operator=(const DecodeBuffer&) = delete;
};

// The encoding the first <meta> of `doc` that names one names (by a charset attribute, or by http-equiv
// "Content-Type" with a content attribute), adjusted as the prescan adjusts it; Enc_Count when none does. The
// HTML standard's tree builder switches to it when it meets that element while the encoding is only a guess.
// A parse made the records in the order it met the tags, so the first record is the first met; elements of SVG
// and MathML do not count.
encoding::EncodingId MetaEncoding(const NodeTable& nodes) {
  for (int32_t i = 1; i <= nodes.ElementCount(); ++i) {
    const NodeRecord& r = nodes[i];
    if (r.NodeType != DOMElement || r.Namespace != 0 || !EqualsIgnoringCase(r.Name.View(), u"meta")) continue;
    std::u16string_view charset, httpEquiv, content;
    bool hasCharset = false, hasContent = false;
    for (const AttributeRecord& a : r.Attributes()) {
      const std::u16string_view name = a.Name.View();
      // The first of each name counts, as it does for the element's attribute members.
      if (!hasCharset && EqualsIgnoringCase(name, u"charset")) {
        charset = a.Value.View();
        hasCharset = true;
      } else if (httpEquiv.empty() && EqualsIgnoringCase(name, u"http-equiv")) {
        httpEquiv = a.Value.View();
      } else if (!hasContent && EqualsIgnoringCase(name, u"content")) {
        content = a.Value.View();
        hasContent = true;
      }
    }
    encoding::EncodingId found = encoding::Enc_Count;
    if (hasCharset) {
      found = encoding::FromLabel(ToUtf8(charset));
    } else if (hasContent && EqualsIgnoringCase(httpEquiv, u"content-type")) {
      found = encoding::FromMetaContent(ToUtf8(content));
    }
    if (found != encoding::Enc_Count) return encoding::ForMeta(found);
  }
  return encoding::Enc_Count;
}

}  // namespace

Ref<clsDocument> clsParser::ParseDetected(std::string_view bytes) {
  const encoding::EncodingId caller =
      callerEncoding_.empty() ? encoding::Enc_Count : encoding::FromLabel(ToUtf8(callerEncoding_));
  encoding::Detection found = encoding::Detect(bytes, caller);
  size_t undecodable = 0;
  // UTF-8 and windows-1252, the encodings of most pages, are decoded as ParseBytes decodes: into a buffer of one
  // unit per byte from the block cache.
  const auto parse = [&](std::string_view body) {
    undecodable = 0;
    if (found.id == encoding::Enc_UTF_8 || found.id == encoding::Enc_windows_1252) {
      DecodeBuffer buffer(std::max<size_t>(body.size(), 1) * sizeof(char16_t));
      size_t n = body.size();
      if (found.id == encoding::Enc_UTF_8) n = encoding::DecodeUtf8(body, buffer.units, undecodable);
      else encoding::DecodeWindows1252(body, buffer.units);
      return ParseString(std::u16string_view(buffer.units, n));
    }
    std::u16string text;
    undecodable = DecodeText(found.id, body, text);
    return ParseString(text);
  };
  Ref<clsDocument> doc = parse(bytes.substr(found.bomLength));
  // The prescan's answer and the fallback's are guesses: the first <meta> the parse met that names an encoding
  // settles it, and a different one means reading the page again in it.
  if (found.source == encoding::Source::MetaPrescan || found.source == encoding::Source::Fallback) {
    const encoding::EncodingId meta = MetaEncoding(DocumentAccess::Nodes(*doc));
    if (meta != encoding::Enc_Count && meta != found.id) {
      found = {meta, encoding::Source::MetaElement, 0};
      doc = parse(bytes);
    }
  }
  DocumentAccess::EncodingFound(*doc, FromUtf8(encoding::Name(found.id)), FromUtf8(encoding::SourceName(found.source)),
                                static_cast<int32_t>(std::min<size_t>(undecodable, INT32_MAX)));
  return doc;
}

Ref<clsDocument> clsParser::ParseURI(std::u16string_view Uri) try {
  RefuseWhileParsing();
  const std::string bytes = ReadFileBytes(ToUtf8(Uri));
  if (detectEncoding_) {
    busy_ = true;
    return ParseDetected(bytes);
  }
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  input->BaseURI(std::u16string(Uri));
  input->StringData(BytesToText(bytes));
  return Parse(input);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

namespace {

// Moves the children of `parent` that `nodes` lists (sorted) after its other children, each group in its order.
void MoveToEnd(NodeTable& table, int32_t parent, const std::vector<int32_t>& nodes) {
  if (!table.IsValid(parent)) return;
  std::vector<int32_t> front, back;
  for (int32_t child : table[parent].Children())
    (std::binary_search(nodes.begin(), nodes.end(), child) ? back : front).push_back(child);
  if (back.empty()) return;
  front.insert(front.end(), back.begin(), back.end());
  table.ClearChildren(parent);
  table.InsertChildren(parent, -1, front);
}

}  // namespace

Ref<clsDocument> clsParser::ParseWithContext(const Ref<clsLSInput>& objInput, Ref<Object>& ContextArg,
                                             int32_t Action) try {
  RefuseWhileParsing();
  // Refused before the context's children are touched.
  if (const Ref<clsElement> view = RefCast<clsElement>(ContextArg))
    if (const Ref<clsDocument> doc = view->OwnerDocument(); doc && doc->BeingParsed())
      Raise(ErrorNumber::InvalidCall, u"The document is already being parsed");
  busy_ = true;
  Ref<clsDocument> result;
  if (RefCast<clsDocument>(ContextArg)) {
    if (Action == Action_ReplaceChildren) {
      result = Parse(objInput);
      ContextArg = result;
    }
    busy_ = false;
    return result;
  }
  if (!RefCast<clsElement>(ContextArg) || Action < Action_AppendAsChildren || Action > Action_Replace) {
    busy_ = false;
    return nullptr;
  }
  // The context is reached by name, as any object that offers these members would be.
  const Ref<Object> context = ContextArg;
  const auto owner = [&] {
    Ref<clsDocument> doc = RefCast<clsDocument>(CallByName(context, u"OwnerDocument", CallKind::Get).ToObject());
    if (!doc) Raise(ErrorNumber::ObjectNotSet);
    return doc;
  };
  const auto parentOf = [&](const Ref<Object>& node) {
    return CallByName(node, u"ParentNode", CallKind::Get).ToObject();
  };
  const auto indexOf = [&](const Ref<Object>& node) { return CallByName(node, u"NodeIndex", CallKind::Get).ToInt32(); };
  const auto text = [&]() -> std::u16string {
    if (!objInput) Raise(ErrorNumber::ObjectNotSet);
    return objInput->StringData();
  };
  switch (Action) {
    case Action_ReplaceChildren: CallByName(context, u"RemoveAllChildren"); [[fallthrough]];
    case Action_AppendAsChildren: {
      const Ref<clsDocument> doc = owner();
      const int32_t p = indexOf(context);
      ParseInto(*doc, text(), 1, p);
      break;
    }
    case Action_InsertBefore: {
      const Ref<clsDocument> doc = owner();
      const int32_t p = indexOf(parentOf(context));
      const int32_t c = indexOf(context);
      NodeTable& nodes = DocumentAccess::Nodes(*doc);
      if (!nodes.IsValid(p)) break;
      const auto children = nodes[p].Children();
      const auto at = std::find(children.begin(), children.end(), c);
      if (at == children.end()) break;
      // The parsed nodes become the parent's last children; then the context and its later siblings are moved
      // after them. They stay the parent's children throughout, so the tree is whole whatever a filter does
      // during the parse: one that the filter moves elsewhere stays where it was put.
      std::vector<int32_t> heldBack(at, children.end());
      std::sort(heldBack.begin(), heldBack.end());
      ParseInto(*doc, text(), 1, p);
      MoveToEnd(nodes, p, heldBack);
      break;
    }
    case Action_Replace:
    case Action_InsertAfter: {
      // The parent is found before its children are removed: the context is one of them.
      const Ref<Object> parent = parentOf(context);
      const int32_t p = indexOf(parent);
      if (Action == Action_Replace) CallByName(parent, u"RemoveAllChildren");
      const Ref<clsDocument> doc = owner();
      ParseInto(*doc, text(), 1, p);
      break;
    }
    default: break;
  }
  busy_ = false;
  return nullptr;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsDocument> clsParser::ParseBytes(std::string_view bytes) try {
  if (detectEncoding_) {
    RefuseWhileParsing();
    busy_ = true;
    return ParseDetected(bytes);
  }
  DecodeBuffer buffer(bytes.size() * sizeof(char16_t));
  const size_t n = DecodeBytes(bytes, buffer.units);
  return ParseString(std::u16string_view(buffer.units, n));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsParser::ParseInto(clsDocument& document, std::u16string_view text, int32_t start, int32_t parent) try {
  // The running parse shares the document's table with this parser; a second one, by this parser or another,
  // would take it over and write into the room of the text store that the first one is still filling.
  if (parsing_) Raise(ErrorNumber::InvalidCall, u"The parser is already parsing");
  if (document.BeingParsed()) Raise(ErrorNumber::InvalidCall, u"The document is already being parsed");
  // Whatever way the parse ends, the document is left sound: its text store closed (the texts made so far are
  // kept, as every text of the store is), and the parse marks taken down.
  struct Running {
    clsParser& p;
    clsDocument& d;
    bool arenaOpen = false;
    ~Running() {
      if (arenaOpen) p.nodes_->CloseArena(false);
      DocumentAccess::BeingParsed(d, false);
      p.parsing_ = false;
      p.nodes_ = nullptr;
      p.dissolved_.clear();
    }
  } running{*this, document};
  parsing_ = true;
  DocumentAccess::BeingParsed(document, true);
  abortRequested_ = false;
  dissolved_.clear();
  DocumentAccess::ShareNodeTable(document, nodes_, entities_, Ref<Object>(this));
  if (mode_ == ParserMode_Html5) {
    const bool whole = wholeDocument_;
    wholeDocument_ = false;
    ParseHtml5Into(document, text.substr(std::min<size_t>(text.size(), static_cast<size_t>(std::max(start, 1) - 1))),
                   parent, whole);
    return;
  }
  DocumentAccess::ParseErrors(document, {});
  // Pages hold about one node per 16 units or more: room for that many is made at once (a hint only; without
  // the room the table grows as it goes), and the storage of a new document is fitted to its records at the end.
  try {
    nodes_->ReserveRecords(nodes_->ElementCount() + 1 + static_cast<int64_t>(text.size() / 16) + 16);
  } catch (const Error&) {
  }
  nodes_->OpenArena(text.size());
  running.arenaOpen = true;
  const int32_t firstNew = nodes_->ElementCount() + 1;
  // Without a filter at the start the scan knows its new records: which were left open with content, that none
  // was rejected or dissolved, and which is the first document type. A filter (even one that clears itself
  // during the scan) may have changed any record.
  const bool known = !HasFilter();
  // Positions before the text start at its first unit, positions after it scan nothing.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX - 16));
  const int32_t from = std::clamp(start, 1, length + 1) - 1;
  std::vector<int32_t> open;
  bool openKnown = false;
  int32_t firstType = -1;
  // The scanner asks this parser's filter about each node, and stops when Abort is asked for.
  struct Host final : ScanHost {
    Host(clsParser& parser, clsDocument& document)
        : ScanHost(parser.filter_, parser.abortRequested_), parser(parser), document(document) {}
    bool AskFilter(int32_t index, bool atEnd) override { return parser.CallFilter(document, index, atEnd); }
    clsParser& parser;
    clsDocument& document;
  } host(*this, document);
  {
    // The scanner goes before the post-pass, and its stack of open levels with it.
    MarkupScanner scanner(host, *nodes_, *entities_, text.substr(0, static_cast<size_t>(length)));
    scanner.Scan(from, parent);
    if (std::vector<int32_t>* list = scanner.OpenWithContent(); list && known) {
      open = std::move(*list);
      openKnown = true;
    }
    firstType = scanner.FirstDocumentType();
  }
  // Levels close innermost first, so the list often runs backwards whole (unclosed elements nested in one
  // another), and else mixes runs both ways. The start parent, given the new top-level nodes, is looked at too:
  // it comes before every new record.
  SortRecordList(open);
  if (openKnown && nodes_->IsValid(parent)) open.insert(open.begin(), parent);
  const bool removed = FixUpTree(*nodes_, dissolved_, firstNew, openKnown ? &open : nullptr);
  running.arenaOpen = false;
  nodes_->CloseArena(firstNew <= 1);
  // A new document gives back what the estimate reserved beyond its records; a document parsed into again keeps
  // the room its storage grew by, for the next parse.
  if (firstNew <= 1) nodes_->FitRecords();
  if (known && !removed) {  // removing records renumbers them
    DocumentAccess::FinishLoad(document, firstNew, firstType);
  } else {
    DocumentAccess::FinishLoad(document);
  }
  nodes_->ForgetChanges();
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsParser::ParseHtml5Into(clsDocument& document, std::u16string_view text, int32_t parent, bool whole) {
  // Called by ParseInto, whose guard takes the parse marks down however this ends.
  NodeTable& nodes = *nodes_;
  std::vector<html5::Html5Error> found;
  html5::Html5Options options;
  options.Scripting = scripting_;
  if (collectErrors_) options.Errors = &found;
  const int32_t firstNew = nodes.ElementCount() + 1;
  nodes.OpenArena(text.size());
  struct Arena {
    NodeTable& nodes;
    bool fresh;
    bool open = true;
    void Close() {
      if (open) nodes.CloseArena(fresh);
      open = false;
    }
    ~Arena() { Close(); }
  } arena{nodes, firstNew <= 1};
  int32_t doctype = -1;
  if (whole && nodes.IsValid(parent) && nodes[parent].ChildCount() == 0) {
    html5::ParseHtml5Into(nodes, parent, text, options);
    for (int32_t child : nodes[parent].Children())
      if (nodes[child].NodeType == DOMDocumentType) doctype = child;
  } else if (nodes.IsValid(parent)) {
    // The element the nodes go into is the fragment's context; the document node stands for a body element.
    const NodeRecord& r = nodes[parent];
    std::u16string name = r.NodeType == DOMElement ? r.Name.Str() : u"body";
    const auto space = r.NodeType == DOMElement ? static_cast<ElementNamespace>(r.Namespace) : ElementNamespace::Html;
    if (space == ElementNamespace::Html)
      for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    html5::ParseHtml5Fragment(nodes, parent, text, {name, space}, options);
  }
  arena.Close();
  std::vector<ParseError> errors;
  errors.reserve(found.size());
  for (const html5::Html5Error& e : found)
    errors.push_back({static_cast<int32_t>(e.Line), static_cast<int32_t>(e.Column), FromUtf8(e.Name)});
  DocumentAccess::ParseErrors(document, std::move(errors));
  if (firstNew <= 1) nodes.FitRecords();
  DocumentAccess::FinishLoad(document);
  if (doctype >= 0) {
    // The HTML5 reader keeps the identifiers as the values of attributes named PUBLIC and SYSTEM, each only when
    // the doctype has it, where the forgiving reader keeps its tokens as names.
    const Ref<clsDocumentType> type = document.DocType();
    const auto value = [&](std::u16string_view name) {
      const int32_t at = nodes.FindAttribute(doctype, name);
      return at >= 0 ? nodes[doctype].Attributes()[static_cast<size_t>(at)].Value.Str() : std::u16string();
    };
    type->PublicId(value(u"PUBLIC"));
    type->SystemId(value(u"SYSTEM"));
  }
  nodes.ForgetChanges();
}

namespace {

// The FilterShow bit of a node kind (2 to the power kind - 1); 0 for a value that is no kind.
int32_t ShowMaskOf(int32_t kind) noexcept {
  return kind >= 1 && kind <= 31 ? static_cast<int32_t>(1u << (kind - 1)) : 0;
}

}  // namespace

bool clsParser::CallFilter(clsDocument& document, int32_t index, bool atEnd) try {
  const Ref<Object> filter = filter_;  // the filter may clear the parser's Filter while it is being asked
  if (!filter) return false;
  NodeTable& nodes = DocumentAccess::Nodes(document);
  if (!nodes.IsValid(index)) return false;
  int32_t answer = 0;
  try {
    const int32_t mask = ShowMaskOf(nodes[index].NodeType);
    try {
      const int32_t show = CallByName(filter, u"WhatToShow", CallKind::Get).ToInt32();
      if ((mask & show) != mask) return false;
    } catch (...) {
      // A filter that cannot say what it wants to see is shown every node.
    }
    const Variant reply =
        atEnd ? CallByName(filter, u"AcceptNode", CallKind::Method)
              : CallByName(filter, u"StartElement", CallKind::Method, {Variant(document.GetElementByIndex(index))});
    answer = reply.ToInt32();
  } catch (...) {
    answer = 0;  // a failed question, whatever it threw, counts as acceptance
  }
  if (!nodes.IsValid(index)) return false;  // the filter itself shrank the table
  switch (answer) {
    case Filter_Reject: nodes[index].Rejected = -1; return true;
    case Filter_Skip: SkipNode(nodes, index); return true;
    case Filter_Interrupt: Abort(); return false;
    default: return false;
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsParser::SkipNode(NodeTable& nodes, int32_t index) try {
  NodeRecord& r = nodes[index];
  if (index == nodes.ElementCount() && r.ChildCount() == 0) {
    int32_t doomed = index;  // the node just added: removing it moves nothing
    nodes.DeleteNodeRecord(doomed);
    return;
  }
  // Its children take its place in its parent. Done at the end of the parse for all skipped nodes at once,
  // so skipping nested elements one after another never moves the same children twice.
  dissolved_.push_back(index);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
