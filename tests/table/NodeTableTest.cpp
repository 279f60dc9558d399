// The node table: growth, linking, removal with consistent links, attributes.

#include "TestSupport.h"

#include <brindle/parser/MarkupScanner.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <random>

namespace brindle::test {
namespace {

int32_t Add(NodeTable& t, const char16_t* name, int32_t parent = -1) {
  return t.AddNode(name, 0, parent, DOMElement, true, u"");
}

std::vector<int32_t> ChildrenOf(const NodeTable& t, int32_t i) {
  return {t[i].Children().begin(), t[i].Children().end()};
}

TEST(NodeTable, AddNodeLinksUnderItsParentOrNowhere) {
  NodeTable t;
  const int32_t root = Add(t, u"root");
  const int32_t loose = Add(t, u"loose");
  const int32_t child = Add(t, u"child", root);
  EXPECT_EQ(t[loose].ParentIndex, -1);
  EXPECT_EQ(ChildrenOf(t, root), std::vector<int32_t>{child});
  EXPECT_EQ(t[child].ParentIndex, root);
  EXPECT_EQ(CheckInvariants(t), "");
}

TEST(NodeTable, TemplateContentLinksFollowDeletionsAndCopiesKeepNamespaces) {
  NodeTable t;
  const int32_t root = t.AddNode(u"#document", 0, -1, DOMDocument, true, u"");
  const int32_t gone = t.AddNode(u"#comment", 0, root, DOMComment, true, u"x");
  const int32_t tmpl = t.AddNode(u"template", 0, root, DOMElement, false, u"");
  const int32_t content = t.AddNode(u"#document-fragment", 0, -1, 11, true, u"");
  t.SetTemplateContent(tmpl, content);
  int32_t del = gone;
  t.DeleteNodeRecord(del);
  EXPECT_EQ(t.TemplateContent(tmpl - 1), content - 1);
  EXPECT_EQ(t.TemplateContent(tmpl), -1);
  t.SetElementCount(content - 2);  // the contents record goes: so does the link
  EXPECT_EQ(t.TemplateContent(tmpl - 1), -1);

  const int32_t svg = t.AddNode(u"svg", 0, root, DOMElement, false, u"");
  t[svg].Namespace = static_cast<uint8_t>(ElementNamespace::Svg);
  t.AddAttribute(svg, u"xlink:href", u"#a", false);
  t[svg].AttributeBlock->Items()[0].Namespace = static_cast<uint8_t>(AttributeNamespace::XLink);
  const int32_t copy = t.CopyRecord(svg, root);
  EXPECT_EQ(t[copy].Namespace, static_cast<uint8_t>(ElementNamespace::Svg));
  EXPECT_EQ(t[copy].Attributes()[0].Namespace, static_cast<uint8_t>(AttributeNamespace::XLink));
}

// User data as the table sees it: a tag, and a count of the copies alive.
struct Tagged final : NodeUserData {
  Tagged(int tag, int& alive) : Tag(tag), Alive(alive) { ++Alive; }
  ~Tagged() override { --Alive; }
  std::unique_ptr<NodeUserData> Clone() const override { return std::make_unique<Tagged>(Tag, Alive); }
  int Tag;
  int& Alive;
};

int TagOf(const NodeTable& t, int32_t node) {
  const NodeUserData* data = t.FindUserData(node);
  return data ? static_cast<const Tagged*>(data)->Tag : 0;
}

TEST(NodeTable, UserDataFollowsItsNodeIsCopiedWithItAndGoesWithIt) {
  int alive = 0;
  {
    NodeTable t;
    const int32_t root = Add(t, u"root");
    const int32_t gone = Add(t, u"gone", root);
    const int32_t a = Add(t, u"a", root), b = Add(t, u"b", root);
    t.SetUserData(gone, std::make_unique<Tagged>(1, alive));
    t.SetUserData(a, std::make_unique<Tagged>(2, alive));
    t.SetUserData(a, std::make_unique<Tagged>(3, alive));  // in place of the first
    EXPECT_EQ(alive, 2);
    const int32_t copy = t.CopyRecord(a, root);
    EXPECT_EQ(TagOf(t, copy), 3);
    EXPECT_NE(t.FindUserData(copy), t.FindUserData(a));
    int32_t del = gone;
    t.DeleteNodeRecord(del);  // released, and the others move down one place with their data
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(TagOf(t, a - 1), 3);
    EXPECT_EQ(TagOf(t, copy - 1), 3);
    t.SwapRecords(a - 1, b - 1);
    EXPECT_EQ(TagOf(t, b - 1), 3);
    EXPECT_EQ(t.FindUserData(a - 1), nullptr);
    EXPECT_EQ(t.FindUserData(99), nullptr);
  }
  EXPECT_EQ(alive, 0);
}

TEST(NodeTable, AParentThatIsNoRecordYetLeavesTheNodeWithoutOne) {
  // A parse whose filter released the element it was filling goes on adding nodes under that index; the first of
  // them takes the index itself and must not become its own parent.
  NodeTable t;
  EXPECT_EQ(Add(t, u"a", 0), 0);
  EXPECT_EQ(t[0].ParentIndex, -1);
  EXPECT_EQ(t[0].ChildCount(), 0);
  EXPECT_EQ(Add(t, u"b", 1), 1);
  EXPECT_EQ(t[1].ParentIndex, -1);
  EXPECT_EQ(CheckInvariants(t), "");
}

TEST(NodeTable, AParsedNodeIsStoredAsAnyOther) {
  // A parse's own way in appends without a call while the storage has room; past it, or without a valid parent
  // (none, or the new record's own index), it takes the general way. Both must store the same.
  NodeTable general, parsed;
  parsed.OpenArena(0);
  const RecordText name = parsed.Arena().Copy(u"n"), value = parsed.Arena().Copy(u"v");
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t parent = i % 7 == 3 ? i : i % 5 == 0 ? -1 : i / 3;
    const bool endTag = i % 2 == 0;
    ASSERT_EQ(general.AddNode(u"n", i + 1, parent, DOMText, endTag, u"v"), i);
    ASSERT_EQ(parsed.AddParsedNode(name, i + 1, parent, DOMText, endTag, i % 4 ? value : RecordText()), i);
  }
  parsed.CloseArena(true);
  for (int32_t i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed[i].ParentIndex, general[i].ParentIndex);
    EXPECT_EQ(ChildrenOf(parsed, i), ChildrenOf(general, i));
    EXPECT_EQ(parsed[i].SourcePosition, i + 1);
    EXPECT_EQ(parsed[i].EndTag != 0, general[i].EndTag != 0);
    EXPECT_EQ(parsed[i].NodeType, DOMText);
    EXPECT_EQ(parsed[i].Name.View(), u"n");
    EXPECT_EQ(parsed[i].Value.View(), i % 4 ? u"v" : u"");
    EXPECT_EQ(parsed[i].AttributeCount(), 0);
    EXPECT_EQ(parsed[i].Rejected, 0);
    EXPECT_EQ(parsed[i].HasUserData, 0);
  }
  EXPECT_EQ(CheckInvariants(parsed), "");
}

