// The node view: navigation, tree changes, comparison, character data, user data, attributes, text content.

#include "TestSupport.h"

#include <brindle/members/MemberIds.h>

namespace brindle::test {
namespace {

// The indexes in this markup run 0 document, 1 p, 2 text a, 3 the comment, then b, i and the rest
// in document order. The expected "abxy<" shows that text inside the nested i is included, the
// comment and the instruction are skipped, and the &lt; entity arrives as "<".
TEST(TextContent, ReadsTheTextOfASubtree) {
  Ref<clsDocument> doc = Parse("<p>a<!--c-->b<i>x<?pi?>y</i>&lt;</p><!DOCTYPE d s><![CDATA[raw]]>");
  struct {
    const char* name;
    int32_t index;
    const char* text;
  } cases[] = {
      {"element: children's text, comments and instructions left out", 1, "abxy<"},
      {"comment: its own text", 3, "c"},
      {"document: nothing", 0, ""},
  };
  // S turns the UTF-16 result into a narrow string so it compares with the narrow expected text,
  // and the case name goes into any failure message.
  for (const auto& c : cases) EXPECT_EQ(S(doc->GetElementByIndex(c.index)->TextContent()), c.text) << c.name;
  // The doctype and CDATA records are found by their type rather than a fixed index, so the loop
  // visits every record up to and including ElementCount.
  const NodeTable& nodes = Nodes(*doc);
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    if (nodes[i].NodeType == DOMDocumentType) {
      EXPECT_EQ(doc->GetElementByIndex(i)->TextContent(), u"");
    }
    if (nodes[i].NodeType == DOMCDataSection) {
      EXPECT_EQ(doc->GetElementByIndex(i)->TextContent(), u"raw");
    }
  }
}

// Index 1 is p; its direct children are text a (2), b (3) and text d (5), while text c (4) stays
// under b. So only 2, 3 and 5 must lose their parent. Setting the empty string leaves one empty
// text child, not none.
TEST(TextContent, SettingItReplacesTheChildrenByOneText) {
  Ref<clsDocument> doc = Parse("<p>a<b>c</b>d</p>");
  Ref<clsElement> p = doc->GetElementByIndex(1);
  p->TextContent(u"");
  const NodeTable& nodes = Nodes(*doc);
  ASSERT_EQ(nodes[1].ChildCount(), 1);
  const NodeRecord& text = nodes[nodes[1].Children()[0]];
  EXPECT_EQ(text.NodeType, DOMText);
  // SourcePosition -1 marks the new text record as made at run time rather than read from markup.
  EXPECT_EQ(text.SourcePosition, -1);
  EXPECT_EQ(text.Value.View(), u"");
  for (int32_t former : {2, 3, 5}) EXPECT_EQ(nodes[former].ParentIndex, -1);
  // on a text node the new text becomes its child; its own value stays
  Ref<clsElement> t = doc->GetElementByIndex(2);
  t->TextContent(u"new");
  // The text node's own value is still "a", so TextContent reads that value and does not read the
  // child just added.
  EXPECT_EQ(t->TextContent(), u"a");
  EXPECT_EQ(nodes[2].ChildCount(), 1);
  // CheckInvariants returns an empty string when every parent and child link in the table agrees.
  EXPECT_EQ(CheckInvariants(nodes), "");
}

// A million nested b elements would exhaust the stack in a recursive walk, so TextContent must
// reach "deep" at the bottom some other way.
TEST(TextContent, AMillionNestedElementsWithoutRecursion) {
  std::u16string markup;
  for (int i = 0; i < 1000000; ++i) markup += u"<b>";
  markup += u"deep";
  for (int i = 0; i < 1000000; ++i) markup += u"</b>";
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  EXPECT_EQ(doc->GetElementByIndex(1)->TextContent(), u"deep");
}

// Indexes in this markup: 0 document, 1 p, 2 text a, 3 b, 4 text c.
TEST(ElementView, ParentAndRemovingChildren) {
  Ref<clsDocument> doc = Parse("<p>a<b>c</b></p>");
  Ref<clsElement> b = doc->GetElementByIndex(3);
  EXPECT_EQ(b->ParentNode()->NodeIndex(), 1);
  // The node that DocumentElement returns has no parent, so ParentNode yields a null reference.
  EXPECT_FALSE(doc->DocumentElement()->ParentNode());
  // The view b was made before this removal and reads its parent from the table afresh, finding
  // none.
  doc->GetElementByIndex(1)->RemoveAllChildren();
  EXPECT_FALSE(b->ParentNode());
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  // A view made by CreateObject is bound to no document, and reading through it must raise error
  // 91.
  Ref<clsElement> unbound = RefCast<clsElement>(CreateObject(u"Brindle.clsElement"));
  try {
    unbound->TextContent();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
  }
  // Pointing the view at record 99, past the five records, makes ParentNode raise error 9 instead
  // of reading outside the table.
  b->NodeIndex(99);
  try {
    b->ParentNode();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 9);
  }
}

// ---- helpers ----

// The first descendant of the document named `name`.
Ref<clsElement> Find(clsDocument& doc, std::u16string_view name) {
  // Item(0) is the first match in document order. A missing name is reported with the name, and
  // the null reference is still returned.
  Ref<clsElement> node = doc.GetElementsByTagName(name)->Item(0);
  EXPECT_TRUE(node) << S(name);
  return node;
}

// The name of a view, or "null".
std::string NameOf(const Ref<clsElement>& node) { return node ? S(node->NodeName()) : "null"; }

// The names of the nodes of a list, space separated.
std::string Names(const Ref<clsNodeList>& list) {
  std::string out;
  // Lenght gives the highest index, not the count: -1 for an empty list and 2 for three items.
  // That is why the loop bound is inclusive. A space goes before every name except the first.
  for (int32_t i = 0; i <= list->Lenght(); ++i) out += (i ? " " : "") + NameOf(list->Item(i));
  return out;
}

// ---- navigation ----

TEST(Navigation, ChildrenAndSiblings) {
  // The tree is r(a b c) and one(only). loose is created by the document but never attached to
  // anything.
  Ref<clsDocument> doc = Parse("<r><a></a><b></b><c></c></r><one><only></only></one>");
  Ref<clsElement> loose = doc->CreateElement(u"loose");
  const struct {
    const char* what;
    Ref<clsElement> got;
    const char* name;
  } cases[] = {
      {"first child", Find(*doc, u"r")->FirstChild(), "a"},
      {"last child of three", Find(*doc, u"r")->LastChild(), "c"},
      {"last child of one", Find(*doc, u"one")->LastChild(), "only"},
      {"first child of a leaf", Find(*doc, u"a")->FirstChild(), "null"},
      {"previous of the first", Find(*doc, u"a")->PreviousSibling(), "null"},
      {"next of the first", Find(*doc, u"a")->NextSibling(), "b"},
      {"previous of the middle", Find(*doc, u"b")->PreviousSibling(), "a"},
      {"next of the last", Find(*doc, u"c")->NextSibling(), "null"},
      {"previous of the last, reached backwards", Find(*doc, u"r")->LastChild()->PreviousSibling(), "b"},
      {"next of a parentless node", loose->NextSibling(), "null"},
      {"previous of a parentless node", loose->PreviousSibling(), "null"},
  };
  // NameOf maps a null result to "null", so a missing sibling compares as plain text.
  for (const auto& c : cases) EXPECT_EQ(NameOf(c.got), c.name) << c.what;
  EXPECT_TRUE(Find(*doc, u"r")->HasChildNodes());
  EXPECT_FALSE(Find(*doc, u"a")->HasChildNodes());
  EXPECT_EQ(Names(Find(*doc, u"r")->ChildNodes()), "a b c");
  // A leaf's child list is empty, which Lenght reports as -1.
  EXPECT_EQ(Find(*doc, u"a")->ChildNodes()->Lenght(), -1);
}

