// The writer's HTML5 form: what it writes for each kind of node and the escaping of text and values (both
// outputs, which must agree), and the html5lib serializer tests, run as trees: each token stream is built into a
// table, written, and the markup read back must give the tree the expected markup gives.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/serializer/MarkupWriter.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>
#include <brindle/text/TextConvert.h>

#include "../html5/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using html5::DumpTree;
using html5::ParseHtml5;

// The HTML5 markup of node `index`, checked to be the same in both outputs.
std::u16string WriteHtml5(const NodeTable& nodes, int32_t index) {
  const MarkupWriter writer(nodes, nullptr, MarkupForm::Html5);
  std::u16string units;
  writer.WriteNode(index, units);
  std::string bytes;
  writer.WriteNodeUtf8(index, bytes);
  EXPECT_EQ(bytes, ToUtf8(units)) << "the two outputs differ";
  return units;
}

// The HTML5 markup of the children of a parsed document's <body>.
std::u16string BodyMarkup(std::u16string_view source) {
  NodeTable nodes;
  const int32_t doc = ParseHtml5(nodes, source).Document;
  const int32_t html = nodes[doc].Children().back();
  const int32_t body = nodes[html].Children().back();
  std::u16string out;
  for (int32_t c : nodes[body].Children()) out += WriteHtml5(nodes, c);
  return out;
}

