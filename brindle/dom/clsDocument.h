#pragma once
// The document: owner of the node table, and the only maker of node views.

#include <brindle/base/export.h>
#include <brindle/dom/WriteOptions.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>
#include <brindle/select/Selector.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

class clsAttr;
class clsDocumentType;
class clsElement;
class clsImplementation;
class clsNodeList;
class EntityTable;
class NodeTable;

/// A document: its nodes, held in one table by index, and what it knows about them.
/// A parse error the HTML5 reader reported: where it was found (1-based line and column) and its name, e.g.
/// "unexpected-null-character".
struct ParseError {
  int32_t Line = 0;
  int32_t Column = 0;
  std::u16string Name;
};

class BRINDLE_API clsDocument : public Object {
 public:
  clsDocument();

  /// The highest node index in use; -1 when the document has no nodes.
  int32_t ElementCount() const noexcept;
  /// Sets the highest node index in use: -1 to the table's capacity. Records above it are dropped, new ones are
  /// empty. Raises error 9 for any other value and changes nothing.
  void ElementCount(int32_t value);
  /// Stored for the caller; never set or read by the library.
  const std::u16string& InputEncoding() const noexcept { return inputEncoding_; }
  void InputEncoding(std::u16string value) { inputEncoding_ = std::move(value); }
  const std::u16string& XMLEncoding() const noexcept { return xmlEncoding_; }
  void XMLEncoding(std::u16string value) { xmlEncoding_ = std::move(value); }
  const std::u16string& XMLVersion() const noexcept { return xmlVersion_; }
  void XMLVersion(std::u16string value) { xmlVersion_ = std::move(value); }
  const std::u16string& DocumentURI() const noexcept { return documentUri_; }
  void DocumentURI(std::u16string value) { documentUri_ = std::move(value); }
  /// The factory that made the document; null for a document a client created.
  Ref<clsImplementation> Implementation() const noexcept;
  void Implementation(Ref<clsImplementation> value) noexcept;

  /// The inner markup of the title element (the first title element inside the first head element inside the
  /// first html element); the empty string when there is none.
  std::u16string Title();
  /// Replaces the title element's children by one text node; nothing when there is no title element.
  void Title(std::u16string_view value);
  /// The document type; an empty one is made and kept when the document has none. Never null.
  Ref<clsDocumentType> DocType();
  /// Stores `value` and, when the document has a document type node, gives it the name, identifiers and
  /// notation names of `value`. Steps that fail are skipped; nothing is reported.
  void DocType(Ref<clsDocumentType> value);

  /// A new node list of the node indexes in `lpArray` (an array of 32-bit integers, copied with its bounds).
  Ref<clsNodeList> CreateNodeList(const Variant& lpArray);
  /// A view of a new parentless processing instruction named `Target` with `Data` as its value.
  Ref<clsElement> CreateProcessingInstruction(std::u16string_view Target, std::u16string_view Data);
  /// A view of a new parentless element named `TagName` (any text is accepted).
  Ref<clsElement> CreateElement(std::u16string_view TagName, bool EndTag = true);
  /// A view of a new parentless comment.
  Ref<clsElement> CreateComment(std::u16string_view Data);
  /// A new attribute object named `Name`, attached to nothing.
  Ref<clsAttr> CreateAttribute(std::u16string_view Name);
  /// A view of a new parentless text node.
  Ref<clsElement> CreateTextNode(std::u16string_view sText);
  /// A view of a new parentless CDATA section.
  Ref<clsElement> CreateCDATASection(std::u16string_view Data);
  /// A new view of node `lngIndex`; null when the index is below 0 or above ElementCount.
  Ref<clsElement> GetElementByIndex(int32_t lngIndex);
  /// A new list of every descendant of node `lngStart` (not the node itself) whose name equals `TagName`
  /// without regard to letter case, in document order; empty when none does or `lngStart` denotes no node.
  Ref<clsNodeList> GetElementsByTagName(std::u16string_view TagName, int32_t lngStart = 0);
  /// A new list of the elements of the document that match the CSS selector list `selectors`, in document
  /// order (template contents are not entered). A selector that does not parse raises error 5, whose
  /// description names the position and what was expected, before anything is matched.
  Ref<clsNodeList> QuerySelectorAll(std::u16string_view selectors);
  /// The same with a selector compiled before, which may be kept and matched against many documents.
  Ref<clsNodeList> QuerySelectorAll(const Selector& selector);
  /// A view of the first element in document order that matches `selectors`; null when none does. Errors as
  /// for QuerySelectorAll.
  Ref<clsElement> QuerySelector(std::u16string_view selectors);
  Ref<clsElement> QuerySelector(const Selector& selector);
  /// A view of the first node (by index, attributes in order) with an ID attribute whose value, read as a
  /// number, equals `lngID`; null when none does. Raises error 13 when an ID attribute met before a match has a
  /// value that is not a number.
  Ref<clsElement> GetElementByID(int32_t lngID);
  /// A new view of node 0 (the "#document" node of a parsed document); null in a document without nodes.
  Ref<clsElement> DocumentElement();
  /// Renames the node of an element view or the attribute of an attribute object and returns a new object for
  /// it; null (and no change) for any other object or for indexes that denote nothing here. The node's user
  /// data handlers are told (Node_Renamed).
  Ref<Object> RenameNode(const Ref<Object>& Node, std::u16string_view strName);

