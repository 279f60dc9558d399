#pragma once
// The HTML5 tree builder: reads a document (or a fragment under a context element) with the HTML5 tokenizer and
// builds its tree into a node table by the HTML parsing rules, insertion mode by insertion mode.
//
// What the records hold:
// - Elements are DOMElement records named by their local name ("div", "foreignObject"); NodeRecord::Namespace
//   says HTML (0), SVG or MathML. Attributes keep the names they are read with; the few foreign attributes
//   ("xlink:href", "xml:lang", "xmlns", "xmlns:xlink") keep their prefix in the name and their namespace in
//   AttributeRecord::Namespace. An attribute named "id" is flagged as an id.
// - Text is DOMText records (name "#text"), adjacent text always joined into one record; comments are DOMComment
//   records ("#comment").
// - The doctype is a DOMDocumentType record named by the doctype's name, with an attribute "PUBLIC" holding the
//   public identifier and one "SYSTEM" holding the system identifier, each only when the doctype has it.
// - A template element's contents hang under a record of type DOMDocumentFragment named "#document-fragment" that
//   has no parent and is in no child list, so walks and queries of the document never enter it; the table links
//   the template to it (NodeTable::TemplateContent).
//
// The builder never recurses and keeps its time linear in the input plus the nodes it makes: each entry of the
// stack of open elements knows the next entry of its tag or name below it and the nearest element of each kind
// that ends a search (the scopes' bounds, the special elements, the HTML elements), so that scope checks, the
// element an end tag closes and the place of a node cost no walk down the stack; the list of active formatting
// elements keeps, after each marker, the count of each tag, indexes the entries by a hash of tag and attributes
// once they are too many to search for those alike, and leaves the entries it takes out dead until the dead
// outnumber the living; text that grows piece by piece
// (text pieces joined across ignored tokens, foster-parented runs) is gathered in a buffer and stored once.
// With Html5Options::Errors set, the tree builder's parse errors join the tokenizer's, in the order of the input.

#include <brindle/html5/Tokens.h>
#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::html5 {

/// One parse error: its name and where it was found (1-based line and column).
struct Html5Error {
  std::string Name;
  uint32_t Line = 0;
  uint32_t Column = 0;
};

struct Html5Options {
  /// Whether scripts are taken to run: with it, <noscript> holds raw text. Off by default, since the library
  /// runs no scripts, so <noscript> content is parsed as markup.
  bool Scripting = false;
  /// Where the parse errors go (the tokenizer's and the tree builder's, appended in the order of the input);
  /// none are collected when null.
  std::vector<Html5Error>* Errors = nullptr;
};

enum class QuirksMode : uint8_t { NoQuirks, LimitedQuirks, Quirks };

struct Html5Result {
  int32_t Document = -1;  ///< the DOMDocument record made for a whole document
  QuirksMode Quirks = QuirksMode::NoQuirks;
};

/// Parses a whole document into `nodes`: a new parentless DOMDocument record ("#document") with the tree under it.
/// Texts go to the table's arena; a caller that sizes its chunks (NodeTable::OpenArena and CloseArena) does so
/// around the call, as around the forgiving reader's parses. Records carry no source position (0).
Html5Result ParseHtml5(NodeTable& nodes, std::u16string_view text, const Html5Options& options = {});

/// Parses a whole document as ParseHtml5 does, but into the existing record `document` (a valid record without
/// children, e.g. the node 0 of a document's table) instead of a new one.
Html5Result ParseHtml5Into(NodeTable& nodes, int32_t document, std::u16string_view text,
                           const Html5Options& options = {});

/// The element a fragment is parsed for: its local name (lowercase for HTML, as written for SVG, e.g.
/// "foreignObject") and namespace.
struct Html5Context {
  std::u16string_view LocalName;
  ElementNamespace Namespace = ElementNamespace::Html;
};

/// Parses a fragment as the contents of an element `context` would be, appending the nodes it makes under
/// `parent` (a valid record, which stands for the fragment's root element); returns the indexes of the nodes
/// appended to `parent`, in order. Attributes of a stray <html> tag are dropped rather than given to `parent`.
std::vector<int32_t> ParseHtml5Fragment(NodeTable& nodes, int32_t parent, std::u16string_view text,
                                        const Html5Context& context, const Html5Options& options = {});

}  // namespace brindle::html5
