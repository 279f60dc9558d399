#pragma once
// The walks over a document's tree that every member uses: a pre-order walk over a subtree, and the chain of a
// node's ancestors. Both keep their state on the heap and are bounded, so neither depth nor damaged links can
// make them recurse, loop or visit a node twice.

#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <vector>

namespace brindle {

/// A walk over the subtree of one node in document order (each node before its descendants). Next reports each
/// node as it is entered and, once its children are done, as it is left. Each record is entered at most once,
/// so at most ElementCount + 1 records in all, whatever the links say; child indexes that denote no record, and
/// records added after the walk began, are passed over.
class SubtreeWalk {
 public:
  enum class Step : uint8_t { Enter, Leave, End };

  /// A walk that starts by entering `root`; a root that denotes no record ends it at once.
  SubtreeWalk(const NodeTable& nodes, int32_t root);
  /// The same, sharing `mark` (from NodeTable::NewWalkMark) with other walks: a node that one of them entered
  /// is not entered again.
  SubtreeWalk(const NodeTable& nodes, int32_t root, uint32_t mark);
  /// Moves on: enters the next node, or leaves the node whose children are done; End when the walk is over.
  Step Next();
  /// The node the last step entered or left.
  int32_t Node() const noexcept { return node_; }
  /// After an Enter: the node's children are not walked, and no Leave is reported for it.
  void SkipChildren() noexcept { descend_ = false; }

 private:
  struct Frame {
    int32_t Node;
    int32_t Next;  // position of the next child to look at
  };
  const NodeTable& nodes_;
  std::vector<Frame> stack_;
  int32_t end_;  // records from here on were added after the walk began
  uint32_t mark_;
  int32_t node_ = -1;
  bool descend_ = false;
  bool started_ = false;
};

// Inline: the writer and the other walks call it twice per node.
inline SubtreeWalk::Step SubtreeWalk::Next() {
  if (!started_) {
    started_ = true;
    if (!nodes_.IsValid(node_) || !nodes_.MarkVisited(node_, mark_)) return Step::End;
    descend_ = true;
    return Step::Enter;
  }
  if (descend_) {
    descend_ = false;
    if (nodes_[node_].ChildCount() > 0) stack_.push_back(Frame{node_, 0});
    else return Step::Leave;  // node_ stays the node just entered
  }
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    const auto children = nodes_[f.Node].Children();
    while (f.Next < static_cast<int32_t>(children.size())) {
      const int32_t c = children[static_cast<size_t>(f.Next++)];
      if (c < 0 || c >= end_ || !nodes_.IsValid(c) || !nodes_.MarkVisited(c, mark_)) continue;
      node_ = c;
      descend_ = true;
      return Step::Enter;
    }
    node_ = f.Node;
    stack_.pop_back();
    return Step::Leave;
  }
  return Step::End;
}

/// The same, sharing `mark` with other walks.
template <class Visit>
void ForEachInSubtree(const NodeTable& nodes, int32_t root, uint32_t mark, Visit&& visit) {
  SubtreeWalk walk(nodes, root, mark);
  for (SubtreeWalk::Step s = walk.Next(); s != SubtreeWalk::Step::End; s = walk.Next())
    if (s == SubtreeWalk::Step::Enter && !visit(walk.Node())) walk.SkipChildren();
}

/// Calls `visit(index)` for every node of the subtree of `root` in document order, `root` first; `visit`
/// returns false to leave the node's children out.
template <class Visit>
void ForEachInSubtree(const NodeTable& nodes, int32_t root, Visit&& visit) {
  ForEachInSubtree(nodes, root, nodes.NewWalkMark(), visit);
}

/// The node `start` and then its ancestors, nearest first, through the parent links. It ends at a node without
/// parent, or after ElementCount + 1 nodes, so a circle in the links ends it too.
class AncestorWalk {
 public:
  AncestorWalk(const NodeTable& nodes, int32_t start) noexcept
      : nodes_(nodes), next_(start), left_(static_cast<int64_t>(nodes.ElementCount()) + 1) {}
  /// The next node of the chain; -1 when the chain is over.
  int32_t Next() noexcept {
    if (left_ <= 0 || !nodes_.IsValid(next_)) return -1;
    --left_;
    const int32_t node = next_;
    next_ = nodes_[node].ParentIndex;
    return node;
  }

 private:
  const NodeTable& nodes_;
  int32_t next_;
  int64_t left_;
};

/// True when `node` is `start` or one of its ancestors.
bool IsSelfOrAncestor(const NodeTable& nodes, int32_t node, int32_t start) noexcept;

}  // namespace brindle
