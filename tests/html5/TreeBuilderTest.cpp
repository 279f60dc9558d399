// The HTML5 tree builder's records (namespaces, foreign attributes, the doctype, template contents kept out of
// the tree), its fragment entry point, its parse errors, and its time on the inputs that make a naive builder
// quadratic.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/table/NodeType.h>

#include "../TableInvariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

using html5::ParseHtml5;

// The first element named `name` under `from`, children before siblings, template contents not entered.
int32_t FindElement(const NodeTable& nodes, int32_t from, std::u16string_view name) {
  std::vector<int32_t> todo{from};
  while (!todo.empty()) {
    const int32_t n = todo.back();
    todo.pop_back();
    if (nodes[n].NodeType == DOMElement && nodes[n].Name.View() == name) return n;
    const auto kids = nodes[n].Children();
    for (size_t i = kids.size(); i-- > 0;) todo.push_back(kids[i]);
  }
  return -1;
}

TEST(Html5TreeBuilder, ForeignElementsAndAttributesCarryTheirNamespace) {
  NodeTable nodes;
  const auto r = ParseHtml5(nodes,
                            u"<svg viewbox='0 0 1 1' xlink:href=a><foreignobject><p>x</p></foreignobject>"
                            u"</svg><math definitionurl=d><mi>y</mi></math>");
  EXPECT_EQ(CheckInvariants(nodes), "");
  const int32_t svg = FindElement(nodes, r.Document, u"svg");
  ASSERT_GE(svg, 0);
  EXPECT_EQ(nodes[svg].Namespace, static_cast<uint8_t>(ElementNamespace::Svg));
  ASSERT_EQ(nodes[svg].AttributeCount(), 2);
  EXPECT_EQ(nodes[svg].Attributes()[0].Name.View(), u"viewBox");
  EXPECT_EQ(nodes[svg].Attributes()[0].Namespace, 0);
  EXPECT_EQ(nodes[svg].Attributes()[1].Name.View(), u"xlink:href");
  EXPECT_EQ(nodes[svg].Attributes()[1].Namespace, static_cast<uint8_t>(AttributeNamespace::XLink));
  const int32_t fo = FindElement(nodes, svg, u"foreignObject");
  ASSERT_GE(fo, 0);
  const int32_t p = FindElement(nodes, fo, u"p");
  ASSERT_GE(p, 0);
  EXPECT_EQ(nodes[p].Namespace, static_cast<uint8_t>(ElementNamespace::Html));
  const int32_t mi = FindElement(nodes, r.Document, u"mi");
  ASSERT_GE(mi, 0);
  EXPECT_EQ(nodes[mi].Namespace, static_cast<uint8_t>(ElementNamespace::MathMl));
  EXPECT_EQ(nodes[nodes[mi].ParentIndex].Attributes()[0].Name.View(), u"definitionURL");
}

TEST(Html5TreeBuilder, DoctypeKeepsItsIdentifiersAndSetsTheMode) {
  struct Row {
    std::u16string_view text;
    html5::QuirksMode mode;
    std::u16string_view dump;
  } rows[] = {
      {u"<!DOCTYPE html>", html5::QuirksMode::NoQuirks, u"| <!DOCTYPE html>\n"},
      {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">", html5::QuirksMode::Quirks,
       u"| <!DOCTYPE html \"-//W3C//DTD HTML 3.2 Final//EN\" \"\">\n"},
      {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x\">", html5::QuirksMode::LimitedQuirks,
       u"| <!DOCTYPE html \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x\">\n"},
      {u"<p>", html5::QuirksMode::Quirks, u""},
  };
  for (const Row& row : rows) {
    NodeTable nodes;
    const auto r = ParseHtml5(nodes, row.text);
    EXPECT_EQ(r.Quirks, row.mode) << std::string(row.text.begin(), row.text.end());
    const std::u16string dump = html5::DumpTree(nodes, r.Document);
    EXPECT_EQ(dump.substr(0, row.dump.size()), row.dump);
  }
}

