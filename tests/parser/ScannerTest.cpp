// How markup text becomes nodes: the shapes the scanner builds, decoding, and the post-pass.

#include "TestSupport.h"

#include <functional>

namespace brindle::test {
namespace {

using test::PrintTo;

struct ShapeCase {
  const char* markup;
  const char* tree;  // DescribeTop of the parsed document
};

class ScannerShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScannerShape, BuildsTheTree) {
  Ref<clsDocument> doc = Parse(GetParam().markup);
  EXPECT_EQ(DescribeTop(*doc), GetParam().tree) << "markup: " << GetParam().markup;
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Markup, ScannerShape,
    ::testing::Values(
        ShapeCase{"", ""}, ShapeCase{"just text", "\"just text\""}, ShapeCase{"a<b>c</b>d", "\"a\" b(\"c\") \"d\""},
        // end tags match case-sensitively; the unmatched one stays text, the unclosed p is emptied after it
        ShapeCase{"<p>x</P>", "p \"x</P>\""},
        // an end tag closes an element several levels up; the unclosed span is emptied into the div
        ShapeCase{"<div><span>t</div>", "div(span \"t\")"}, ShapeCase{"<a><b><c>x</a>y", "a(b c \"x\") \"y\""},
        ShapeCase{"<a>1</a>2</a>3", "a(\"1\") \"2</a>3\""}, ShapeCase{"x</q>y<b/>", "\"x</q>y\" b"},
        ShapeCase{"<div><br>A<br>B</div>", "div(br \"A\" br \"B\")"}, ShapeCase{"<p> </p>", "p(\" \")"},
        // attributes: white space separates, quotes group, the closing quote is assumed last
        ShapeCase{"<a href = \"x\">", "a[href= = x=]"},
        ShapeCase{"<option selected value='1'>", "option[selected= value=1]"},
        ShapeCase{"<td  width=\"5\"  height=\"6\" >", "td[width=5 height=6]"},
        ShapeCase{"<a title='x>y'>", "a[title=x>y]"}, ShapeCase{"<a title=\"it's\">", "a[title=it's]"},
        ShapeCase{"<a title='say \"hi\"'>", "a[title=say \"hi\"]"}, ShapeCase{"<a\tb=c>", "a[b=c]"},
        ShapeCase{"<a\nhref=\"x.html\">", "a[href=x.html]"},
        ShapeCase{"<a href=\"a.html\"\r\ntitle=\"t\"\fid=1>", "a[href=a.html title=t id=1]"},
        ShapeCase{"<a title=\"x\ny\tz\">", "a[title=x\ny\tz]"},
        // a '/' right before the '>' completes the tag, unless it belongs to an unquoted value
        ShapeCase{"<br/>x", "br \"x\""}, ShapeCase{"<br />x", "br \"x\""}, ShapeCase{"<br\n/>x", "br \"x\""},
        ShapeCase{"<img src='a.gif'/>x", "img[src=a.gif] \"x\""},
        ShapeCase{"<input disabled/>x", "input[disabled=] \"x\""}, ShapeCase{"<a href=/>x", "a[href=/] \"x\""},
        ShapeCase{"<a href=x/>y</a>", "a[href=x/](\"y\")"}, ShapeCase{"<div><div /></div>", "div(div)"},
        ShapeCase{"<div><div/>t</div>", "div(div \"t\")"}, ShapeCase{"<a/b>x", "a/b \"x\""},
        ShapeCase{"<a//>x", "a/ \"x\""}, ShapeCase{"<a \"q\"=v>", "a[q=v]"}, ShapeCase{"<a b=1 / c=2>", "a[b=1]"},
        // declarations, processing instructions, comments, CDATA
        ShapeCase{"<!DOCTYPE html>", "!DOCTYPE html"}, ShapeCase{"<!doctype html>", "!DOCTYPE html"},
        ShapeCase{"<!DocType\nhtml>", "!DOCTYPE html"}, ShapeCase{"<!ENTITY x y>", "!x[y=]"},
        ShapeCase{"<!DOCTYPE note SYSTEM \"note.dtd\">", "!DOCTYPE note[SYSTEM= note.dtd=]"},
        // a '?' right before the '>' completes an instruction
        ShapeCase{"<?xml version=\"1.0\"?><a/>", "?xml[version=1.0] a"}, ShapeCase{"<?pi?>x", "?pi \"x\""},
        ShapeCase{"<?php echo 1 ?>x", "?php[echo= 1=] \"x\""}, ShapeCase{"<?a b=c?>x", "?a[b=c?] \"x\""},
        ShapeCase{"<?xml version=\"1.0\" ?>", "?xml[version=1.0]"}, ShapeCase{"<![CDATA[a<b]]>", "#cdata\"a<b\""},
        ShapeCase{"<!---->", "#comment\"\""}, ShapeCase{"a<!-- b -->c", "\"a\" #comment\" b \" \"c\""},
        ShapeCase{"<![x]]>", "#cdata\"\""},
        // a '<' without any '>' after it: the rest is text
        ShapeCase{"a<b", "\"a<b\""}, ShapeCase{"a<", "\"a<\""}, ShapeCase{"<p>x<y", "p \"x<y\""},
        ShapeCase{"a</b", "\"a</b\""}, ShapeCase{"<a b=\"c>", "\"<a b=\"c>\""},
        // an end tag whose '>' cannot be found stays text, and the markup after it is read
        ShapeCase{"<p>a </b 'x <b>bold</b> y</p>", "p(\"a </b 'x \" b(\"bold\") \" y\")"},
        // unterminated comment or CDATA: the rest is its content
        ShapeCase{"x<!-- open", "\"x\" #comment\" open\""}, ShapeCase{"x<![CDATA[abc", "\"x\" #cdata\"abc\""},
        ShapeCase{"<!--", "#comment\"\""},
        // a declaration without a space before its '>': its name is all between "<!" and '>'
        ShapeCase{"<!ELEMENT>", "!ELEMENT"}, ShapeCase{"<!DOCTYPE>", "!DOCTYPE DOCTYPE"},
        // an end tag that names the document node ends the parse
        ShapeCase{"<a>x</#document>y", "a \"x\""},
        // names alike in their first four units, end tags near the end and names that need decoding
        ShapeCase{"<abcdX><abcdY>t</abcdX>u", "abcdX(abcdY \"t\") \"u\""},
        ShapeCase{"<abcd><abcde>x</abcd>", "abcd(abcde \"x\")"}, ShapeCase{"<abc>x</abc", "abc \"x</abc\""},
        ShapeCase{"<ab>x</abc>y</ab>", "ab(\"x</abc>y\")"}, ShapeCase{"<a&amp;b>x</a&amp;b>y", "a&b(\"x\") \"y\""},
        ShapeCase{"<a&b>x</a&b>y", "a&b(\"x\") \"y\""}, ShapeCase{"<&lt;>x</&lt;>", "<(\"x\")"},
        ShapeCase{"<a &lt;=1 b&amp;c=2>", "a[<=1 b&c=2]"}, ShapeCase{"<a\"b\"c>x</a\"b\"c>y", "a\"b\"c(\"x\") \"y\""},
        ShapeCase{"<I>x</i>", "I \"x</i>\""},
        // tag stretches longer than eight units, with units below the space that separate and that do not
        ShapeCase{"<abcdefghij\x01kl m=1>", "abcdefghij\x01kl[m=1]"},
        ShapeCase{"<a href=abcdefghijklmnop\tx=1>", "a[href=abcdefghijklmnop x=1]"},
        ShapeCase{"<a data-abcdefghij=1 data-abcdefghik='2'>", "a[data-abcdefghij=1 data-abcdefghik=2]"}),
    CaseName<::testing::TestParamInfo<ShapeCase>>);

struct DecodeCase {
  const char* markup;
  const char* decoded;
};

class TextDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextDecoding, DecodesCharacterReferences) {
  Ref<clsDocument> doc = Parse(GetParam().markup);
  const NodeTable& nodes = Nodes(*doc);
  ASSERT_EQ(nodes[0].ChildCount(), 1);
  EXPECT_EQ(S(nodes[nodes[0].Children()[0]].Value.View()), GetParam().decoded) << GetParam().markup;
}

