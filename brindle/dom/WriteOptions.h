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
  /// The encoding markup is written in where it becomes bytes (clsLSSerializer's files and WriteToBytes), as a
  /// label of the Encoding Standard ("windows-1251", "shift_jis", ...; letter case and surrounding spaces
  /// ignored). Empty (the default): UTF-8. Pages asked for in UTF-16 or "replacement" are written in UTF-8, as
  /// the HTML standard's encoders write them. A character the encoding cannot hold is written as a decimal
  /// numeric reference (`&#8364;`). Markup as text (WriteToString, OuterHTML, InnerHTML) is not affected.
  std::u16string OutputEncoding = {};
};

}  // namespace brindle
