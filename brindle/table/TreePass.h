#pragma once
// The pass that completes a tree after a parse: one bulk change of a document's table that keeps every remaining
// link consistent.

#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <vector>

namespace brindle {

/// Puts the children of every `dissolved` node (a node a filter skipped after its content) in its place, then
/// empties every element without end tag (EndTag false) into its parent, after it, and removes every rejected
/// node with its subtree, in one pass over the whole table. True when it removed any node.
///
/// With `listed` (indexes in increasing order), the pass looks only at the records listed there and at those
/// before `firstListed` from the table's ChangedFrom on: for a parse that knows which of its new records were
/// left open with content, that none was rejected, and which old record it gave children (its start parent),
/// so the pass does not read every record.
bool FixUpTree(NodeTable& nodes, const std::vector<int32_t>& dissolved = {}, int32_t firstListed = 0,
               const std::vector<int32_t>* listed = nullptr);
/// Sorts `list`, indexes of records, in increasing order, for FixUpTree: a list already in order or running
/// backwards whole costs one look; a long list of distinct indexes is sorted by marking them in a bitmap over
/// their range, linear in the list and the range; any other by comparison.
void SortRecordList(std::vector<int32_t>& list);

}  // namespace brindle
