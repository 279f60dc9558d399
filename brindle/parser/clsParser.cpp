#include <brindle/parser/clsParser.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsElement.h>
#include <brindle/object/Error.h>
#include <brindle/parser/MarkupScanner.h>

#include <brindle/support/BlockCache.h>
#include <brindle/support/TextConvert.h>

#include <cstdlib>
#include <exception>

namespace brindle {

clsParser::clsParser() : clsParser(LibraryKey(), AddBackslash(LibraryDirectory()) + "Entities.dat") {}

clsParser::clsParser(LibraryKey, const std::string& entitiesPath)
    : entities_(EntityTable::LoadEntities(entitiesPath)) {}

Ref<clsDocument> clsParser::ParseString(std::u16string_view markup) {
  if (parsing_) Raise(ErrorNumber::InvalidCall, u"The parser is already parsing");
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  doc->Nodes(LibraryKey()).AddNode(OwnedText::Share(NodeTable::StaticText(u"#document")), 0, -1, DOMDocument, true,
                                   OwnedText());
  ParseInto(LibraryKey(), *doc, markup, 1, 0);
  return doc;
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
  document.ShareNodeTable(LibraryKey(), nodes_, &entities_, Ref<clsParser>(this));
  const int32_t firstNew = nodes_->ElementCount() + 1;
  {
    MarkupScanner scanner(*this, document, *nodes_, entities_, text);
    scanner.Scan(start - 1, parent);
  }
  // Removing rejected nodes may move new records below the first new index.
  const bool removedAny = FixUpTree(*nodes_);
  nodes_->CloseArena(removedAny ? 0 : firstNew);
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
  // The node's children take its place in its parent; the node itself, now alone, is removed with the
  // rejected nodes after the scan, so no record above it has to move during the scan.
  const int32_t parent = r.ParentIndex;
  std::vector<int32_t> children(r.Children().begin(), r.Children().end());
  nodes.ClearChildren(index);
  int32_t position = -1;
  if (nodes.IsValid(parent)) {
    const auto siblings = nodes[parent].Children();
    for (int32_t i = static_cast<int32_t>(siblings.size()) - 1; i >= 0; --i) {
      if (siblings[static_cast<size_t>(i)] == index) {
        position = i;
        break;
      }
    }
  }
  if (position >= 0) {
    nodes.RemoveChildAt(parent, position);
    nodes.InsertChildren(parent, position, children);
  } else {
    for (int32_t c : children)
      if (nodes.IsValid(c) && nodes[c].ParentIndex == index) nodes[c].ParentIndex = -1;
  }
  NodeRecord& gone = nodes[index];
  gone.ParentIndex = -1;
  gone.EndTag = -1;
  gone.Rejected = -1;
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

bool FixUpTree(NodeTable& nodes) {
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

clsParser& Self(Object& o) { return static_cast<clsParser&>(o); }

constexpr MemberRow kParserMembers[] = {
    {u"Busy", 0x40030004, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).Busy(args::NewValue(a).ToBool());
         return {};
       }
       return Self(o).Busy();
     }},
    {u"Filter", 0x40030005, kGet | kSet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Set) {
         Self(o).Filter(args::NewValue(a).ToObject());
         return {};
       }
       return Self(o).Filter();
     }},
    {u"Async", 0x40030006, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).Async(args::NewValue(a).ToBool());
         return {};
       }
       return Self(o).Async();
     }},
    {u"Abort", 0x60030005, kMethod, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant {
       Self(o).Abort();
       return {};
     }},
};
constexpr MemberTable kParserTable{kParserMembers, std::size(kParserMembers)};

}  // namespace

const MemberTable* clsParser::Members() const noexcept { return &kParserTable; }

}  // namespace brindle
