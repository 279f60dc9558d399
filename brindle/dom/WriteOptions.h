#pragma once
// Choices of the markup writer that C++ callers can make (script clients always get the default forms).

namespace brindle {

/// How markup is written. The default is the library's own forms: an element without children as `<x />`, and
/// an attribute name in quotes unless it is made of ASCII letters only.
struct WriteOptions {
  /// Markup that browsers read as the same tree: an element without children that is not a void element (area
  /// base br col embed hr img input link meta param source track wbr) is written `<x></x>`, and an attribute
  /// name is written bare unless it is empty or holds white space, a quote, `=`, `>` or `/`. What is written
  /// this way still reads back to the same tree.
  bool BrowserCompatible = false;
};

}  // namespace brindle
