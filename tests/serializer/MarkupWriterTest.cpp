// Nodes back to markup: the form of each node kind, escaping, quoting, and deep trees.

#include "TestSupport.h"

#include <brindle/serializer/MarkupWriter.h>

namespace brindle::test {
namespace {

std::string Outer(clsDocument& doc, int32_t index = 0) { return S(doc.GetElementByIndex(index)->OuterHTML()); }

struct WriteCase {
  const char* markup;
  const char* written;  // OuterHTML of the document node
};

class MarkupOut : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MarkupOut, WritesTheParsedTree) {
  Ref<clsDocument> doc = Parse(GetParam().markup);
  EXPECT_EQ(Outer(*doc), GetParam().written) << GetParam().markup;
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, MarkupOut,
    ::testing::Values(
        WriteCase{"<p>a&lt;b</p>", "<p>a&lt;b</p>"},
        // childless elements take the short form, with or without an end tag in the markup
        WriteCase{"<br>", "<br />"}, WriteCase{"<script></script>", "<script />"},
        WriteCase{"<a class=x>t</a>", "<a class=\"x\">t</a>"},
        WriteCase{"<option selected>", "<option selected />"},
        WriteCase{"<td colspan=1>", "<td colspan=\"1\" />"},
        WriteCase{"<a title='say \"hi\"'>", "<a title='say &quot;hi&quot;' />"},
        WriteCase{"<a title=\"it's\">", "<a title=\"it&#39;s\" />"},
        WriteCase{"<form accept-charset=\"utf-8\">", "<form \"accept-charset\"=\"utf-8\" />"},
        WriteCase{"caf\xC3\xA9 it's \xE4\xB8\xAD \xEA\xB0\x80", "caf&eacute; it&#39;s &#20013; \xEA\xB0\x80"},
        WriteCase{"<!-- a < b -->", "<!-- a &lt; b -->"},
        WriteCase{"<![CDATA[x<y]]>", "<![CDATA[x&lt;y]]>"},
        WriteCase{"<!DOCTYPE note SYSTEM \"note.dtd\">", "<!DOCTYPE note SYSTEM \"note.dtd\">"},
        WriteCase{"<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\"?>"},
        WriteCase{"<?xml version=\"1.0\"?>", "<?xml version='1.0&quot;'?>"},
        // a declaration other than DOCTYPE writes nothing; its content was moved after it
        WriteCase{"<!ENTITY x>text", "text"},
        WriteCase{"<div><br>A<br>B</div>", "<div><br />A<br />B</div>"},
        WriteCase{"x\r\ny\t\x01", "x\r\ny\t\x01"}));

TEST(MarkupOut, EntityReferenceNodesAndTextWithoutAnEntityTable) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  NodeTable& nodes = Nodes(*doc);
  nodes.AddNode(u"#document", 0, -1, DOMDocument, true, u"");
  nodes.AddNode(u"nbsp", 0, 0, DOMEntityReference, true, u"");
  nodes.AddNode(u"#text", 0, 0, DOMText, true, u"1 < 2 & \u00e9");
  // never parsed into: no entity table, so every reference is numeric
  EXPECT_EQ(Outer(*doc), "&nbsp;1 &#60; 2 &#38; &#233;");
}

TEST(MarkupOut, InnerHtmlIsTheChildrenOrTheRawValue) {
  Ref<clsDocument> doc = Parse("<p>a&lt;b<i>c</i></p><q></q>");
  EXPECT_EQ(S(doc->GetElementByIndex(1)->InnerHTML()), "a&lt;b<i>c</i>");
  EXPECT_EQ(S(doc->GetElementByIndex(2)->InnerHTML()), "a<b");  // a text node's own text, unescaped
  EXPECT_EQ(S(doc->GetElementByIndex(5)->InnerHTML()), "");     // a childless element: its (empty) value
  EXPECT_EQ(S(doc->GetElementByIndex(1)->OuterHTML()), "<p>a&lt;b<i>c</i></p>");
}

TEST(MarkupOut, QuoteChoiceAndNameQuoting) {
  Ref<clsDocument> doc = Parse("");
  MarkupWriter writer(Nodes(*doc), &SharedParser().Entities());
  struct {
    std::u16string text;
    bool quoted;
    const char* written;
  } cases[] = {
      {u"plain", true, "\"plain\""},      {u"has \"q\"", true, "'has &quot;q&quot;'"},
      {u"both \"'", true, "\"both &quot;&#39;\""}, {u"", true, "\"\""},
      {u"<&>", false, "&lt;&amp;&gt;"},   {u"\xD83D\xDE00", false, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    writer.EscapeText(c.text, out, c.quoted);
    EXPECT_EQ(S(out), c.written);
  }
  NodeTable scratch;
  const int32_t n = scratch.AddNode(u"n", 0, -1, DOMElement, true, u"");
  scratch.AddAttribute(n, u"Title", u"", false);
  scratch.AddAttribute(n, u"data-x", u"", false);
  EXPECT_TRUE(MarkupWriter::IsLettersOnly(scratch[n].Attributes()[0]));
  EXPECT_FALSE(MarkupWriter::IsLettersOnly(scratch[n].Attributes()[1]));
}

TEST(MarkupOut, AMillionNestedElementsWriteWithoutRecursion) {
  std::u16string markup;
  for (int i = 0; i < 1000000; ++i) markup += u"<b>";
  markup += u"x";
  for (int i = 0; i < 1000000; ++i) markup += u"</b>";
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  const std::u16string written = doc->DocumentElement()->OuterHTML();
  EXPECT_EQ(written, markup);
}

}  // namespace
}  // namespace brindle::test
