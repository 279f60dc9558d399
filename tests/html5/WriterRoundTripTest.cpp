// Every page of the shared corpus, read by the HTML5 reader, written in the writer's HTML5 form and read again,
// gives the same tree (its html5lib dump), but for the shapes no markup in that form can give back. Those shapes
// are found in the first tree, and a page whose trees differ is accepted only when it holds one of them:
//
//   line feed     a <pre>, <textarea> or <listing> whose text starts with a line feed: the reader drops a first
//                 line feed there, and the writer (as browsers) adds none back
//   plaintext     a <plaintext> element: nothing ends it on reading, so its end tag and what follows become text
//   quirks        a <table> inside a <p> in a document that its document type's identifiers put in quirks mode:
//                 the document type is written by its name only, so the document is read back in no-quirks
//                 mode, where <table> closes the <p>
//   nested form   a <form> inside a <form> (left by a </form> that closed a form that was not the current
//                 node): a <form> start tag inside a form is ignored
//   nested a      an <a> inside an <a>, or a <nobr> inside a <nobr>, put there by fostering out of a table:
//                 the start tag closes the open one
//   html mglyph   an HTML <mglyph> or <malignmark> in a MathML text integration point (fostered out of a table):
//                 read back there, the tag makes a MathML element
//
// The doctype's identifiers are not written, so they are left out of the first tree's dump.
//
// Written to keep the tree (WriteOptions::KeepTree), in any of the writer's forms, the first two shapes and the
// identifiers read back too, and every page of the corpus reads back exactly, in its quirks mode.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/serializer/MarkupWriter.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/TextConvert.h>

#include "../TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using html5::DumpTree;
using html5::ParseHtml5;

bool IsHtml(const NodeRecord& r, std::u16string_view name) {
  return r.NodeType == DOMElement && r.Namespace == static_cast<uint8_t>(ElementNamespace::Html) &&
         r.Name.View() == name;
}

bool HasAncestor(const NodeTable& nodes, int32_t node, std::u16string_view name) {
  for (int32_t a = nodes[node].ParentIndex; a >= 0; a = nodes[a].ParentIndex)
    if (IsHtml(nodes[a], name)) return true;
  return false;
}

// True for the MathML elements whose children are read as HTML but for <mglyph> and <malignmark>.
bool IsTextIntegrationPoint(const NodeRecord& r) {
  const auto name = r.Name.View();
  return r.NodeType == DOMElement && r.Namespace == static_cast<uint8_t>(ElementNamespace::MathMl) &&
         (name == u"mi" || name == u"mo" || name == u"mn" || name == u"ms" || name == u"mtext");
}

// The shapes (see above) that the tree under `doc` holds, template contents included; `quirksLost` when the
// document was read in quirks mode and its markup is not.
std::vector<std::string> ShapesIn(const NodeTable& nodes, int32_t doc, bool quirksLost) {
  std::vector<std::string> found;
  auto note = [&](const char* shape) {
    if (std::find(found.begin(), found.end(), shape) == found.end()) found.push_back(shape);
  };
  std::vector<int32_t> todo{doc};
  while (!todo.empty()) {
    const int32_t n = todo.back();
    todo.pop_back();
    const NodeRecord& r = nodes[n];
    for (int32_t c : r.Children()) todo.push_back(c);
    if (const int32_t content = nodes.TemplateContent(n); content >= 0) todo.push_back(content);
    if (r.NodeType != DOMElement) continue;
    const NodeRecord* parent = nodes.Find(r.ParentIndex);
    const auto kids = r.Children();
    if ((IsHtml(r, u"pre") || IsHtml(r, u"textarea") || IsHtml(r, u"listing")) && !kids.empty() &&
        nodes[kids[0]].NodeType == DOMText && nodes[kids[0]].Value.View().starts_with(u"\n"))
      note("line feed");
    if (IsHtml(r, u"plaintext")) note("plaintext");
    if (quirksLost && IsHtml(r, u"table") && HasAncestor(nodes, n, u"p")) note("quirks");
    if (IsHtml(r, u"form") && HasAncestor(nodes, n, u"form")) note("nested form");
    if ((IsHtml(r, u"a") && HasAncestor(nodes, n, u"a")) || (IsHtml(r, u"nobr") && HasAncestor(nodes, n, u"nobr")))
      note("nested a");
    if ((IsHtml(r, u"mglyph") || IsHtml(r, u"malignmark")) && parent && IsTextIntegrationPoint(*parent))
      note("html mglyph");
  }
  return found;
}

