#pragma once
// The pass that completes a tree after a parse, and the removal of whole subtrees: bulk changes of a document's
// table that keep every remaining link consistent.

#include <brindle/document/NodeTable.h>

#include <cstdint>
#include <vector>

namespace brindle {

/// Puts the children of every `dissolved` node (a node a filter skipped after its content) in its place, then
/// empties every element without end tag (EndTag false) into its parent, after it, and removes every rejected
/// node with its subtree, in one pass over the whole table. True when it removed any node.
///
/// With `listed`, the records from `firstListed` on are looked at only when they are listed there (in
/// increasing order): for a parse that knows which of its new records were left open with content and that
/// none was rejected, so the pass does not read every record.
bool FixUpTree(NodeTable& nodes, const std::vector<int32_t>& dissolved = {}, int32_t firstListed = 0,
               const std::vector<int32_t>* listed = nullptr);
/// Removes node `index` and all its descendants from the table; the other nodes keep their links.
void DeleteSubtree(NodeTable& nodes, int32_t index);

}  // namespace brindle
