/*
 * Writes the nodes under a root in the html5lib tests' text form, one line per node, using an
 * explicit stack instead of recursion. Children are pushed in reverse so they pop in document
 * order, each carrying its depth. Elements list their attributes, sorted, one level deeper. A
 * template's content record is queued as its bitwise complement so the loop can tell it from a
 * node. Text, comments and the doctype get their own forms; any other record prints its name and
 * descends.
 */
#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/table/NodeType.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace brindle::html5 {

namespace {

// Depth 2, for example, gives a bar, a space and four spaces.
void Indent(std::u16string& out, int depth) {
  out += u"| ";
  out.append(static_cast<size_t>(depth) * 2, u' ');
}

// Only namespaced attributes change: the first colon becomes a space ("xlink:href" gives "xlink
// href"), and an unprefixed one such as "xmlns" becomes "xmlns xmlns".
std::u16string AttributeName(const AttributeRecord& a) {
  std::u16string name(a.Name.View());
  if (a.Namespace != 0) {
    const size_t colon = name.find(u':');
    if (colon != std::u16string::npos) {
      name[colon] = u' ';
    } else {
      name = u"xmlns " + name;
    }
  }
  return name;
}

}  // namespace

std::u16string DumpTree(const NodeTable& nodes, int32_t root) {
  std::u16string out;
  if (!nodes.IsValid(root)) return out;
  // A walk with an explicit stack: each entry is a node still to write and its depth; a node below zero stands
  // for a template's "content" line, whose record is the node's complement.
  std::vector<std::pair<int32_t, int>> todo;
  const auto pushChildren = [&](int32_t parent, int depth) {
    const auto kids = nodes[parent].Children();
    // The last child is pushed first, so the first child sits on top and is written first.
    for (size_t i = kids.size(); i-- > 0;) todo.emplace_back(kids[i], depth);
  };
  pushChildren(root, 0);
  std::vector<std::pair<std::u16string, std::u16string_view>> attributes;
  while (!todo.empty()) {
    // The pair is copied, so popping it leaves node and depth intact.
    const auto [node, depth] = todo.back();
    todo.pop_back();
    if (node < 0) {
      Indent(out, depth);
      out += u"content\n";
      pushChildren(~node, depth + 1);
      continue;
    }
    const NodeRecord& r = nodes[node];
    Indent(out, depth);
    switch (r.NodeType) {
      case DOMText:
        out += u'"';
        out += r.Value.View();
        out += u"\"\n";
        break;
      case DOMComment:
        out += u"<!-- ";
        out += r.Value.View();
        out += u" -->\n";
        break;
      case DOMDocumentType: {
        out += u"<!DOCTYPE ";
        out += r.Name.View();
        std::u16string_view pub, sys;
        bool ids = false;
        // Any attribute other than "PUBLIC" is taken as the system identifier.
        for (const AttributeRecord& a : r.Attributes()) {
          ids = true;
          (a.Name.View() == u"PUBLIC" ? pub : sys) = a.Value.View();
        }
        // Once either id is present both are written, the absent one as empty quotes.
        if (ids) {
          out += u" \"";
          out += pub;
          out += u"\" \"";
          out += sys;
          out += u'"';
        }
        out += u">\n";
        break;
      }
      case DOMElement: {
        out += u'<';
        if (r.Namespace == static_cast<uint8_t>(ElementNamespace::Svg)) out += u"svg ";
        if (r.Namespace == static_cast<uint8_t>(ElementNamespace::MathMl)) out += u"math ";
        out += r.Name.View();
        out += u">\n";
        attributes.clear();
        for (const AttributeRecord& a : r.Attributes()) attributes.emplace_back(AttributeName(a), a.Value.View());
        // Pairs sort by the rewritten name, then by value.
        std::sort(attributes.begin(), attributes.end());
        for (const auto& [name, value] : attributes) {
          Indent(out, depth + 1);
          out += name;
          out += u"=\"";
          out += value;
          out += u"\"\n";
        }
        const int32_t content = nodes.TemplateContent(node);
        pushChildren(node, depth + 1);
        // Pushed after the children, so it pops first: the "content" line comes before any direct
        // children. Content 0 becomes -1, so every complement is negative.
        if (content >= 0) todo.emplace_back(~content, depth + 1);
        break;
      }
      default:
        out += r.Name.View();
        out += u'\n';
        pushChildren(node, depth + 1);
        break;
    }
  }
  return out;
}

}  // namespace brindle::html5