INSTANTIATE_TEST_SUITE_P(
    References, TextDecoding,
    ::testing::Values(DecodeCase{"A&amp;B", "A&B"}, DecodeCase{"&lt;p&gt;", "<p>"}, DecodeCase{"&#65;", "A"},
                      DecodeCase{"&#x41;", "A"}, DecodeCase{"&#X41;", "&#X41;"}, DecodeCase{"&#x4g;", "&#x4g;"},
                      DecodeCase{"&#6a;", "&#6a;"}, DecodeCase{"&#;", "&#;"}, DecodeCase{"&#x;", "&#x;"},
                      DecodeCase{"&amp", "&amp"}, DecodeCase{"&am p;", "&am p;"}, DecodeCase{"&a&amp;", "&a&"},
                      DecodeCase{"&AMP;", "&AMP;"}, DecodeCase{"&notin;", "\u2209"},
                      DecodeCase{"caf&eacute;", "caf\u00e9"}, DecodeCase{"&#38;lt;", "&lt;"},
                      DecodeCase{"a\r\nb", "a\r\nb"}, DecodeCase{"&;x;", "&;x;"},
                      // past U+FFFF a surrogate pair; nothing, or past U+10FFFF, the replacement character
                      DecodeCase{"&#65601;", "\U00010041"}, DecodeCase{"&#x1F600;", "\U0001F600"},
                      DecodeCase{"&#128512;", "\U0001F600"}, DecodeCase{"&#x10FFFF;", "\U0010FFFF"},
                      DecodeCase{"&#x110000;", "\uFFFD"}, DecodeCase{"&#0;", "\uFFFD"}, DecodeCase{"&#x0;", "\uFFFD"},
                      DecodeCase{"&#99999999999999999999;", "\uFFFD"}),
    CaseName<::testing::TestParamInfo<DecodeCase>>);

