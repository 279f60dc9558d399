#pragma once
// The parser: reads markup into documents, consulting the caller's filter for every node.

#include <brindle/base/export.h>
#include <brindle/dom/Enumerations.h>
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

/// A markup parser. By default it reads with the forgiving reader, which never rejects markup: unmatched end tags
/// stay text and elements without end tags are emptied into their parents after the scan. With Mode set to
/// ParserMode_Html5 it reads as the HTML standard's parser does (see Mode).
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
  /// The reader every parse operation uses: ParserMode_Forgiving (the default) or ParserMode_Html5. The HTML5
  /// reader builds the tree the HTML standard's parser builds (elements by local name with their namespace,
  /// implied html, head and body, tables and formatting elements repaired); it reads bytes as UTF-8 (every stray
  /// byte kept as the unit of the same value), and it neither consults the filter nor stops on Abort. Not the
  /// Mode of clsImplementationLS::CreateLSParser, which says synchronous or asynchronous. Raises error 5 for a
  /// value that is no ParserMode.
  int32_t Mode() const noexcept { return mode_; }
  void Mode(int32_t value);
  /// Whether the HTML5 reader takes scripts to run (<noscript> then holds raw text). Off by default: the library
  /// runs no scripts. The forgiving reader ignores it.
  bool Scripting() const noexcept { return scripting_; }
  void Scripting(bool value) noexcept { scripting_ = value; }
  /// Whether the HTML5 reader collects its parse errors into the document it parses into
  /// (clsDocument::ParseErrors). Off by default. A parse that collects none (this off, or the forgiving reader)
  /// leaves the document's list empty.
  bool CollectErrors() const noexcept { return collectErrors_; }
  void CollectErrors(bool value) noexcept { collectErrors_ = value; }
  /// Whether ParseBytes and ParseURI determine the encoding of the bytes they read, as the HTML standard has
  /// browsers do, and decode them in it: a byte order mark (UTF-8, UTF-16LE or UTF-16BE; not read as text),
  /// else CallerEncoding when set, else a <meta charset> or <meta http-equiv="Content-Type" content="...">
  /// among the first 1,024 bytes, else UTF-8 when the bytes hold non-ASCII UTF-8 and nothing else, else
  /// windows-1252. The last two are guesses: when the first <meta> of the parsed page that names an encoding
  /// names another one, the page is read again in it. Undecodable bytes are read as U+FFFD and counted. The document
  /// tells the result (clsDocument::DetectedEncoding, EncodingSource, UndecodableBytes). Off by default: the bytes are
  /// read as UTF-8 with every stray byte kept as the unit of the same value. For both readers; Parse, ParseString and
  /// ParseWithContext read text and are not affected.
  bool DetectEncoding() const noexcept { return detectEncoding_; }
  void DetectEncoding(bool value) noexcept { detectEncoding_ = value; }
  /// The encoding the caller knows the bytes to be in, as a label of the Encoding Standard ("utf-8", "latin1",
  /// "shift_jis", "gb2312", ...; letter case and surrounding spaces ignored); consulted by DetectEncoding only,
  /// after a byte order mark and before the <meta> prescan. Empty (the default) when the caller knows none.
  /// Raises error 5 for a label that names no encoding, and keeps the old value then.
  const std::u16string& CallerEncoding() const noexcept { return callerEncoding_; }
  void CallerEncoding(std::u16string value);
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
  /// siblings, or replacing its parent's children), and the result is null. The HTML5 reader parses a fragment
  /// as the contents of the element the nodes go into: the context for actions 1 and 2, its parent for 3 to 5
  /// (an element by its local name and namespace; the document node counts as a body element). Any other combination
  /// does nothing and gives null. Errors of the context's members (a context without parent for actions 3 to 5: error
  /// 91) reach the caller; the work before them stays done. Before the context (action 3), the context and its later
  /// siblings stay children of their parent during the parse and are moved after the parsed nodes when it ends;
  /// one that the filter moved elsewhere meanwhile stays where it was put.
  Ref<clsDocument> ParseWithContext(const Ref<clsLSInput>& objInput, Ref<Object>& ContextArg, int32_t Action);
  /// Parses `markup` into a new document, as Parse does with an input holding it.
  Ref<clsDocument> ParseString(std::u16string_view markup);
  /// Parses the bytes of a file (UTF-8, every stray byte kept as the unit of the same value) into a new
  /// document, as ParseString.
  Ref<clsDocument> ParseBytes(std::string_view bytes);

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsParser() override;

 private:
  // The library's own operations, which it reaches through ParserAccess (brindle/ls/Access.h); see there.
  friend struct ParserAccess;
  BRINDLE_LOCAL explicit clsParser(const std::string& entitiesPath);
  BRINDLE_LOCAL void ParseInto(clsDocument& document, std::u16string_view text, int32_t start, int32_t parent);
  // Asks the filter about node `index` (`atEnd`: the node is complete; otherwise an element's start tag has just
  // been read) and carries out its answer. True when the node was rejected or skipped. Filter errors are
  // ignored: a question that fails counts as acceptance.
  BRINDLE_LOCAL bool CallFilter(clsDocument& document, int32_t index, bool atEnd);

  BRINDLE_LOCAL void SkipNode(NodeTable& nodes, int32_t index);
  BRINDLE_LOCAL void RefuseWhileParsing() const;
  BRINDLE_LOCAL Ref<clsDocument> ParseDetected(std::string_view bytes);
  BRINDLE_LOCAL void ParseHtml5Into(clsDocument& document, std::u16string_view text, int32_t parent, bool whole);

  bool busy_ = false;
  Ref<Object> filter_;
  bool async_ = false;
  int32_t mode_ = ParserMode_Forgiving;
  bool scripting_ = false;
  bool collectErrors_ = false;
  bool detectEncoding_ = false;
  std::u16string callerEncoding_;
  bool wholeDocument_ = false;  // the running ParseInto reads a whole document (ParseString), not a fragment
  NodeTable* nodes_ = nullptr;
  const EntityTable* entities_;  // owned; documents parsed into share it while they hold the parser
  bool abortRequested_ = false;
  bool parsing_ = false;
  std::vector<int32_t> dissolved_;  // nodes skipped with content during the running parse
};

}  // namespace brindle
