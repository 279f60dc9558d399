#pragma once
// The internal operations of the parser: what the library's tests, fuzz targets and benchmarks reach inside it. The
// parser names the struct here a friend; it is not exported and this header is not installed.

#include <brindle/ls/clsParser.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

class EntityTable;

/// The internal operations of a parser.
struct ParserAccess {
  /// A parser with the entity table of the file at `entitiesPath`. Raises the table's load error, as clsParser().
  static Ref<clsParser> WithEntities(const std::string& entitiesPath);
  /// The entity table read when the parser was created.
  static const EntityTable& Entities(const clsParser& p) noexcept { return *p.entities_; }
  /// Parses `text` from 1-based position `start` into `document`, the new top-level nodes becoming the last
  /// children of node `parent`; then empties elements without end tags into their parents, removes rejected
  /// nodes and completes the document. Raises error 5 when this parser's own parse is running.
  static void ParseInto(clsParser& p, clsDocument& document, std::u16string_view text, int32_t start, int32_t parent) {
    p.ParseInto(document, text, start, parent);
  }
};

}  // namespace brindle
