// Builds an HTML5 tree from arbitrary input: the first byte chooses scripting, whether the rest is read as a whole
// document or as a fragment (and under which context element), and whether it is UTF-8 or raw 16-bit units. The
// table must keep its invariants, every element must carry a known namespace, every template's contents must be a
// parentless record that no child list holds, and the dump of the tree must come out the same on a second parse.

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/TextConvert.h>

#include "TableInvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace brindle;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "html5_tree_fuzz: %s\n", what.c_str());
  std::abort();
}

struct ContextName {
  std::u16string_view name;
  ElementNamespace space;
};
constexpr ContextName kContexts[] = {
    {u"body", ElementNamespace::Html},         {u"div", ElementNamespace::Html},
    {u"table", ElementNamespace::Html},        {u"tr", ElementNamespace::Html},
    {u"td", ElementNamespace::Html},           {u"select", ElementNamespace::Html},
    {u"template", ElementNamespace::Html},     {u"textarea", ElementNamespace::Html},
    {u"script", ElementNamespace::Html},       {u"html", ElementNamespace::Html},
    {u"frameset", ElementNamespace::Html},     {u"svg", ElementNamespace::Svg},
    {u"foreignObject", ElementNamespace::Svg}, {u"math", ElementNamespace::MathMl},
    {u"mi", ElementNamespace::MathMl},         {u"annotation-xml", ElementNamespace::MathMl},
};

std::u16string Build(std::u16string_view input, uint8_t mode) {
  NodeTable nodes;
  html5::Html5Options options;
  options.Scripting = (mode & 1) != 0;
  int32_t root;
  if (mode & 2) {
    root = nodes.AddNode(u"html", 0, -1, DOMElement, false, u"");
    const ContextName& c = kContexts[(mode >> 2) & 15];
    html5::ParseHtml5Fragment(nodes, root, input, {c.name, c.space}, options);
  } else {
    root = html5::ParseHtml5(nodes, input, options).Document;
  }
  if (const std::string problem = test::CheckInvariants(nodes); !problem.empty()) Fail(problem);
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    if (nodes[i].Namespace > static_cast<uint8_t>(ElementNamespace::MathMl)) Fail("an unknown namespace");
    const int32_t content = nodes.TemplateContent(i);
    if (content < 0) continue;
    if (!nodes.IsValid(content) || nodes[content].ParentIndex != -1 || nodes[content].NodeType != DOMDocumentFragment)
      Fail("template contents that are not a parentless fragment record");
  }
  return html5::DumpTree(nodes, root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string input;
  if (mode & 64) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      input += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
  } else {
    input = BytesToText(bytes);
  }
  if (Build(input, mode) != Build(input, mode)) Fail("two parses of one input differ");
  return 0;
}