// Each navigation call builds a new view object. IsSameNode compares the nodes the views point at,
// not the objects themselves.
TEST(Navigation, ViewsAreNewObjectsForTheSameNode) {
  Ref<clsDocument> doc = Parse("<p><b></b></p>");
  Ref<clsElement> b = Find(*doc, u"b");
  Ref<clsElement> p1 = b->ParentNode(), p2 = b->ParentNode();
  EXPECT_NE(p1.get(), p2.get());
  EXPECT_TRUE(p1->IsSameNode(p2));
  EXPECT_FALSE(p1->IsSameNode(b));
}

TEST(Navigation, SiblingsFollowTheTreeAfterTheViewWasMade) {
  // A view made by a walk must notice that its node has since moved among its siblings.
  Ref<clsDocument> doc = Parse("<r><a></a><b></b><c></c></r>");
  Ref<clsElement> r = Find(*doc, u"r");
  Ref<clsElement> c = r->LastChild();
  // c moves before a, so the tree becomes r(c a b). The view c was obtained before the move.
  r->InsertBefore(c, r->FirstChild());
  EXPECT_EQ(NameOf(c->NextSibling()), "a");
  EXPECT_EQ(NameOf(c->PreviousSibling()), "null");
  Ref<clsElement> a = c->NextSibling();
  // Once removed, a is parentless and has no next sibling, even though it sat between c and b a
  // moment before.
  r->RemoveChild(a);
  EXPECT_EQ(NameOf(a->NextSibling()), "null");
  // The view a is repointed at b's record. r now holds c b, so b's previous sibling is c.
  a->NodeIndex(Find(*doc, u"b")->NodeIndex());
  EXPECT_EQ(NameOf(a->PreviousSibling()), "c");
}

// Each step builds a new view from the previous one. A million steps in each direction must count
// every child once and stop at the null past either end.
TEST(Navigation, AMillionSiblingsWalkedOneViewAtATime) {
  std::u16string markup = u"<r>";
  for (int i = 0; i < 1000000; ++i) markup += u"<i></i>";
  markup += u"</r>";
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  int32_t count = 0;
  for (Ref<clsElement> x = Find(*doc, u"r")->FirstChild(); x; x = x->NextSibling()) ++count;
  EXPECT_EQ(count, 1000000);
  count = 0;
  for (Ref<clsElement> x = Find(*doc, u"r")->LastChild(); x; x = x->PreviousSibling()) ++count;
  EXPECT_EQ(count, 1000000);
}

TEST(Navigation, AMillionNestedElementsWalkedDownAndCompared) {
  std::u16string markup;
  for (int i = 0; i < 1000000; ++i) markup += u"<b>";
  for (int i = 0; i < 1000000; ++i) markup += u"</b>";
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  // Index 1 is the outermost b.
  Ref<clsElement> top = doc->GetElementByIndex(1);
  Ref<clsElement> x = top;
  int32_t depth = 1;
  // Following FirstChild until it is null reaches the innermost b, which is the millionth level.
  while (Ref<clsElement> next = x->FirstChild()) {
    x = next;
    ++depth;
  }
  EXPECT_EQ(depth, 1000000);
  // top contains x, so the result equals the contained-by constant; seen from x, top is reported
  // as preceding.
  EXPECT_EQ(top->CompareDocumentPosition(x), DocumentPosition_ContainedBy);
  EXPECT_EQ(x->CompareDocumentPosition(top), DocumentPosition_Preceding);
  // Searching for "B" finds the lowercase b elements. These are the 999999 descendants of top,
  // with top left out, and Lenght reports one less than that.
  EXPECT_EQ(top->GetElementsByTagName(u"B")->Lenght(), 999998);
  // x lies below top, so appending top to x would form a cycle. ErrorOf captures the raised
  // number, 5.
  EXPECT_EQ(ErrorOf([&] { x->AppendChild(top); }), 5);
}

TEST(Navigation, ElementsByTagNameLeaveOutTheNodeItself) {
  // Index 1 is the outer a. The matches are the inner a and A, found regardless of letter case,
  // while the outer a itself is left out.
  Ref<clsDocument> doc = Parse("<a><b><a></a></b><A></A></a>");
  Ref<clsElement> top = doc->GetElementByIndex(1);
  EXPECT_EQ(Names(top->GetElementsByTagName(u"a")), "a A");
  EXPECT_EQ(top->GetElementsByTagName(u"none")->Lenght(), -1);
}

TEST(ElementView, NamespacesOfTheHtml5ReadersForeignElements) {
  // In Html5 mode the reader places svg and math content in their own namespaces. Inside
  // foreignObject it returns to xhtml, as the div case expects.
  Ref<clsParser> html5 = MakeRef<clsParser>();
  html5->Mode(ParserMode_Html5);
  Ref<clsDocument> doc = html5->ParseString(
      u"<p>t<svg><path/><foreignObject><div></div></foreignObject></svg><math><mi></mi></math><!--c-->");
  const std::u16string xhtml = u"http://www.w3.org/1999/xhtml", svg = u"http://www.w3.org/2000/svg",
                       math = u"http://www.w3.org/1998/Math/MathML";
  const struct {
    const char16_t* name;
    std::u16string space;
  } cases[] = {{u"p", xhtml},   {u"svg", svg},   {u"path", svg}, {u"foreignObject", svg},
               {u"div", xhtml}, {u"math", math}, {u"mi", math}};
  for (const auto& c : cases) {
    Ref<clsNodeList> found = doc->GetElementsByTagName(c.name);
    // Lenght 0 means exactly one match. ASSERT ends the case before Item(0) could be null.
    ASSERT_EQ(found->Lenght(), 0) << S(c.name);
    EXPECT_EQ(found->Item(0)->NamespaceURI(), c.space) << S(c.name);
  }
  // Element children are skipped; every other child of p must report an empty namespace.
  for (Ref<clsElement> node : doc->GetElementsByTagName(u"p")->Item(0)->ChildNodes()) {
    if (node->NodeType() == DOMElement) continue;
    EXPECT_EQ(node->NamespaceURI(), u"") << "no element, no namespace";
  }
  EXPECT_EQ(doc->DocumentElement()->NamespaceURI(), u"");
  // With the default reader, index 2 is path. It gets the xhtml namespace even though it sits
  // inside svg.
  EXPECT_EQ(Parse("<svg><path/></svg>")->GetElementByIndex(2)->NamespaceURI(), xhtml) << "the forgiving reader";
  Ref<clsElement> gone = doc->GetElementByIndex(1);
  // 1 << 30 lies far past the records, so NamespaceURI raises error 9.
  gone->NodeIndex(1 << 30);
  EXPECT_EQ(ErrorOf([&] { gone->NamespaceURI(); }), 9);
}

// ---- tree changes ----

struct TreeFixture {
  // Each fixture parses its own document, so one case's changes never reach the next.
  Ref<clsDocument> doc = Parse("<r><a></a><b></b><c></c></r><s><x></x></s>");
  // Calling the fixture with a name returns the first element of that name, through Find.
  Ref<clsElement> operator()(std::u16string_view name) { return Find(*doc, name); }
  std::string Tree() {
    // Broken links are reported ahead of a description, so a change that corrupts the table fails
    // with the invariant message instead of a misleading tree.
    const std::string broken = CheckInvariants(Nodes(*doc));
    return broken.empty() ? DescribeTop(*doc) : "broken: " + broken;
  }
};

