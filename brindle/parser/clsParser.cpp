#include <brindle/parser/clsParser.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsElement.h>
#include <brindle/object/Error.h>
#include <brindle/parser/MarkupScanner.h>
#include <brindle/parser/clsLSInput.h>
#include <brindle/support/clsDocumentType.h>
#include <brindle/support/clsImplementation.h>

#include <brindle/platform/BlockCache.h>
#include <brindle/platform/Files.h>
#include <brindle/platform/TextConvert.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace brindle {

clsParser::clsParser() : clsParser(LibraryKey(), AddBackslash(LibraryDirectory()) + "Entities.dat") {}

clsParser::clsParser(LibraryKey, const std::string& entitiesPath)
    : entities_(EntityTable::LoadEntities(entitiesPath)) {}

void clsParser::RefuseWhileParsing() const {
  // The running parse shares the document's table with this parser; a second one would take it over.
  if (parsing_) Raise(ErrorNumber::InvalidCall, u"The parser is already parsing");
}

Ref<clsDocument> clsParser::ParseString(std::u16string_view markup) {
  RefuseWhileParsing();
  busy_ = true;
  Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument({}, {}, nullptr);
  ParseInto(LibraryKey(), *doc, markup, 1, 0);
  busy_ = false;
  return doc;
}

Ref<clsDocument> clsParser::Parse(const Ref<clsLSInput>& objInput) {
  RefuseWhileParsing();
  busy_ = true;
  if (!objInput) Raise(ErrorNumber::ObjectNotSet);
  return ParseString(objInput->StringData());
}

Ref<clsDocument> clsParser::ParseURI(std::u16string_view Uri) {
  RefuseWhileParsing();
  const std::string bytes = ReadFileBytes(ToUtf8(Uri));
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  input->BaseURI(std::u16string(Uri));
  input->StringData(BytesToText(bytes));
  return Parse(input);
}

Ref<clsDocument> clsParser::ParseWithContext(const Ref<clsLSInput>& objInput, Ref<Object>& ContextArg,
                                             int32_t Action) {
  RefuseWhileParsing();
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
    case Action_ReplaceChildren:
      CallByName(context, u"RemoveAllChildren");
      [[fallthrough]];
    case Action_AppendAsChildren: {
      const Ref<clsDocument> doc = owner();
      const int32_t p = indexOf(context);
      ParseInto(LibraryKey(), *doc, text(), 1, p);
      break;
    }
    case Action_InsertBefore: {
      const Ref<clsDocument> doc = owner();
      const int32_t p = indexOf(parentOf(context));
      const int32_t c = indexOf(context);
      NodeTable& nodes = doc->Nodes(LibraryKey());
      if (!nodes.IsValid(p)) break;
      const auto children = nodes[p].Children();
      const auto at = std::find(children.begin(), children.end(), c);
      if (at == children.end()) break;
      // The context and its later siblings step aside (keeping their parent), the parsed nodes become the
      // parent's last children, and the saved ones follow them again.
      const std::vector<int32_t> saved(at, children.end());
      const int32_t keep = static_cast<int32_t>(at - children.begin());
      const std::u16string markup = text();
      for (int32_t i = static_cast<int32_t>(children.size()) - 1; i >= keep; --i) nodes.RemoveChildAt(p, i);
      ParseInto(LibraryKey(), *doc, markup, 1, p);
      nodes.InsertChildren(p, -1, saved);
      break;
    }
    case Action_Replace:
    case Action_InsertAfter: {
      // The parent is found before its children are removed: the context is one of them.
      const Ref<Object> parent = parentOf(context);
      const int32_t p = indexOf(parent);
      if (Action == Action_Replace) CallByName(parent, u"RemoveAllChildren");
      const Ref<clsDocument> doc = owner();
      ParseInto(LibraryKey(), *doc, text(), 1, p);
      break;
    }
    default:
      break;
  }
  busy_ = false;
  return nullptr;
}

