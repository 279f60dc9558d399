/*
 * Out-of-line parts of the walks: the two-argument constructor draws a fresh mark from the table,
 * and IsSelfOrAncestor scans start's bounded ancestor chain for node.
 */
#include <brindle/table/TreeWalk.h>

namespace brindle {

SubtreeWalk::SubtreeWalk(const NodeTable& nodes, int32_t root) : SubtreeWalk(nodes, root, nodes.NewWalkMark()) {}

SubtreeWalk::SubtreeWalk(const NodeTable& nodes, int32_t root, uint32_t mark)
    : nodes_(nodes), end_(nodes.ElementCount() + 1), mark_(mark), node_(root) {}

bool IsSelfOrAncestor(const NodeTable& nodes, int32_t node, int32_t start) noexcept {
  AncestorWalk up(nodes, start);
  for (int32_t a = up.Next(); a >= 0; a = up.Next())
    if (a == node) return true;
  return false;
}

}  // namespace brindle
