// The node view: text content, parent, removing children.

#include "TestSupport.h"

namespace brindle::test {
namespace {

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
  // Nodes are indexed from the document at 0 in source order: 1 is the p, 2 the text a, 3 the
  // comment.
  for (const auto& c : cases) EXPECT_EQ(S(doc->GetElementByIndex(c.index)->TextContent()), c.text) << c.name;
  const NodeTable& nodes = Nodes(*doc);
  // The bound is inclusive because ElementCount is the highest node index, with the document at 0,
  // so a strict comparison would skip the last node.
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    if (nodes[i].NodeType == DOMDocumentType) {
      EXPECT_EQ(doc->GetElementByIndex(i)->TextContent(), u"");
    }
    if (nodes[i].NodeType == DOMCDataSection) {
      EXPECT_EQ(doc->GetElementByIndex(i)->TextContent(), u"raw");
    }
  }
}

TEST(TextContent, SettingItReplacesTheChildrenByOneText) {
  Ref<clsDocument> doc = Parse("<p>a<b>c</b>d</p>");
  Ref<clsElement> p = doc->GetElementByIndex(1);
  p->TextContent(u"");
  const NodeTable& nodes = Nodes(*doc);
  // Setting the empty string still leaves one text child with an empty value, not zero children.
  ASSERT_EQ(nodes[1].ChildCount(), 1);
  const NodeRecord& text = nodes[nodes[1].Children()[0]];
  EXPECT_EQ(text.NodeType, DOMText);
  // A node made by an edit has no place in the source, so its position is -1.
  EXPECT_EQ(text.SourcePosition, -1);
  EXPECT_EQ(text.Value.View(), u"");
  // Nodes 2, 3 and 5 are the former children a, b and d; node 4, the text inside b, still has b as
  // its parent and is not checked.
  for (int32_t former : {2, 3, 5}) EXPECT_EQ(nodes[former].ParentIndex, -1);
  // on a text node the new text becomes its child; its own value stays
  Ref<clsElement> t = doc->GetElementByIndex(2);
  t->TextContent(u"new");
  EXPECT_EQ(t->TextContent(), u"a");
  EXPECT_EQ(nodes[2].ChildCount(), 1);
  EXPECT_EQ(CheckInvariants(nodes), "");
}

TEST(TextContent, AMillionNestedElementsWithoutRecursion) {
  std::u16string markup;
  for (int i = 0; i < 1000000; ++i) markup += u"<b>";
  markup += u"deep";
  for (int i = 0; i < 1000000; ++i) markup += u"</b>";
  // Reading the text goes a million levels deep, so the walk cannot take a stack frame per level.
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  EXPECT_EQ(doc->GetElementByIndex(1)->TextContent(), u"deep");
}

TEST(ElementView, ParentAndRemovingChildren) {
  Ref<clsDocument> doc = Parse("<p>a<b>c</b></p>");
  Ref<clsElement> b = doc->GetElementByIndex(3);
  EXPECT_EQ(b->ParentNode()->NodeIndex(), 1);
  // The root element reports no parent, even though the document sits at index 0 above it.
  EXPECT_FALSE(doc->DocumentElement()->ParentNode());
  doc->GetElementByIndex(1)->RemoveAllChildren();
  EXPECT_FALSE(b->ParentNode());
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  // An element made by name is bound to no document, so reading it raises error 91.
  Ref<clsElement> unbound = RefCast<clsElement>(CreateObject(u"Brindle.clsElement"));
  try {
    unbound->TextContent();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
  }
  // Index 99 lies past this small table, so reading the parent raises error 9.
  b->NodeIndex(99);
  try {
    b->ParentNode();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 9);
  }
}

}  // namespace
}  // namespace brindle::test
