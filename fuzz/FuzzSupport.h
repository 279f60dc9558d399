#pragma once
// What the fuzz targets share: the key to the library's internal operations, the table's invariants, and a
// reader that touches every byte a table holds (so the sanitizers see any dangling text or list).

#include <brindle/brindle.h>
#include <brindle/dom/Access.h>
#include <brindle/dom/UserData.h>
#include <brindle/ls/Access.h>
#include <brindle/table/NodeTable.h>
#include <brindle/table/TreePass.h>

#include <brindle/table/BlockCache.h>
#include "TableInvariants.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

namespace fuzz {

using test::CheckInvariants;

inline std::string Num(int64_t v) { return std::to_string(v); }

/// Empty when the two tables hold the same records (names, values, kinds, flags, positions, links and
/// attributes, in the same order); otherwise the first difference.
inline std::string CompareTables(const NodeTable& a, const NodeTable& b) {
  if (a.ElementCount() != b.ElementCount())
    return "record counts differ: " + Num(a.ElementCount() + 1) + " and " + Num(b.ElementCount() + 1);
  for (int32_t i = 0; i <= a.ElementCount(); ++i) {
    const NodeRecord& x = a[i];
    const NodeRecord& y = b[i];
    const std::string at = "node " + Num(i) + ": ";
    if (x.Name.View() != y.Name.View()) return at + "names differ";
    if (x.Value.View() != y.Value.View()) return at + "values differ";
    if (x.NodeType != y.NodeType || x.ParentIndex != y.ParentIndex || x.SourcePosition != y.SourcePosition ||
        (x.EndTag != 0) != (y.EndTag != 0) || (x.Rejected != 0) != (y.Rejected != 0))
      return at + "kind, parent, position or flags differ";
    if (!std::equal(x.Children().begin(), x.Children().end(), y.Children().begin(), y.Children().end()))
      return at + "children differ";
    if (x.AttributeCount() != y.AttributeCount()) return at + "attribute counts differ";
    for (int32_t k = 0; k < x.AttributeCount(); ++k) {
      const AttributeRecord& p = x.Attributes()[static_cast<size_t>(k)];
      const AttributeRecord& q = y.Attributes()[static_cast<size_t>(k)];
      if (p.Name.View() != q.Name.View() || p.Value.View() != q.Value.View() || (p.IsID != 0) != (q.IsID != 0))
        return at + "attribute " + Num(k) + " differs";
    }
  }
  return {};
}

/// Reads every unit of every text and every entry of every list the table holds, following no index; returns a
/// sum of what it read so the reads are not optimised away.
inline uint64_t TouchEverything(const NodeTable& nodes) {
  uint64_t sum = 0;
  auto text = [&sum](RecordText t) {
    if (t.Length() < 0) std::abort();
    for (char16_t c : t.View()) sum = sum * 31 + c;
  };
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    const NodeRecord& r = nodes[i];
    text(r.Name);
    text(r.Value);
    for (int32_t c : r.Children()) sum += static_cast<uint32_t>(c);
    for (const AttributeRecord& a : r.Attributes()) {
      text(a.Name);
      text(a.Value);
      sum += static_cast<uint16_t>(a.IsID);
    }
    sum += static_cast<uint32_t>(r.ParentIndex) + static_cast<uint32_t>(r.NodeType) + UserDataCount(nodes, i);
  }
  return sum;
}

/// Hands the blocks the library keeps for reuse back to the system allocator, so the address sanitizer sees a
/// read of a block the library has let go of (a block waiting in the cache is still addressable).
inline void DropCachedBlocks() { internal::TrimBlockCache(); }

/// Reports `what` on stderr and ends the run so the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

/// Ends the run when `problem` is not empty.
inline void Require(const char* target, const std::string& problem) {
  if (!problem.empty()) Fail(target, problem);
}

}  // namespace fuzz
}  // namespace brindle