TEST(TreeChanges, AppendInsertRemoveReplace) {
  // Each case runs one change on a fresh fixture and returns the name of what the member gave
  // back. It then compares the resulting tree, written as name(children).
  const struct {
    const char* what;
    std::function<std::string(TreeFixture&)> change;  // what the member returned
    const char* returned;
    const char* tree;
  } cases[] = {
      {"append a parentless node",
       [](TreeFixture& t) { return NameOf(t(u"r")->AppendChild(t.doc->CreateElement(u"n"))); }, "n", "r(a b c n) s(x)"},
      {"append a child of another parent", [](TreeFixture& t) { return NameOf(t(u"r")->AppendChild(t(u"x"))); }, "x",
       "r(a b c x) s"},
      {"append an own child moves it to the end", [](TreeFixture& t) { return NameOf(t(u"r")->AppendChild(t(u"a"))); },
       "a", "r(b c a) s(x)"},
      {"insert before the first child", [](TreeFixture& t) { return NameOf(t(u"r")->InsertBefore(t(u"x"), t(u"a"))); },
       "x", "r(x a b c) s"},
      {"insert before a node of another parent appends",
       [](TreeFixture& t) { return NameOf(t(u"s")->InsertBefore(t(u"a"), t(u"c"))); }, "a", "r(b c) s(x a)"},
      {"insert a later child before an earlier one",
       [](TreeFixture& t) { return NameOf(t(u"r")->InsertBefore(t(u"c"), t(u"b"))); }, "c", "r(a c b) s(x)"},
      {"insert a node before itself", [](TreeFixture& t) { return NameOf(t(u"r")->InsertBefore(t(u"b"), t(u"b"))); },
       "b", "r(a b c) s(x)"},
      {"remove a child", [](TreeFixture& t) { return NameOf(t(u"r")->RemoveChild(t(u"b"))); }, "b", "r(a c) s(x)"},
      {"remove the only child", [](TreeFixture& t) { return NameOf(t(u"s")->RemoveChild(t(u"x"))); }, "x",
       "r(a b c) s"},
      {"remove a node that is no child", [](TreeFixture& t) { return NameOf(t(u"r")->RemoveChild(t(u"x"))); }, "null",
       "r(a b c) s(x)"},
      {"replace by a node of another parent",
       [](TreeFixture& t) { return NameOf(t(u"r")->ReplaceChild(t(u"x"), t(u"b"))); }, "b", "r(a x c) s"},
      {"replace by an earlier sibling", [](TreeFixture& t) { return NameOf(t(u"r")->ReplaceChild(t(u"a"), t(u"c"))); },
       "c", "r(b a) s(x)"},
      {"replace by a later sibling", [](TreeFixture& t) { return NameOf(t(u"r")->ReplaceChild(t(u"c"), t(u"a"))); },
       "a", "r(c b) s(x)"},
      {"replace a node by itself", [](TreeFixture& t) { return NameOf(t(u"r")->ReplaceChild(t(u"a"), t(u"a"))); }, "a",
       "r(a b c) s(x)"},
      {"replace a node that is no child",
       [](TreeFixture& t) { return NameOf(t(u"r")->ReplaceChild(t(u"a"), t(u"x"))); }, "null", "r(a b c) s(x)"},
  };
  // A new fixture per case means every change starts from r(a b c) s(x).
  for (const auto& c : cases) {
    TreeFixture t;
    EXPECT_EQ(c.change(t), c.returned) << c.what;
    EXPECT_EQ(t.Tree(), c.tree) << c.what;
  }
}

TEST(TreeChanges, RemovedAndReplacedNodesAreParentless) {
  TreeFixture t;
  Ref<clsElement> x = t(u"x"), b = t(u"b");
  // Removal unlinks the record but keeps it in the table, so the view's index is still valid
  // afterwards.
  const int32_t xIndex = x->NodeIndex();
  t(u"s")->RemoveChild(x);
  EXPECT_FALSE(x->ParentNode());
  EXPECT_EQ(x->NodeIndex(), xIndex);
  EXPECT_FALSE(t(u"s")->HasChildNodes());
  EXPECT_FALSE(t(u"s")->FirstChild());
  EXPECT_FALSE(t(u"s")->LastChild());
  // b leaves r, and x, parentless since its removal, takes b's place.
  t(u"r")->ReplaceChild(x, b);
  EXPECT_FALSE(b->ParentNode());
  EXPECT_TRUE(x->ParentNode()->IsSameNode(t(u"r")));
}

// Every case must raise its number and leave the tree as parsed. ErrorOf gives 0 when the call
// raised nothing.
TEST(TreeChanges, RefusalsChangeNothing) {
  const struct {
    const char* what;
    std::function<void(TreeFixture&)> change;
    int32_t error;
  } cases[] = {
      {"append a node to itself", [](TreeFixture& t) { t(u"r")->AppendChild(t(u"r")); }, 5},
      {"append a parent to its child", [](TreeFixture& t) { t(u"a")->AppendChild(t(u"r")); }, 5},
      {"append the document node below", [](TreeFixture& t) { t(u"x")->AppendChild(t.doc->DocumentElement()); }, 5},
      {"insert an ancestor", [](TreeFixture& t) { t(u"a")->InsertBefore(t(u"r"), t(u"b")); }, 5},
      {"replace by an ancestor", [](TreeFixture& t) { t(u"s")->ReplaceChild(t(u"s"), t(u"x")); }, 5},
      {"append nothing", [](TreeFixture& t) { t(u"r")->AppendChild(nullptr); }, 91},
      {"insert nothing", [](TreeFixture& t) { t(u"r")->InsertBefore(nullptr, t(u"a")); }, 91},
      {"insert before nothing", [](TreeFixture& t) { t(u"r")->InsertBefore(t(u"x"), nullptr); }, 91},
      {"remove nothing", [](TreeFixture& t) { t(u"r")->RemoveChild(nullptr); }, 91},
      {"replace by nothing", [](TreeFixture& t) { t(u"r")->ReplaceChild(nullptr, t(u"a")); }, 91},
      {"replace nothing", [](TreeFixture& t) { t(u"r")->ReplaceChild(t(u"x"), nullptr); }, 91},
      {"swap with nothing", [](TreeFixture& t) { t(u"r")->SwapChildren(nullptr); }, 91},
      {"swap with a child", [](TreeFixture& t) { t(u"r")->SwapChildren(t(u"b")); }, 5},
      {"swap with a grandparent", [](TreeFixture& t) { t(u"x")->SwapChildren(t.doc->DocumentElement()); }, 5},
      {"compare with nothing", [](TreeFixture& t) { t(u"r")->CompareDocumentPosition(nullptr); }, 91},
      {"same node as nothing", [](TreeFixture& t) { t(u"r")->IsSameNode(nullptr); }, 91},
      {"equal to nothing", [](TreeFixture& t) { t(u"r")->IsEqualNode(nullptr); }, 91},
      {"append a node of no index",
       [](TreeFixture& t) {
         Ref<clsElement> stray = t(u"x");
         // Index 1000 lies past the records, yet AppendChild raises nothing and leaves the tree
         // unchanged.
         stray->NodeIndex(1000);
         t(u"r")->AppendChild(stray);
       },
       0},
      {"replace by a node of no index",
       [](TreeFixture& t) {
         Ref<clsElement> stray = t(u"x");
         // With index -1, ReplaceChild returns null without raising, and nothing moves.
         stray->NodeIndex(-1);
         EXPECT_FALSE(t(u"r")->ReplaceChild(stray, t(u"a")));
       },
       0},
  };
  for (const auto& c : cases) {
    TreeFixture t;
    EXPECT_EQ(ErrorOf([&] { c.change(t); }), c.error) << c.what;
    EXPECT_EQ(t.Tree(), "r(a b c) s(x)") << c.what;
  }
}

