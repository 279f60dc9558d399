#pragma once
// The tree of a node table in the html5lib tests' text form: one line per node, "| " and two spaces per level,
// elements as "<name>" ("<svg name>" and "<math name>" for foreign ones), their attributes on the lines after
// them sorted by name ("xlink href" for a namespaced one), text in quotes, comments as "<!-- text -->", the
// doctype as "<!DOCTYPE name "public" "system">" and a template's contents under a "content" line.

#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <string>

namespace brindle::html5 {

/// The lines of the nodes under `root` (not `root` itself), each ending in a LF.
std::u16string DumpTree(const NodeTable& nodes, int32_t root);

}  // namespace brindle::html5
