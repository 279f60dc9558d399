#pragma once
// Comparing text without regard to letter case.

#include <brindle/export.h>

#include <string_view>

namespace brindle {

/// The small-letter form of a unit under simple one-to-one folding (ASCII, Latin-1, Latin Extended-A, basic
/// Greek and Cyrillic, fullwidth Latin); every other unit is returned as it is.
BRINDLE_API char16_t FoldCase(char16_t c) noexcept;

/// True when `a` and `b` have the same length and every pair of units folds to the same unit.
BRINDLE_API bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace brindle
