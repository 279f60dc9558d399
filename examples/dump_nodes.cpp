// Parses a page and prints what the document holds, node by node, indented by depth.
//
//   dump_nodes [FILE]      (default: the sample page next to this program's sources)

#include <brindle/brindle.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef BRINDLE_SAMPLE_PAGE
#define BRINDLE_SAMPLE_PAGE "sample.html"
#endif

namespace {

const char* KindName(int32_t kind) {
  switch (kind) {
    case brindle::DOMElement: return "element";
    case brindle::DOMText: return "text";
    case brindle::DOMCDataSection: return "cdata";
    case brindle::DOMEntity: return "declaration";
    case brindle::DOMProcessingInstruction: return "processing-instruction";
    case brindle::DOMComment: return "comment";
    case brindle::DOMDocument: return "document";
    case brindle::DOMDocumentType: return "doctype";
    default: return "node";
  }
}

// Shows control characters so each node stays on one line.
std::string Printable(std::u16string_view text, size_t max = 60) {
  std::string out;
  for (char c : brindle::ToUtf8(text.substr(0, max))) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  if (text.size() > max) out += "...";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : BRINDLE_SAMPLE_PAGE;
  try {
    brindle::Ref<brindle::clsParser> parser = brindle::MakeRef<brindle::clsParser>();
    const std::u16string markup = brindle::BytesToText(brindle::ReadFileBytes(path));
    brindle::Ref<brindle::clsDocument> doc = parser->ParseString(markup);
    const brindle::NodeTable& nodes = doc->Nodes();
    std::printf("%s: %zu characters, %d nodes\n", path.c_str(), markup.size(), doc->ElementCount() + 1);
    // Depth-first from node 0, with an explicit stack.
    std::vector<std::pair<int32_t, int>> stack{{0, 0}};
    while (!stack.empty()) {
      auto [index, depth] = stack.back();
      stack.pop_back();
      const brindle::NodeRecord& r = nodes[index];
      std::printf("%6d %*s%s %s", index, depth * 2, "", KindName(r.NodeType), Printable(r.Name.View()).c_str());
      for (const brindle::AttributeRecord& a : r.Attributes())
        std::printf(" [%s=%s]", Printable(a.Name.View()).c_str(), Printable(a.Value.View()).c_str());
      if (!r.Value.Empty()) std::printf(" \"%s\"", Printable(r.Value.View()).c_str());
      std::printf("\n");
      const auto children = r.Children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    return 0;
  } catch (const brindle::Error& e) {
    std::fprintf(stderr, "dump_nodes: %s\n", e.what());
    return 1;
  }
}