  /// The parse errors the last parse into the document collected (see clsParser::CollectErrors), in the order
  /// they were found; empty when none were collected.
  const std::vector<ParseError>& ParseErrors() const noexcept { return parseErrors_; }
  /// The number of ParseErrors.
  int32_t ParseErrorCount() const noexcept { return static_cast<int32_t>(parseErrors_.size()); }
  /// The ParseErrors as one text, a line "LINE:COLUMN: name" for each, every line ending in a LF.
  std::u16string ParseErrorText() const;
  /// The nodes under node `index` (not the node itself) in the html5lib tests' tree form: a line per node, "| "
  /// and two spaces a level, elements as "<name>" ("<svg name>" and "<math name>" for foreign ones), their
  /// attributes sorted by name, text in quotes, comments "<!-- text -->", a template's contents under a
  /// "content" line. Empty for an index that denotes no node.
  std::u16string TreeDump(int32_t index = 0) const;

  /// The canonical name of the encoding the parse that made the document decoded its bytes from ("UTF-8",
  /// "windows-1252", "Shift_JIS", ...; see clsParser::DetectEncoding); empty when that parse did not determine
  /// an encoding (the option was off, or it read text rather than bytes).
  const std::u16string& DetectedEncoding() const noexcept { return detectedEncoding_; }
  /// How DetectedEncoding was found: "byte order mark", "caller" (clsParser::CallerEncoding), "meta prescan"
  /// (a <meta> among the first 1,024 bytes), "meta element" (a <meta> the parse met further on, which named
  /// another encoding than the guess, so the page was read again) or "fallback" (a guess from the bytes); empty
  /// when DetectedEncoding is.
  const std::u16string& EncodingSource() const noexcept { return encodingSource_; }
  /// The number of bytes or byte sequences that could not be decoded in DetectedEncoding and were read as
  /// U+FFFD; 0 when all could be, or when no encoding was determined.
  int32_t UndecodableBytes() const noexcept { return undecodableBytes_; }
  /// "BackCompat" when the HTML5 reader read the document in quirks mode (no document type, or one that asks for
  /// it), "CSS1Compat" otherwise (in no-quirks or limited-quirks mode, after the forgiving reader, or for a
  /// document built by calls), as browsers' document.compatMode says.
  std::u16string CompatMode() const;
  /// True while a parse into this document runs (by any parser).
  bool BeingParsed() const noexcept { return beingParsed_; }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsDocument() override;

 private:
  // The library's own operations, which it reaches through DocumentAccess (brindle/dom/Access.h); see there.
  friend struct DocumentAccess;
  BRINDLE_LOCAL void FinishLoad();
  BRINDLE_LOCAL void FinishLoad(int32_t firstNew, int32_t firstType);
  BRINDLE_LOCAL void WriteNode(int32_t index, std::u16string& out, const WriteOptions& options,
                               std::vector<std::pair<size_t, size_t>>* raw) const;
  BRINDLE_LOCAL std::u16string WriteNode(int32_t index, const WriteOptions& options) const;
  BRINDLE_LOCAL std::string WriteNodeUtf8(int32_t index, const WriteOptions& options) const;
  BRINDLE_LOCAL int32_t CopySubtree(int32_t source, int32_t parent, bool Deep);
  BRINDLE_LOCAL void NotifyUserDataHandlers(int32_t node, int32_t operation, const Variant& source,
                                            const Variant& destination);
  BRINDLE_LOCAL Ref<clsAttr> MakeAttrObject(Ref<clsElement> owner, int32_t node, int32_t position);

  BRINDLE_LOCAL int32_t FirstElementNamed(int32_t start, std::u16string_view name) const;
  // A view of the title element, or null.
  BRINDLE_LOCAL Ref<clsElement> FindTitleElement();

  // Held apart, so the table's layout is the library's own; made with the document, freed with it.
  NodeTable* const nodes_;
  std::u16string inputEncoding_, xmlEncoding_, xmlVersion_, documentUri_;
  Ref<clsImplementation> implementation_;
  const EntityTable* entities_ = nullptr;
  Ref<Object> owningParser_;  // the parser that last parsed into the document, which owns entities_
  bool beingParsed_ = false;
  Ref<clsDocumentType> docType_;
  std::vector<ParseError> parseErrors_;
  std::u16string detectedEncoding_, encodingSource_;
  int32_t undecodableBytes_ = 0;
  // What FinishLoad found last: the first document type node, or -1 when there was none among the records
  // before End.
  struct TypeSearch {
    int32_t Found = -1;
    int32_t End = 0;
  } typeSearch_;
};

}  // namespace brindle
