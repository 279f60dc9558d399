#include <brindle/object/Enumerations.h>
#include <brindle/select/Match.h>
#include <brindle/select/Program.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

namespace brindle::select {

bool Matches(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node, int32_t) {
  const NodeRecord* r = nodes.Find(node);
  if (!r || r->NodeType != DOMElement) return false;
  for (const std::u16string& name : program.Names)
    if (name.empty() || EqualsIgnoringCase(r->Name.View(), name)) return true;
  return false;
}

void SelectAll(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t scope,
               std::vector<int32_t>& out, size_t limit) {
  SubtreeWalk walk(nodes, scope);
  for (SubtreeWalk::Step s; (s = walk.Next()) != SubtreeWalk::Step::End;) {
    if (s != SubtreeWalk::Step::Enter || walk.Node() == scope) continue;
    if (out.size() >= limit) return;
    if (Matches(program, nodes, walk.Node())) out.push_back(walk.Node());
  }
}

int32_t Closest(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node) {
  for (int32_t i = 0; nodes.IsValid(node) && i <= nodes.ElementCount(); ++i, node = nodes[node].ParentIndex)
    if (Matches(program, nodes, node)) return node;
  return -1;
}

}  // namespace brindle::select