Ref<clsDocument> clsParser::ParseBytes(std::string_view bytes) {
  // Decoded into a buffer that is not cleared first (every unit the parse reads has been written), taken from
  // and given back to the thread's block cache, so parsing file after file reuses it.
  struct Buffer {
    size_t size = 0;
    char16_t* units = nullptr;
    explicit Buffer(size_t bytes) {
      units = static_cast<char16_t*>(internal::AcquireBlock(bytes, size));
      if (!units) {
        size = bytes;
        units = static_cast<char16_t*>(std::malloc(bytes ? bytes : 1));
        if (!units) Raise(ErrorNumber::OutOfMemory);
      }
    }
    ~Buffer() { internal::ReleaseBlock(units, size); }
  } buffer(bytes.size() * sizeof(char16_t));
  const size_t n = DecodeBytes(bytes, buffer.units);
  return ParseString(std::u16string_view(buffer.units, n));
}

void clsParser::ParseInto(LibraryKey, clsDocument& document, std::u16string_view text, int32_t start,
                          int32_t parent) {
  // The running parse shares the document's table with this parser; a second one would take it over.
  if (parsing_) Raise(ErrorNumber::InvalidCall, u"The parser is already parsing");
  struct Running {
    clsParser& p;
    ~Running() {
      p.parsing_ = false;
      p.nodes_ = nullptr;
    }
  } running{*this};
  parsing_ = true;
  abortRequested_ = false;
  dissolved_.clear();
  document.ShareNodeTable(LibraryKey(), nodes_, &entities_, Ref<clsParser>(this));
  nodes_->OpenArena();
  {
    // Positions before the text start at its first unit, positions after it scan nothing.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX - 16));
    const int32_t from = std::clamp(start, 1, length + 1) - 1;
    MarkupScanner scanner(*this, document, *nodes_, entities_, text.substr(0, static_cast<size_t>(length)));
    scanner.Scan(from, parent);
  }
  FixUpTree(*nodes_, dissolved_);
  nodes_->CloseArena();
  document.FinishLoad(LibraryKey());
}

int32_t clsParser::ShowMaskOf(int32_t kind) noexcept {
  return kind >= 1 && kind <= 31 ? static_cast<int32_t>(1u << (kind - 1)) : 0;
}

bool clsParser::CallFilter(LibraryKey, clsDocument& document, int32_t index, bool atEnd) {
  const Ref<Object> filter = filter_;  // the filter may clear the parser's Filter while it is being asked
  if (!filter) return false;
  NodeTable& nodes = document.Nodes(LibraryKey());
  if (!nodes.IsValid(index)) return false;
  int32_t answer = 0;
  try {
    const int32_t mask = ShowMaskOf(nodes[index].NodeType);
    try {
      const int32_t show = CallByName(filter, u"WhatToShow", CallKind::Get).ToInt32();
      if ((mask & show) != mask) return false;
    } catch (const std::exception&) {
      // A filter that cannot say what it wants to see is shown every node.
    }
    const Variant reply = atEnd ? CallByName(filter, u"AcceptNode", CallKind::Method)
                                : CallByName(filter, u"StartElement", CallKind::Method,
                                             {Variant(document.GetElementByIndex(index))});
    answer = reply.ToInt32();
  } catch (const std::exception&) {
    answer = 0;  // a failed question counts as acceptance
  }
  if (!nodes.IsValid(index)) return false;  // the filter itself shrank the table
  switch (answer) {
    case Filter_Reject:
      nodes[index].Rejected = -1;
      return true;
    case Filter_Skip:
      SkipNode(nodes, index);
      return true;
    case Filter_Interrupt:
      Abort();
      return false;
    default:
      return false;
  }
}

