#pragma once
// Choices of the markup writer that C++ callers can make (script clients always get the default forms).

#include <string>

namespace brindle {

/// How markup is written. The default is the library's own forms: an element without children as `<x />`, and
/// an attribute name in quotes unless it is made of ASCII letters only, in UTF-8.
struct WriteOptions {
  /// Markup that browsers read as the same tree: an element without children that is not a void element (area
  /// base br col embed hr img input link meta param source track wbr) is written `<x></x>`, and an attribute
  /// name is written bare unless it is empty or holds white space, a quote, `=`, `>` or `/`; only the
  /// characters markup reserves are written as references, every other one as it stands. What is written this
  /// way still reads back to the same tree.
  bool BrowserCompatible = false;
  /// The HTML standard's serialization of HTML fragments, as browsers' innerHTML and outerHTML give it (takes
  /// the place of BrowserCompatible when set): attribute values always in quotation marks, only '&', '<', '>',
  /// the no-break space and in values '"' written as references (`&amp;` `&lt;` `&gt;` `&nbsp;` `&quot;`), the
  /// text of style, script, xmp, iframe, noembed, noframes and plaintext as it stands, void elements (area base
  /// basefont bgsound br col embed frame hr img input keygen link meta param source track wbr) without end tag
  /// or content, names as stored (SVG and MathML elements by their local name, "xlink:href", "xml:lang",
  /// "xmlns"), a template element with its contents, comments `<!--x-->`, a document type `<!DOCTYPE name>`
  /// and instructions `<?target data>`. A document an HTML5 parse made reads back to the same tree, but for a
  /// few shapes no markup can give (see the HTML5 writer's corpus test). No line feed is added after <pre>,
  /// <textarea> or <listing>, as browsers add none.
  bool Html5 = false;
  /// Markup that reads back to the same tree, in any of the forms: the form's rules give way where they would
  /// lose something of the tree. For a document the HTML5 reader made, the reader it is meant for is the HTML5
  /// reader, in the same quirks mode: the document type keeps its identifiers (and a document type that put the
  /// page in quirks mode is written so that it does again), a line feed that starts the text of a pre, textarea
  /// or listing is written twice (the reader drops the first), a carriage return in text and in attribute values
  /// is written `&#13;`, and nothing follows the text of a plaintext element (the end tags around it are
  /// implied); in the described and browser forms the text of raw-text elements is written as it stands, names
  /// as stored, and an HTML element without children that is not void as `<x></x>`. For any other document the
  /// reader meant is the forgiving one: the HTML5 form writes the document type as the described form does.
  /// Shapes that no markup gives back (a form inside a form, an `a` inside an `a`, ...) still read back as
  /// another tree; `brindle format --in-place` refuses to write those pages. Off by default, and so for
  /// OuterHTML and InnerHTML, which give the forms exactly.
  bool KeepTree = false;
  /// The encoding markup is written in where it becomes bytes (clsLSSerializer's files and WriteToBytes), as a
  /// label of the Encoding Standard ("windows-1251", "shift_jis", ...; letter case and surrounding spaces
  /// ignored). Empty (the default): UTF-8. Pages asked for in UTF-16 or "replacement" are written in UTF-8, as
  /// the HTML standard's encoders write them. A character the encoding cannot hold is written as a decimal
  /// numeric reference (`&#8364;`). Markup as text (WriteToString, OuterHTML, InnerHTML) is not affected.
  std::u16string OutputEncoding = {};
};

}  // namespace brindle