TEST(NodeTable, TextsOfTheCurrentChunkStoredIntoAnEarlierRecordFollowTheChunk) {
  // A record made before a parse may be given texts of the parse's arena chunk (attributes merged into it, a text
  // shared from a parsed node). When the chunk is fitted at the end and the system moves it, those texts must
  // follow it there as the parsed records' do.
  NodeTable t;
  const int32_t old = Add(t, u"old");
  t.OpenArena(0);
  const int32_t parsed = t.AddParsedNode(t.Arena().Copy(u"p"), 0, -1, DOMElement, false, t.Arena().Copy(u"value"));
  t.AddAttribute(old, OwnedText::Share(t.Arena().Copy(u"a")), OwnedText::Share(t[parsed].Value), false);
  AttributeRecord* room = t.AttributeRoom(old, 1);
  room->Name = t.Arena().Copy(u"b");
  room->Value = t.Arena().Copy(u"merged");
  t.CommitAttributes(old, 1);
  t.SetValue(old, OwnedText::Share(t[parsed].Value));
  t.SetAttributeValue(old, 0, OwnedText::Share(t[parsed].Name));
  t.CloseArena(true);
  ASSERT_EQ(t[old].AttributeCount(), 2);
  EXPECT_EQ(t[old].Attributes()[0].Name.View(), u"a");
  EXPECT_EQ(t[old].Attributes()[0].Value.View(), u"p");
  EXPECT_EQ(t[old].Attributes()[1].Name.View(), u"b");
  EXPECT_EQ(t[old].Attributes()[1].Value.View(), u"merged");
  EXPECT_EQ(t[old].Value.View(), u"value");
}