// The first line where two dumps differ, both ways, for the report.
std::string FirstDifference(const std::u16string& a, const std::u16string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t line = a.rfind(u'\n', i == 0 ? 0 : i - 1);
  const size_t from = line == std::u16string::npos ? 0 : line + 1;
  return ToUtf8(a.substr(from, std::min<size_t>(a.find(u'\n', i) - from, 160))) + " | " +
         ToUtf8(b.substr(from, std::min<size_t>(b.find(u'\n', i) - from, 160)));
}

struct RoundTrip {
  std::u16string before, after;
  std::vector<std::string> shapes;
  bool outputsAgree = false;  // the UTF-8 output is the 16-bit one's bytes
};

// Reads `text`, writes it in the HTML5 form (both outputs) and reads that: both dumps (the first without the
// doctype's identifiers), and the shapes the first tree holds.
RoundTrip ReadWriteRead(std::u16string_view text) {
  NodeTable first;
  const html5::Html5Result parsed = ParseHtml5(first, text);
  const MarkupWriter writer(first, nullptr, MarkupForm::Html5);
  std::u16string markup;
  writer.WriteNode(parsed.Document, markup);
  std::string bytes;
  writer.WriteNodeUtf8(parsed.Document, bytes);
  NodeTable second;
  const html5::Html5Result reread = ParseHtml5(second, markup);
  for (int32_t c : first[parsed.Document].Children())
    if (first[c].NodeType == DOMDocumentType) first.ResizeAttributes(c, 0);  // the identifiers are not written
  return {DumpTree(first, parsed.Document), DumpTree(second, reread.Document),
          ShapesIn(first, parsed.Document,
                   parsed.Quirks == html5::QuirksMode::Quirks && reread.Quirks != html5::QuirksMode::Quirks),
          bytes == ToUtf8(markup)};
}

const MarkupForm kForms[] = {MarkupForm::Html5, MarkupForm::Browser, MarkupForm::Described};

// Reads `text`, writes it in `form` keeping the tree, and reads that: both dumps and quirks modes, and the markup.
struct KeptTrip {
  std::u16string before, after, markup;
  html5::QuirksMode quirksBefore, quirksAfter;
};
KeptTrip ReadKeepRead(std::u16string_view text, MarkupForm form) {
  NodeTable first;
  const html5::Html5Result parsed = ParseHtml5(first, text);
  std::u16string markup;
  MarkupWriter(first, nullptr, form, true).WriteNode(parsed.Document, markup);
  NodeTable second;
  const html5::Html5Result reread = ParseHtml5(second, markup);
  return {DumpTree(first, parsed.Document), DumpTree(second, reread.Document), markup, parsed.Quirks, reread.Quirks};
}