TEST(Html5TreeBuilder, TemplateContentsStayOutOfTheTree) {
  NodeTable nodes;
  const auto r = ParseHtml5(nodes, u"<template><p id=inside>x</p></template><p id=outside>");
  EXPECT_EQ(CheckInvariants(nodes), "");
  const int32_t t = FindElement(nodes, r.Document, u"template");
  ASSERT_GE(t, 0);
  EXPECT_EQ(nodes[t].ChildCount(), 0);
  const int32_t content = nodes.TemplateContent(t);
  ASSERT_GE(content, 0);
  EXPECT_EQ(nodes[content].NodeType, DOMDocumentFragment);
  EXPECT_EQ(nodes[content].ParentIndex, -1);
  // The walk from the document meets one p only: the one outside the template.
  int ps = 0;
  std::vector<int32_t> todo{r.Document};
  while (!todo.empty()) {
    const int32_t n = todo.back();
    todo.pop_back();
    if (nodes[n].Name.View() == u"p") ++ps;
    for (int32_t c : nodes[n].Children()) todo.push_back(c);
  }
  EXPECT_EQ(ps, 1);
  EXPECT_GE(FindElement(nodes, content, u"p"), 0);
}

TEST(Html5TreeBuilder, FragmentNodesGoUnderTheGivenParent) {
  NodeTable nodes;
  const int32_t root = nodes.AddNode(u"html", 0, -1, DOMElement, false, u"");
  const int32_t before = nodes.AddNode(u"#text", 0, root, DOMText, true, u"kept");
  const std::vector<int32_t> made =
      html5::ParseHtml5Fragment(nodes, root, u"<td>a</td>b<tr>", {u"tr", ElementNamespace::Html});
  EXPECT_EQ(CheckInvariants(nodes), "");
  ASSERT_EQ(made.size(), 2u);  // the cell, then "b" put out of the row (the fragment has no table)
  EXPECT_EQ(nodes[made[0]].Name.View(), u"td");
  EXPECT_EQ(nodes[made[1]].Value.View(), u"b");
  EXPECT_EQ(nodes[root].Children()[0], before);
  const std::vector<int32_t> raw =
      html5::ParseHtml5Fragment(nodes, root, u"<b>&amp;</b>", {u"textarea", ElementNamespace::Html});
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(nodes[raw[0]].Value.View(), u"<b>&</b>");
}

TEST(Html5TreeBuilder, ScriptingDecidesHowNoscriptReads) {
  for (const bool scripting : {false, true}) {
    NodeTable nodes;
    html5::Html5Options options;
    options.Scripting = scripting;
    const auto r = ParseHtml5(nodes, u"<body><noscript><b>x</b></noscript>", options);
    const int32_t b = FindElement(nodes, r.Document, u"b");
    EXPECT_EQ(b >= 0, !scripting);
  }
}

