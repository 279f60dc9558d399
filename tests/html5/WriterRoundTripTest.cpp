// Every page of the shared corpus, read by the HTML5 reader, written in the writer's HTML5 form and read again,
// gives the same tree (its html5lib dump), but for the shapes no markup in that form can give back. Those shapes
// are found in the first tree, and a page whose trees differ is accepted only when it holds one of them:
//
//   line feed     a <pre>, <textarea> or <listing> whose text starts with a line feed: the reader drops a first
//                 line feed there, and the writer (as browsers) adds none back
//   plaintext     a <plaintext> element: nothing ends it on reading, so its end tag and what follows become text
//   raw end tag   the text of a raw-text element holding "</" and its name (script text read in its escaped
//                 states): written as it stands, it ends the element early
//   quirks        a <table> inside a <p> in a quirks-mode document: the document type is written by its name only,
//                 so the document is read back in no-quirks mode, where <table> closes the <p>
//   nested form   a <form> inside a <form> (the reader nests them after a misnested end tag): a <form> start tag
//                 inside a form is ignored
//   nested a      an <a> inside an <a>, which the adoption agency leaves after misnested formatting tags: an <a>
//                 start tag closes the open <a>
//   p in p        a <p> inside a <p> (left by misnested formatting tags): a <p> start tag closes the open <p>
//   foreign html  an HTML element as the child of an SVG or MathML element that is no integration point: read
//                 back, its start tag breaks out of the foreign content, or it becomes foreign itself
//   table text    text or an element a table does not hold, directly in a <table>, <tbody>, <thead>, <tfoot> or
//                 <tr> (the reader put it there through the adoption agency): read back, it is fostered out
//
// The doctype's identifiers are not written, so they are left out of the first tree's dump.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/object/Enumerations.h>
#include <brindle/serializer/MarkupWriter.h>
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

// True for an SVG or MathML element whose children are read as HTML.
bool IsIntegrationPoint(const NodeRecord& r) {
  const auto name = r.Name.View();
  if (r.Namespace == static_cast<uint8_t>(ElementNamespace::Svg))
    return name == u"foreignObject" || name == u"desc" || name == u"title";
  return name == u"mi" || name == u"mo" || name == u"mn" || name == u"ms" || name == u"mtext" ||
         name == u"annotation-xml";
}

// The shapes (see above) that the tree under `doc` holds, template contents included.
std::vector<std::string> ShapesIn(const NodeTable& nodes, int32_t doc, bool quirks) {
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
    const NodeRecord* parent = nodes.Find(r.ParentIndex);
    if (r.NodeType == DOMText && parent) {
      const auto text = r.Value.View();
      for (std::u16string_view raw : {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes"}) {
        if (!IsHtml(*parent, raw)) continue;
        for (size_t at = text.find(u"</"); at != std::u16string_view::npos; at = text.find(u"</", at + 1))
          if (EqualsIgnoringCase(text.substr(at + 2, raw.size()), raw)) note("raw end tag");
      }
    }
    if (r.NodeType != DOMElement) continue;
    const bool html = r.Namespace == static_cast<uint8_t>(ElementNamespace::Html);
    const auto kids = r.Children();
    if ((IsHtml(r, u"pre") || IsHtml(r, u"textarea") || IsHtml(r, u"listing")) && !kids.empty() &&
        nodes[kids[0]].NodeType == DOMText && nodes[kids[0]].Value.View().starts_with(u"\n"))
      note("line feed");
    if (IsHtml(r, u"plaintext")) note("plaintext");
    if (quirks && IsHtml(r, u"table") && HasAncestor(nodes, n, u"p")) note("quirks");
    if (IsHtml(r, u"form") && HasAncestor(nodes, n, u"form")) note("nested form");
    if (IsHtml(r, u"a") && HasAncestor(nodes, n, u"a")) note("nested a");
    if (IsHtml(r, u"p") && HasAncestor(nodes, n, u"p")) note("p in p");
    if (html && parent && parent->NodeType == DOMElement &&
        parent->Namespace != static_cast<uint8_t>(ElementNamespace::Html) && !IsIntegrationPoint(*parent))
      note("foreign html");
    if (IsHtml(r, u"table") || IsHtml(r, u"tbody") || IsHtml(r, u"thead") || IsHtml(r, u"tfoot") || IsHtml(r, u"tr")) {
      for (int32_t c : kids) {
        const NodeRecord& k = nodes[c];
        const bool space =
            k.NodeType == DOMText && k.Value.View().find_first_not_of(u" \t\n\f\r") == std::u16string_view::npos;
        const bool held = k.NodeType == DOMComment || space ||
                          (k.NodeType == DOMElement && k.Namespace == 0 &&
                           (IsHtml(k, u"tbody") || IsHtml(k, u"thead") || IsHtml(k, u"tfoot") || IsHtml(k, u"tr") ||
                            IsHtml(k, u"td") || IsHtml(k, u"th") || IsHtml(k, u"caption") || IsHtml(k, u"colgroup") ||
                            IsHtml(k, u"col") || IsHtml(k, u"script") || IsHtml(k, u"style") ||
                            IsHtml(k, u"template") || IsHtml(k, u"form") || IsHtml(k, u"input")));
        if (!held) note("table text");
      }
    }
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
  for (const auto& page : pages) {
    const std::u16string text = BytesToText(ReadFile(page));
    NodeTable first;
    const html5::Html5Result parsed = ParseHtml5(first, text);
    const MarkupWriter writer(first, nullptr, MarkupForm::Html5);
    std::u16string markup;
    writer.WriteNode(parsed.Document, markup);
    std::string bytes;
    writer.WriteNodeUtf8(parsed.Document, bytes);
    if (bytes != ToUtf8(markup)) ADD_FAILURE() << page.filename() << ": the two outputs differ";

    NodeTable second;
    const int32_t again = ParseHtml5(second, markup).Document;
    for (int32_t c : first[parsed.Document].Children())
      if (first[c].NodeType == DOMDocumentType) first.ResizeAttributes(c, 0);  // the identifiers are not written
    const std::u16string before = DumpTree(first, parsed.Document);
    const std::u16string after = DumpTree(second, again);
    if (before == after) {
      ++same;
      continue;
    }
    const std::vector<std::string> found = ShapesIn(first, parsed.Document, parsed.Quirks == html5::QuirksMode::Quirks);
    if (found.empty()) {
      ADD_FAILURE() << page.filename() << " reads back to another tree: " << FirstDifference(before, after);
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