TEST(NodeTable, ArenaTextsNeverMoveWhateverRecordHoldsThem) {
  // Each way a record made before a parse takes texts of that parse: an attribute added, attributes written into
  // the room of a merge, an attribute's name and value replaced, the record's name and value replaced, all by
  // texts shared from a parsed node or made in the arena; while the parse runs or once it has ended with its
  // chunk still being filled. Later parses fill that chunk and start many more; every text stays at its address
  // with its units (under AddressSanitizer, a text left pointing at a chunk given back is reported as it is
  // read).
  const struct {
    const char* way;
    void (*store)(NodeTable&, int32_t old, int32_t parsed);
    std::u16string_view lastAttribute, value;  // the value of the record's last attribute, and its own
  } ways[] = {
      {"AddAttribute",
       [](NodeTable& t, int32_t old, int32_t parsed) {
         t.AddAttribute(old, OwnedText::Share(t[parsed].Name), OwnedText::Share(t[parsed].Value), false);
       },
       u"a value of the parse", u""},
      {"AttributeRoom",
       [](NodeTable& t, int32_t old, int32_t parsed) {
         AttributeRecord* room = t.AttributeRoom(old, 2);
         room[0] = {t.Arena().Copy(u"lang"), t.Arena().Copy(u"en"), 0, 0};
         room[1] = {t[parsed].Name, t[parsed].Value, 0, 0};
         t.CommitAttributes(old, 2);
       },
       u"a value of the parse", u""},
      {"SetAttributeName and SetAttributeValue",
       [](NodeTable& t, int32_t old, int32_t parsed) {
         t.SetAttributeName(old, 0, OwnedText::Share(t[parsed].Name));
         t.SetAttributeValue(old, 0, OwnedText::Share(t[parsed].Value));
       },
       u"a value of the parse", u""},
      {"SetName and SetValue",
       [](NodeTable& t, int32_t old, int32_t parsed) {
         t.SetName(old, OwnedText::Share(t[parsed].Name));
         t.SetValue(old, OwnedText::Share(t[parsed].Value));
       },
       u"before", u"a value of the parse"},
  };
  for (const auto& [way, store, lastAttribute, value] : ways) {
    for (const bool whileParsing : {true, false}) {
      SCOPED_TRACE(std::string(way) + (whileParsing ? ", while the parse runs" : ", after it"));
      NodeTable t;
      const int32_t root = Add(t, u"#document");
      const int32_t old = Add(t, u"html", root);
      t.AddAttribute(old, u"made", u"before", false);
      t.OpenArena(200);
      const int32_t parsed =
          t.AddParsedNode(t.Arena().Copy(u"class"), 1, old, DOMElement, false, t.Arena().Copy(u"a value of the parse"));
      if (whileParsing) store(t, old, parsed);
      t.CloseArena(false);
      if (!whileParsing) store(t, old, parsed);
      // Where each text of the records made so far is, with its units.
      const int32_t records = t.ElementCount() + 1;
      const auto texts = [&t, records] {
        std::vector<std::pair<const char16_t*, std::u16string>> all;
        for (int32_t i = 0; i < records; ++i) {
          for (RecordText x : {t[i].Name, t[i].Value}) all.emplace_back(x.View().data(), x.View());
          for (const AttributeRecord& a : t[i].Attributes())
            for (RecordText x : {a.Name, a.Value}) all.emplace_back(x.View().data(), x.View());
        }
        return all;
      };
      const auto before = texts();
      EXPECT_EQ(t[old].Attributes().back().Value.View(), lastAttribute);
      EXPECT_EQ(t[old].Value.View(), value);
      // Parses of growing size into the document, the first one ending as the first of a document does, with
      // texts of every length up to a few hundred units; every other parse stores more than it told the arena
      // to expect.
      std::u16string text;
      for (int parse = 1; parse <= 60; ++parse) {
        t.OpenArena(static_cast<size_t>(parse) * (parse % 2 ? 800 : 200));
        for (int k = 0; k < 2 * parse; ++k) {
          text.assign(static_cast<size_t>((parse * 37 + k * 11) % 300 + 1), static_cast<char16_t>(u'a' + k % 26));
          t.AddParsedNode(t.Arena().Copy(text), 0, root, DOMText, true, t.Arena().Copy(text));
        }
        t.CloseArena(parse == 1);
      }
      EXPECT_GT(t.Arena().Chunks(), 10u);
      EXPECT_EQ(texts(), before);
      EXPECT_EQ(CheckInvariants(t), "");
    }
  }
}

