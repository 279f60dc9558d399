#include <brindle/table/TreePass.h>

#include <brindle/table/TreeWalk.h>

#include <algorithm>
#include <bit>
#include <climits>

namespace brindle {

namespace {

// Marks `index` and every node below it.
void MarkSubtree(const NodeTable& nodes, int32_t index, std::vector<uint8_t>& dead) {
  ForEachInSubtree(nodes, index, [&](int32_t x) {
    dead[static_cast<size_t>(x)] = 1;
    return true;
  });
}

// Puts the children of every dissolved node in its place; the dissolved nodes are left parentless and marked
// for removal.
void DissolveNodes(NodeTable& nodes, const std::vector<int32_t>& dissolved) {
  if (dissolved.empty()) return;
  const int32_t count = nodes.ElementCount() + 1;
  std::vector<uint8_t> gone(static_cast<size_t>(count), 0);
  for (int32_t d : dissolved)
    if (nodes.IsValid(d)) gone[static_cast<size_t>(d)] = 1;
  // Every list that holds a dissolved node is rebuilt once, each dissolved node replaced by its own children
  // (themselves expanded). One mark serves every expansion, so each node is reached once in the whole pass,
  // whatever the links say.
  const uint32_t mark = nodes.NewWalkMark();
  std::vector<int32_t> list;
  for (int32_t p = 0; p < count; ++p) {
    if (gone[static_cast<size_t>(p)]) continue;
    const auto children = nodes[p].Children();
    if (std::none_of(children.begin(), children.end(), [&](int32_t c) { return nodes.IsValid(c) && gone[c]; }))
      continue;
    list.clear();
    for (int32_t c : children) {
      if (!nodes.IsValid(c) || !gone[static_cast<size_t>(c)]) {
        list.push_back(c);
        continue;
      }
      ForEachInSubtree(nodes, c, mark, [&](int32_t x) {
        if (gone[static_cast<size_t>(x)]) return true;  // expanded: its children take its place
        list.push_back(x);
        return false;
      });
    }
    nodes.ClearChildren(p);
    nodes.InsertChildren(p, -1, list);
  }
  // The dissolved nodes leave the tree, childless; children that found no new parent (the dissolved node had
  // none) are left without one. The post-pass then removes the dissolved nodes.
  for (int32_t d : dissolved) {
    if (!nodes.IsValid(d)) continue;
    for (int32_t c : nodes[d].Children())
      if (nodes.IsValid(c) && nodes[c].ParentIndex == d) nodes[c].ParentIndex = -1;
    nodes.ClearChildren(d);
    NodeRecord& r = nodes[d];
    r.ParentIndex = -1;
    r.EndTag = -1;
    r.Rejected = -1;
  }
}

}  // namespace

bool FixUpTree(NodeTable& nodes, const std::vector<int32_t>& dissolved, int32_t firstListed,
               const std::vector<int32_t>* listed) {
  DissolveNodes(nodes, dissolved);
  const int32_t count = nodes.ElementCount() + 1;
  std::vector<uint8_t> dead;
  std::vector<int32_t> moved;
  // The records looked at, in increasing order: without a list, all; with one, those before `firstListed` that
  // changed since a parse last completed the table (the others need nothing), and the listed ones.
  const int32_t regionEnd = listed ? std::clamp(firstListed, 0, count) : count;
  const int32_t regionStart = listed ? std::clamp(nodes.ChangedFrom(), 0, regionEnd) : 0;
  size_t next = 0;  // the next listed record
  for (int32_t a = -1;;) {
    int32_t region = std::max(a + 1, regionStart);
    if (region >= regionEnd) region = INT32_MAX;
    while (listed && next < listed->size() && (*listed)[next] <= a) ++next;
    const int32_t fromList =
        listed && next < listed->size() && (*listed)[next] < count ? std::max((*listed)[next], 0) : INT32_MAX;
    a = std::min(region, fromList);
    if (a == INT32_MAX) break;
    if (!dead.empty() && dead[static_cast<size_t>(a)]) continue;
    NodeRecord& r = nodes[a];
    if (r.EndTag == 0 && r.ChildCount() > 0) {
      // The content of an element without end tag follows it in its parent.
      moved.assign(r.Children().begin(), r.Children().end());
      const int32_t parent = r.ParentIndex;
      nodes.ClearChildren(a);
      if (nodes.IsValid(parent) && parent != a) {
        nodes.InsertChildren(parent, -1, moved);
      } else {
        for (int32_t c : moved)
          if (nodes.IsValid(c)) nodes[c].ParentIndex = -1;
      }
    }
    if (nodes[a].Rejected != 0) {
      if (dead.empty()) dead.assign(static_cast<size_t>(count), 0);
      MarkSubtree(nodes, a, dead);
    }
  }
  if (dead.empty()) return false;
  nodes.DeleteNodeRecords(dead);
  return true;
}

void SortRecordList(std::vector<int32_t>& list) {
  if (list.size() < 2) return;
  bool ascending = true, descending = true;
  int32_t lo = list[0], hi = list[0];
  for (size_t i = 1; i < list.size(); ++i) {
    ascending &= list[i - 1] < list[i];
    descending &= list[i - 1] > list[i];
    lo = std::min(lo, list[i]);
    hi = std::max(hi, list[i]);
  }
  if (ascending) return;
  if (descending) {
    std::reverse(list.begin(), list.end());
    return;
  }
  // One bit per index of the range; worth it when the bitmap has no more words than four per item.
  const uint64_t words = (static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) >> 6) + 1;
  if (words <= list.size() * 4) {
    std::vector<uint64_t> marks(static_cast<size_t>(words));
    bool distinct = true;
    for (int32_t x : list) {
      const auto at = static_cast<uint64_t>(static_cast<int64_t>(x) - lo);
      const uint64_t bit = uint64_t{1} << (at & 63);
      distinct &= (marks[at >> 6] & bit) == 0;
      marks[at >> 6] |= bit;
    }
    if (distinct) {
      size_t out = 0;
      for (size_t w = 0; w < marks.size(); ++w) {
        for (uint64_t m = marks[w]; m; m &= m - 1) {
          list[out++] =
              static_cast<int32_t>(lo + static_cast<int64_t>(w * 64 + static_cast<size_t>(std::countr_zero(m))));
        }
      }
      return;
    }
  }
  std::sort(list.begin(), list.end());
}

}  // namespace brindle
