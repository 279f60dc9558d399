#pragma once
// The markup writer: turns a node and its subtree, as stored in a document's table, back into markup text.

#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

class EntityTable;
namespace markup {
using RawSpans = std::vector<std::pair<size_t, size_t>>;
}

/// The forms a MarkupWriter writes in (see WriteOptions for what each is).
enum class MarkupForm : uint8_t {
  Described,  ///< the library's own forms, which read back to the same tree
  Browser,    ///< markup that browsers read as the same tree
  Html5,      ///< the HTML standard's serialization of HTML fragments
};

/// Writes nodes of one table as markup, appending to one growing string (returned to the caller without a
/// copy). Characters that markup reserves become character references in text and attributes, and in the
/// described form also those from 128 to 32767: the entity's name where the entity table has one, else the
/// decimal code (the browser-compatible and HTML5 forms write every other character as it stands). What is
/// written reads back to the same tree.
class MarkupWriter {
 public:
  /// A writer over `nodes`; `entities` may be null (a document never parsed into), and then every reference is
  /// numeric. With `browserCompatible`, markup that browsers read as the same tree: an element without children
  /// that is not a void element is written `<x></x>`, and an attribute name is bare unless a browser would read
  /// it otherwise (see WriteOptions).
  MarkupWriter(const NodeTable& nodes, const EntityTable* entities, bool browserCompatible = false) noexcept
      : nodes_(nodes), entities_(entities), form_(browserCompatible ? MarkupForm::Browser : MarkupForm::Described) {}
  /// A writer in `form`. In the HTML5 form the entity table is not used: text and values escape only '&', '<',
  /// '>', the no-break space and (values) the quotation mark, values are always in quotation marks, names are
  /// written as stored, void elements of the HTML namespace get no end tag and no content, the text of raw-text
  /// elements (style script xmp iframe noembed noframes plaintext) is written as it stands, and a template
  /// element holds its contents (NodeTable::TemplateContent).
  /// With `keepTree`, markup that reads back to the same tree (see WriteOptions::KeepTree): for a table the HTML5
  /// reader filled, by the HTML5 reader in the same quirks mode, else by the forgiving reader.
  MarkupWriter(const NodeTable& nodes, const EntityTable* entities, MarkupForm form, bool keepTree = false) noexcept
      : nodes_(nodes),
        entities_(entities),
        form_(form),
        keepTree_(keepTree),
        forHtml5_(keepTree && nodes.DocumentReadMode() != NodeTable::ReadMode::Other) {}

  /// Appends the markup of node `index` and its subtree. Nothing is written for an index that denotes no record,
  /// nor for child indexes that denote none. The walk keeps its own stack, so depth costs no call depth. With
  /// `raw`, the stretches of `out` that the reader takes as they stand, where a reference would be read as its
  /// own text, are appended to it: comments, CDATA sections, entity reference names, and in the browser and
  /// HTML5 forms the names, in the HTML5 form also the text of raw-text elements and instructions.
  void WriteNode(int32_t index, std::u16string& out, markup::RawSpans* raw = nullptr) const;
  /// Appends the same markup as UTF-8: the bytes ToUtf8 makes of it (a surrogate pair as one character, an
  /// unpaired surrogate as U+FFFD), written straight away.
  void WriteNodeUtf8(int32_t index, std::string& out) const;
  /// Appends `text` with reserved and most non-ASCII characters as references; in quotes when `quoted` (an
  /// apostrophe when the text holds a quotation mark and no apostrophe, else a quotation mark), and then with
  /// carriage returns as references too, since the reader drops them inside tags.
  void EscapeText(std::u16string_view text, std::u16string& out, bool quoted) const;
  /// A size to reserve for the markup of node `index`: about the text the table holds when it is a document
  /// node without parent; 0 (let the string grow) for any other node.
  size_t EstimateSize(int32_t index) const noexcept;
  /// True when every unit of the attribute's name is an ASCII letter (also for an empty name).
  static bool IsLettersOnly(const AttributeRecord& entry) noexcept;

 private:
  // The writer's steps, for any sink of units (see the .cpp).
  template <class Sink>
  void Write(int32_t index, Sink& out) const;
  template <class Sink>
  void WriteEndTag(std::u16string_view name, Sink& out) const;
  // The end of an element or instruction written without content: " />" (or "></name>" for a browser), "?>".
  template <class Sink>
  void WriteShortEnd(const NodeRecord& r, Sink& out) const;
  template <class Sink>
  void Escape(std::u16string_view text, Sink& out, bool quoted) const;
  template <class Rule, bool quoted, class Sink>
  void EscapeBy(std::u16string_view text, Sink& out) const;
  template <class Sink>
  void WriteReference(char16_t c, Sink& out) const;
  template <class Sink>
  void WriteName(std::u16string_view name, int32_t nodeType, Sink& out) const;
  template <class Sink>
  void WriteAttributes(const NodeRecord& r, Sink& out) const;
  template <class Sink>
  void WriteRaw(std::u16string_view text, std::u16string_view end, Sink& out) const;
  bool WritesContent(const NodeRecord& r) const noexcept;
  // The HTML5 form's walk and escaping (`inValue`: an attribute value), in a file of their own.
  template <class Sink>
  void WriteHtml5(int32_t index, Sink& out) const;
  int32_t WrittenTemplateContent(int32_t node, const NodeRecord& r) const noexcept;
  template <class Sink>
  void EscapeHtml5(std::u16string_view text, Sink& out, bool inValue) const;
  template <class Sink>
  void EscapeHtml5Plain(std::u16string_view text, Sink& out, bool inValue) const;

  // The names of a document are mostly a few interned texts: what was found about each (whether it is written
  // as it stands, and then its bytes) is kept by the address of its units.
  struct NameMemo {
    const char16_t* Units = nullptr;
    uint16_t Length = 0;
    int8_t NodeType = 0;
    bool Plain = false;
    char Ascii[20] = {};  // the name's units as bytes, when it is plain and ASCII; the rest zero
  };
  static constexpr size_t kNameMemos = 64;

  // The HTML5 reader's document type, with the identifiers it keeps and, where the table's quirks mode needs it,
  // a form that sets the force-quirks flag again.
  template <class Sink>
  void WriteHtml5DocumentType(const NodeRecord& r, Sink& out) const;
  // For markup the HTML5 reader reads back: true when `r` is a text that starts with a line feed and is the first
  // child of a pre, textarea or listing, whose first line feed the reader drops.
  bool LosesFirstLineFeed(int32_t node, const NodeRecord& r) const noexcept;

  const NodeTable& nodes_;
  const EntityTable* entities_;
  MarkupForm form_;
  bool keepTree_ = false;  // markup that reads back to the same tree
  bool forHtml5_ = false;  // ... by the HTML5 reader
  mutable NameMemo names_[kNameMemos];
};

}  // namespace brindle