TEST(References, ASurrogateUnitReadsBackAsWritten) {
  // The writer writes an unpaired surrogate as it stands in 16-bit text and as a reference when asked to; both
  // read back as that unit, and a pair of references as the pair.
  Ref<clsDocument> doc = Parse("<a v='&#xD800;'>&#55296;&#xDC00;x&#xDFFF;</a>");
  const NodeRecord& a = Nodes(*doc)[1];
  EXPECT_EQ(a.Attributes()[0].Value.View(), std::u16string_view(u"\xD800", 1));
  EXPECT_EQ(Nodes(*doc)[a.Children()[0]].Value.View(), u"\xD800\xDC00x\xDFFF");
}

TEST(Attributes, ValuesDropLineBreaksButKeepReferencedOnes) {
  Ref<clsDocument> doc = Parse("<a v=\"a&#13;&#10;b\" w=\"a\r\nb\" x=\"c\rd\">");
  const NodeRecord& a = Nodes(*doc)[1];
  ASSERT_EQ(a.AttributeCount(), 3);
  EXPECT_EQ(a.Attributes()[0].Value.View(), u"a\r\nb");
  EXPECT_EQ(a.Attributes()[1].Value.View(), u"ab");
  EXPECT_EQ(a.Attributes()[2].Value.View(), u"cd");
}

TEST(Attributes, IdAndNameAttributesAreIds) {
  Ref<clsDocument> doc = Parse("<input ID=\"k\" Name=n value=\"v\" identity=x>");
  const auto attrs = Nodes(*doc)[1].Attributes();
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_NE(attrs[0].IsID, 0);
  EXPECT_NE(attrs[1].IsID, 0);
  EXPECT_EQ(attrs[2].IsID, 0);
  EXPECT_EQ(attrs[3].IsID, 0);
}