// Each input's parse errors, the tokenizer's and the tree builder's, in the order of the input: a tag's at its '<',
// a text's at the unit at fault, the end of the input's after its last unit.
TEST(Html5TreeBuilder, ParseErrorsAreNamedAndPlaced) {
  struct Row {
    std::u16string_view text;
    std::string expected;  // "line:column name" each, joined by ", "
  } rows[] = {
      {u"<!DOCTYPE html>\n<p>x", ""},
      {u"<p>x", "1:1 missing-doctype"},
      {u"\n  x", "2:3 missing-doctype"},
      {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "1:1 non-conforming-doctype"},
      {u"<!DOCTYPE html><!DOCTYPE html>", "1:16 unexpected-doctype"},
      {u"<!DOCTYPE html><body><caption>", "1:22 unexpected-start-tag"},
      {u"<!DOCTYPE html>\r\n\r\n</div></p>", "3:1 unexpected-end-tag, 3:7 unexpected-end-tag"},
      {u"<!DOCTYPE html><frameset>\n x</frameset>", "2:2 unexpected-text"},
      {u"<!DOCTYPE html><p>a\u0000"sv, "1:20 unexpected-null-character, 1:20 ignored-null-character"},
      {u"<!DOCTYPE html><h1><h2>", "1:20 start-tag-closes-open-element, 1:24 eof-with-open-elements"},
      {u"<!DOCTYPE html><div><span></div>", "1:27 end-tag-closes-open-elements"},
      {u"<!DOCTYPE html><b><i></b>", "1:22 misnested-formatting-element"},
      {u"<!DOCTYPE html><a><a>", "1:19 misnested-formatting-element, 1:22 eof-with-open-elements"},
      {u"<!DOCTYPE html><table>\n  x<td>",
       "2:3 foster-parenting, 2:4 unexpected-start-tag, 2:8 eof-with-open-elements"},
      {u"<!DOCTYPE html><svg><g></svg><svg><p>", "1:24 end-tag-closes-open-elements, 1:35 html-tag-in-foreign-content"},
      {u"<!DOCTYPE html><div/><br/><svg/>",
       "1:16 non-void-html-element-start-tag-with-trailing-solidus, 1:33 eof-with-open-elements"},
      {u"<!DOCTYPE html><title>x", "1:24 eof-with-open-elements"},
      // A tag over several lines: the tokenizer's error inside it, then the builder's at its '<', put in order.
      {u"<!DOCTYPE html>\n<caption\n a=1 a=2>", "2:1 unexpected-start-tag, 3:7 duplicate-attribute"},
      // select: an option an implied end tag cannot close, an input that closes the select, a nested select.
      {u"<!DOCTYPE html><select><option><div><option>", "1:37 unexpected-start-tag, 1:45 eof-with-open-elements"},
      {u"<!DOCTYPE html><select><input><select><select>",
       "1:24 start-tag-closes-open-element, 1:39 unexpected-start-tag"},
  };
  for (const Row& row : rows) {
    NodeTable nodes;
    std::vector<html5::Html5Error> errors;
    html5::Html5Options options;
    options.Errors = &errors;
    ParseHtml5(nodes, row.text, options);
    std::string got;
    for (const html5::Html5Error& e : errors)
      got += (got.empty() ? "" : ", ") + std::to_string(e.Line) + ":" + std::to_string(e.Column) + " " + e.Name;
    EXPECT_EQ(got, row.expected) << std::string(row.text.begin(), row.text.end());
  }
}