TEST(NodeTable, InsertChildAtAPositionOrNotAtAll) {
  NodeTable t;
  const int32_t p = Add(t, u"p");
  const int32_t a = Add(t, u"a", p), b = Add(t, u"b", p), c = Add(t, u"c");
  t.InsertChild(p, c, 0);
  EXPECT_EQ(ChildrenOf(t, p), (std::vector<int32_t>{c, a, b}));
  const int32_t d = Add(t, u"d");
  t.InsertChild(p, d, 2);
  EXPECT_EQ(ChildrenOf(t, p), (std::vector<int32_t>{c, a, d, b}));
  t.InsertChild(p, t.ElementCount() + 1, -1);  // no such child
  t.InsertChild(-1, a, -1);                    // no such parent
  EXPECT_EQ(t[p].ChildCount(), 4);
  EXPECT_EQ(CheckInvariants(t), "");
}

TEST(NodeTable, DetachAllChildrenLeavesThemParentless) {
  NodeTable t;
  const int32_t p = Add(t, u"p");
  for (int i = 0; i < 3; ++i) Add(t, u"c", p);
  t.DetachAllChildren(p);
  EXPECT_EQ(t[p].ChildCount(), 0);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(t[i].ParentIndex, -1);
  t.DetachAllChildren(p);
  EXPECT_EQ(t[p].ChildCount(), 0);
}