void clsParser::SkipNode(NodeTable& nodes, int32_t index) {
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
namespace {

// Marks `index` and every node below it.
void MarkSubtree(const NodeTable& nodes, int32_t index, std::vector<uint8_t>& dead, std::vector<int32_t>& stack) {
  stack.assign(1, index);
  while (!stack.empty()) {
    const int32_t x = stack.back();
    stack.pop_back();
    if (!nodes.IsValid(x) || dead[static_cast<size_t>(x)]) continue;
    dead[static_cast<size_t>(x)] = 1;
    for (int32_t c : nodes[x].Children()) stack.push_back(c);
  }
}

}  // namespace

void DissolveNodes(NodeTable& nodes, const std::vector<int32_t>& dissolved) {
  if (dissolved.empty()) return;
  const int32_t count = nodes.ElementCount() + 1;
  std::vector<uint8_t> gone(static_cast<size_t>(count), 0);
  for (int32_t d : dissolved)
    if (nodes.IsValid(d)) gone[static_cast<size_t>(d)] = 1;
  // Every list that holds a dissolved node is rebuilt once, each dissolved node replaced by its own children
  // (themselves expanded), so every node moves at most once.
  std::vector<int32_t> list, stack;
  for (int32_t p = 0; p < count; ++p) {
    if (gone[static_cast<size_t>(p)]) continue;
    const auto children = nodes[p].Children();
    if (std::none_of(children.begin(), children.end(), [&](int32_t c) { return nodes.IsValid(c) && gone[c]; }))
      continue;
    list.clear();
    for (int32_t c : children) {
      stack.assign(1, c);
      while (!stack.empty()) {
        const int32_t x = stack.back();
        stack.pop_back();
        if (!nodes.IsValid(x) || !gone[static_cast<size_t>(x)]) {
          list.push_back(x);
          continue;
        }
        const auto inner = nodes[x].Children();
        for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(*it);
      }
    }
    nodes.ClearChildren(p);
    nodes.InsertChildren(p, -1, list);
  }
  // The dissolved nodes leave the tree, childless; children that found no new parent (the dissolved node had
  // none) are left without one. The post-pass then removes the dissolved nodes.
  for (int32_t d : dissolved) {
    if (!nodes.IsValid(d)) continue;
    for (int32_t c : nodes[d].Children())
      if (nodes.IsValid(c) && nodes[c].ParentIndex == d) nodes[c].ParentIndex = -1;
    nodes.ClearChildren(d);
    NodeRecord& r = nodes[d];
    r.ParentIndex = -1;
    r.EndTag = -1;
    r.Rejected = -1;
  }
}

bool FixUpTree(NodeTable& nodes, const std::vector<int32_t>& dissolved) {
  DissolveNodes(nodes, dissolved);
  const int32_t count = nodes.ElementCount() + 1;
  std::vector<uint8_t> dead;
  std::vector<int32_t> stack;
  std::vector<int32_t> moved;
  for (int32_t a = 0; a < count; ++a) {
    if (!dead.empty() && dead[static_cast<size_t>(a)]) continue;
    NodeRecord& r = nodes[a];
    if (r.EndTag == 0 && r.ChildCount() > 0) {
      // The content of an element without end tag follows it in its parent.
      moved.assign(r.Children().begin(), r.Children().end());
      const int32_t parent = r.ParentIndex;
      nodes.ClearChildren(a);
      if (nodes.IsValid(parent) && parent != a) {
        nodes.InsertChildren(parent, -1, moved);
      } else {
        for (int32_t c : moved)
          if (nodes.IsValid(c)) nodes[c].ParentIndex = -1;
      }
    }
    if (nodes[a].Rejected != 0) {
      if (dead.empty()) dead.assign(static_cast<size_t>(count), 0);
      MarkSubtree(nodes, a, dead, stack);
    }
  }
  if (dead.empty()) return false;
  nodes.DeleteNodeRecords(dead);
  return true;
}

void DeleteSubtree(NodeTable& nodes, int32_t index) {
  if (!nodes.IsValid(index)) return;
  std::vector<uint8_t> dead(static_cast<size_t>(nodes.ElementCount()) + 1, 0);
  std::vector<int32_t> stack;
  MarkSubtree(nodes, index, dead, stack);
  nodes.DeleteNodeRecords(dead);
}

namespace {


constexpr MemberRow kParserMembers[] = {
    Row(u"Busy", DISPID_clsParser_Busy, BRINDLE_PROPERTY(clsParser, Busy)),
    Row(u"Filter", DISPID_clsParser_Filter, BRINDLE_PROPERTY(clsParser, Filter)),
    Row(u"Async", DISPID_clsParser_Async, BRINDLE_PROPERTY(clsParser, Async)),
    Row(u"Parse", DISPID_clsParser_Parse, Method<&clsParser::Parse>),
    Row(u"ParseURI", DISPID_clsParser_ParseURI, Method<&clsParser::ParseURI>),
    Row(u"ParseWithContext", DISPID_clsParser_ParseWithContext, Method<&clsParser::ParseWithContext>),
    Row(u"Abort", DISPID_clsParser_Abort, Method<&clsParser::Abort>),
};
constexpr MemberTable kParserTable{kParserMembers, std::size(kParserMembers)};

}  // namespace

const MemberTable* clsParser::Members() const noexcept { return &kParserTable; }

}  // namespace brindle
