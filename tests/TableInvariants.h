#pragma once
// The invariants of a node table, checked by the test suites and the fuzz targets alike.

#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::test {

/// Empty when every index the table holds is in range, every parent lists each of its children once, every
/// listed child names that parent, no node is listed twice, and no chain of parents runs in a circle; otherwise
/// what is wrong first.
inline std::string CheckInvariants(const NodeTable& nodes) {
  const auto Num = [](int64_t v) { return std::to_string(v); };
  const int32_t n = nodes.ElementCount() + 1;
  if (n < 0) return "negative record count " + Num(n);
  std::vector<int32_t> listedBy(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i) {
    const NodeRecord& r = nodes[i];
    if (const internal::IndexBlock* kids = r.Kids.Block(); kids && (kids->Count < 0 || kids->Count > kids->Capacity))
      return "node " + Num(i) + " has child count " + Num(kids->Count) + " of capacity " + Num(kids->Capacity);
    if (r.AttributeBlock && (r.AttributeBlock->Count < 0 || r.AttributeBlock->Count > r.AttributeBlock->Capacity))
      return "node " + Num(i) + " has attribute count " + Num(r.AttributeBlock->Count) + " of capacity " +
             Num(r.AttributeBlock->Capacity);
    if (r.ParentIndex != -1 && !nodes.IsValid(r.ParentIndex))
      return "node " + Num(i) + " names parent " + Num(r.ParentIndex) + ", which is out of range";
    for (int32_t c : r.Children()) {
      if (!nodes.IsValid(c)) return "node " + Num(i) + " lists child " + Num(c) + ", which is out of range";
      if (listedBy[static_cast<size_t>(c)] != -1)
        return "node " + Num(c) + " is listed twice (by " + Num(listedBy[static_cast<size_t>(c)]) + " and " + Num(i) +
               ")";
      listedBy[static_cast<size_t>(c)] = i;
      if (nodes[c].ParentIndex != i)
        return "node " + Num(c) + " is listed by " + Num(i) + " but names parent " + Num(nodes[c].ParentIndex);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = nodes[i].ParentIndex;
    if (p != listedBy[static_cast<size_t>(i)])
      return "node " + Num(i) + " names parent " + Num(p) + " but is listed by " +
             Num(listedBy[static_cast<size_t>(i)]);
  }
  // With the links consistent, a circle is a chain of parents that comes back to where it started.
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 unseen, 1 on the current walk, 2 known to end
  std::vector<int32_t> walk;
  for (int32_t i = 0; i < n; ++i) {
    walk.clear();
    int32_t a = i;
    while (a != -1 && state[static_cast<size_t>(a)] == 0) {
      state[static_cast<size_t>(a)] = 1;
      walk.push_back(a);
      a = nodes[a].ParentIndex;
    }
    if (a != -1 && state[static_cast<size_t>(a)] == 1) return "node " + Num(a) + " is its own ancestor";
    for (int32_t w : walk) state[static_cast<size_t>(w)] = 2;
  }
  return {};
}

}  // namespace brindle::test
