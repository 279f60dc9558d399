#pragma once
// A canonical text of a tree, for telling whether two trees are the same node for node: kinds, names, values,
// attributes (names, values, order) and children. Declarations that the writer leaves out (entities) count as
// absent, and text runs that meet where one stood count as one. Shared by the tests and the fuzz targets.

#include <brindle/table/NodeTable.h>
#include <brindle/table/NodeType.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::test {

/// The canonical text of node `root` and its subtree in `nodes`. Walks with its own stack, so any depth works;
/// a node met twice (a cycle) ends the walk there.
inline std::u16string CanonicalTree(const NodeTable& nodes, int32_t root) {
  std::u16string out;
  auto number = [&out](size_t v) {
    const std::string digits = std::to_string(v);
    out.append(digits.begin(), digits.end());
  };
  auto put = [&](std::u16string_view s) {
    number(s.size());
    out += u':';
    out += s;
  };
  auto open = [&](const NodeRecord& r) {
    out += u'(';
    number(static_cast<size_t>(r.NodeType));
    put(r.Name.View());
    put(r.Value.View());
    out += u'[';
    for (const AttributeRecord& a : r.Attributes()) {
      put(a.Name.View());
      put(a.Value.View());
    }
    out += u']';
  };
  struct Frame {
    int32_t Node;
    size_t Next;
  };
  std::vector<uint8_t> seen(static_cast<size_t>(nodes.ElementCount() + 1), 0);
  if (!nodes.IsValid(root)) return out;
  std::vector<Frame> stack{{root, 0}};
  seen[static_cast<size_t>(root)] = 1;
  open(nodes[root]);
  std::u16string text;  // a text run being gathered from neighbouring text nodes
  bool inText = false;
  auto flushText = [&] {
    if (!inText) return;
    out += u"(3";
    put(u"#text");
    put(text);
    out += u"[])";
    text.clear();
    inText = false;
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto children = nodes[f.Node].Children();
    if (f.Next >= children.size()) {
      flushText();
      out += u')';
      stack.pop_back();
      continue;
    }
    const int32_t c = children[f.Next++];
    if (!nodes.IsValid(c) || seen[static_cast<size_t>(c)]) continue;
    seen[static_cast<size_t>(c)] = 1;
    const NodeRecord& r = nodes[c];
    if (r.NodeType == DOMEntity) continue;
    if (r.NodeType == DOMText && r.ChildCount() == 0 && r.AttributeCount() == 0) {
      text += r.Value.View();
      inText = true;
      continue;
    }
    flushText();
    open(r);
    stack.push_back(Frame{c, 0});
  }
  return out;
}

/// Empty when the trees below `a` and `b` are the same node for node; otherwise the two canonical texts around
/// the first place where they differ.
inline std::string TreeDifference(const NodeTable& nodes, int32_t a, const NodeTable& otherNodes, int32_t b) {
  const std::u16string x = CanonicalTree(nodes, a), y = CanonicalTree(otherNodes, b);
  if (x == y) return {};
  size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  const auto excerpt = [at](std::u16string_view t) {
    std::string out;
    for (char16_t c : t.substr(at > 60 ? at - 60 : 0, 160)) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
  };
  return "trees differ:\n  " + excerpt(x) + "\n  " + excerpt(y);
}

}  // namespace brindle::test
