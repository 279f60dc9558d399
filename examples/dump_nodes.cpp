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
    brindle::Ref<brindle::clsDocument> doc = parser->ParseURI(brindle::FromUtf8(path));
    std::printf("%s: %d nodes\n", path.c_str(), doc->ElementCount() + 1);
    // Depth-first from node 0, with an explicit stack; every node is seen through a view.
    std::vector<std::pair<brindle::Ref<brindle::clsElement>, int>> stack{{doc->DocumentElement(), 0}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      std::printf("%6d %*s%s %s", node->NodeIndex(), depth * 2, "", KindName(node->NodeType()),
                  Printable(node->NodeName()).c_str());
      if (node->NodeType() == brindle::DOMElement) {
        for (const brindle::Variant& item : node->Attributes()) {
          const auto a = brindle::RefCast<brindle::clsAttr>(item.ToObject());
          std::printf(" [%s=%s]", Printable(a->Name()).c_str(), Printable(a->Value()).c_str());
        }
      }
      if (const std::u16string value = node->NodeValue(); !value.empty())
        std::printf(" \"%s\"", Printable(value).c_str());
      std::printf("\n");
      const brindle::Ref<brindle::clsNodeList> children = node->ChildNodes();
      for (int32_t i = children->Lenght(); i >= 0; --i) stack.emplace_back(children->Item(i), depth + 1);
    }
    return 0;
  } catch (const brindle::Error& e) {
    std::fprintf(stderr, "dump_nodes: %s\n", e.what());
    return 1;
  }
}