// The errors placed inside a text are placed at their unit and in input order whatever the line breaks are: each
// input is parsed as written (LF), with CR LF and with lone CRs, and all three give the errors listed. A text that
// holds a CR is rewritten by the tokenizer (as is one with a NUL read as U+FFFD or a character reference), so its
// units are no longer those of the input.
TEST(Html5TreeBuilder, ErrorsInsideTextStayInPlaceWithAnyLineBreaks) {
  const std::u16string longRun(21, u'a');
  struct Row {
    std::u16string text;
    std::string expected;  // "line:column name" each, joined by ", "
  } rows[] = {
      {u"<p>\nab\0c\n"s, "1:1 missing-doctype, 2:3 unexpected-null-character, 2:3 ignored-null-character"},
      {u"<frameset></frameset>\n\n  x", "1:1 missing-doctype, 3:3 unexpected-text"},
      // A line break at the very start and at the very end of the text, a NUL right after one.
      {u"<!DOCTYPE html><p>\n\0x\n"s, "2:1 unexpected-null-character, 2:1 ignored-null-character"},
      {u"<!DOCTYPE html><p>\n\n\0\0\n</p>\n\0"s,
       "3:1 unexpected-null-character, 3:1 ignored-null-character, 3:2 unexpected-null-character, "
       "3:2 ignored-null-character, 5:1 unexpected-null-character, 5:1 ignored-null-character"},
      // Long texts, read in groups of units, with NULs on either side of the groups' bounds.
      {u"<!DOCTYPE html><p>\n"s + longRun + u"\0\n"s + longRun.substr(0, 7) + u"\0\0"s + longRun + u"\n\0"s,
       "2:22 unexpected-null-character, 2:22 ignored-null-character, 3:8 unexpected-null-character, "
       "3:8 ignored-null-character, 3:9 unexpected-null-character, 3:9 ignored-null-character, "
       "4:1 unexpected-null-character, 4:1 ignored-null-character"},
      // Character references before the NUL, in the same text.
      {u"<!DOCTYPE html><p>&amp;\n&#x1F600;&lt\0"s,
       "2:13 missing-semicolon-after-character-reference, 2:13 unexpected-null-character, "
       "2:13 ignored-null-character"},
      // In foreign content a NUL becomes U+FFFD; text after a CDATA section joins it.
      {u"<!DOCTYPE html><svg>\na\0\n<![CDATA[\n]]>b\n\0</svg>"s,
       "2:2 unexpected-null-character, 2:2 ignored-null-character, 5:1 unexpected-null-character, "
       "5:1 ignored-null-character"},
      // The text errors of the other insertion modes.
      {u"<!DOCTYPE html><table>\n\0\n x</table>"s,
       "2:1 unexpected-null-character, 2:1 ignored-null-character, 3:2 foster-parenting"},
      {u"<!DOCTYPE html><html><body></body></html>\n\n x", "3:2 unexpected-text"},
      {u"<!DOCTYPE html><body></body>\n\n x", "3:2 unexpected-text"},
      {u"<!DOCTYPE html><frameset>\n\n x", "3:2 unexpected-text, 3:3 eof-with-open-elements"},
  };
  for (const Row& row : rows) {
    for (const std::u16string_view lineBreak : {u"\n"sv, u"\r\n"sv, u"\r"sv}) {
      std::u16string text;
      for (const char16_t c : row.text) text.append(c == u'\n' ? lineBreak : std::u16string_view(&c, 1));
      NodeTable nodes;
      std::vector<html5::Html5Error> errors;
      html5::Html5Options options;
      options.Errors = &errors;
      ParseHtml5(nodes, text, options);
      std::string got;
      for (const html5::Html5Error& e : errors)
        got += (got.empty() ? "" : ", ") + std::to_string(e.Line) + ":" + std::to_string(e.Column) + " " + e.Name;
      EXPECT_EQ(got, row.expected) << std::string(row.text.begin(), row.text.end()) << " with line breaks "
                                   << (lineBreak == u"\n"   ? "LF"
                                       : lineBreak == u"\r" ? "CR"
                                                            : "CR LF");
    }
  }
}