TEST(TreeChanges, AViewOfNoNodeAnswersErrors) {
  TreeFixture t;
  // The same calls are made on two views. unbound has no document, while stray has a document but
  // points before the first record.
  Ref<clsElement> unbound = RefCast<clsElement>(CreateObject(u"Brindle.clsElement"));
  Ref<clsElement> stray = t(u"r");
  stray->NodeIndex(-5);
  const std::function<void(clsElement&)> calls[] = {
      [&](clsElement& v) { v.FirstChild(); },
      [&](clsElement& v) { v.NextSibling(); },
      [&](clsElement& v) { v.ChildNodes(); },
      [&](clsElement& v) { v.AppendChild(t(u"x")); },
      [&](clsElement& v) { v.RemoveChild(t(u"x")); },
      [&](clsElement& v) { v.CloneNode(true); },
      [&](clsElement& v) { v.SwapChildren(t(u"a")); },
      [&](clsElement& v) { v.NodeName(u"n"); },
      [&](clsElement& v) { v.AppendData(u"x"); },
      [&](clsElement& v) { v.SetUserData(u"k", nullptr, nullptr); },
      [&](clsElement& v) { v.SetAttribute(u"k", u"v"); },
      [&](clsElement& v) { v.Attributes(); },
      [&](clsElement& v) { v.CompareDocumentPosition(t(u"a")); },
  };
  // For each call, the unbound view must give error 91 and the stray view error 9. The tree check
  // afterwards shows that neither changed anything.
  for (size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(ErrorOf([&] { calls[i](*unbound); }), 91) << "call " << i;
    EXPECT_EQ(ErrorOf([&] { calls[i](*stray); }), 9) << "call " << i;
  }
  EXPECT_EQ(t.Tree(), "r(a b c) s(x)");
}

TEST(TreeChanges, SwapExchangesPlacesAndKeepsLinks) {
  const struct {
    const char* what;
    const char* one;
    const char* other;
    const char* tree;
  } cases[] = {
      {"two leaf siblings", "a", "c", "r(c b a) s(x)"},
      {"nodes of different parents, with children", "b", "s", "r(a s(x) c) b"},
      {"a node with its parent's sibling", "x", "r", "x s(r(a b c))"},
  };
  for (const auto& c : cases) {
    TreeFixture t;
    // U converts the narrow case names to UTF-16 for the lookup.
    Ref<clsElement> one = t(U(c.one)), other = t(U(c.other));
    // Each node takes the other's place and carries its subtree. For example, b and s give r(a
    // s(x) c), with b left at the top where s stood.
    one->SwapChildren(other);
    EXPECT_EQ(t.Tree(), c.tree) << c.what;
    EXPECT_EQ(S(other->NodeName()), c.one) << c.what;  // the views keep their indexes
  }
  TreeFixture t;
  // Swapping a node with itself leaves the tree as parsed.
  t(u"a")->SwapChildren(t(u"a"));
  EXPECT_EQ(t.Tree(), "r(a b c) s(x)");
}

// A client handler that records its calls.
struct HandlerLog {
  std::vector<std::vector<Variant>> calls;
  // The lambda captures this, so the log must outlive every call made to the handler.
  Ref<Object> Handler() {
    // Scripted answers calls by name. On registers the function that runs when Handle is called.
    Ref<Scripted> h = MakeRef<Scripted>();
    h->On(u"Handle", [this](std::vector<Variant>& a) {
      calls.push_back(a);
      // The handler's result is an empty Variant.
      return Variant();
    });
    return h;
  }
};

TEST(TreeChanges, CloneCopiesAndTellsTheHandlers) {
  TreeFixture t;
  Ref<clsElement> r = t(u"r");
  // The attribute is set before cloning so both clones can be checked for a copy of it.
  r->SetAttribute(u"k", u"v");
  HandlerLog log;
  Ref<Object> data = MakeRef<Scripted>();
  r->SetUserData(u"key", data, log.Handler());
  t(u"a")->SetUserData(u"child", data, log.Handler());  // a deep clone does not notify descendants
  Ref<clsElement> deep = r->CloneNode(true);
  EXPECT_FALSE(deep->ParentNode());
  EXPECT_EQ(Describe(Nodes(*t.doc), deep->NodeIndex()), "r[k=v](a b c)");
  // Only r's handler runs, and only once, even though a deep clone copies a as well.
  ASSERT_EQ(log.calls.size(), 1u);
  // The arguments arrive in this order: operation, key, data, the source view (the very object r),
  // and a view of the clone.
  EXPECT_EQ(log.calls[0][0].ToInt32(), Node_Cloned);
  EXPECT_EQ(log.calls[0][1].ToString(), u"key");
  EXPECT_EQ(log.calls[0][2].ToObject().get(), data.get());
  EXPECT_EQ(log.calls[0][3].ToObject().get(), r.get());
  EXPECT_TRUE(RefCast<clsElement>(log.calls[0][4].ToObject())->IsSameNode(deep));
  Ref<clsElement> shallow = r->CloneNode(false);
  // A shallow clone keeps the attributes but has no children.
  EXPECT_EQ(Describe(Nodes(*t.doc), shallow->NodeIndex()), "r[k=v]");
  // The shallow clone answers the key looked up as "KEY" with the same data object, so user data
  // is copied and keys ignore letter case.
  EXPECT_EQ(shallow->GetUserData(u"KEY").get(), data.get());
  // The source keeps its attribute and children after both clones.
  EXPECT_EQ(t.Tree(), "r[k=v](a b c) s(x)");
}

TEST(TreeChanges, AChainBuiltByAppendsStaysLinear) {
  // Each new node is appended to the one before: a childless node can be nobody's ancestor, so no append walks
  // up the growing chain (which made building it quadratic).
  Ref<clsDocument> doc = Parse("<r></r>");
  Ref<clsElement> last = doc->GetElementByIndex(1);
  for (int i = 0; i < 200000; ++i) {
    Ref<clsElement> e = doc->CreateElement(u"e");
    last->AppendChild(e);
    last = e;
  }
  EXPECT_EQ(doc->DocumentElement()->OuterHTML().size(), 3u + 199999 * 7 + 5 + 4);  // <r>, <e>...</e>, <e />, </r>
  // last is the deepest node and r is its topmost ancestor. The ancestor check must still run for
  // a node that has a parent chain.
  EXPECT_EQ(ErrorOf([&] { last->AppendChild(doc->GetElementByIndex(1)); }), 5) << "a cycle is still refused";
}

TEST(TreeChanges, MarkupOfANodeOutsideTheTreeIsSizedByItsSubtree) {
  std::u16string big = u"<body>";
  for (int i = 0; i < 20000; ++i) big += u"<p class=x>some text of a paragraph</p>";
  // Index 1 is body, 2 the first p, 3 its text and 4 the second p.
  Ref<clsDocument> doc = SharedParser().ParseString(big + u"</body>");
  const std::u16string whole = doc->DocumentElement()->OuterHTML();
  EXPECT_GE(whole.capacity(), whole.size());
  // The three nodes lie outside the tree: a new element, a deep clone of the first p, and the
  // second p after it is removed from body.
  for (const Ref<clsElement>& node : {doc->CreateElement(u"x"), doc->GetElementByIndex(2)->CloneNode(true),
                                      doc->GetElementByIndex(1)->RemoveChild(doc->GetElementByIndex(4))}) {
    ASSERT_TRUE(node);
    const std::u16string outer = node->OuterHTML(), inner = node->InnerHTML();
    // A capacity under 256 shows that the buffer is sized by the node's own subtree, not by the
    // much larger document.
    EXPECT_LT(outer.capacity(), 256u) << S(outer);
    EXPECT_LT(inner.capacity(), 256u) << S(inner);
  }
}