TEST(NodeTable, DeleteNodeRecordKeepsEveryOtherLink) {
  // 0 root( 1 a( 2 b( 3 c 4 d ) ) 5 e ): removing b moves c, d, e down; c and d become parentless.
  NodeTable t;
  const int32_t root = Add(t, u"root");
  const int32_t a = Add(t, u"a", root);
  int32_t b = Add(t, u"b", a);
  Add(t, u"c", b);
  Add(t, u"d", b);
  Add(t, u"e", root);
  t.DeleteNodeRecord(b);
  EXPECT_EQ(b, -1);
  ASSERT_EQ(t.ElementCount(), 4);
  EXPECT_EQ(t[2].Name.View(), u"c");
  EXPECT_EQ(t[3].Name.View(), u"d");
  EXPECT_EQ(t[4].Name.View(), u"e");
  EXPECT_EQ(t[a].ChildCount(), 0);
  EXPECT_EQ(t[2].ParentIndex, -1);
  EXPECT_EQ(ChildrenOf(t, root), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(CheckInvariants(t), "");

  int32_t last = t.ElementCount();
  t.DeleteNodeRecord(last);
  EXPECT_EQ(t.ElementCount(), 3);
  EXPECT_EQ(ChildrenOf(t, root), (std::vector<int32_t>{1}));
}

TEST(NodeTable, DeleteNodeRecordsRemovesManyInOnePass) {
  NodeTable t;
  const int32_t root = Add(t, u"root");
  for (int i = 0; i < 10; ++i) Add(t, i % 3 == 0 ? u"x" : u"keep", root);
  std::vector<uint8_t> dead(11, 0);
  for (int32_t i = 1; i <= 10; ++i) dead[i] = t[i].Name.View() == u"x";
  t.DeleteNodeRecords(dead);
  EXPECT_EQ(t.ElementCount(), 6);
  EXPECT_EQ(t[root].ChildCount(), 6);
  for (int32_t c : t[root].Children()) EXPECT_EQ(t[c].Name.View(), u"keep");
  EXPECT_EQ(CheckInvariants(t), "");
}

TEST(NodeTable, AddAttributeAppendsEvenWhenTheNameExists) {
  NodeTable t;
  const int32_t n = Add(t, u"n");
  for (int i = 0; i < 3; ++i) t.AddAttribute(n, u"a", u"v", false);
  EXPECT_EQ(t.AddAttribute(n, u"a", u"w", true), 3);
  ASSERT_EQ(t[n].AttributeCount(), 4);
  EXPECT_EQ(t[n].Attributes()[3].Value.View(), u"w");
  EXPECT_NE(t[n].Attributes()[3].IsID, 0);
}

TEST(NodeTable, ANewAttributeHasNoNamespaceWhateverItsStorageHeldBefore) {
  // Attribute lists come from a pool of blocks: one freed with a namespaced attribute in it is given out again.
  NodeTable t;
  const int32_t svg = Add(t, u"svg");
  const int32_t p = Add(t, u"p");
  for (int round = 0; round < 2; ++round) {
    t.AddAttribute(svg, u"xlink:href", u"#a", false);
    t[svg].AttributeBlock->Items()[0].Namespace = static_cast<uint8_t>(AttributeNamespace::XLink);
    t.RemoveAttributeAt(svg, 0);
    const int32_t at = t.AddAttribute(p, u"href", u"#b", false);
    EXPECT_EQ(t[p].Attributes()[static_cast<size_t>(at)].Namespace, 0);
    t.RemoveAttributeAt(p, at);
  }
}

TEST(NodeTable, FindAttributeAnswersAsASearchFromTheFirstWhateverTheEdits) {
  // Random appends (names repeat, in either letter case), renames and removals on two elements, each lookup
  // between them checked against a search from the first attribute: across the index's growth, its filter, the
  // names that wait for their slots, and the switch from one element to the other.
  NodeTable t;
  const int32_t nodes[] = {Add(t, u"a"), Add(t, u"b")};
  std::mt19937 rng(5);
  const auto nameOf = [&](uint32_t k) {
    std::u16string s = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) + FromUtf8(std::to_string(k));
    if (rng() % 2) s[0] = u'N';
    return s;
  };
  const auto search = [&](int32_t node, std::u16string_view name) {
    const auto a = t[node].Attributes();
    for (size_t i = 0; i < a.size(); ++i)
      if (EqualsIgnoringCase(a[i].Name.View(), name)) return static_cast<int32_t>(i);
    return -1;
  };
  for (int step = 0; step < 20000; ++step) {
    const int32_t node = nodes[rng() % 100 < 95 ? 0 : 1];
    const int32_t count = t[node].AttributeCount();
    const uint32_t op = rng() % 100;
    if (op < 60 || count == 0) {
      t.AddAttribute(node, nameOf(rng() % 3000), u"v", false);
    } else if (op < 63) {
      t.SetAttributeName(node, static_cast<int32_t>(rng() % count), OwnedText(nameOf(rng() % 3000)));
    } else if (op < 65) {
      t.RemoveAttributeAt(node, static_cast<int32_t>(rng() % count));
    }
    const std::u16string name = nameOf(rng() % 3000);
    ASSERT_EQ(t.FindAttribute(node, name), search(node, name)) << "step " << step;
  }
  EXPECT_GT(t[nodes[0]].AttributeCount(), 5000);
}

TEST(NodeTable, ElementCountCanBeSetWithinTheCapacityOnly) {
  NodeTable t;
  EXPECT_THROW(t.SetElementCount(0), Error);  // no storage yet
  for (int i = 0; i < 5; ++i) Add(t, u"a");
  t.SetElementCount(2);
  EXPECT_EQ(t.ElementCount(), 2);
  EXPECT_FALSE(t.IsValid(3));
  t.SetElementCount(48);
  EXPECT_EQ(t[48].NodeType, 0);
  for (int32_t bad : {-2, 49}) {
    try {
      t.SetElementCount(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 9);
    }
  }
  EXPECT_EQ(t.ElementCount(), 48);
}