// Inputs that cost a naive builder time quadratic in n: each is parsed at n and 10 n, and the time must grow by
// no more than 25 times (quadratic work grows 100 times; the best of three runs each, so that a busy machine does
// not decide, and room above 10 for caches that hold the small input and not the large one).
TEST(Html5TreeBuilder, WorstCasesStayLinear) {
  const auto repeat = [](std::u16string_view piece, size_t n) {
    std::u16string s;
    s.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
  };
  struct Input {
    const char* name;
    std::function<std::u16string(size_t)> make;
  } inputs[] = {
      {"nested div", [&](size_t n) { return repeat(u"<div>", n); }},
      {"unclosed a", [&](size_t n) { return repeat(u"<a>", n); }},
      {"unclosed b", [&](size_t n) { return repeat(u"<b>", n); }},
      {"unclosed p", [&](size_t n) { return repeat(u"<p>", n); }},
      {"unclosed li", [&](size_t n) { return repeat(u"<li>", n); }},
      {"b i then x</b>", [&](size_t n) { return repeat(u"<b><i>", n) + repeat(u"x</b>", n); }},
      {"reconstruction", [&](size_t n) { return repeat(u"<b i>", n) + repeat(u"<i i>", n) + repeat(u"x</b>", n); }},
      {"foster parenting", [&](size_t n) { return u"<table>" + repeat(u"t<span></span>", n); }},
      {"foster-parented text runs", [&](size_t n) { return u"<table><tr>" + repeat(u"a<td></td>", n); }},
      {"attributes",
       [&](size_t n) {
         std::u16string s = u"<body><body";
         for (size_t i = 0; i < n; ++i) {
           const std::string a = " a" + std::to_string(i);
           s.append(a.begin(), a.end());
         }
         return s + u">";
       }},
      {"svg and math switches", [&](size_t n) { return repeat(u"<svg><desc><math><mi>", n); }},
      {"nested template", [&](size_t n) { return repeat(u"<template>", n); }},
      {"unknown end tags", [&](size_t n) { return repeat(u"<span>", n) + repeat(u"</foo>", n); }},
      {"misnested formatting", [&](size_t n) { return repeat(u"<a><div></a>", n); }},
      {"formatting elements none alike",
       [&](size_t n) {
         std::u16string s;
         for (size_t i = 0; i < n; ++i) {
           const std::string tag = "<b a" + std::to_string(i) + "><b>";
           s.append(tag.begin(), tag.end());
         }
         return s + repeat(u"<a></a></i>", n);
       }},
      {"p in scope behind a bound",
       [&](size_t n) { return u"<p><object>" + repeat(u"<span>", n) + repeat(u"<div></div>", n); }},
      {"li behind a special element",
       [&](size_t n) { return u"<li><section>" + repeat(u"<span>", n) + repeat(u"<li></li>", n); }},
      {"end tag behind a special element",
       [&](size_t n) { return u"<span><div>" + repeat(u"<i>", n) + repeat(u"</span>", n); }},
      {"foreign end tags", [&](size_t n) { return u"<svg>" + repeat(u"<g>", n) + repeat(u"</x>", n); }},
      {"body end tags", [&](size_t n) { return repeat(u"<div>", n) + repeat(u"</body>", n); }},
      {"foster parenting in a deep stack",
       [&](size_t n) { return repeat(u"<div>", n) + u"<table>" + repeat(u"x<span></span>", n); }},
      {"adoption under many elements",
       [&](size_t n) { return u"<b>" + repeat(u"<span>", n) + u"<div>" + repeat(u"<span>", n) + u"</b>"; }},
      {"options behind elements in a select",
       [&](size_t n) { return u"<select>" + repeat(u"<div>", n) + repeat(u"<option>x<hr>", n); }},
      {"selected options copied",
       [&](size_t n) {
         return u"<select><button><selectedcontent></selectedcontent></button>" +
                repeat(u"<option selected><b>x</b></option>", n);
       }},
      {"nested selects", [&](size_t n) { return repeat(u"<select><svg><foreignObject>", n) + repeat(u"<i>", n); }},
  };
  const size_t n = 10000;
  for (const Input& input : inputs) {
    double times[2] = {1e30, 1e30};
    // A quadratic shape takes 100 times as long at 10 n; a linear one 10 times, but the deeper trees of 10 n miss
    // the caches more, and a loaded machine (the suite runs two tests at a time) stretched single measurements to
    // 28: the bound is 40, and a shape is measured again (keeping the best times) before it counts as failed.
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (int k = 0; k < 2; ++k) {
        const std::u16string text = input.make(k == 0 ? n : 10 * n);
        for (int run = 0; run < 3; ++run) {
          NodeTable nodes;
          const auto start = std::chrono::steady_clock::now();
          ParseHtml5(nodes, text);
          times[k] =
              std::min(times[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          if (run == 0 && attempt == 0) {
            EXPECT_EQ(CheckInvariants(nodes), "") << input.name;
          }
        }
      }
      // Below a millisecond at n the ratio is noise.
      if (times[1] <= 40 * std::max(times[0], 1e-3)) break;
    }
    EXPECT_LE(times[1], 40 * std::max(times[0], 1e-3))
        << input.name << ": " << times[0] << " s at n, " << times[1] << " s at 10 n";
  }
}

}  // namespace
}  // namespace brindle::test
