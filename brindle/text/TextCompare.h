#pragma once
// Comparing text without regard to letter case.

#include <brindle/base/export.h>

#include <string_view>

namespace brindle {

/// The small-letter form of a unit under simple one-to-one folding (ASCII, Latin-1, Latin Extended-A, basic
/// Greek and Cyrillic, fullwidth Latin); every other unit is returned as it is.
BRINDLE_API char16_t FoldCase(char16_t c) noexcept;

/// True when `a` and `b` have the same length and every pair of units folds to the same unit.
BRINDLE_API bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept;

/// The small-letter form of an ASCII capital letter; every other unit is returned as it is.
constexpr char16_t AsciiLower(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

/// True when `a` and `b` are the same text with ASCII letters compared without regard to case (member names,
/// programmatic identifiers and the markup's own keywords are ASCII).
BRINDLE_API bool SameAsciiName(std::u16string_view a, std::u16string_view b) noexcept;

/// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other unit.
constexpr int HexDigitValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace brindle
