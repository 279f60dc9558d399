// Random sequences of node table operations, decoded from the input, on the table of one document. Every
// sequence is one a caller of the table would make (a node is linked only where it is free to go, a move takes
// it out of its old parent first, nothing goes below itself), so after every step the table must satisfy its
// invariants and match a plain model of the tree kept beside it. Parses into the table, with a filter whose
// answers also come from the input, are checked for what a parse must leave.
//
// Lowering ElementCount, also from a filter in the middle of a parse, takes the released records out of every
// list, so the links stay whole. The table's own operations can still be called with links that break them
// (a parse under a parent that denotes no record); after that, the run goes on with the operations that must
// stay safe on any table, and checks only that nothing reads or writes out of bounds and that walks and writing
// stay bounded by the table's size.
//
// Besides the table's operations, the members that walk and write (OuterHTML, TextContent, CloneNode,
// GetElementsByTagName), attribute maps given foreign items, user data handlers and filters that throw what is no
// library error, and parses started by another parser from inside a filter are mixed in.

#include "FuzzSupport.h"

#include <brindle/table/TreeWalk.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace brindle;

constexpr const char* kTarget = "table_ops_fuzz";

// BRINDLE_FUZZ_AVOID_KNOWN_FAULTS keeps a long run away from faults already saved under regressions/, so they do
// not stop it again and again: "starts" avoids start positions at the ends of the int range, "shrink" a filter
// lowering ElementCount in the middle of a parse, "all" both. Without it, every path is tried.
bool Avoids(const char* fault) {
  static const std::string avoid = [] {
    const char* v = std::getenv("BRINDLE_FUZZ_AVOID_KNOWN_FAULTS");
    return std::string(v ? v : "");
  }();
  return avoid == "all" || avoid.find(fault) != std::string::npos;
}

// With BRINDLE_FUZZ_TRACE set, every step is told on stderr, so a saved input can be read as a sequence.
bool Tracing() {
  static const bool on = std::getenv("BRINDLE_FUZZ_TRACE") != nullptr;
  return on;
}

[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...) {
  if (!Tracing()) return;
  va_list list;
  va_start(list, format);
  std::vfprintf(stderr, format, list);
  va_end(list);
}

