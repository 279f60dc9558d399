// Any sequence of 16-bit units parses, without a crash or a hang, into a table whose links agree.

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace brindle::test {
namespace {

std::u16string Repeat(std::u16string_view piece, size_t times) {
  std::u16string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Ref<clsDocument> ParseUnits(const std::u16string& text) {
  Ref<clsDocument> doc = SharedParser().ParseString(text);
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  return doc;
}

TEST(BadInput, RandomUnits) {
  // Mostly markup characters, so that tags, quotes, references and comments meet in every combination.
  const std::u16string alphabet = u"<<<>>//!!--[]\"\"''&&;;#x=?  ab\r\nDOCTYPE";
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::u16string text(4000 + seed * 100, u' ');
    for (char16_t& c : text) {
      const uint32_t r = rng();
      c = (r & 7) == 0 ? static_cast<char16_t>(rng()) : alphabet[r % alphabet.size()];
    }
    SCOPED_TRACE(seed);
    ParseUnits(text);
  }
}

TEST(BadInput, EveryPrefixOfRealPages) {
  const std::filesystem::path dir = CorpusDir() / "dir" / "postgresql-15";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not present";
  for (const char* page : {"acronyms.html", "sql-abort.html", "tutorial-start.html"}) {
    const std::filesystem::path file = dir / page;
    if (!std::filesystem::exists(file)) continue;
    const std::u16string text = BytesToText(ReadFile(file.string()));
    SCOPED_TRACE(page);
    // Every prefix up to 4,000 units, then every 7th: each cut lands inside some tag, quote or reference.
    for (size_t len = 0; len <= text.size(); len += len < 4000 ? 1 : 7) {
      Ref<clsDocument> doc = SharedParser().ParseString(std::u16string_view(text).substr(0, len));
      const std::string broken = CheckInvariants(Nodes(*doc));
      if (!broken.empty()) FAIL() << "prefix " << len << ": " << broken;
    }
  }
}

TEST(BadInput, AMillionUnclosedTags) {
  Ref<clsDocument> doc = ParseUnits(Repeat(u"<br>", 1000000));
  const NodeTable& nodes = Nodes(*doc);
  EXPECT_EQ(nodes.ElementCount(), 1000000);
  EXPECT_EQ(nodes[0].ChildCount(), 1000000);  // each br emptied into the document, in order
  EXPECT_EQ(nodes[1000000].ChildCount(), 0);
}

TEST(BadInput, AMillionNestedElements) {
  const size_t depth = 1000000;
  Ref<clsDocument> doc = ParseUnits(Repeat(u"<div>", depth) + u"deep" + Repeat(u"</div>", depth));
  const NodeTable& nodes = Nodes(*doc);
  ASSERT_EQ(nodes.ElementCount(), static_cast<int32_t>(depth) + 1);
  int32_t levels = 0;
  for (int32_t i = 0; nodes[i].ChildCount() > 0; i = nodes[i].Children()[0]) ++levels;
  EXPECT_EQ(levels, static_cast<int32_t>(depth) + 1);
  EXPECT_EQ(nodes[static_cast<int32_t>(depth) + 1].Value.View(), u"deep");

  // Without end tags every div is emptied into the document.
  Ref<clsDocument> flat = ParseUnits(Repeat(u"<div>", depth));
  EXPECT_EQ(Nodes(*flat)[0].ChildCount(), static_cast<int32_t>(depth));
}

TEST(BadInput, AMillionLessThanSigns) {
  Ref<clsDocument> doc = ParseUnits(Repeat(u"<", 1000000));
  EXPECT_EQ(DescribeTop(*doc).size(), 1000002u);  // one text node
  Ref<clsDocument> opened = ParseUnits(Repeat(u"<", 1000000) + u">");
  EXPECT_EQ(Nodes(*opened).ElementCount(), 1);  // one element with a very long name
}

TEST(BadInput, UnmatchedEndTagsInsideManyOpenElements) {
  Ref<clsDocument> doc = ParseUnits(Repeat(u"<a>", 100000) + Repeat(u"</x>", 100000));
  const NodeTable& nodes = Nodes(*doc);
  EXPECT_EQ(nodes.ElementCount(), 100001);
  EXPECT_EQ(nodes[100001].Value.Length(), 400000);  // every end tag stayed text
}

TEST(BadInput, UnterminatedQuotes) {
  // Quotes that never close, quotes that close in the next tag, and end tags whose '>' search crosses the
  // quotes of the ones after them.
  const std::u16string cases[] = {
      Repeat(u"<a title=\"x", 100000),           Repeat(u"<a title=\"x>", 100000),
      Repeat(u"<a b='", 50000) + u">",           Repeat(u"</a '", 100000) + u">",
      u"<a>" + Repeat(u"</a \"", 100000) + u">", Repeat(u"'\"", 100000) + u"<p " + Repeat(u"'\"", 100000),
  };
  for (const std::u16string& text : cases) ParseUnits(text);
}

TEST(BadInput, LongRunsOfReferencesAndLineBreaks) {
  ParseUnits(Repeat(u"&", 200000) + u";");
  ParseUnits(u"<a " + Repeat(u"&#", 100000) + u">");
  ParseUnits(Repeat(u"</", 1000) + Repeat(u"\r", 100000) + u">");
  Ref<clsDocument> doc = ParseUnits(u"<a>" + Repeat(u"&#1", 100000) + u";</a>");
  EXPECT_EQ(DescribeTop(*doc).substr(0, 8), "a(\"&#1&#");
}

}  // namespace
}  // namespace brindle::test

namespace brindle::test {
namespace {

TEST(BadInput, StrayEndTagsUnderALongOpenNameMatchAsUsual) {
  // Thousands of '</' before one '>' under an open element with a long name: past a budget of work, end tags
  // are matched by the length and hash of their decoded names. What follows must match exactly as before.
  const std::u16string name(5000, u'n');
  const std::u16string tail =
      u"<a>1</a><b&#32;c>2</b&#32;c><d>3</d\r\n><e><e>4</e>5</e><f><g>6</f>7</F>"
      u"<x&amp;y>8</x&amp;y><h>9</h &><i>10</i\r><j>11</&#106;><k>12</k&#13;&#10;>"
      u"<s\r\nt>13</s><u>14</u><v&#x1F600;w>15</v&#128512;w><y&#x10FFFF;>16</y&#1114111;>";
  const std::u16string burn = Repeat(u"</", 2000) + u">";
  Ref<clsDocument> withBurn = ParseUnits(u"<" + name + u">" + burn + tail + u"</" + name + u">");
  Ref<clsDocument> plain = ParseUnits(u"<" + name + u">x" + tail + u"</" + name + u">");
  const auto content = [](clsDocument& doc) {
    const NodeTable& nodes = Nodes(doc);
    std::string out;
    const auto children = nodes[1].Children();
    for (size_t i = 1; i < children.size(); ++i) out += Describe(nodes, children[i]) + " ";
    return out;
  };
  EXPECT_EQ(Nodes(*withBurn)[0].ChildCount(), 1) << "the long element is closed by its end tag";
  EXPECT_EQ(content(*withBurn), content(*plain));
  EXPECT_EQ(content(*plain),
            "a(\"1\") b c(\"2\") d(\"3\") e(e(\"4\") \"5\") f(g \"6\") \"7</F>\" x&y(\"8\") h \"9</h &>\" "
            "i(\"10\") j(\"11\") k \"12</k\r\n>\" s[t=](\"13\") u(\"14\") v\U0001F600w(\"15\") "
            "y\U0010FFFF(\"16\") ");
}

}  // namespace
}  // namespace brindle::test