TEST(Scanner, RecordsEndTagsAndSourcePositions) {
  Ref<clsDocument> doc = Parse("ab<p>c</p><br><!--x--><?pi?><!DOCTYPE d>");
  const NodeTable& nodes = Nodes(*doc);
  struct Expect {
    const char16_t* name;
    int32_t kind;
    int32_t position;
    bool endTag;
  } expected[] = {
      {u"#document", DOMDocument, 0, true},
      {u"#text", DOMText, 1, true},
      {u"p", DOMElement, 3, true},
      {u"#text", DOMText, 6, true},
      {u"br", DOMElement, 11, false},
      {u"#comment", DOMComment, 15, true},
      {u"pi", DOMProcessingInstruction, 24, true},
      {u"d", DOMDocumentType, 38, false},
  };
  ASSERT_EQ(nodes.ElementCount() + 1, static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].Name.View(), expected[i].name);
    EXPECT_EQ(nodes[i].NodeType, expected[i].kind);
    EXPECT_EQ(nodes[i].SourcePosition, expected[i].position);
    EXPECT_EQ(nodes[i].EndTag != 0, expected[i].endTag);
  }
}

TEST(Scanner, UnclosedElementsAreEmptiedInDocumentOrder) {
  Ref<clsDocument> doc = Parse("<ul><li>one<li>two<li>three</ul>");
  EXPECT_EQ(DescribeTop(*doc), "ul(li \"one\" li \"two\" li \"three\")");
}

TEST(Scanner, ParsesIntoAnElementAndAnEndTagOfTheContextEndsIt) {
  Ref<clsDocument> doc = Parse("<div id=1><p>old</p></div>");
  NodeTable& nodes = Nodes(*doc);
  ParserAccess::ParseInto(SharedParser(), *doc, U("<b>new</b>tail</div>ignored"), 1, 1);
  EXPECT_EQ(DescribeTop(*doc), "div[id=1](p(\"old\") b(\"new\") \"tail\")");
  EXPECT_EQ(CheckInvariants(nodes), "");
}

// ---- the filter protocol ----

// A client object that answers the filter members by name, with answers the test chooses.
class TestFilter : public Object {
 public:
  std::function<Variant()> whatToShow;  // unset: the member is missing
  std::function<Variant(clsDocument&, int32_t)> accept;
  std::function<Variant(Ref<clsElement>)> start;
  Ref<clsDocument>* docForAccept = nullptr;
  int acceptCalls = 0, startCalls = 0;
  std::vector<std::u16string> startNames;

  int32_t GetIDOfName(std::u16string_view name) const override {
    if (name == u"WhatToShow") return whatToShow ? 1 : -1;
    if (name == u"AcceptNode") return 2;
    if (name == u"StartElement") return 3;
    return -1;
  }
  Variant Invoke(int32_t id, CallKind, std::vector<Variant>& args) override {
    switch (id) {
      case 1: return whatToShow();
      case 2: ++acceptCalls; return accept ? accept(**docForAccept, acceptCalls) : Variant(Filter_Accept);
      case 3: {
        ++startCalls;
        Ref<clsElement> e = RefCast<clsElement>(args.at(0).ToObject());
        startNames.push_back(e->NodeName());
        return start ? start(e) : Variant(Filter_Accept);
      }
      default: Raise(ErrorNumber::NoSuchMember);
    }
  }
};

// Parses with a filter; the filter's AcceptNode can see the document being built through `doc`.
struct FilteredParse {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<TestFilter> filter = MakeRef<TestFilter>();
  Ref<clsDocument> doc;
  FilteredParse() { parser->Filter(filter); }
  std::string Run(std::string_view markup) {
    doc = MakeRef<clsDocument>();
    filter->docForAccept = &doc;
    Nodes(*doc).AddNode(u"#document", 0, -1, DOMDocument, true, u"");
    ParserAccess::ParseInto(*parser, *doc, U(markup), 1, 0);
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
    return DescribeTop(*doc);
  }
};

