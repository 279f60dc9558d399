// Nodes back to markup: the form of each node kind, escaping, quoting, and deep trees.

#include "TestSupport.h"

#include <brindle/parser/EntityTable.h>

#include <brindle/serializer/MarkupWriter.h>

namespace brindle::test {
namespace {

using test::PrintTo;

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
        WriteCase{"<a class=x>t</a>", "<a class=\"x\">t</a>"}, WriteCase{"<option selected>", "<option selected />"},
        WriteCase{"<td colspan=1>", "<td colspan=\"1\" />"},
        WriteCase{"<a title='say \"hi\"'>", "<a title='say &quot;hi&quot;' />"},
        WriteCase{"<a title=\"it's\">", "<a title=\"it&#39;s\" />"},
        WriteCase{"<form accept-charset=\"utf-8\">", "<form \"accept-charset\"=\"utf-8\" />"},
        WriteCase{"caf\xC3\xA9 it's \xE4\xB8\xAD \xEA\xB0\x80", "caf&eacute; it&#39;s &#20013; \xEA\xB0\x80"},
        // comments and CDATA sections are written as stored, since they are read back raw
        WriteCase{"<!-- a < b & 'c' -->", "<!-- a < b & 'c' -->"},
        WriteCase{"<![CDATA[x<y&amp;]]>", "<![CDATA[x<y&amp;]]>"},
        WriteCase{"<!DOCTYPE note SYSTEM \"note.dtd\">", "<!DOCTYPE note SYSTEM \"note.dtd\">"},
        WriteCase{"<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\"?>"},
        WriteCase{"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
        WriteCase{"<!doctype html>", "<!DOCTYPE html>"}, WriteCase{"<div><div></div></div>", "<div><div /></div>"},
        // an empty name and value, as the '=' token gives them, is written in quotes so that it is kept
        WriteCase{"<a href = \"x\">", "<a href \"\" x />"},
        // a declaration or instruction holding nodes gets an end tag of its name, which closes it again
        WriteCase{"<!DOCTYPE html><p>x</p></html>", "<!DOCTYPE html><p>x</p></html>"},
        WriteCase{"<?php x><i>y</i></php>", "<?php x><i>y</i></php>"},
        // names keep what the reader would split or change as references
        WriteCase{"<a&#32;b&#13;&#47;>x</a&#32;b&#13;&#47;>", "<a&#32;b&#13;&#47;>x</a&#32;b&#13;&#47;>"},
        WriteCase{"<x&#33;>t</x&#33;>", "<x!>t</x!>"}, WriteCase{"<&#33;x>t</&#33;x>", "<&#33;x>t</&#33;x>"},
        WriteCase{"<p title=\"a&#13;&#10;b\" \"c&#13;d\">", "<p title=\"a&#13;\nb\" \"c&#13;d\" />"},
        // a declaration other than DOCTYPE writes nothing; its content was moved after it
        WriteCase{"<!ENTITY x>text", "text"}, WriteCase{"<div><br>A<br>B</div>", "<div><br />A<br />B</div>"},
        WriteCase{"x\r\ny\t\x01", "x\r\ny\t\x01"}),
    CaseName<::testing::TestParamInfo<WriteCase>>);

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
  MarkupWriter writer(Nodes(*doc), &ParserAccess::Entities(SharedParser()));
  struct {
    std::u16string text;
    bool quoted;
    const char* written;
  } cases[] = {
      {u"plain", true, "\"plain\""},
      {u"has \"q\"", true, "'has &quot;q&quot;'"},
      {u"both \"'", true, "\"both &quot;&#39;\""},
      {u"", true, "\"\""},
      {u"<&>", false, "&lt;&amp;&gt;"},
      {u"\xD83D\xDE00", false, "\xF0\x9F\x98\x80"},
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

TEST(MarkupOut, CommentsAndCDataCannotEndEarly) {
  Ref<clsDocument> doc = Parse("<p></p>");
  Ref<clsElement> p = doc->GetElementByIndex(1);
  p->AppendChild(doc->CreateComment(u"a-->b--->"));
  p->AppendChild(doc->CreateCDATASection(u"x]]>y"));
  const std::u16string written = p->OuterHTML();
  EXPECT_EQ(S(written), "<p><!--a--&gt;b---&gt;--><![CDATA[x]]&gt;y]]></p>");
  EXPECT_EQ(DescribeTop(*SharedParser().ParseString(written)), "p(#comment\"a--&gt;b---&gt;\" #cdata\"x]]&gt;y\")");
}

struct BrowserCase {
  const char* markup;
  const char* written;  // OuterHTML of the document node in the browser-compatible form
};

class BrowserForm : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserForm, WritesWhatBrowsersReadAsTheSameTree) {
  Ref<clsDocument> doc = Parse(GetParam().markup);
  const std::u16string written = doc->DocumentElement()->OuterHTML(WriteOptions{true});
  EXPECT_EQ(S(written), GetParam().written);
  // and it still reads back to the same tree
  EXPECT_EQ(DescribeTop(*SharedParser().ParseString(written)), DescribeTop(*doc));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, BrowserForm,
    ::testing::Values(
        BrowserCase{"<script src=a.js></script><div class=x></div>",
                    "<script src=\"a.js\"></script><div class=\"x\"></div>"},
        BrowserCase{"<BR><img src=a><Input><hr/><wbr>", "<BR /><img src=\"a\" /><Input /><hr /><wbr />"},
        BrowserCase{"<p data-url_root=\"../\" accept-charset=u aria:x=1>",
                    "<p data-url_root=\"../\" accept-charset=\"u\" aria:x=\"1\"></p>"},
        BrowserCase{
            "<p \"a b\"=1 \"c=d\"=2 \"e/\"=3 \"'\"=4 \"?x\"=5 \"\"=6 \"a&amp;b\"=7>",
            "<p \"a b\"=\"1\" \"c=d\"=\"2\" \"e/\"=\"3\" \"&#39;\"=\"4\" \"?x\"=\"5\" \"\"=\"6\" a&amp;b=\"7\"></p>"},
        BrowserCase{"<?xml version=\"1.0\"?><a>t</a>", "<?xml version=\"1.0\"?><a>t</a>"},
        // only what markup reserves is a reference: other characters are written as they stand
        BrowserCase{"<p title='caf\xC3\xA9 \xE2\x9C\x93'>na\xC3\xAFve &amp; \xC2\xA0&lt;</p>",
                    "<p title=\"caf\xC3\xA9 \xE2\x9C\x93\">na\xC3\xAFve &amp; \xC2\xA0&lt;</p>"}),
    CaseName<::testing::TestParamInfo<BrowserCase>>);

TEST(BrowserForm, TheSerializerWritesItWhenAsked) {
  Ref<clsDocument> doc = Parse("<div></div>");
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  EXPECT_EQ(serializer->WriteToString(doc), u"<div />");
  serializer->Options(WriteOptions{true});
  EXPECT_EQ(serializer->WriteToString(doc), u"<div></div>");
  EXPECT_EQ(serializer->WriteToString(doc->GetElementByIndex(0)), u"<div></div>");
}

TEST(MarkupOut, Utf8FormIsTheBytesOfTheTextForm) {
  // Units written as they stand (in comments, and from 32768 up everywhere) in each UTF-8 length; surrogate
  // pairs, halves alone, and a pair whose halves stand in two nodes, which the 16-bit text joins.
  Ref<clsDocument> doc = Parse(
      "<p a='\xea\xb0\x80'>\xea\xb0\x80 &#55357;x &#56832;<!--\x41\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80-->"
      "</p>");
  Ref<clsElement> q = doc->CreateElement(u"q");
  q->AppendChild(doc->CreateTextNode(u"a\xD83D"));
  q->AppendChild(doc->CreateTextNode(u"\xDE00"));
  q->AppendChild(doc->CreateTextNode(u"\xD83D"));  // a high half at the very end
  doc->DocumentElement()->AppendChild(q);
  const Ref<clsElement> all = doc->DocumentElement();
  for (const Ref<clsElement>& node : {all, q}) {
    EXPECT_EQ(node->OuterHTMLUtf8(), ToUtf8(node->OuterHTML()));
    EXPECT_EQ(node->OuterHTMLUtf8(WriteOptions{true}), ToUtf8(node->OuterHTML(WriteOptions{true})));
  }
  EXPECT_EQ(q->OuterHTMLUtf8(), "<q>a\xf0\x9f\x98\x80\xef\xbf\xbd</q>");
  EXPECT_EQ(doc->GetElementByIndex(1)->OuterHTMLUtf8(),
            "<p a=\"\xea\xb0\x80\">\xea\xb0\x80 \xef\xbf\xbdx \xef\xbf\xbd"
            "<!--A\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80--></p>");
}

TEST(MarkupOut, Utf8FormOfEveryLengthWithAnyUnitAnywhere) {
  // Text and attribute values of 1 to 24 units, plain or with one unit that is escaped, non-ASCII or a
  // surrogate half at each place: the UTF-8 form copies whole groups and overlapping tails, so each length and
  // place is written both ways and compared.
  const char16_t odd[] = {u'<', u'&', u'"', u'\r', 0x00E9, 0xAC00, 0xD83D, 0xDE00, u'a'};
  Ref<clsDocument> doc = Parse("<r></r>");
  Ref<clsElement> r = doc->DocumentElement()->FirstChild();
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char16_t unit : odd) {
        std::u16string text(length, u'x');
        for (size_t k = 0; k < length; ++k) text[k] = static_cast<char16_t>(u'a' + k % 26);
        text[at] = unit;
        Ref<clsElement> e = doc->CreateElement(u"e");
        e->SetAttribute(u"v", text);
        e->AppendChild(doc->CreateTextNode(text));
        r->AppendChild(e);
      }
    }
  }
  EXPECT_EQ(r->OuterHTMLUtf8(), ToUtf8(r->OuterHTML()));
}

TEST(MarkupOut, AMillionNestedElementsWriteWithoutRecursion) {
  std::u16string markup;
  for (int i = 0; i < 1000000; ++i) markup += u"<b>";
  markup += u"x";
  for (int i = 0; i < 1000000; ++i) markup += u"</b>";
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  const std::u16string written = doc->DocumentElement()->OuterHTML();
  EXPECT_EQ(written, markup);
  EXPECT_EQ(doc->DocumentElement()->OuterHTMLUtf8(), ToUtf8(markup));
}

}  // namespace
}  // namespace brindle::test