// ---- comparison ----

TEST(Comparison, DocumentPositions) {
  Ref<clsDocument> doc = Parse("<r><a><g></g></a><b><bc></bc></b></r>");
  // loose has a document but no parent.
  Ref<clsElement> loose = doc->CreateElement(u"loose");
  const struct {
    const char* self;
    Ref<clsElement> other;
    int32_t position;
  } cases[] = {
      {"r", Find(*doc, u"a"), 20},       // a direct child
      {"r", Find(*doc, u"g"), 16},       // a grandchild
      {"a", Find(*doc, u"b"), 2},        // the following sibling
      {"b", Find(*doc, u"a"), 2},        // the preceding sibling
      {"g", Find(*doc, u"b"), 2},        // a sibling of the parent
      {"a", Find(*doc, u"a"), 2},        // itself, with a parent
      {"a", Find(*doc, u"bc"), 1},       // a child of a sibling
      {"a", Find(*doc, u"r"), 2},        // the parent, which has a parent itself
      {"r", doc->DocumentElement(), 1},  // the topmost ancestor
      {"a", loose, 1},                   // a parentless node
  };
  // The table holds the raw integers this implementation returns. For example, a compared with
  // itself gives 2, and a compared with loose gives 1.
  for (const auto& c : cases)
    EXPECT_EQ(Find(*doc, U(c.self))->CompareDocumentPosition(c.other), c.position)
        << c.self << " and " << NameOf(c.other);
  // loose compared with itself gives 1, unlike a compared with itself.
  EXPECT_EQ(loose->CompareDocumentPosition(loose), 1);
}

TEST(Comparison, EqualNodes) {
  Ref<clsDocument> doc = Parse("<p>Abc</p><p>aBC</p><q k=v></q>");
  Ref<clsNodeList> ps = doc->GetElementsByTagName(u"p");
  // t1 and t2 are the text children of the two p elements.
  Ref<clsElement> t1 = ps->Item(0)->FirstChild(), t2 = ps->Item(1)->FirstChild();
  Ref<clsElement> q = Find(*doc, u"q");
  EXPECT_TRUE(t1->IsEqualNode(t2));                     // value compared without regard to letter case
  EXPECT_FALSE(ps->Item(0)->IsEqualNode(ps->Item(1)));  // different children
  EXPECT_TRUE(ps->Item(0)->IsEqualNode(ps->Item(0)));
  EXPECT_FALSE(q->IsEqualNode(q));  // attribute objects are new on every call
  // The comment has the same value as t1 but is a different kind of node.
  EXPECT_FALSE(t1->IsEqualNode(doc->CreateComment(u"Abc")));
}

// ---- character data ----

TEST(CharacterData, EditsOfAValue) {
  const struct {
    const char* what;
    // Each edit runs on a fresh "abc" text node.
    std::function<void(clsElement&)> edit;
    const char* value;
  } cases[] = {
      {"insert at 0", [](clsElement& n) { n.InsertData(0, u"x"); }, "xabc"},
      {"insert at the end", [](clsElement& n) { n.InsertData(3, u"x"); }, "abcx"},
      {"insert past the end", [](clsElement& n) { n.InsertData(10, u"x"); }, "abcx"},
      {"delete one", [](clsElement& n) { n.DeleteData(1, 1); }, "ac"},
      {"delete past the end", [](clsElement& n) { n.DeleteData(1, 10); }, "a"},
      {"delete the most there can be", [](clsElement& n) { n.DeleteData(1, INT32_MAX); }, "a"},
      {"delete nothing", [](clsElement& n) { n.DeleteData(0, 0); }, "abc"},
      {"delete from past the end", [](clsElement& n) { n.DeleteData(5, 1); }, "abc"},
      {"replace one by two", [](clsElement& n) { n.ReplaceData(1, 1, u"XY"); }, "aXYc"},
      {"replace none", [](clsElement& n) { n.ReplaceData(1, 0, u"X"); }, "aXbc"},
      {"replace all by nothing", [](clsElement& n) { n.ReplaceData(0, 3, u""); }, ""},
      {"replace past the end", [](clsElement& n) { n.ReplaceData(7, 2, u"X"); }, "abcX"},
      {"replace the most there can be", [](clsElement& n) { n.ReplaceData(2, INT32_MAX, u"X"); }, "abX"},
      {"append", [](clsElement& n) { n.AppendData(u"de"); }, "abcde"},
      {"data let", [](clsElement& n) { n.Data(u"z"); }, "z"},
      {"value let", [](clsElement& n) { n.NodeValue(u"<&>"); }, "<&>"},
  };
  // The document is made directly, without parsing, and only serves to create text nodes.
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  for (const auto& c : cases) {
    Ref<clsElement> text = doc->CreateTextNode(u"abc");
    c.edit(*text);
    EXPECT_EQ(S(text->Data()), c.value) << c.what;
    // Every expected value is ASCII, so its byte count equals the UTF-16 length.
    EXPECT_EQ(text->Length(), static_cast<int32_t>(std::string(c.value).size())) << c.what;
  }
}

TEST(CharacterData, SubstringsAndRefusals) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> text = doc->CreateTextNode(u"abc");
  // A count past the end is cut at the end, and an offset equal to the length gives an empty
  // string.
  EXPECT_EQ(text->SubstringData(1, 1), u"b");
  EXPECT_EQ(text->SubstringData(1, 100), u"bc");
  EXPECT_EQ(text->SubstringData(1, INT32_MAX), u"bc");
  EXPECT_EQ(text->SubstringData(3, 1), u"");
  // A negative offset or count is refused with error 5.
  const std::function<void()> refused[] = {
      [&] { text->SubstringData(-1, 1); },     [&] { text->SubstringData(0, -1); },
      [&] { text->InsertData(-1, u"x"); },     [&] { text->DeleteData(-1, 1); },
      [&] { text->DeleteData(0, -1); },        [&] { text->ReplaceData(-1, 0, u"x"); },
      [&] { text->ReplaceData(0, -1, u"x"); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(ErrorOf(refused[i]), 5) << "call " << i;
    // The value must be unchanged after each refusal.
    EXPECT_EQ(text->NodeValue(), u"abc") << "call " << i;
  }
  // the count travels by reference when called by name, and is not written back
  std::vector<Variant> args{Variant(0), Variant(2)};
  // The arguments go as a vector of Variants so the test can read the count afterwards.
  CallByName(text, u"DeleteData", CallKind::Method, args);
  EXPECT_EQ(args[1].ToInt32(), 2);
  // After deleting two characters from "abc", reading Target by name gives the remaining "c".
  EXPECT_EQ(CallByName(text, u"Target").ToString(), u"c");
}

// ---- names, kinds and user data ----

TEST(UserData, KeysIgnoreLetterCaseAndKeepTheLatestSpelling) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> e = doc->CreateElement(u"e");
  Ref<Object> d1 = MakeRef<Scripted>(), d2 = MakeRef<Scripted>();
  // SetUserData returns the data previously stored under the key, which is none at first.
  EXPECT_FALSE(e->SetUserData(u"K", d1, nullptr));
  // "k" finds the entry stored as "K" and returns d1 while replacing it.
  EXPECT_EQ(e->SetUserData(u"k", d2, nullptr).get(), d1.get());
  EXPECT_EQ(e->GetUserData(u"K").get(), d2.get());
  EXPECT_FALSE(e->GetUserData(u"other"));
  // There is still one entry, not two.
  ASSERT_EQ(UserDataCount(Nodes(*doc), e->NodeIndex()), 1);
  EXPECT_EQ((*FindUserDataEntries(Nodes(*doc), e->NodeIndex()))[0].Key, u"k");
}

