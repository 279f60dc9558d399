#pragma once
// The parser: reads markup into documents, consulting the caller's filter for every node.

#include <brindle/base/export.h>
#include <brindle/object/Enumerations.h>
#include <brindle/object/LibraryKey.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

class clsDocument;
class clsLSInput;
class EntityTable;
class NodeTable;

/// A forgiving markup parser. It never rejects markup: unmatched end tags stay text and elements without end
/// tags are emptied into their parents after the scan.
class BRINDLE_API clsParser : public Object {
 public:
  /// A parser with the entity table of the Entities.dat beside the library. Raises the table's load error (53
  /// when the file is missing, see EntityTable::LoadEntities) and is then not created.
  clsParser();

  /// True while a parse operation of this parser runs, and after one that ended with an error until the next
  /// one ends normally (see clsParser.cpp).
  bool Busy() const noexcept { return busy_; }
  void Busy(bool value) noexcept { busy_ = value; }
  /// The caller's filter object; null when none is set.
  Ref<Object> Filter() const noexcept { return filter_; }
  void Filter(Ref<Object> value) noexcept { filter_ = std::move(value); }
  /// True when a filter is set.
  bool HasFilter() const noexcept { return static_cast<bool>(filter_); }
  /// Stored only: every parse is synchronous.
  bool Async() const noexcept { return async_; }
  void Async(bool value) noexcept { async_ = value; }
  /// Asks a running parse to stop at the next `<` it meets; no effect outside a parse.
  void Abort() noexcept { abortRequested_ = true; }

  /// Parses the StringData of `objInput` into a new document (made by a new clsImplementation) whose node 0 is
  /// the "#document" node holding the top-level nodes. Raises error 91 for a null input, 5 when called while
  /// this parser's own parse is running (from inside a filter call).
  Ref<clsDocument> Parse(const Ref<clsLSInput>& objInput);
  /// Reads the file at path `Uri` (UTF-8, every stray byte kept as the unit of the same value) and parses it
  /// as Parse does, with an input whose BaseURI is `Uri`. Raises the file's error (53 when it does not exist,
  /// 76 when its folder does not, 52 for a bad name, 75 when it cannot be read); nothing is created then.
  Ref<clsDocument> ParseURI(std::u16string_view Uri);
  /// Parses the StringData of `objInput` around a context: with a document and Action_ReplaceChildren, a new
  /// document that also replaces `ContextArg`; with an element view, the parsed nodes go into its document as
  /// the action says (appended to it, replacing its children, before it among its siblings, after its
  /// siblings, or replacing its parent's children), and the result is null. Any other combination does nothing
  /// and gives null. Errors of the context's members (a context without parent for actions 3 to 5: error 91)
  /// reach the caller; the work before them stays done. Before the context (action 3), the context and its later
  /// siblings stay children of their parent during the parse and are moved after the parsed nodes when it ends;
  /// one that the filter moved elsewhere meanwhile stays where it was put.
  Ref<clsDocument> ParseWithContext(const Ref<clsLSInput>& objInput, Ref<Object>& ContextArg, int32_t Action);
  /// Parses `markup` into a new document, as Parse does with an input holding it.
  Ref<clsDocument> ParseString(std::u16string_view markup);
  /// Parses the bytes of a file (UTF-8, every stray byte kept as the unit of the same value) into a new
  /// document, as ParseString.
  Ref<clsDocument> ParseBytes(std::string_view bytes);

  const MemberTable* Members() const noexcept override;

  // ---- Library-internal operations ----

  /// A parser with the entity table of the file at `entitiesPath`.
  clsParser(LibraryKey, const std::string& entitiesPath);
  /// The entity table read when the parser was created.
  const EntityTable& Entities(LibraryKey) const noexcept { return *entities_; }
  /// Parses `text` from 1-based position `start` into `document`, the new top-level nodes becoming the last
  /// children of node `parent`; then empties elements without end tags into their parents, removes rejected
  /// nodes and completes the document. Raises error 5 when this parser's own parse is running.
  void ParseInto(LibraryKey, clsDocument& document, std::u16string_view text, int32_t start, int32_t parent);
  /// Asks the filter about node `index` (`atEnd`: the node is complete; otherwise an element's start tag has
  /// just been read) and carries out its answer. True when the node was rejected or skipped. Filter errors are
  /// ignored: a question that fails counts as acceptance.
  bool CallFilter(LibraryKey, clsDocument& document, int32_t index, bool atEnd);
  /// True while Abort has been asked since the running parse began.
  bool AbortRequested(LibraryKey) const noexcept { return abortRequested_; }

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsParser() override;

 private:
  BRINDLE_LOCAL void SkipNode(NodeTable& nodes, int32_t index);
  BRINDLE_LOCAL void RefuseWhileParsing() const;

  bool busy_ = false;
  Ref<Object> filter_;
  bool async_ = false;
  NodeTable* nodes_ = nullptr;
  const EntityTable* entities_;  // owned; documents parsed into share it while they hold the parser
  bool abortRequested_ = false;
  bool parsing_ = false;
  std::vector<int32_t> dissolved_;  // nodes skipped with content during the running parse
};

}  // namespace brindle