TEST(Filter, AcceptingEveryNodeGivesTheTreeOfAParseWithoutFilter) {
  // Without a filter the parse completes the tree from what its scan saw; with one, from the whole table.
  for (const char* markup : {"<a><b><c>x</a>y", "<p>1<p>2<div><p>3</div>", "<ul><li>a<li>b<ul><li>c</ul></ul>z",
                             "<x><y>t", "<!DOCTYPE html><a>x</!DOCTYPE>", "<a><b/>c</a><d>e<?pi><f>g</?pi>h"}) {
    FilteredParse filtered;
    EXPECT_EQ(filtered.Run(markup), DescribeTop(*Parse(markup))) << markup;
  }
}

TEST(Filter, SkippedTextNodesAreRemovedAndTheParseGoesOn) {
  FilteredParse f;
  f.filter->whatToShow = [] { return Variant(Show_Text); };
  f.filter->accept = [](clsDocument&, int32_t) { return Variant(Filter_Skip); };
  EXPECT_EQ(f.Run("<p>a<b>c</b>d</p>"), "p(b)");
  EXPECT_EQ(f.filter->startCalls, 0);
}

TEST(Filter, RejectedStartTagIsNotDescendedIntoAndIsRemoved) {
  FilteredParse f;
  f.filter->start = [](Ref<clsElement> e) { return Variant(e->NodeName() == u"b" ? Filter_Reject : Filter_Accept); };
  EXPECT_EQ(f.Run("<p>a<b>c</b>d</p>"), "p(\"a\" \"c</b>d\")");
}

TEST(Filter, ManyElementsLeftOpenGiveTheTreeOfAFilteredParse) {
  // Below and above the count of elements left open with content that the scan keeps a list of.
  for (int count : {16000, 20000}) {
    std::string markup;
    for (int i = 0; i < count; ++i) markup += "<a>x";
    FilteredParse filtered;
    EXPECT_EQ(filtered.Run(markup), DescribeTop(*Parse(markup))) << count;
  }
}

TEST(Filter, ARejectionStandsWhenTheFilterClearsItself) {
  FilteredParse f;
  clsParser& parser = *f.parser;
  f.filter->start = [&parser](Ref<clsElement> e) {
    if (e->NodeName() != u"b") return Variant(Filter_Accept);
    parser.Filter(nullptr);
    return Variant(Filter_Reject);
  };
  EXPECT_EQ(f.Run("<p>a<b>c</b>d</p><q><r>e</q>"), "p(\"a\" \"c</b>d\") q(r \"e\")");
}

TEST(Filter, SkippedStartTagLeavesItsContentInPlace) {
  FilteredParse f;
  f.filter->start = [](Ref<clsElement> e) { return Variant(e->NodeName() == u"b" ? Filter_Skip : Filter_Accept); };
  EXPECT_EQ(f.Run("<p>a<b>c</b>d</p>"), "p(\"a\" \"c</b>d\")");
}

TEST(Filter, ElementSkippedAfterItsContentHandsItsChildrenToItsParent) {
  FilteredParse f;
  f.filter->whatToShow = [] { return Variant(Show_Element); };
  // Elements complete innermost first: i, then b, then p. Skip the second one, b.
  f.filter->accept = [](clsDocument&, int32_t call) { return Variant(call == 2 ? Filter_Skip : Filter_Accept); };
  EXPECT_EQ(f.Run("<p>a<b>c<i>d</i></b>e</p>"), "p(\"a\" \"c\" i(\"d\") \"e\")");
}

TEST(Filter, NestedElementsSkippedAfterTheirContentLeaveAllTheirContentInOrder) {
  FilteredParse f;
  f.filter->whatToShow = [] { return Variant(Show_Element); };
  // Completed in the order i, b, a, p: skip b and a, keep i and p.
  f.filter->accept = [](clsDocument&, int32_t call) {
    return Variant(call == 2 || call == 3 ? Filter_Skip : Filter_Accept);
  };
  EXPECT_EQ(f.Run("<p>0<a>1<b>2<i>3</i>4</b>5</a>6</p>"), "p(\"0\" \"1\" \"2\" i(\"3\") \"4\" \"5\" \"6\")");
  EXPECT_EQ(Nodes(*f.doc).ElementCount(), 9);
}