TEST(UserData, RenamingTellsEveryHandlerAndSurvivesFailures) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> e = doc->CreateElement(u"e");
  HandlerLog log;
  Ref<Scripted> failing = MakeRef<Scripted>();
  // This handler raises on every call.
  failing->On(u"Handle", [](std::vector<Variant>&) -> Variant { Raise(ErrorNumber::InvalidCall); });
  // The stored data may be null, and only the handler matters for renaming.
  e->SetUserData(u"first", nullptr, failing);
  e->SetUserData(u"plain", nullptr, MakeRef<Scripted>());  // a handler without a Handle member
  e->SetUserData(u"second", MakeRef<Scripted>(), log.Handler());
  // the handler sees the new name already stored
  std::u16string seen;
  Ref<Scripted> reader = MakeRef<Scripted>();
  // The handler reads the name through its fourth argument while it is being called.
  reader->On(u"Handle", [&](std::vector<Variant>& a) {
    seen = RefCast<clsElement>(a[3].ToObject())->NodeName();
    return Variant();
  });
  e->SetUserData(u"third", nullptr, reader);
  // Renaming calls each registered handler. The failing one's error does not stop the rename or
  // the later handlers.
  e->NodeName(u"renamed");
  EXPECT_EQ(e->NodeName(), u"renamed");
  // Only the logging handler records anything, and it is called exactly once.
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0][0].ToInt32(), Node_Renamed);
  EXPECT_EQ(log.calls[0][1].ToString(), u"second");
  EXPECT_EQ(log.calls[0][3].ToObject().get(), e.get());
  // The destination slot holds an object-typed Variant whose reference is null.
  EXPECT_TRUE(log.calls[0][4].IsObject());
  EXPECT_FALSE(log.calls[0][4].ToObject());
  EXPECT_EQ(seen, u"renamed");
  // NodeType can also be assigned through the view.
  e->NodeType(DOMComment);
  EXPECT_EQ(e->NodeType(), DOMComment);
}

// ---- attributes ----

// The attributes of a node as name=value pairs, id flags marked with a star.
std::string AttributesOf(clsDocument& doc, const Ref<clsElement>& e) {
  std::string out;
  // The attributes are read straight from the node's record, bypassing views, so stored spelling
  // and id flags show as they are.
  for (const AttributeRecord& a : Nodes(doc)[e->NodeIndex()].Attributes())
    out += (out.empty() ? "" : " ") + S(a.Name.View()) + "=" + S(a.Value.View()) + (a.IsID ? "*" : "");
  return out;
}

TEST(ElementAttributes, ReadingAndSettingByName) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> e = doc->CreateElement(u"e");
  EXPECT_FALSE(e->HasAttributes());
  // With no attributes, the map's Lenght is -1.
  EXPECT_EQ(e->Attributes()->Lenght(), -1);
  e->SetAttribute(u"ID", u"5");
  // Lookup by name ignores letter case.
  EXPECT_EQ(e->GetAttribute(u"id"), u"5");
  // "Id" finds the attribute stored as "ID" and sets its id flag.
  e->SetIdAttribute(u"Id", true);
  e->SetAttribute(u"id", u"6");
  EXPECT_EQ(AttributesOf(*doc, e), "ID=6*");  // stored name and id flag stay
  // An empty value still creates the attribute.
  e->SetAttribute(u"lang", u"");
  EXPECT_EQ(AttributesOf(*doc, e), "ID=6* lang=");
  EXPECT_EQ(e->GetAttribute(u"missing"), u"");
  // A missing attribute reads as an empty string, but its node is null. This is how an absent
  // attribute differs from an empty one.
  EXPECT_FALSE(e->GetAttributeNode(u"missing"));
  // Flagging a name that is absent adds nothing.
  e->SetIdAttribute(u"missing", true);
  EXPECT_EQ(AttributesOf(*doc, e), "ID=6* lang=");
  const struct {
    const char* what;
    Variant name;
    bool has;
  } cases[] = {{"other letter case", u"LANG", true},
               {"missing", u"missing", false},
               {"empty variant", Variant(), false},
               {"number no name spells", Variant(5), false},
               {"null", Variant::Null(), false}};
  // HasAttribute takes a Variant: empty and Null find nothing, and the number 5 matches only an
  // attribute named "5".
  for (const auto& c : cases) EXPECT_EQ(e->HasAttribute(c.name), c.has) << c.what;
  e->SetAttribute(u"5", u"five");
  EXPECT_TRUE(e->HasAttribute(Variant(5)));
  // HasAttribute also answers when read as a property by name.
  EXPECT_TRUE(CallByName(e, u"HasAttribute", CallKind::Get, {u"lang"}).ToBool());
  Ref<clsElement> byId = doc->GetElementByID(6);  // the id flag set above makes the attribute count as an id
  ASSERT_TRUE(byId);
  EXPECT_TRUE(byId->IsSameNode(e));
}

TEST(ElementAttributes, AttributeObjectsAreCopiesUntilStoredBack) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> e = doc->CreateElement(u"e");
  e->SetAttribute(u"a", u"1");
  e->SetAttribute(u"ID", u"2");
  Ref<clsAttr> id = e->GetAttributeNode(u"id");
  ASSERT_TRUE(id);
  // AttrIndex is the zero-based position, so the second attribute is 1.
  EXPECT_EQ(id->AttrIndex(), 1);
  id->Value(u"3");
  // The object is a copy, so its new value does not reach the element yet.
  EXPECT_EQ(e->GetAttribute(u"id"), u"2");
  id->Name(u"id");
  id->IsID(true);
  // SetAttributeNode finds the attribute by name and writes value, spelling and id flag back. It
  // returns a new object rather than its argument.
  Ref<clsAttr> stored = e->SetAttributeNode(id);
  EXPECT_NE(stored.get(), id.get());
  EXPECT_EQ(stored->AttrIndex(), 1);
  EXPECT_EQ(stored->OwnerElement().get(), e.get());
  EXPECT_EQ(AttributesOf(*doc, e), "a=1 id=3*");  // the stored name takes the object's spelling
  // An attribute with a new name is appended, at position 2.
  Ref<clsAttr> added = e->SetAttributeNode(doc->CreateAttribute(u"new"));
  EXPECT_EQ(added->AttrIndex(), 2);
  EXPECT_EQ(AttributesOf(*doc, e), "a=1 id=3* new=");
  Ref<clsNamedNodeMap> map = e->Attributes();
  // Lenght 2 means three attributes.
  EXPECT_EQ(map->Lenght(), 2);
  EXPECT_EQ(RefCast<clsAttr>(map->Item(1))->Value(), u"3");
}