// The text as UTF-8 with control characters escaped, for the trace.
std::string Shown(std::u16string_view text) {
  std::string out;
  for (char c : TextToBytes(text)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

clsParser& SharedParser() {
  static Ref<clsParser> parser = MakeRef<clsParser>();
  return *parser;
}

struct ModelAttribute {
  std::u16string Name;
  std::u16string Value;
  bool IsId = false;
};

struct ModelNode {
  int32_t Parent = -1;
  std::vector<int32_t> Children;
  std::u16string Name;
  std::u16string Value;
  int32_t NodeType = 0;
  int32_t SourcePosition = 0;
  bool EndTag = false;
  bool Rejected = false;
  std::vector<ModelAttribute> Attributes;
};

ModelNode ModelOf(const NodeRecord& r) {
  ModelNode m;
  m.Parent = r.ParentIndex;
  m.Children.assign(r.Children().begin(), r.Children().end());
  m.Name = r.Name.Str();
  m.Value = r.Value.Str();
  m.NodeType = r.NodeType;
  m.SourcePosition = r.SourcePosition;
  m.EndTag = r.EndTag != 0;
  m.Rejected = r.Rejected != 0;
  for (const AttributeRecord& a : r.Attributes()) m.Attributes.push_back({a.Name.Str(), a.Value.Str(), a.IsID != 0});
  return m;
}

// Everything but the links: what a parse must leave alone in the records that were there before it.
std::string CompareContent(const NodeRecord& r, const ModelNode& m, int32_t i) {
  const std::string at = "node " + fuzz::Num(i) + ": ";
  if (r.Name.View() != m.Name) return at + "name differs from the model";
  if (r.Value.View() != m.Value) return at + "value differs from the model";
  if (r.NodeType != m.NodeType) return at + "kind " + fuzz::Num(r.NodeType) + ", model " + fuzz::Num(m.NodeType);
  if (r.SourcePosition != m.SourcePosition) return at + "source position differs from the model";
  if ((r.Rejected != 0) != m.Rejected) return at + "rejected flag differs from the model";
  if (r.AttributeCount() != static_cast<int32_t>(m.Attributes.size()))
    return at + fuzz::Num(r.AttributeCount()) + " attributes, model " + fuzz::Num(m.Attributes.size());
  for (size_t k = 0; k < m.Attributes.size(); ++k) {
    const AttributeRecord& a = r.Attributes()[k];
    if (a.Name.View() != m.Attributes[k].Name || a.Value.View() != m.Attributes[k].Value ||
        (a.IsID != 0) != m.Attributes[k].IsId)
      return at + "attribute " + fuzz::Num(static_cast<int64_t>(k)) + " differs from the model";
  }
  return {};
}

std::string CompareWithModel(const NodeTable& t, const std::vector<ModelNode>& model) {
  if (t.ElementCount() + 1 != static_cast<int32_t>(model.size()))
    return "the table holds " + fuzz::Num(t.ElementCount() + 1) + " records, the model " +
           fuzz::Num(static_cast<int64_t>(model.size()));
  for (int32_t i = 0; i <= t.ElementCount(); ++i) {
    const NodeRecord& r = t[i];
    const ModelNode& m = model[static_cast<size_t>(i)];
    if (std::string c = CompareContent(r, m, i); !c.empty()) return c;
    if (r.ParentIndex != m.Parent)
      return "node " + fuzz::Num(i) + ": parent " + fuzz::Num(r.ParentIndex) + ", model " + fuzz::Num(m.Parent);
    if (!std::equal(r.Children().begin(), r.Children().end(), m.Children.begin(), m.Children.end()))
      return "node " + fuzz::Num(i) + ": children differ from the model";
    if ((r.EndTag != 0) != m.EndTag) return "node " + fuzz::Num(i) + ": end tag flag differs from the model";
  }
  return {};
}

// ---- the filter ----

class Session;

// A parse filter whose answers come from the input. A hostile one also does what a script filter may do in the
// middle of a parse: change ElementCount, start another parse with the same parser, clear the filter, fail.
class FuzzFilter : public Object {
 public:
  FuzzFilter(Session& s, clsParser& parser, clsDocument& doc, bool hostile)
      : s_(s), parser_(parser), doc_(doc), hostile_(hostile) {}
  int32_t WhatToShow();
  int32_t Answer(bool atEnd, const Ref<clsElement>& element);
  const MemberTable* Members() const noexcept override;

 private:
  void Mischief();

  Session& s_;
  clsParser& parser_;  // not counted: the parser holds this filter
  clsDocument& doc_;
  bool hostile_;
};

// The filter of one parse (kind 0 or 1: none; 2: one that only answers; 3: a hostile one), cleared when the parse
// ends however it ends.
struct FilterDuringParse {
  FilterDuringParse(Session& s, clsParser& parser, clsDocument& doc, int kind) : parser_(parser) {
    parser.Filter(kind >= 2 ? MakeRef<FuzzFilter>(s, parser, doc, kind == 3) : nullptr);
  }
  ~FilterDuringParse() { parser_.Filter(nullptr); }
  clsParser& parser_;
};

// ---- the session: one document, its model, and the operations ----

class Session {
 public:
  Session(const uint8_t* data, size_t size)
      : in(data, size), doc_(MakeRef<clsDocument>()), t_(DocumentAccess::Nodes(*doc_)) {}

  void Run() {
    for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
      steps = step;
      Step();
      fuzz::DropCachedBlocks();
      if (other_) fuzz::TouchEverything(DocumentAccess::Nodes(*other_));
      Trace("  -> %d records%s\n", Count(), damaged ? ", links broken" : "");
      if (damaged) {
        fuzz::TouchEverything(t_);
      } else {
        fuzz::Require(kTarget, fuzz::CheckInvariants(t_));
        fuzz::Require(kTarget, CompareWithModel(t_, model_));
        fuzz::TouchEverything(t_);
      }
    }
  }

  FuzzedDataProvider in;
  bool damaged = false;  // links were broken through a public path: only memory safety is checked now
  bool shrunk = false;   // the filter of the running parse lowered ElementCount
  bool moved = false;    // the filter of the running parse moved nodes of the tree
  int steps = 0;

 private:
  int32_t Count() const { return t_.ElementCount() + 1; }
  int32_t PickNode() { return Count() == 0 ? -1 : in.ConsumeIntegralInRange<int32_t>(0, Count() - 1); }
  int32_t PickNodeOrNone() { return in.ConsumeBool() ? -1 : PickNode(); }
  int32_t PickPosition(int32_t childCount) { return in.ConsumeIntegralInRange<int32_t>(-2, childCount + 1); }

  std::u16string SomeText(size_t maxBytes) {
    static const char16_t* const kWords[] = {u"a", u"b", u"p", u"div", u"#text", u"x y", u"A"};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: return {};
      case 1: return kWords[in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
      default: return BytesToText(in.ConsumeRandomLengthString(maxBytes));
    }
  }

  // A text to store, made new, shared with one a record holds already, or one of the table's fixed texts.
  OwnedText SomeOwnedText(std::u16string& expect) {
    const int32_t other = PickNode();
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        if (other >= 0) {
          const NodeRecord& r = t_[other];
          RecordText src = in.ConsumeBool() ? r.Name : r.Value;
          if (r.AttributeCount() > 0 && in.ConsumeBool()) {
            const AttributeRecord& a = r.Attributes()[in.ConsumeIntegralInRange<size_t>(0, r.Attributes().size() - 1)];
            src = in.ConsumeBool() ? a.Name : a.Value;
          }
          expect = src.Str();
          OwnedText shared = OwnedText::Share(src);
          return in.ConsumeBool() ? shared : OwnedText(shared);  // a copy counts one more reference
        }
        [[fallthrough]];
      case 1: {
        static const char16_t* const kFixed[] = {u"#text", u"#comment", u"#cdata-section", u"#document"};
        expect = kFixed[in.ConsumeIntegralInRange<size_t>(0, std::size(kFixed) - 1)];
        return OwnedText::Share(NodeTable::StaticText(expect));
      }
      case 2: expect.clear(); return OwnedText();
      default: expect = SomeText(12); return OwnedText(expect);
    }
  }

  // True when `node` is `root` or below it, following parents (at most once around the table, which matters
  // only once links are broken).
  bool IsInSubtree(int32_t node, int32_t root) const {
    for (int32_t a = node, steps = 0; t_.IsValid(a) && steps <= Count(); a = t_[a].ParentIndex, ++steps)
      if (a == root) return true;
    return false;
  }

  int32_t PositionInParent(int32_t node) const {
    const int32_t p = t_[node].ParentIndex;
    if (!t_.IsValid(p)) return -1;
    const auto kids = t_[p].Children();
    for (size_t k = 0; k < kids.size(); ++k)
      if (kids[k] == node) return static_cast<int32_t>(k);
    return -1;
  }

  static int32_t ClampPosition(int32_t position, size_t size) {
    return position < 0 || position > static_cast<int32_t>(size) ? static_cast<int32_t>(size) : position;
  }

  // ---- model bookkeeping ----

  void ModelLink(int32_t parent, int32_t child, int32_t position) {
    auto& kids = model_[static_cast<size_t>(parent)].Children;
    kids.insert(kids.begin() + ClampPosition(position, kids.size()), child);
    model_[static_cast<size_t>(child)].Parent = parent;
  }

  void ModelUnlink(int32_t child) {
    ModelNode& c = model_[static_cast<size_t>(child)];
    if (c.Parent >= 0) {
      auto& kids = model_[static_cast<size_t>(c.Parent)].Children;
      kids.erase(std::find(kids.begin(), kids.end(), child));
    }
    c.Parent = -1;
  }

  // Removes the records marked in `dead` (entries past its end are kept) and renumbers the links.
  void ModelDelete(const std::vector<uint8_t>& dead) {
    std::vector<int32_t> remap(model_.size());
    int32_t next = 0;
    for (size_t i = 0; i < model_.size(); ++i) remap[i] = i < dead.size() && dead[i] ? -1 : next++;
    std::vector<ModelNode> kept;
    for (size_t i = 0; i < model_.size(); ++i) {
      if (remap[i] < 0) continue;
      ModelNode m = std::move(model_[i]);
      m.Parent = m.Parent >= 0 ? remap[static_cast<size_t>(m.Parent)] : -1;
      std::vector<int32_t> kids;
      for (int32_t c : m.Children)
        if (remap[static_cast<size_t>(c)] >= 0) kids.push_back(remap[static_cast<size_t>(c)]);
      m.Children = std::move(kids);
      kept.push_back(std::move(m));
    }
    model_ = std::move(kept);
  }

  void ModelResync() {
    model_.clear();
    for (int32_t i = 0; i < Count(); ++i) model_.push_back(ModelOf(t_[i]));
  }

  // ---- operations ----

  void Step() {
    static const char* const kNames[] = {"AddNode",
                                         "AddNode",
                                         "InsertChild",
                                         "Move",
                                         "InsertChildren",
                                         "Detach",
                                         "DetachAllChildren",
                                         "DeleteNodeRecord",
                                         "DeleteNodeRecords",
                                         "DeleteNodeRecords of a subtree",
                                         "AddAttribute",
                                         "AttributeRoom/CommitAttributes",
                                         "SetName/SetValue",
                                         "ElementCount",
                                         "Truncate",
                                         "ParseInto",
                                         "ParseInto",
                                         "EndTag/Rejected",
                                         "Swap",
                                         "ClearChildren",
                                         "OtherDocument"};
    const int op = in.ConsumeIntegralInRange<int>(0, 20);
    Trace("%s\n", kNames[op]);
    switch (op) {
      case 0:
      case 1: AddNode(); break;
      case 2: InsertFreeChild(); break;
      case 3: MoveNode(); break;
      case 4: InsertChildren(); break;
      case 5: Detach(); break;
      case 6: DetachAll(); break;
      case 7: DeleteOne(); break;
      case 8: DeleteMasked(); break;
      case 9: DeleteSubtreeOf(); break;
      case 10: AddAttribute(); break;
      case 11: WriteAttributesInPlace(); break;
      case 12: SetNameOrValue(); break;
      case 13: SetElementCount(); break;
      case 14: Truncate(); break;
      case 15:
      case 16: ParseInto(); break;
      case 17: SetFlags(); break;
      case 18: Swap(); break;
      case 19: ClearChildren(); break;
      case 20: Members(); break;
    }
  }

  // Members of the views and the document, as a script would call them. The first choice keeps the byte layout
  // of inputs saved before the others existed.
  void Members() {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0: OtherDocument(); return;
      case 1: LowerThenGrow(); return;
      case 2: WalkAndWrite(); return;
      case 3: AttributeMapItems(); return;
      default:
        // Choices added later come after a second pick, so that inputs saved before keep their layout.
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
          case 0: ThrowingHandlers(); return;
          case 1:
          case 2: ContextParse(); return;
          default: RepeatedContextParses(); return;
        }
    }
  }

  // A parse around a context node, by any action, with a filter that may move nodes about while it runs: the
  // context and the siblings held back after it among them. The table must stay whole.
  void ContextParse() {
    if (damaged || Count() == 0) return;
    const int32_t node = PickNode();
    const int32_t action = in.ConsumeIntegralInRange<int32_t>(Action_AppendAsChildren, Action_Replace);
    const int filterKind = in.ConsumeIntegralInRange<int>(0, 3);  // 0, 1: none; 2: answers only; 3: hostile
    Ref<clsLSInput> input = MakeRef<clsLSInput>();
    input->StringData(BytesToText(in.ConsumeRandomLengthString(64)));
    Trace("  ParseWithContext node %d action %d filter %d text \"%s\"\n", node, action, filterKind,
          Shown(input->StringData()).c_str());
    clsParser& parser = SharedParser();
    const FilterDuringParse filter(*this, parser, *doc_, filterKind);
    moved = false;
    Ref<Object> context = doc_->GetElementByIndex(node);
    try {
      parser.ParseWithContext(input, context, action);
    } catch (const Error& e) {
      // A context without parent cannot have siblings placed around it (91); the filter's own errors are
      // swallowed by the parse, and the library's tree operations refuse cycles (5).
      if (e.Number() != ErrorNumber::ObjectNotSet && e.Number() != ErrorNumber::InvalidCall)
        fuzz::Fail(kTarget, "ParseWithContext raised error " + fuzz::Num(e.Number()));
    }
    fuzz::Require(kTarget, fuzz::CheckInvariants(t_));
    ModelResync();
  }

  // Parse after parse of a small fragment into the same node: the memory they take grows with what they add,
  // and no parse leaves a block of memory of its own behind.
  void RepeatedContextParses() {
    if (damaged || Count() == 0) return;
    const int32_t node = PickNode();
    const int parses = in.ConsumeIntegralInRange<int>(1, 300);
    Ref<clsLSInput> input = MakeRef<clsLSInput>();
    input->StringData(BytesToText(in.ConsumeRandomLengthString(24)));
    Trace("  %d parses of \"%s\" into node %d\n", parses, Shown(input->StringData()).c_str(), node);
    const size_t units = input->StringData().size();
    const size_t arena = t_.Arena().Used(), chunks = t_.Arena().Chunks();
    Ref<Object> context = doc_->GetElementByIndex(node);
    for (int i = 0; i < parses; ++i) SharedParser().ParseWithContext(input, context, Action_AppendAsChildren);
    // A parse stores at most its units and the headers of its texts, each text at least one unit long.
    const size_t stored = static_cast<size_t>(parses) * (16 + 14 * units);
    const size_t grown = t_.Arena().Used() - std::min(t_.Arena().Used(), arena);
    if (grown > 4096 + 2 * stored)
      fuzz::Fail(kTarget, fuzz::Num(parses) + " parses of " + fuzz::Num(static_cast<int64_t>(units)) +
                              " units grew the text store by " + fuzz::Num(static_cast<int64_t>(grown)) + " bytes");
    // Blocks that parses go on filling are followed by blocks twice their size, from 2 KB up to 64 KB.
    const size_t ramp = static_cast<size_t>(std::bit_width(1 + stored / 2048));
    if (t_.Arena().Chunks() - chunks > 3 + ramp + stored / 65536)
      fuzz::Fail(kTarget, fuzz::Num(parses) + " parses took " +
                              fuzz::Num(static_cast<int64_t>(t_.Arena().Chunks() - chunks)) + " blocks");
    fuzz::Require(kTarget, fuzz::CheckInvariants(t_));
    ModelResync();
  }

  // Lowers ElementCount below records others link to, then builds on the table again and writes it.
  void LowerThenGrow() {
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(-1, t_.ElementCount());
    Trace("  lower ElementCount to %d, then append and write\n", count);
    doc_->ElementCount(count);
    if (!damaged) {
      model_.resize(static_cast<size_t>(count) + 1);
      for (ModelNode& m : model_) {
        if (m.Parent > count) m.Parent = -1;
        std::erase_if(m.Children, [&](int32_t c) { return c > count; });
      }
    }
    Ref<clsElement> last = Count() > 0 ? doc_->GetElementByIndex(PickNode()) : nullptr;
    const int n = in.ConsumeIntegralInRange<int>(0, 8);
    for (int k = 0; k < n && last; ++k) {
      Ref<clsElement> e = doc_->CreateElement(u"e");
      try {
        last->AppendChild(e);
      } catch (const Error&) {
      }
      last = e;
    }
    if (!damaged) ModelResync();
    if (Count() > 0) CheckWrite(PickNode());
  }

  // Writing and walking any node stays within bounds set by what the table holds, whatever the links say.
  void CheckWrite(int32_t node) {
    if (!t_.IsValid(node)) return;
    size_t units = 0;
    for (int32_t i = 0; i < Count(); ++i) {
      const NodeRecord& r = t_[i];
      units += static_cast<size_t>(2 * r.Name.Length() + r.Value.Length()) + 16;
      for (const AttributeRecord& a : r.Attributes())
        units += static_cast<size_t>(a.Name.Length() + a.Value.Length()) + 4;
    }
    // A unit is written as a reference of at most eight units.
    const size_t bound = 8 * units + 64;
    Ref<clsElement> view = doc_->GetElementByIndex(node);
    const std::u16string outer = view->OuterHTML();
    if (outer.size() > bound)
      fuzz::Fail(kTarget, "OuterHTML of node " + fuzz::Num(node) + " wrote " +
                              fuzz::Num(static_cast<int64_t>(outer.size())) +
                              " units, more than a table of this size allows");
    if (view->TextContent().size() > bound) fuzz::Fail(kTarget, "TextContent is larger than the table");
    const int32_t found = view->GetElementsByTagName(u"e")->Lenght() + 1;
    if (found > Count()) fuzz::Fail(kTarget, "GetElementsByTagName listed more nodes than the table holds");
  }

  void WalkAndWrite() {
    const int32_t node = PickNode();
    if (node < 0) return;
    Trace("  write and walk node %d\n", node);
    CheckWrite(node);
    if (in.ConsumeBool()) {
      const int32_t before = Count();
      Ref<clsElement> clone = doc_->GetElementByIndex(node)->CloneNode(true);
      if (Count() > 2 * before) fuzz::Fail(kTarget, "CloneNode copied more nodes than the table held");
      if (!damaged) ModelResync();
    }
  }

  // The attribute map of an element takes only attribute objects, and stores them on its own element.
  void AttributeMapItems() {
    const int32_t node = PickNode(), other = PickNode();
    if (node < 0) return;
    Trace("  attribute map of node %d given items of node %d\n", node, other);
    Ref<clsElement> view = doc_->GetElementByIndex(node);
    Ref<clsNamedNodeMap> map = view->Attributes();
    const int32_t before = t_[node].AttributeCount();
    int32_t refused = 0;
    try {
      map->SetNamedItem(doc_->GetElementByIndex(other));
    } catch (const Error& e) {
      refused = e.Number();
    }
    if (refused != ErrorNumber::TypeMismatch) fuzz::Fail(kTarget, "an attribute map took a node view");
    if (t_[node].AttributeCount() != before) fuzz::Fail(kTarget, "a refused item changed the element");
    // an attribute made by the document, or one taken from another element
    Ref<clsAttr> attr = doc_->CreateAttribute(SomeText(6));
    attr->Value(SomeText(6));
    if (other >= 0 && t_[other].AttributeCount() > 0 && in.ConsumeBool())
      attr = RefCast<clsAttr>(doc_->GetElementByIndex(other)->Attributes()->Item(0));
    const int32_t otherBefore = other >= 0 ? t_[other].AttributeCount() : 0;
    map->SetNamedItem(attr);
    if (other >= 0 && other != node && t_[other].AttributeCount() != otherBefore)
      fuzz::Fail(kTarget, "an attribute map changed another element");
    if (map->Lenght() + 1 != t_[node].AttributeCount())
      fuzz::Fail(kTarget, "the attribute map no longer follows its element");
    if (!damaged) ModelResync();
  }

  // A handler that throws what is no library error never stops the others nor the member that called them.
  void ThrowingHandlers() {
    const int32_t node = PickNode();
    if (node < 0) return;
    Trace("  handlers of node %d throw\n", node);
    struct Thrower : Object {
      int kind = 0;
      int32_t GetIDOfName(std::u16string_view) const override { return 1; }
      Variant Invoke(int32_t, CallKind, std::vector<Variant>&) override {
        switch (kind) {
          case 0: throw 42;
          case 1: throw std::string("a string");
          default: Raise(ErrorNumber::TypeMismatch, u"a library error");
        }
      }
    };
    Ref<clsElement> view = doc_->GetElementByIndex(node);
    for (int k = 0; k < 3; ++k) {
      Ref<Thrower> handler = MakeRef<Thrower>();
      handler->kind = k;
      view->SetUserData(u"k" + std::u16string(1, static_cast<char16_t>(u'0' + k)), handler, handler);
    }
    if (in.ConsumeBool()) view->CloneNode(in.ConsumeBool());
    else doc_->RenameNode(view, u"renamed");
    if (!damaged) ModelResync();
  }

  void AddNode() {
    const int32_t parent = PickNodeOrNone();
    const int32_t type = in.ConsumeIntegralInRange<int32_t>(0, 13);
    const bool endTag = in.ConsumeBool();
    const int32_t position = in.ConsumeIntegral<int32_t>();
    ModelNode m;
    int32_t x;
    if (in.ConsumeBool()) {
      m.Name = SomeText(8);
      m.Value = SomeText(16);
      x = t_.AddNode(m.Name, position, parent, type, endTag, m.Value);
    } else {
      OwnedText name = SomeOwnedText(m.Name);
      OwnedText value = SomeOwnedText(m.Value);
      x = t_.AddNode(std::move(name), position, parent, type, endTag, std::move(value));
    }
    if (damaged) return;
    if (x != static_cast<int32_t>(model_.size())) fuzz::Fail(kTarget, "AddNode returned " + fuzz::Num(x));
    m.NodeType = type;
    m.SourcePosition = position;
    m.EndTag = endTag;
    model_.push_back(std::move(m));
    if (parent >= 0) ModelLink(parent, x, -1);
  }

  // Links a parentless node under a node that is not below it.
  void InsertFreeChild() {
    const int32_t child = PickNode(), parent = PickNode();
    if (child < 0 || t_[child].ParentIndex != -1 || IsInSubtree(parent, child)) return;
    const int32_t position = PickPosition(t_[parent].ChildCount());
    t_.InsertChild(parent, child, position);
    if (!damaged) ModelLink(parent, child, position);
  }

  // Takes a node out of its parent, then links it elsewhere (possibly back under the same parent).
  void MoveNode() {
    const int32_t child = PickNode(), parent = PickNode();
    if (child < 0 || IsInSubtree(parent, child)) return;
    const int32_t old = t_[child].ParentIndex;
    const int32_t at = PositionInParent(child);
    if (old != -1 && at < 0) return;  // only with broken links
    if (at >= 0) t_.RemoveChildAt(old, at);
    const int32_t position = PickPosition(t_[parent].ChildCount());
    t_.InsertChild(parent, child, position);
    if (damaged) return;
    if (old != -1) ModelUnlink(child);
    ModelLink(parent, child, position);
  }

  // Links several parentless nodes at once, with indexes that denote no record mixed in (they are left out).
  void InsertChildren() {
    const int32_t parent = PickNodeOrNone();
    std::vector<int32_t> list;
    std::vector<int32_t> valid;
    const int n = in.ConsumeIntegralInRange<int>(0, 6);
    for (int k = 0; k < n; ++k) {
      if (in.ConsumeIntegralInRange<int>(0, 4) == 0) {
        list.push_back(in.ConsumeBool() ? -1 - in.ConsumeIntegralInRange<int32_t>(0, 3)
                                        : Count() + in.ConsumeIntegralInRange<int32_t>(0, 3));
        continue;
      }
      const int32_t c = PickNode();
      if (c < 0 || t_[c].ParentIndex != -1 || IsInSubtree(parent, c)) continue;
      if (std::find(valid.begin(), valid.end(), c) != valid.end()) continue;
      list.push_back(c);
      valid.push_back(c);
    }
    const int32_t position = parent >= 0 ? PickPosition(t_[parent].ChildCount()) : -1;
    t_.InsertChildren(parent, position, list);
    if (damaged || parent < 0) return;
    auto& kids = model_[static_cast<size_t>(parent)].Children;
    kids.insert(kids.begin() + ClampPosition(position, kids.size()), valid.begin(), valid.end());
    for (int32_t c : valid) model_[static_cast<size_t>(c)].Parent = parent;
  }

  void Detach() {
    const int32_t child = PickNode();
    if (child < 0) return;
    const int32_t at = PositionInParent(child);
    if (at >= 0) t_.RemoveChildAt(t_[child].ParentIndex, at);
    t_.SetParentIndex(child, -1);
    if (!damaged) ModelUnlink(child);
  }

  void DetachAll() {
    const int32_t node = in.ConsumeBool() ? PickNode() : in.ConsumeIntegralInRange<int32_t>(-2, Count() + 2);
    t_.DetachAllChildren(node);
    if (damaged || !t_.IsValid(node)) return;
    for (int32_t c : model_[static_cast<size_t>(node)].Children) model_[static_cast<size_t>(c)].Parent = -1;
    model_[static_cast<size_t>(node)].Children.clear();
  }

  // The same as DetachAll, by emptying the list and then clearing the parent of every former child.
  void ClearChildren() {
    const int32_t node = PickNode();
    if (node < 0) return;
    const std::vector<int32_t> kids(t_[node].Children().begin(), t_[node].Children().end());
    t_.ClearChildren(node);
    for (int32_t c : kids)
      if (t_.IsValid(c) && t_[c].ParentIndex == node) t_.SetParentIndex(c, -1);
    if (damaged) return;
    for (int32_t c : model_[static_cast<size_t>(node)].Children) model_[static_cast<size_t>(c)].Parent = -1;
    model_[static_cast<size_t>(node)].Children.clear();
  }

  void DeleteOne() {
    const bool real = in.ConsumeIntegralInRange<int>(0, 5) != 0;
    const int32_t chosen = real ? PickNode() : in.ConsumeIntegralInRange<int32_t>(-3, Count() + 3);
    int32_t index = chosen;
    t_.DeleteNodeRecord(index);
    if (damaged) return;
    if (!(chosen >= 0 && chosen < static_cast<int32_t>(model_.size()))) {
      if (index != chosen) fuzz::Fail(kTarget, "DeleteNodeRecord changed an index that denotes no record");
      return;
    }
    if (index != -1) fuzz::Fail(kTarget, "DeleteNodeRecord did not clear the index it removed");
    ModelUnlink(chosen);
    for (int32_t c : model_[static_cast<size_t>(chosen)].Children) model_[static_cast<size_t>(c)].Parent = -1;
    model_[static_cast<size_t>(chosen)].Children.clear();
    std::vector<uint8_t> dead(model_.size(), 0);
    dead[static_cast<size_t>(chosen)] = 1;
    ModelDelete(dead);
  }

  void DeleteMasked() {
    std::vector<uint8_t> dead(in.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(Count()) + 2), 0);
    const int density = in.ConsumeIntegralInRange<int>(1, 8);
    for (uint8_t& d : dead) d = in.ConsumeIntegralInRange<int>(0, 7) < density ? 1 : 0;
    t_.DeleteNodeRecords(dead);
    if (!damaged) ModelDelete(dead);
  }

  void DeleteSubtreeOf() {
    const int32_t root = in.ConsumeIntegralInRange<int>(0, 5) != 0 ? PickNode() : Count() + 1;
    if (!damaged && t_.IsValid(root)) {
      std::vector<uint8_t> dead(model_.size(), 0);
      std::vector<int32_t> stack{root};
      while (!stack.empty()) {
        const int32_t x = stack.back();
        stack.pop_back();
        dead[static_cast<size_t>(x)] = 1;
        for (int32_t c : model_[static_cast<size_t>(x)].Children) stack.push_back(c);
      }
      ModelDelete(dead);
    }
    // As the post-pass removes a rejected node: its subtree marked through the walk, then removed in one pass.
    if (!t_.IsValid(root)) return;
    std::vector<uint8_t> dead(static_cast<size_t>(Count()), 0);
    ForEachInSubtree(t_, root, [&](int32_t x) {
      dead[static_cast<size_t>(x)] = 1;
      return true;
    });
    t_.DeleteNodeRecords(dead);
  }

  void AddAttribute() {
    const int32_t node = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? PickNode() : Count();
    const bool isId = in.ConsumeBool();
    ModelAttribute a;
    int32_t at;
    if (in.ConsumeBool()) {
      a.Name = SomeText(8);
      a.Value = SomeText(16);
      at = t_.AddAttribute(node, a.Name, a.Value, isId);
    } else {
      OwnedText name = SomeOwnedText(a.Name);
      OwnedText value = SomeOwnedText(a.Value);
      at = t_.AddAttribute(node, std::move(name), std::move(value), isId);
    }
    if (!t_.IsValid(node)) {
      if (at != -1) fuzz::Fail(kTarget, "AddAttribute on no record returned " + fuzz::Num(at));
      return;
    }
    if (damaged) return;
    auto& list = model_[static_cast<size_t>(node)].Attributes;
    if (at != static_cast<int32_t>(list.size())) fuzz::Fail(kTarget, "AddAttribute returned " + fuzz::Num(at));
    a.IsId = isId;
    list.push_back(std::move(a));
  }

  // As the scanner stores a tag's attributes: written into the room the list gives, then counted.
  void WriteAttributesInPlace() {
    const int32_t node = PickNode();
    if (node < 0) return;
    const auto count = in.ConsumeIntegralInRange<int32_t>(0, 5);
    std::vector<ModelAttribute> expect(static_cast<size_t>(count));
    AttributeRecord* room = t_.AttributeRoom(node, count);
    if (!room && count > 0) fuzz::Fail(kTarget, "AttributeRoom gave no room on a record");
    for (int32_t k = 0; k < count; ++k) {
      room[k].Name = SomeOwnedText(expect[static_cast<size_t>(k)].Name).Release();
      room[k].Value = SomeOwnedText(expect[static_cast<size_t>(k)].Value).Release();
      expect[static_cast<size_t>(k)].IsId = in.ConsumeBool();
      room[k].IsID = expect[static_cast<size_t>(k)].IsId ? -1 : 0;
    }
    t_.CommitAttributes(node, count);
    if (damaged) return;
    auto& list = model_[static_cast<size_t>(node)].Attributes;
    list.insert(list.end(), expect.begin(), expect.end());
  }

  void SetNameOrValue() {
    const int32_t node = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? PickNode() : Count() + 1;
    const bool name = in.ConsumeBool();
    std::u16string expect;
    OwnedText text = SomeOwnedText(expect);
    if (name) t_.SetName(node, std::move(text));
    else t_.SetValue(node, std::move(text));
    if (damaged || !t_.IsValid(node)) return;
    (name ? model_[static_cast<size_t>(node)].Name : model_[static_cast<size_t>(node)].Value) = expect;
  }

  // Grows the table within its storage, asks for a count out of range (error 9, nothing changes), or lowers it
  // through the document's public ElementCount, which drops records whatever still links to them.
  void SetElementCount() {
    const int32_t cap = t_.NodeCapacity();
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {
        const int32_t count = in.ConsumeIntegralInRange<int32_t>(t_.ElementCount(), cap);
        t_.SetElementCount(count);
        if (!damaged) model_.resize(static_cast<size_t>(count) + 1);
        return;
      }
      case 1: {
        const int32_t bad = in.ConsumeBool() ? cap + 1 + in.ConsumeIntegralInRange<int32_t>(0, 1000)
                                             : -2 - in.ConsumeIntegralInRange<int32_t>(0, 1000);
        const int32_t before = t_.ElementCount();
        try {
          doc_->ElementCount(bad);
        } catch (const Error& e) {
          if (e.Number() != ErrorNumber::SubscriptOutOfRange)
            fuzz::Fail(kTarget, "ElementCount out of range raised error " + fuzz::Num(e.Number()));
          if (t_.ElementCount() != before) fuzz::Fail(kTarget, "ElementCount out of range changed the count");
          return;
        }
        fuzz::Fail(kTarget, "ElementCount accepted " + fuzz::Num(bad));
      }
      default: {
        // Released records leave every list they were in: the links stay whole.
        const int32_t count = in.ConsumeIntegralInRange<int32_t>(-1, t_.ElementCount());
        doc_->ElementCount(count);
        if (damaged) return;
        model_.resize(static_cast<size_t>(count) + 1);
        for (ModelNode& m : model_) {
          if (m.Parent > count) m.Parent = -1;
          std::erase_if(m.Children, [&](int32_t c) { return c > count; });
        }
        return;
      }
    }
  }

  // Lowers the count the way a caller who keeps links consistent does: unlink across the cut, then cut.
  void Truncate() {
    if (damaged || Count() == 0) return;
    const int32_t top = in.ConsumeIntegralInRange<int32_t>(-1, t_.ElementCount());
    for (int32_t i = top + 1; i < Count(); ++i) {
      const int32_t p = t_[i].ParentIndex;
      if (p != -1 && p <= top) {
        t_.RemoveChildAt(p, PositionInParent(i));
        ModelUnlink(i);
      }
      for (int32_t c : std::vector<int32_t>(t_[i].Children().begin(), t_[i].Children().end())) {
        if (c > top) continue;
        const int32_t at = PositionInParent(c);
        t_.RemoveChildAt(i, at);
        t_.SetParentIndex(c, -1);
        ModelUnlink(c);
      }
    }
    t_.SetElementCount(top);
    model_.resize(static_cast<size_t>(top) + 1);
  }

  void SetFlags() {
    const int32_t node = PickNode();
    if (node < 0) return;
    if (in.ConsumeBool()) {
      t_[node].EndTag = in.ConsumeBool() ? -1 : 0;
      t_.RecordChanged(node);
      if (!damaged) model_[static_cast<size_t>(node)].EndTag = t_[node].EndTag != 0;
    } else {
      // Marked for removal: the next parse takes it and everything below it out of the table.
      t_[node].Rejected = in.ConsumeBool() ? -1 : 0;
      t_.RecordChanged(node);
      if (!damaged) model_[static_cast<size_t>(node)].Rejected = t_[node].Rejected != 0;
    }
  }

  // Exchanges two nodes of which neither contains the other, relinking both parents by hand.
  void Swap() {
    if (damaged) return;
    const int32_t a = PickNode(), b = PickNode();
    if (a < 0 || a == b || IsInSubtree(a, b) || IsInSubtree(b, a)) return;
    const int32_t pa = t_[a].ParentIndex, pb = t_[b].ParentIndex;
    const int32_t ia = PositionInParent(a), ib = PositionInParent(b);
    if (pa != -1) t_.SetChildAt(pa, ia, b);
    if (pb != -1) t_.SetChildAt(pb, ib, a);
    t_.SetParentIndex(a, pb);
    t_.SetParentIndex(b, pa);
    if (pa != -1) model_[static_cast<size_t>(pa)].Children[static_cast<size_t>(ia)] = b;
    if (pb != -1) model_[static_cast<size_t>(pb)].Children[static_cast<size_t>(ib)] = a;
    model_[static_cast<size_t>(a)].Parent = pb;
    model_[static_cast<size_t>(b)].Parent = pa;
  }

  void ParseInto() {
    std::u16string text;
    const std::string bytes = in.ConsumeRandomLengthString(96);
    if (in.ConsumeBool()) {
      text = BytesToText(bytes);
    } else {
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    int32_t start = 1;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: start = in.ConsumeIntegralInRange<int32_t>(-3, static_cast<int32_t>(text.size()) + 3); break;
      case 1: {
        static constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 8, INT32_MAX};
        start = kExtremes[in.ConsumeIntegralInRange<size_t>(0, 3)];
        if (Avoids("starts")) start = std::clamp(start, INT32_MIN + 1, INT32_MAX - 8);
        break;
      }
      default: break;
    }
    int32_t parent = PickNodeOrNone();
    const bool strayParent = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    if (strayParent)
      parent = in.ConsumeBool() ? -2 - in.ConsumeIntegralInRange<int32_t>(0, 3)
                                : Count() + in.ConsumeIntegralInRange<int32_t>(0, 3);
    const int filterKind = in.ConsumeIntegralInRange<int>(0, 3);  // 0, 1: none; 2: answers only; 3: hostile
    Trace("  text \"%s\" start %d parent %d filter %s\n", Shown(text).c_str(), start, parent,
          filterKind < 2    ? "none"
          : filterKind == 2 ? "answering"
                            : "hostile");

    const int32_t before = Count();
    shrunk = false;
    moved = false;
    bool oldRejected = false;
    for (int32_t i = 0; i < before; ++i) oldRejected |= t_[i].Rejected != 0;

    clsParser& parser = SharedParser();
    const FilterDuringParse filter(*this, parser, *doc_, filterKind);
    ParserAccess::ParseInto(parser, *doc_, text, start, parent);

    // A parent that denotes no record leaves the new top-level nodes naming it as their parent.
    if (strayParent) damaged = true;
    if (damaged) return;
    fuzz::Require(kTarget, fuzz::CheckInvariants(t_));
    for (int32_t i = 0; i < Count(); ++i) {
      const NodeRecord& r = t_[i];
      if (r.Rejected != 0) fuzz::Fail(kTarget, "node " + fuzz::Num(i) + " is still marked rejected after a parse");
      if (r.EndTag == 0 && r.ChildCount() > 0)
        fuzz::Fail(kTarget, "node " + fuzz::Num(i) + " has no end tag but keeps children after a parse");
    }
    if (!oldRejected && !shrunk && !moved) {
      // Nothing that was there before is removed or renumbered, and its content stays as it was.
      if (Count() < before) fuzz::Fail(kTarget, "a parse lost records it did not add");
      for (int32_t i = 0; i < before; ++i)
        fuzz::Require(kTarget, CompareContent(t_[i], model_[static_cast<size_t>(i)], i));
    }
    ModelResync();
  }

  // Parses into a second document or drops it: documents made and dropped around this one share the library's
  // cache of large blocks with it.
  void OtherDocument() {
    if (other_ && in.ConsumeBool()) {
      other_ = nullptr;
      return;
    }
    const std::u16string text = BytesToText(in.ConsumeRandomLengthString(256));
    other_ = SharedParser().ParseString(text);
    fuzz::Require(kTarget, fuzz::CheckInvariants(DocumentAccess::Nodes(*other_)));
  }

  Ref<clsDocument> doc_;
  Ref<clsDocument> other_;
  NodeTable& t_;
  std::vector<ModelNode> model_;
};