TEST(NodeTable, WalksVisitEachNodeOnceWhateverTheLinksSay) {
  // Damaged links: b is listed by a and by c, twice by c, and c lists its own ancestor a. Every walk over a
  // subtree ends and meets each node once.
  Ref<clsDocument> doc = Parse("<r><a><b>t</b></a><c></c></r>");  // 0, 1 r, 2 a, 3 b, 4 "t", 5 c
  NodeTable& nodes = Nodes(*doc);
  nodes.InsertChild(5, 3, -1);
  nodes.InsertChild(5, 3, -1);
  nodes.InsertChild(5, 2, -1);
  nodes.InsertChild(3, 5, -1);
  Ref<clsElement> r = doc->GetElementByIndex(1);
  // c is met inside b; the nodes it lists were all met before
  EXPECT_EQ(S(r->OuterHTML()), "<r><a><b>t<c></c></b></a></r>");
  EXPECT_EQ(S(r->TextContent()), "t");
  EXPECT_EQ(r->GetElementsByTagName(u"*")->Lenght(), -1);
  EXPECT_EQ(r->GetElementsByTagName(u"b")->Lenght(), 0);
  EXPECT_EQ(S(r->CloneNode(true)->OuterHTML()), "<r><a><b>t<c /></b></a></r>");  // a clone has sound links
  EXPECT_FALSE(doc->Title().size());
  // lists that name each other in a circle
  nodes.InsertChild(3, 1, -1);
  EXPECT_EQ(S(r->OuterHTML()), "<r><a><b>t<c></c></b></a></r>");
  EXPECT_EQ(S(doc->GetElementByIndex(3)->OuterHTML()), "<b>t<c><a></a></c><r></r></b>");
}

TEST(NodeTable, ThePostPassEndsWhateverTheLinksSay) {
  // Skipped nodes whose child lists lead back into each other, and an unclosed node listed twice: the pass that
  // hands their children on meets each node once and ends.
  NodeTable t;
  const int32_t root = Add(t, u"r");
  const int32_t a = Add(t, u"a", root), b = Add(t, u"b", a), c = Add(t, u"c", b), d = Add(t, u"d", root);
  t.InsertChild(b, a, -1);  // b lists a, which lists b
  t.InsertChild(c, b, -1);
  t[d].EndTag = 0;
  t.InsertChild(d, c, -1);
  t.InsertChild(root, d, -1);
  EXPECT_TRUE(FixUpTree(t, {a, b}));
  for (int32_t i = 0; i <= t.ElementCount(); ++i) EXPECT_NE(t[i].Name.View(), u"a");
}

TEST(NodeTable, ThePostPassListIsSortedWhateverItsShape) {
  // In order, backwards, long and mixed (a bitmap), short over a wide range, with repeats, and at the ends of
  // the index range: each comes out as a sort makes it.
  std::vector<std::vector<int32_t>> lists = {
      {}, {7}, {1, 2, 9}, {9, 2, 1}, {5, 1000000, 3}, {4, 4, 2, 9, 2}, {INT32_MAX, -1, INT32_MIN, 0}};
  std::vector<int32_t> mixed, repeats;
  for (int32_t i = 0; i < 5000; ++i) mixed.push_back(100 + (i % 2 ? i : 9999 - i) * 3);
  lists.push_back(mixed);
  for (int32_t i = 0; i < 300; ++i) repeats.push_back(i % 17 * 2);
  lists.push_back(repeats);
  for (std::vector<int32_t> list : lists) {
    std::vector<int32_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    SortRecordList(list);
    EXPECT_EQ(list, sorted);
  }
}

