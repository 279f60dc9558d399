/*
 * Walks the subtree under a root depth-first without recursion, reporting each node's entry and
 * leaving as steps. It also tests whether a node is among those an AncestorWalk yields from a
 * start node.
 */
#include <brindle/document/TreeWalk.h>

namespace brindle {

SubtreeWalk::SubtreeWalk(const NodeTable& nodes, int32_t root) : SubtreeWalk(nodes, root, nodes.NewWalkMark()) {}

// ElementCount is the highest index in use, so end_ is one past it: with ElementCount 4, child
// indexes 0 to 4 pass and 5 is skipped.
SubtreeWalk::SubtreeWalk(const NodeTable& nodes, int32_t root, uint32_t mark)
    : nodes_(nodes), end_(nodes.ElementCount() + 1), mark_(mark), node_(root) {}

SubtreeWalk::Step SubtreeWalk::Next() {
  if (!started_) {
    started_ = true;
    // A root that is no valid node, or that MarkVisited refuses under this walk's mark, ends the
    // walk before any Enter.
    if (!nodes_.IsValid(node_) || !nodes_.MarkVisited(node_, mark_)) return Step::End;
    descend_ = true;
    return Step::Enter;
  }
  if (descend_) {
    descend_ = false;
    // Only a node with children gets a frame, so every frame on the stack still has a Leave to
    // report.
    if (nodes_[node_].ChildCount() > 0) stack_.push_back(Frame{node_, 0});
    else return Step::Leave;  // node_ stays the node just entered
  }
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    const auto children = nodes_[f.Node].Children();
    while (f.Next < static_cast<int32_t>(children.size())) {
      const int32_t c = children[static_cast<size_t>(f.Next++)];
      // A child index out of range, invalid, or refused by MarkVisited under this walk's mark is
      // skipped, and f.Next has already moved past it.
      if (c < 0 || c >= end_ || !nodes_.IsValid(c) || !nodes_.MarkVisited(c, mark_)) continue;
      node_ = c;
      descend_ = true;
      return Step::Enter;
    }
    // After its children are exhausted, node_ is reset to the frame's node, so Leave reports the
    // parent and not its last child.
    node_ = f.Node;
    stack_.pop_back();
    return Step::Leave;
  }
  return Step::End;
}

bool IsSelfOrAncestor(const NodeTable& nodes, int32_t node, int32_t start) noexcept {
  AncestorWalk up(nodes, start);
  for (int32_t a = up.Next(); a >= 0; a = up.Next())
    if (a == node) return true;
  return false;
}

}  // namespace brindle