int32_t FuzzFilter::WhatToShow() {
  if (s_.in.ConsumeIntegralInRange<int>(0, 3) != 0) return Show_All;
  return s_.in.ConsumeIntegral<int32_t>();
}

void FuzzFilter::Mischief() {
  switch (s_.in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: {
      // Shrinking drops records the running parse may still link to; growing adds free records.
      NodeTable& t = DocumentAccess::Nodes(doc_);
      int32_t count = s_.in.ConsumeIntegralInRange<int32_t>(-1, t.NodeCapacity());
      if (Avoids("shrink")) count = std::max(count, t.ElementCount());
      Trace("    filter sets ElementCount %d (was %d)\n", count, t.ElementCount());
      if (count < t.ElementCount()) s_.shrunk = true;
      doc_.ElementCount(count);
      return;
    }
    case 1:
      Trace("    filter starts a nested parse\n");
      try {
        parser_.ParseString(u"<a>b</a>");
      } catch (const Error& e) {
        if (e.Number() != ErrorNumber::InvalidCall)
          fuzz::Fail(kTarget, "a nested parse raised error " + fuzz::Num(e.Number()));
        return;
      }
      fuzz::Fail(kTarget, "a nested parse ran while the parser was parsing");
    case 2:
      Trace("    filter aborts the parse\n");
      parser_.Abort();
      return;
    case 3:
      Trace("    filter clears the parser's filter\n");
      parser_.Filter(nullptr);
      return;
    case 4:
      // Whatever a filter throws counts as acceptance; the kind alternates without reading the input.
      Trace("    filter fails\n");
      if (s_.steps % 3 == 1) throw 42;
      if (s_.steps % 3 == 2) throw std::string("not a library error");
      Raise(ErrorNumber::TypeMismatch, u"the filter fails");
    case 5: {
      // Another parser cannot parse into the document being parsed: refused before anything changes.
      Trace("    filter starts a parse of another parser into this document\n");
      static Ref<clsParser> other = MakeRef<clsParser>();
      if (!DocumentAccess::Nodes(doc_).IsValid(0)) return;
      Ref<Object> context = doc_.GetElementByIndex(0);
      const int32_t before = doc_.ElementCount();
      try {
        Ref<clsLSInput> input = MakeRef<clsLSInput>();
        input->StringData(u"<a>b</a>");
        other->ParseWithContext(input, context, Action_ReplaceChildren);
      } catch (const Error& e) {
        if (e.Number() != ErrorNumber::InvalidCall)
          fuzz::Fail(kTarget, "a parse into the document being parsed raised error " + fuzz::Num(e.Number()));
        if (doc_.ElementCount() != before) fuzz::Fail(kTarget, "a refused parse changed the document");
        return;
      }
      fuzz::Fail(kTarget, "another parser parsed into the document being parsed");
    }
    case 6: {
      Trace("    filter has another parser parse another document\n");
      static Ref<clsParser> other = MakeRef<clsParser>();
      other->ParseString(u"<p title='other'>x<br>y</p>");
      return;
    }
    case 7: {
      // Moves a node of the tree under another, or before one of its children: nodes a parse before a context
      // holds back among them.
      NodeTable& t = DocumentAccess::Nodes(doc_);
      if (t.ElementCount() < 0) return;
      const auto pick = [&] { return s_.in.ConsumeIntegralInRange<int32_t>(0, t.ElementCount()); };
      Ref<clsElement> node = doc_.GetElementByIndex(pick()), under = doc_.GetElementByIndex(pick());
      Trace("    filter moves node %d under node %d\n", node->NodeIndex(), under->NodeIndex());
      s_.moved = true;
      try {
        if (s_.in.ConsumeBool() && under->HasChildNodes()) under->InsertBefore(node, under->FirstChild());
        else under->AppendChild(node);
      } catch (const Error& e) {
        if (e.Number() != ErrorNumber::InvalidCall) throw;  // only a cycle is refused
      }
      return;
    }
    default: return;
  }
}