TEST(ElementAttributes, RemovingAndIdFlagsByPosition) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  Ref<clsElement> e = doc->CreateElement(u"e"), other = doc->CreateElement(u"other");
  // e gets a, b and c at positions 0, 1 and 2; other gets A.
  for (const char16_t* name : {u"a", u"b", u"c"}) e->SetAttribute(name, u"v");
  other->SetAttribute(u"A", u"w");
  Ref<clsAttr> third = e->GetAttributeNode(u"c");
  Ref<clsAttr> fromOther = other->GetAttributeNode(u"a");
  // other's attribute named A removes e's a and comes back as the same object. The element it came
  // from does not matter.
  EXPECT_EQ(e->RemoveAttributeNode(fromOther).get(), fromOther.get());  // found by name alone
  EXPECT_EQ(AttributesOf(*doc, e), "b=v c=v");
  EXPECT_EQ(AttributesOf(*doc, other), "A=w");
  // Removing a name the element lacks returns null.
  EXPECT_FALSE(e->RemoveAttributeNode(doc->CreateAttribute(u"zz")));
  // The list is now b, c at positions 0 and 1. Position 2 no longer exists, so nothing is flagged.
  e->SetIdAttributeNode(third, true);  // its position 2 no longer exists
  EXPECT_EQ(AttributesOf(*doc, e), "b=v c=v");
  e->SetIdAttributeNode(e->GetAttributeNode(u"c"), true);
  e->SetIdAttributeNode(fromOther, true);  // made for another node
  EXPECT_EQ(AttributesOf(*doc, e), "b=v c=v*");
  e->RemoveAttributeNode(e->GetAttributeNode(u"b"));
  e->RemoveAttributeNode(e->GetAttributeNode(u"c"));
  EXPECT_FALSE(e->HasAttributes());
  // Removing the last attribute leaves the record with zero attributes.
  EXPECT_EQ(Nodes(*doc)[e->NodeIndex()].AttributeCount(), 0);
  e->SetAttribute(u"again", u"1");  // the emptied list grows again
  EXPECT_EQ(AttributesOf(*doc, e), "again=1");
  // Null arguments are refused with error 91, and the list is left as it was.
  for (const auto& call : std::initializer_list<std::function<void()>>{[&] { e->SetAttributeNode(nullptr); },
                                                                       [&] { e->RemoveAttributeNode(nullptr); },
                                                                       [&] { e->SetIdAttributeNode(nullptr, true); }})
    EXPECT_EQ(ErrorOf(call), 91);
  EXPECT_EQ(AttributesOf(*doc, e), "again=1");
}

TEST(ElementAttributes, AttributesOfAParsedNodeWithTwoSpellingsOfOneName) {
  Ref<clsDocument> doc = Parse("<p a=1 A=2 b=3 a=4></p>");
  Ref<clsElement> p = Find(*doc, u"p");
  Ref<clsNamedNodeMap> map = p->Attributes();  // every attribute, in order; the first of each name is found by name
  // Lenght 3 means four attributes: the parser keeps both a entries and A.
  ASSERT_EQ(map->Lenght(), 3);
  std::string listed;
  for (int32_t i = 0; i <= map->Lenght(); ++i) {
    Ref<clsAttr> a = RefCast<clsAttr>(map->Item(i));
    listed += S(a->Name()) + "=" + S(a->Value()) + " ";
  }
  EXPECT_EQ(listed, "a=1 A=2 b=3 a=4 ");
  EXPECT_EQ(map->GetNamedItem(u"a")->Value(), u"1");
  // "A" ignores letter case, so it finds the first a, whose value is 1, before the A that follows.
  EXPECT_EQ(p->GetAttribute(u"A"), u"1");  // the first in order wins
}

TEST(ElementAttributes, AnElementWithManyAttributesIsSearchedAsOneWithFew) {
  // Elements with many attributes are looked up through an index that follows appends; every change that renames,
  // removes or moves attributes must leave the answers those of a search from the first attribute.
  Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument(u"", u"", nullptr);
  Ref<clsElement> e = doc->CreateElement(u"e"), other = doc->CreateElement(u"other");
  // This adds a0 to a39 at positions 0 to 39, followed by the accented name at 40.
  for (int i = 0; i < 40; ++i) e->SetAttribute(U("a" + std::to_string(i)), U(std::to_string(i)));
  e->SetAttribute(u"\u00C9T\u00C9", u"first");  // letter case beyond ASCII folds too
  EXPECT_EQ(e->GetAttribute(u"A7"), u"7");
  EXPECT_EQ(e->GetAttribute(u"\u00e9t\u00e9"), u"first");
  // a40 has not been added yet.
  EXPECT_EQ(e->GetAttribute(u"a40"), u"");
  e->SetAttribute(u"a40", u"new");  // an append after the index was made
  EXPECT_EQ(e->GetAttribute(u"A40"), u"new");
  // Removing a3 from position 3 moves a4 from 4 up to 3.
  e->RemoveAttributeNode(e->GetAttributeNode(u"a3"));  // the later ones move up a place
  EXPECT_EQ(e->GetAttributeNode(u"a4")->AttrIndex(), 3);
  EXPECT_EQ(e->GetAttribute(u"a3"), u"");
  Ref<clsAttr> renamed = e->GetAttributeNode(u"a5");
  renamed->Name(u"a6");
  // The object's name is now a6, so SetAttributeNode updates a6 with the object's value 5 and
  // leaves a5 alone.
  e->SetAttributeNode(renamed);  // a6 is found by its name and takes the value
  EXPECT_EQ(e->GetAttribute(u"a6"), u"5");
  // After the removal, a8 sits at 7 and a9 at 8; after the rename both are named a8.
  doc->RenameNode(e->GetAttributeNode(u"a9"), u"a8");  // two attributes named a8 now: the first wins
  EXPECT_EQ(e->GetAttributeNode(u"a8")->AttrIndex(), 7);
  // Renaming the a8 at 7 leaves the one at 8 as the first a8. "moved" keeps the old value 8.
  doc->RenameNode(e->GetAttributeNode(u"a8"), u"moved");
  EXPECT_EQ(e->GetAttributeNode(u"a8")->AttrIndex(), 8);
  EXPECT_EQ(e->GetAttribute(u"moved"), u"8");
  // other gets its own 20 attributes so its index exists alongside e's.
  for (int i = 0; i < 20; ++i) other->SetAttribute(U("b" + std::to_string(i)), u"x");
  EXPECT_EQ(other->GetAttribute(u"b19"), u"x");  // another element's index in between
  e->SwapChildren(other);                        // records exchange places: each view shows the other node
  EXPECT_EQ(e->GetAttribute(u"b3"), u"x");
  EXPECT_EQ(other->GetAttribute(u"a4"), u"4");
}

TEST(ElementAttributes, ThousandsOfAttributesKeepTheirNamesAndValues) {
  // The list outgrows the pool's blocks and grows in place; the index doubles many times, moving names by hash.
  Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument(u"", u"", nullptr);
  Ref<clsElement> e = doc->CreateElement(u"e");
  constexpr int kCount = 5000;
  // This adds n0 to n4999, with a lookup of the first name after every 97th append.
  for (int i = 0; i < kCount; ++i) {
    e->SetAttribute(U("n" + std::to_string(i)), U(std::to_string(i)));
    if (i % 97 == 0) {
      EXPECT_EQ(e->GetAttribute(u"N0"), u"0");  // lookups between the appends
    }
  }
  // Each "N" name finds the existing lowercase attribute and updates it rather than adding
  // another.
  for (int i = 0; i < kCount; i += 7) e->SetAttribute(U("N" + std::to_string(i)), u"set");  // found, not added
  // size() gives the real count here, 5000, unlike Lenght.
  ASSERT_EQ(e->Attributes()->size(), size_t{kCount});
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(e->GetAttribute(U("n" + std::to_string(i))), i % 7 == 0 ? u"set" : U(std::to_string(i))) << i;
  }
  // n5000 was never set.
  EXPECT_EQ(e->GetAttribute(U("n" + std::to_string(kCount))), u"");
}

// ---- calls by name ----