TEST(Html5WriterCorpus, KeepingTheTreeGivesBackWhatMarkupCan) {
  struct Case {
    std::u16string_view source;
    bool readsBack;
  };
  const Case cases[] = {
      {u"<pre>\n\nx</pre><textarea>\ny</textarea><listing>\n</listing>", true},
      {u"<pre><b>\nx</b></pre>", true},
      {u"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN'><p><table>", true},
      {u"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN' 'http://x'><p><table>", true},
      {u"<!DOCTYPE html SYSTEM 'about:legacy-compat'><p><table>", true},
      {u"<!DOCTYPE html PUBLIC \"a'b\"><p><table>", true},
      // document types whose force-quirks flag the markup must set again
      {u"<!DOCTYPE html x><p><table>", true},
      {u"<!DOCTYPE html PUBLIC 'p><p><table>", true},
      {u"<!DOCTYPE html PUBLIC 'p' 's><p><table>", true},
      {u"<!DOCTYPE html SYSTEM><p><table>", true},
      {u"<!DOCTYPE><p><table>", true},
      {u"<!DOCTYPE svg><p><table>", true},
      {u"<p title='a&#13;b&#13;'>&#13;x&#13;&#13;</p><svg><text>&#13;</text></svg>", true},
      {u"<p>a<plaintext>b</plaintext>", true},
      {u"<script>a<b&amp;</script><style>p>q{}</style><title>&lt;t&gt;</title>", true},
      {u"<p {{x[\"y\"]}}=1 a'b=2>", true},
      {u"<form><div></form><form>x", false},
      {u"<a><table><a>x", false},
      {u"<math><mtext><table><mglyph>", false},
  };
  for (const Case& c : cases) {
    for (const MarkupForm form : kForms) {
      const KeptTrip r = ReadKeepRead(c.source, form);
      SCOPED_TRACE(ToUtf8(c.source) + " written " + ToUtf8(r.markup));
      EXPECT_EQ(r.before == r.after && r.quirksBefore == r.quirksAfter, c.readsBack)
          << FirstDifference(r.before, r.after);
    }
  }
  // The document type as written: its identifiers in the quotes they allow, and the force-quirks flag set again
  // by an identifier without its closing quote, or a system keyword without one.
  const struct {
    std::u16string_view source, written;
  } doctypes[] = {
      {u"<!DOCTYPE html>", u"<!DOCTYPE html>"},
      {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">",
       u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"},
      {u"<!doctype HTML system 'a\"b'>", u"<!DOCTYPE html SYSTEM 'a\"b'>"},
      {u"<!DOCTYPE html PUBLIC 'p' ''>", u"<!DOCTYPE html PUBLIC \"p\" \"\">"},
      {u"<!DOCTYPE html x>", u"<!DOCTYPE html SYSTEM>"},
      {u"<!DOCTYPE html PUBLIC 'p>", u"<!DOCTYPE html PUBLIC \"p>"},
      {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\" x>",
       u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\">"},
  };
  for (const auto& d : doctypes) {
    const std::u16string markup = ReadKeepRead(d.source, MarkupForm::Html5).markup;
    EXPECT_EQ(ToUtf8(markup.substr(0, markup.find(u"<html>"))), ToUtf8(d.written)) << ToUtf8(d.source);
  }
}

TEST(Html5WriterCorpus, EachListedShapeDiffersAndIsFound) {
  struct Case {
    std::u16string_view source;
    const char* shape;
  };
  const Case cases[] = {
      {u"<pre>\n\nx</pre>", "line feed"},
      {u"<textarea>\n\nx</textarea>", "line feed"},
      {u"<plaintext>a</plaintext>", "plaintext"},
      {u"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN'><p><table>", "quirks"},
      {u"<form><div></form><form>x", "nested form"},
      {u"<a><table><a>x", "nested a"},
      {u"<b><nobr><table><nobr>x", "nested a"},
      {u"<math><mtext><table><mglyph>", "html mglyph"},
  };
  for (const Case& c : cases) {
    const RoundTrip r = ReadWriteRead(c.source);
    EXPECT_NE(r.before, r.after) << ToUtf8(c.source);
    EXPECT_EQ(r.shapes, std::vector<std::string>{c.shape}) << ToUtf8(c.source);
  }
  // Near misses read back the same, and hold none of the shapes.
  for (std::u16string_view same :
       {u"<pre>x\n</pre>", u"<p><table>", u"<!DOCTYPE html><p><table>", u"<a><div><a>x",
        u"<script><!--<script></script>--></script>", u"<math><mtext><mglyph>", u"<p><button><p>x"}) {
    const RoundTrip r = ReadWriteRead(same);
    EXPECT_EQ(ToUtf8(r.before), ToUtf8(r.after)) << ToUtf8(same);
    EXPECT_TRUE(r.shapes.empty()) << ToUtf8(same);
  }
}

TEST(Html5WriterCorpus, EveryPageReadsBackToTheSameTree) {
  const std::filesystem::path root = CorpusDir();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".html") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  ASSERT_EQ(pages.size(), 1551u);

  const auto start = std::chrono::steady_clock::now();
  size_t same = 0;
  std::map<std::string, size_t> shapes;  // pages accepted, by the shapes they hold
  size_t n = 0;
  for (const auto& page : pages) {
    const std::u16string text = BytesToText(ReadFile(page));
    // Kept, in a form of its own for each page in turn, every page reads back exactly.
    const KeptTrip kept = ReadKeepRead(text, kForms[n++ % std::size(kForms)]);
    if (kept.before != kept.after || kept.quirksBefore != kept.quirksAfter)
      ADD_FAILURE() << page.filename()
                    << " written to keep its tree reads back to another: " << FirstDifference(kept.before, kept.after);
    const RoundTrip r = ReadWriteRead(text);
    if (!r.outputsAgree) ADD_FAILURE() << page.filename() << ": the two outputs differ";
    if (r.before == r.after) {
      ++same;
      continue;
    }
    const std::vector<std::string>& found = r.shapes;
    if (found.empty()) {
      ADD_FAILURE() << page.filename() << " reads back to another tree: " << FirstDifference(r.before, r.after);
      continue;
    }
    std::string key;
    for (const std::string& s : found) key += (key.empty() ? "" : ", ") + s;
    ++shapes[key];
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << pages.size() << " pages in " << seconds << " s: " << same << " read back to the same tree\n";
  for (const auto& [key, count] : shapes) std::cout << "  " << count << " differ, holding: " << key << "\n";
}

}  // namespace
}  // namespace brindle::test