TEST(Filter, RejectedAfterContentRemovesTheWholeSubtree) {
  FilteredParse f;
  f.filter->whatToShow = [] { return Variant(Show_Element); };
  f.filter->accept = [](clsDocument&, int32_t call) { return Variant(call == 2 ? Filter_Reject : Filter_Accept); };
  EXPECT_EQ(f.Run("<p>a<b>c<i>d</i></b>e</p><q>z</q>"), "p(\"a\" \"e\") q(\"z\")");
  // the table holds no trace of the removed nodes
  EXPECT_EQ(Nodes(*f.doc).ElementCount(), 5);
}

TEST(Filter, InterruptStopsAtTheNextTagAndKeepsWhatWasBuilt) {
  FilteredParse f;
  f.filter->start = [](Ref<clsElement> e) { return Variant(e->NodeName() == u"b" ? Filter_Interrupt : Filter_Accept); };
  EXPECT_EQ(f.Run("<p>a<b>c</b>d</p>"), "p \"a\" b");
}

TEST(Filter, WhatToShowChoosesTheKindsAsked) {
  struct Case {
    int32_t show;
    int accepts;  // AcceptNode calls for "<p>t<!--c--></p>": text, comment, p
    int starts;
  } cases[] = {{Show_All, 3, 1}, {Show_Text, 1, 0}, {Show_Comment, 1, 0}, {Show_Element, 1, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    FilteredParse f;
    f.filter->whatToShow = [&] { return Variant(c.show); };
    f.Run("<p>t<!--c--></p>");
    EXPECT_EQ(f.filter->acceptCalls, c.accepts) << c.show;
    EXPECT_EQ(f.filter->startCalls, c.starts) << c.show;
  }
}

TEST(Filter, FailingOrOddFiltersNeverStopAParse) {
  const std::string expected = "p(\"a\" b(\"c\"))";
  std::vector<std::function<void(TestFilter&)>> setups = {
      [](TestFilter&) {},  // no WhatToShow: every node is asked
      [](TestFilter& t) { t.whatToShow = [] { return Variant(u"not a number"); }; },
      [](TestFilter& t) { t.accept = [](clsDocument&, int32_t) -> Variant { Raise(ErrorNumber::InvalidCall); }; },
      [](TestFilter& t) { t.accept = [](clsDocument&, int32_t) { return Variant(u"text"); }; },
      [](TestFilter& t) { t.start = [](Ref<clsElement>) { return Variant(99); }; },
      [](TestFilter& t) { t.start = [](Ref<clsElement>) { return Variant(); }; },
  };
  for (size_t i = 0; i < setups.size(); ++i) {
    FilteredParse f;
    setups[i](*f.filter);
    EXPECT_EQ(f.Run("<p>a<b>c</b></p>"), expected) << "setup " << i;
  }
}

TEST(Filter, AParseStartedFromInsideTheFilterIsRefused) {
  FilteredParse f;
  int32_t innerError = 0;
  f.filter->start = [&](Ref<clsElement>) {
    try {
      f.parser->ParseString(u"<x>");
    } catch (const Error& e) {
      innerError = e.Number();
    }
    return Variant(Filter_Accept);
  };
  EXPECT_EQ(f.Run("<p>a</p>"), "p(\"a\")");
  EXPECT_EQ(innerError, 5);
  EXPECT_FALSE(f.parser->Busy());
}

TEST(Filter, AFilterThatEmptiesTheTableMidParseLeavesEveryTextReadable) {
  FilteredParse f;
  f.filter->start = [](Ref<clsElement> e) {
    e->OwnerDocument()->ElementCount(-1);
    return Variant(Filter_Reject);
  };
  f.Run("<a>x<b>yy</b>zzz");
  const NodeTable& nodes = Nodes(*f.doc);
  std::u16string all;
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) all += nodes[i].Name.Str() + nodes[i].Value.Str();
  EXPECT_NE(all.find(u"zzz"), std::u16string::npos);
}

