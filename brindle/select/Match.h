#pragma once
// Matching compiled selectors against the node table. No step recurses, so any depth of tree works.

#include <brindle/select/Selector.h>
#include <brindle/table/NodeTable.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle::select {

/// Whether element `node` matches. `scope` is the element :scope denotes (-1: the root element).
bool Matches(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node, int32_t scope = -1);

/// How :has() is answered: Chosen, the cheapest way for each form; Search, by a search below or after each
/// element asked about, which the other ways are checked against.
enum class HasWay : uint8_t { Chosen, Search };

/// Appends to `out`, in document order, the elements under `scope` (its descendants, never `scope` itself) that
/// match, at most `limit` of them. `scope` may be the document (0) or any node; template contents are not entered.
void SelectAll(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t scope,
               std::vector<int32_t>& out, size_t limit = SIZE_MAX, HasWay way = HasWay::Chosen);

/// The nearest of `node` and its ancestors that matches; -1 when none does.
int32_t Closest(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node);

}  // namespace brindle::select