TEST(BlockPool, BlocksComeInDoublingClassesAndAreReusedWithinTheirClass) {
  // Size classes from 32 bytes, doubling, up to 2 KB; larger blocks are the system's.
  const std::pair<size_t, int> classes[] = {{0, 0},    {1, 0},    {32, 0},   {33, 1},    {64, 1},      {65, 2},
                                            {1024, 5}, {1025, 6}, {2048, 6}, {2049, -1}, {1 << 20, -1}};
  for (auto [bytes, k] : classes) EXPECT_EQ(BlockPool::ClassOf(bytes), k) << bytes;
  BlockPool pool;
  size_t usable = 0;
  void* a = pool.Allocate(40, usable);
  EXPECT_EQ(usable, 64u);
  void* b = pool.Allocate(3000, usable);
  EXPECT_EQ(usable, 3000u);
  std::memset(a, 1, 64);
  std::memset(b, 1, 3000);
  pool.Free(a, 40);
  pool.Free(b, 3000);
  EXPECT_EQ(pool.Allocate(64, usable), a);  // the class's last freed block
  std::vector<char*> many;                  // past the first chunk, blocks still do not overlap
  for (int i = 0; i < 1000; ++i) {
    many.push_back(static_cast<char*>(pool.Allocate(100, usable)));
    std::memset(many.back(), i & 0xFF, usable);
  }
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(static_cast<unsigned char>(many[i][127]), i & 0xFF);
}

TEST(NodeTable, TextIsSharedBetweenCopiesAndFreedWithTheLastOne) {
  NodeTable t;
  OwnedText name(u"shared name that is long enough");
  const int32_t a = t.AddNode(name, 0, -1, DOMElement, true, OwnedText());
  const int32_t b = t.AddNode(OwnedText::Share(t[a].Name), 0, -1, DOMElement, true, OwnedText(u"v"));
  EXPECT_EQ(t[a].Name.View().data(), t[b].Name.View().data());
  t.SetName(a, OwnedText(u"other"));
  EXPECT_EQ(t[b].Name.View(), u"shared name that is long enough");
}

}  // namespace
}  // namespace brindle::test

#include <brindle/table/BlockCache.h>

namespace brindle::test {
namespace {

// A chunk may be a reused block of any size; texts filling it to its very end stay within it.
TEST(TextArena, ReusedBlocksOfOddSizesAreFilledWithinTheirBounds) {
  internal::TrimBlockCache();
  const size_t size = 64 * 1024 + 2;
  internal::ReleaseBlock(std::malloc(size), size);
  TextArena arena;
  std::vector<std::pair<RecordText, char16_t>> texts;
  size_t used = 0;
  for (char16_t fill = u'a'; used + 16 <= size; ++fill) {
    const size_t units = std::min<size_t>(1000, (size - used - 8) / 2);  // the last one fits to the byte
    char16_t* p = arena.Reserve(units);
    std::fill(p, p + units, fill);
    texts.emplace_back(arena.Commit(units), fill);
    used += (8 + units * 2 + 3) & ~size_t{3};
  }
  for (int i = 0; i < 3; ++i) texts.emplace_back(arena.Copy(u"after"), u'f');
  for (const auto& [text, fill] : texts)
    for (char16_t c : text.View()) ASSERT_TRUE(c == fill || text.View() == u"after");
}

TEST(ChunkedStack, TheLastItemFollowsPushesAndPopsAcrossChunks) {
  // Chunks hold 4096 items: the last one is kept as a pointer, which must follow every crossing both ways.
  ChunkedStack<int> stack;
  for (int i = 0; i < 3 * 4096 + 5; ++i) {
    stack.push_back(i);
    ASSERT_EQ(stack.back(), i);
  }
  for (int i = 3 * 4096 + 4; i > 0; --i) {
    stack.pop_back();
    ASSERT_EQ(stack.back(), i - 1);
    ASSERT_EQ(&stack.back(), &stack[stack.size() - 1]);
    if (stack.size() == 4096) {  // back at the first chunk's last item: push across the boundary and out again
      stack.push_back(-1);
      ASSERT_EQ(stack.back(), -1);
      stack.pop_back();
      ASSERT_EQ(stack.back(), 4095);
    }
  }
  stack.pop_back();
  EXPECT_TRUE(stack.empty());
  stack.push_back(7);
  EXPECT_EQ(stack.back(), 7);
}

}  // namespace
}  // namespace brindle::test