TEST(Scanner, StartPositionsOutsideTheTextAndStrayParentsAreHarmless) {
  Ref<clsDocument> doc = Parse("<p>");
  for (int32_t start : {INT32_MIN, -5, 0, 4, 5, INT32_MAX - 1, INT32_MAX}) {
    ParserAccess::ParseInto(SharedParser(), *doc, u"ab<i>c", start, 0);
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "") << start;
  }
  ParserAccess::ParseInto(SharedParser(), *doc, u"<u>t</u>", 1, 999);  // a parent that is no node
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_EQ(Nodes(*doc)[Nodes(*doc).ElementCount() - 1].ParentIndex, -1);
}

TEST(Filter, SkippingManyNodesKeepsTheTableConsistent) {
  FilteredParse f;
  f.filter->whatToShow = [] { return Variant(Show_Text | Show_Element); };
  f.filter->accept = [](clsDocument& doc, int32_t) {
    // skip every text "x" (the node just completed is the last record)
    const NodeTable& nodes = Nodes(doc);
    const NodeRecord& last = nodes[nodes.ElementCount()];
    return Variant(last.NodeType == DOMText && last.Value.View() == u"x" ? Filter_Skip : Filter_Accept);
  };
  std::string markup;
  for (int i = 0; i < 2000; ++i) markup += "<s>x<i>y</i></s>z";
  const std::string tree = f.Run(markup);
  EXPECT_EQ(tree.substr(0, 16), "s(i(\"y\")) \"z\" s(");
  EXPECT_EQ(Nodes(*f.doc).ElementCount(), 2000 * 4);
}

}  // namespace
}  // namespace brindle::test

namespace brindle::test {
namespace {

TEST(Scanner, TextRunsOfEveryLengthAndShapeKeepTheirUnits) {
  // Text runs are copied while the '<' that ends them is looked for: every length up to 40 with a reference
  // before, at or after each place, in the same group of eight as the '<' or not, plus runs that an end tag
  // standing in the text or a start tag without '>' continue. Many of them, so that the arena's chunks end
  // inside some. Each run's value is what was put there.
  std::string markup;
  std::vector<std::string> expected;
  for (int round = 0; round < 12; ++round) {
    for (int length = 1; length <= 40; ++length) {
      for (int at = -1; at < length; at += 3) {
        std::string run, value;
        for (int k = 0; k < length; ++k) {
          const char c = static_cast<char>('a' + (k + round) % 26);
          if (k == at) {
            run += "&amp;";
            value += '&';
          } else {
            run += c;
            value += c;
          }
        }
        markup += "<p>" + run + "</p>";
        expected.push_back(value);
      }
    }
  }
  markup += "<p>a</x>b</p><p>c&lt;d</p><p>e&f</p><p>tail<i";
  for (const char* run : {"a</x>b", "c<d", "e&f", "tail<i"}) expected.push_back(run);
  Ref<clsDocument> doc = Parse(markup);
  const NodeTable& nodes = Nodes(*doc);
  std::vector<std::string> values;
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i)
    if (nodes[i].NodeType == DOMText) values.push_back(S(nodes[i].Value.View()));
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

TEST(Scanner, ControlUnitsInsideTagsAreOrdinaryUnits) {
  // Only space, tab, line feed, form feed and carriage return separate; the units 0 to 31 are name units.
  const std::u16string markup(u"<i\0\x01\x0b=>x</i\0\x01\x0b=>", 16);
  Ref<clsDocument> doc = SharedParser().ParseString(markup);
  const NodeTable& nodes = Nodes(*doc);
  ASSERT_EQ(nodes[0].ChildCount(), 1);
  const NodeRecord& i = nodes[nodes[0].Children()[0]];
  EXPECT_EQ(i.Name.View(), std::u16string_view(u"i\0\x01\x0b=", 5));
  EXPECT_EQ(i.ChildCount(), 1);
  EXPECT_NE(i.EndTag, 0);
}

}  // namespace
}  // namespace brindle::test
