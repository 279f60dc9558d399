#pragma once
// A compiled CSS selector list: parsed once, matched against any number of documents.

#include <brindle/base/export.h>

#include <memory>
#include <string>
#include <string_view>

namespace brindle {

namespace internal {
struct SelectorProgram;
}

/// A selector list (Selectors Level 3, and from Level 4 :is(), :where(), :not() with lists, :has() and
/// :nth-child(An+B of S)), compiled once. Copies share the compiled form, which never changes, so one selector may
/// be matched by several threads at once, each against its own document.
class BRINDLE_API Selector {
 public:
  /// Compiles `text`. A selector that does not parse raises error 5 with a description that names the position
  /// (in characters from 1) and what was expected there: "Selector: at 4, expected a name after '.'".
  explicit Selector(std::u16string_view text);
  /// The text the selector was compiled from.
  const std::u16string& Text() const noexcept;
  /// The compiled form, for the library's matching (brindle/select/Match.h).
  const internal::SelectorProgram& Program() const noexcept { return *program_; }

 private:
  std::shared_ptr<const internal::SelectorProgram> program_;
};

}  // namespace brindle