TEST(Html5Writer, WritesEachKindOfContent) {
  struct Case {
    std::u16string_view source, written;
  };
  const Case cases[] = {
      // Text escapes '&', '<', '>' and the no-break space only; values add the quotation mark, in quotes always.
      {u"<p title='a&amp;b\"c&lt;d>e&nbsp;f\u00e9'>x&amp;y&lt;z>&nbsp;\"'\u00e9\U0001F600</p>",
       u"<p title=\"a&amp;b&quot;c&lt;d&gt;e&nbsp;f\u00e9\">x&amp;y&lt;z&gt;&nbsp;\"'\u00e9\U0001F600</p>"},
      {u"<span a b=''>long text with nothing to escape and a & in the end</span>",
       u"<span a=\"\" b=\"\">long text with nothing to escape and a &amp; in the end</span>"},
      // Void elements: no end tag; an element that is not void gets one even when empty.
      {u"<br><img src=a><input disabled><wbr><div></div><keygen>",
       u"<br><img src=\"a\"><input disabled=\"\"><wbr>"
       u"<div></div><keygen>"},
      // Raw-text elements keep their text as it stands; <noscript> (read without scripting) does not.
      {u"<xmp>a<b>&amp;</xmp><iframe>x&y</iframe><noembed><p></noembed><noscript>a&amp;b</noscript>",
       u"<xmp>a<b>&amp;</xmp><iframe>x&y</iframe><noembed><p></noembed><noscript>a&amp;b</noscript>"},
      // Foreign elements by their local name, foreign attributes by their prefixed name; a void name in SVG is
      // no void element.
      {u"<svg viewbox='0 0 1 1' xlink:href=u xml:lang=en xmlns:xlink=x><foreignobject><p>a</p></foreignobject>"
       u"<track></track><style>a&lt;b</style></svg><math><mi>x</mi></math>",
       u"<svg viewBox=\"0 0 1 1\" xlink:href=\"u\" xml:lang=\"en\" xmlns:xlink=\"x\"><foreignObject><p>a</p>"
       u"</foreignObject><track></track><style>a&lt;b</style></svg><math><mi>x</mi></math>"},
      // A template holds its contents; comments as they stand.
      {u"x<template><tr><td>a</td></tr><template>b</template></template><!--c-d-->",
       u"x<template><tr><td>a</td></tr><template>b</template></template><!--c-d-->"},
      // No line feed is added after <pre>, <textarea> or <listing>: the one the reader dropped is lost.
      {u"<pre>\n\nx</pre><textarea>\n\ny</textarea><pre>z</pre>",
       u"<pre>\nx</pre><textarea>\ny</textarea><pre>z</pre>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(BodyMarkup(c.source)), ToUtf8(c.written)) << ToUtf8(c.source);
}

TEST(Html5Writer, WritesDocumentsAndRecordsNoParseMakes) {
  NodeTable nodes;
  const int32_t doc =
      ParseHtml5(nodes, u"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01//EN'><title>a&lt;</title>x").Document;
  // The document type by its name only; <title> is escapable raw text, so its text is escaped.
  EXPECT_EQ(ToUtf8(WriteHtml5(nodes, doc)),
            "<!DOCTYPE html><html><head><title>a&lt;</title></head><body>x</body></html>");

  // Records only an object model makes: an instruction, and elements without namespace whose names a reader of
  // the described forms kept in capitals.
  NodeTable made;
  const int32_t root = made.AddNode(u"#document", 0, -1, DOMDocument, false, u"");
  made.AddNode(u"xml-stylesheet", 0, root, DOMProcessingInstruction, false, u"href=\"a\"");
  const int32_t div = made.AddNode(u"DIV", 0, root, DOMElement, false, u"");
  made.AddNode(u"BR", 0, div, DOMElement, false, u"");
  const int32_t script = made.AddNode(u"SCRIPT", 0, div, DOMElement, false, u"");
  made.AddNode(u"#text", 0, script, DOMText, false, u"a<b");
  EXPECT_EQ(ToUtf8(WriteHtml5(made, root)), "<?xml-stylesheet href=\"a\"><DIV><BR><SCRIPT>a<b</SCRIPT></DIV>");
}

TEST(Html5Writer, EscapeLanesAgreeWithTheUnitRule) {
  // Every unit in every lane: the writer finds what to escape eight units at a time, and checks the last few
  // one by one.
  for (const bool inValue : {false, true}) {
    for (uint32_t c = 0; c < 0x10000; ++c) {
      const char16_t unit = static_cast<char16_t>(c);
      const bool needs = chars::NeedsHtml5Escape(unit, inValue);
      char16_t units[lanes::kWidth];
      for (int lane = 0; lane < lanes::kWidth; ++lane) {
        std::fill(std::begin(units), std::end(units), u'a');
        units[lane] = unit;
        const uint32_t hit = lanes::Bits(chars::Html5EscapeLanes(lanes::Load(units), inValue));
        ASSERT_EQ(hit != 0, needs) << "unit " << c << " in lane " << lane;
        if (needs) {
          ASSERT_EQ(lanes::FirstLane(hit), lane);
        }
      }
    }
  }
  const std::u16string_view escaped = u"&<>\u00a0";
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    EXPECT_EQ(chars::NeedsHtml5Escape(unit, false), escaped.find(unit) != std::u16string_view::npos) << c;
    EXPECT_EQ(chars::NeedsHtml5Escape(unit, true), unit == u'"' || escaped.find(unit) != std::u16string_view::npos)
        << c;
  }
}

// The html5lib serializer tests.

namespace fs = std::filesystem;

fs::path SerializerTestsDir() {
  const char* fromEnvironment = std::getenv("BRINDLE_HTML5LIB_TESTS_DIR");
  return fs::path(fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_HTML5LIB_TESTS_DIR) / "serializer";
}

uint8_t NamespaceOf(const json::Value& uri) {
  if (uri.IsString() && uri.string == u"http://www.w3.org/2000/svg") return static_cast<uint8_t>(ElementNamespace::Svg);
  if (uri.IsString() && uri.string == u"http://www.w3.org/1998/Math/MathML")
    return static_cast<uint8_t>(ElementNamespace::MathMl);
  return static_cast<uint8_t>(ElementNamespace::Html);
}

void AddAttributes(NodeTable& nodes, int32_t element, const json::Value& attributes) {
  if (attributes.IsArray()) {
    for (const json::Value& a : attributes.items) {
      std::u16string name = a.Find(u"name")->string;
      const json::Value* ns = a.Find(u"namespace");
      if (ns && ns->IsString() && ns->string == u"http://www.w3.org/1999/xlink") name = u"xlink:" + name;
      nodes.AddAttribute(element, name, a.Find(u"value")->string, false);
    }
  } else {
    for (const json::Member& m : attributes.members) nodes.AddAttribute(element, m.name, m.value.string, false);
  }
}

// Builds the tree a token stream describes under a new document record; the open elements are left in `open`.
// False when the stream describes no tree (an end tag that closes no open element, a document type with
// identifiers, which the writer does not write).
bool BuildTree(NodeTable& nodes, const json::Value& tokens, std::vector<int32_t>& open) {
  open = {nodes.AddNode(u"#document", 0, -1, DOMDocument, false, u"")};
  for (const json::Value& t : tokens.items) {
    const std::u16string& kind = t.items[0].string;
    if (kind == u"StartTag" || kind == u"EmptyTag") {
      const bool empty = kind == u"EmptyTag";
      const json::Value& name = t.items[empty ? 1 : 2];
      const int32_t e = nodes.AddNode(name.string, 0, open.back(), DOMElement, false, u"");
      nodes[e].Namespace = empty ? 0 : NamespaceOf(t.items[1]);
      AddAttributes(nodes, e, t.items[empty ? 2 : 3]);
      if (!empty) open.push_back(e);
    } else if (kind == u"EndTag") {
      if (open.size() < 2 || nodes[open.back()].Name.View() != t.items[2].string) return false;
      open.pop_back();
    } else if (kind == u"Characters") {
      nodes.AddNode(u"#text", 0, open.back(), DOMText, false, t.items[1].string);
    } else if (kind == u"Comment") {
      nodes.AddNode(u"#comment", 0, open.back(), DOMComment, false, t.items[1].string);
    } else if (kind == u"Doctype") {
      for (size_t i = 2; i < t.items.size(); ++i)
        if (t.items[i].IsString() && !t.items[i].string.empty()) return false;
      nodes.AddNode(t.items[1].string, 0, open.back(), DOMDocumentType, false, u"");
    } else {
      return false;
    }
  }
  return true;
}

std::u16string DumpOfDocument(std::u16string_view markup) {
  NodeTable nodes;
  return DumpTree(nodes, ParseHtml5(nodes, markup).Document);
}

TEST(Html5Writer, Html5libSerializerTests) {
  const fs::path dir = SerializerTestsDir();
  if (!fs::exists(dir)) GTEST_SKIP() << "html5lib tests not present";
  size_t exact = 0, sameTree = 0, noTree = 0, treeOptions = 0, minimizedCases = 0, failed = 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json::Value root = json::Reader(text).Document();
    for (const json::Value& test : root.Find(u"tests")->items) {
      const std::string description = ToUtf8(test.Find(u"description")->string);
      // Options that change the tree the markup stands for (text stripped, a <meta> added, script text escaped)
      // are none of the writer's; the others only change the form (quotes, optional tags, a trailing solidus).
      if (const json::Value* options = test.Find(u"options")) {
        bool changesTree = false;
        for (const char16_t* option : {u"strip_whitespace", u"inject_meta_charset", u"escape_rcdata"})
          if (const json::Value* v = options->Find(option)) changesTree |= v->boolean;
        if (changesTree) {
          ++treeOptions;
          continue;
        }
      }
      NodeTable nodes;
      std::vector<int32_t> open;
      if (!BuildTree(nodes, *test.Find(u"input"), open)) {
        ++noTree;
        continue;
      }
      const std::u16string written = WriteHtml5(nodes, open.front());
      // The stream stops with elements open: the expected markup ends there, the tree's markup closes them.
      std::u16string closing;
      for (size_t i = open.size(); i-- > 1;) closing += u"</" + nodes[open[i]].Name.Str() + u">";
      bool same = false, exactly = false;
      for (const json::Value& expected : test.Find(u"expected")->items) {
        const std::u16string whole = expected.string + closing;
        exactly |= whole == written;
        same |= exactly || DumpOfDocument(whole) == DumpOfDocument(written);
      }
      // html5lib writes an attribute whose value is its name as a bare name by default, which reads back with
      // an empty value: another tree.
      bool minimized = false;
      for (int32_t i = 0; i <= nodes.ElementCount(); ++i)
        for (const AttributeRecord& a : nodes[i].Attributes()) minimized |= a.Name.View() == a.Value.View();
      if (!same && minimized) {
        ++minimizedCases;
        continue;
      }
      exact += exactly;
      sameTree += same && !exactly;
      if (!same) {
        ++failed;
        ADD_FAILURE() << file.filename() << ": " << description << ": wrote " << ToUtf8(written);
      }
    }
  }
  std::cout << "html5lib serializer tests: " << exact << " written as expected, " << sameTree
            << " in another form of the same tree, " << noTree << " skipped (the stream is no tree), " << treeOptions
            << " skipped (options that change the tree), " << minimizedCases
            << " skipped (a boolean attribute minimized), " << failed << " failed\n";
  EXPECT_GE(exact + sameTree, 50u);  // the files were found and read
}

}  // namespace
}  // namespace brindle::test