int32_t FuzzFilter::Answer(bool atEnd, const Ref<clsElement>& element) {
  if (element) {
    // The node asked about exists and can be read through the view.
    const int32_t index = element->NodeIndex();
    if (!s_.damaged && !DocumentAccess::Nodes(doc_).IsValid(index))
      fuzz::Fail(kTarget, "the filter was asked about node " + fuzz::Num(index) + ", which does not exist");
    try {
      element->NodeName();
      element->NodeValue();
    } catch (const Error&) {
      if (!s_.damaged) fuzz::Fail(kTarget, "the view of the node asked about cannot read it");
    }
  }
  Trace("    filter asked about node %d %s\n", element ? element->NodeIndex() : -1,
        atEnd ? "(complete)" : "(start tag)");
  if (hostile_) Mischief();
  int32_t answer = Filter_Accept;
  switch (s_.in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: answer = Filter_Reject; break;
    case 1: answer = Filter_Skip; break;
    case 2: answer = Filter_Interrupt; break;
    case 3: answer = 0; break;
    case 4: answer = s_.in.ConsumeIntegral<int32_t>(); break;
    default: break;
  }
  Trace("    filter answers %d\n", answer);
  return answer;
}

int32_t FilterAcceptNode(FuzzFilter& f) { return f.Answer(true, nullptr); }
int32_t FilterStartElement(FuzzFilter& f, const Ref<clsElement>& element) { return f.Answer(false, element); }

constexpr MemberRow kFilterMembers[] = {
    Row(u"WhatToShow", 1, Getter<&FuzzFilter::WhatToShow>),
    Row(u"AcceptNode", 2, Method<&FilterAcceptNode>),
    Row(u"StartElement", 3, Method<&FilterStartElement>),
};
constexpr MemberTable kFilterTable{kFilterMembers, std::size(kFilterMembers)};

const MemberTable* FuzzFilter::Members() const noexcept { return &kFilterTable; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session(data, size).Run();
  return 0;
}