TEST(ElementByName, ScriptClientsReachTheMembers) {
  TreeFixture t;
  // r is held as a plain Object so that every member is reached by name.
  Ref<Object> r = t(u"r");
  // The call helper defaults to a method call and passes its arguments by value.
  const auto call = [](const Ref<Object>& o, const char16_t* name, std::vector<Variant> a,
                       CallKind k = CallKind::Method) { return CallByName(o, name, k, std::move(a)); };
  EXPECT_EQ(r->GetIDOfName(u"childnodes"), 0);  // the default member
  EXPECT_EQ(Names(RefCast<clsNodeList>(call(r, u"ChildNodes", {}, CallKind::Get).ToObject())), "a b c");
  // c moves before a, giving r(c a b).
  call(r, u"InsertBefore", {Variant(t(u"c")), Variant(t(u"a"))});
  // x replaces b, so b comes back and s is left empty.
  EXPECT_EQ(NameOf(RefCast<clsElement>(call(r, u"ReplaceChild", {Variant(t(u"x")), Variant(t(u"b"))}).ToObject())),
            "b");
  EXPECT_EQ(t.Tree(), "r(c a x) s");
  // Swapping a and c gives r(a c x).
  call(t(u"a"), u"SwapChildren", {Variant(t(u"c"))});
  EXPECT_EQ(t.Tree(), "r(a c x) s");
  EXPECT_EQ(call(t(u"a"), u"CompareDocumentPosition", {Variant(t(u"x"))}).ToInt32(), 2);
  EXPECT_EQ(ErrorOf([&] { call(r, u"AppendChild", {Variant(nullptr)}); }), 91);
  // A document object given where a node is expected raises 13, not 91.
  EXPECT_EQ(ErrorOf([&] { call(r, u"AppendChild", {Variant(t.doc)}); }), 13);
  Ref<Object> text = t.doc->CreateTextNode(u"abc");
  call(text, u"Data", {u"hello"}, CallKind::Let);
  // "hello" becomes "Jello": one character is replaced at offset 0.
  call(text, u"ReplaceData", {Variant(0), Variant(1), u"J"});
  EXPECT_EQ(call(text, u"SubstringData", {Variant(0), Variant(4)}).ToString(), u"Jell");
  EXPECT_EQ(call(text, u"Length", {}, CallKind::Get).ToInt32(), 5);
  call(r, u"NodeName", {u"root"}, CallKind::Let);
  call(r, u"SetAttribute", {u"k", u"v"});
  // "K" finds the attribute stored as "k". Describe shows no id mark, so the tree reads root[k=v].
  call(r, u"SetIdAttribute", {u"K", Variant(true)});
  EXPECT_EQ(S(call(r, u"GetAttribute", {u"K"}).ToString()), "v");
  EXPECT_EQ(t.Tree(), "root[k=v](a c x) s");
  EXPECT_TRUE(call(r, u"HasAttributes", {}, CallKind::Get).ToBool());
  Ref<Object> data = MakeRef<Scripted>();
  // SetUserData returns the previous data for "k", which is none.
  EXPECT_FALSE(call(r, u"SetUserData", {u"k", Variant(data), Variant(nullptr)}).ToObject());
  EXPECT_EQ(call(r, u"GetUserData", {u"K"}).ToObject().get(), data.get());
}

TEST(ElementByName, SelectorMembersTakeTheSelectorsText) {
  // Among the matches for this markup, the first p in document order holds "one", and b is inside
  // the second p, which is inside section.
  Ref<clsDocument> doc = Parse("<div><p>one</p><section><p>two <b>bold</b></p></section></div><p>three</p>");
  Ref<clsElement> div = Find(*doc, u"div"), section = Find(*doc, u"section"), b = Find(*doc, u"b");
  Ref<clsElement> text = b->FirstChild();
  // Each member is called by name with a single string argument.
  const auto call = [](const Ref<clsElement>& o, const char16_t* name, const char16_t* selectors) {
    return CallByName(o, name, CallKind::Method, {Variant(selectors)});
  };
  const auto element = [&](const Ref<clsElement>& o, const char16_t* name, const char16_t* selectors) {
    return RefCast<clsElement>(call(o, name, selectors).ToObject());
  };
  const auto names = [&](const Ref<clsElement>& o, const char16_t* selectors) {
    return Names(RefCast<clsNodeList>(call(o, u"QuerySelectorAll", selectors).ToObject()));
  };
  // Identifiers of their own, found without regard to letter case.
  EXPECT_EQ(div->GetIDOfName(u"queryselector"), DISPID_clsElement_QuerySelector);
  EXPECT_EQ(div->GetIDOfName(u"QUERYSELECTORALL"), DISPID_clsElement_QuerySelectorAll);
  EXPECT_EQ(div->GetIDOfName(u"matches"), DISPID_clsElement_Matches);
  EXPECT_EQ(div->GetIDOfName(u"Closest"), DISPID_clsElement_Closest);
  // The descendants, never the node itself, in document order.
  EXPECT_EQ(names(div, u"P"), "p p");
  // Results follow document order, not the order of the selector list.
  EXPECT_EQ(names(div, u"b, section"), "section b");
  // section's descendants are a p and a b, neither of which is div or section.
  EXPECT_EQ(names(section, u"div, section"), "");
  // The first descendant matching either b or p is the first p, whose text is "one".
  EXPECT_EQ(S(element(div, u"querySelector", u"b, p")->TextContent()), "one");
  EXPECT_EQ(NameOf(element(section, u"QuerySelector", u"table")), "null");
  EXPECT_TRUE(call(b, u"Matches", u"p, B").ToBool());
  EXPECT_FALSE(call(b, u"matches", u"p").ToBool());
  EXPECT_FALSE(call(text, u"Matches", u"*").ToBool());  // not an element
  // The nearest of the node and its ancestors.
  EXPECT_TRUE(element(b, u"Closest", u"div, section")->IsSameNode(section));
  EXPECT_TRUE(element(b, u"Closest", u"b")->IsSameNode(b));
  // The text node has no element name, but its nearest ancestor p is found, with text "two bold".
  EXPECT_EQ(S(element(text, u"closest", u"p")->TextContent()), "two bold");
  EXPECT_EQ(NameOf(element(b, u"Closest", u"table")), "null");
  // A selector that does not parse: error 5 with the description the library gives it.
  for (const char16_t* bad : {u"", u"p,", u", p"}) {
    // Each bad selector is compiled directly to get the description that the members must pass on.
    const std::string description = DescriptionOf([&] { Selector compiled(bad); });
    // rfind with start 0 returns 0 only when the description begins with that prefix.
    EXPECT_EQ(description.rfind("Selector: at ", 0), 0u) << description;
    for (const char16_t* member : {u"QuerySelector", u"QuerySelectorAll", u"Matches", u"Closest"}) {
      EXPECT_EQ(ErrorOf([&] { call(b, member, bad); }), 5) << S(member);
      EXPECT_EQ(DescriptionOf([&] { call(b, member, bad); }), description) << S(member);
    }
  }
  // A call with no arguments, or with two, raises 450.
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"Matches"); }), 450);
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"Closest", CallKind::Method, {u"b", u"p"}); }), 450);
  Ref<clsElement> unbound = RefCast<clsElement>(CreateObject(u"Brindle.clsElement"));
  // Selector members on an unbound view raise 91, like every other member.
  EXPECT_EQ(ErrorOf([&] { call(unbound, u"QuerySelectorAll", u"p"); }), 91);
  EXPECT_EQ(ErrorOf([&] { call(unbound, u"Closest", u"p"); }), 91);
}

}  // namespace
}  // namespace brindle::test
