#pragma once
// The character references of the HTML5 reader: the table of named references and the rules for numeric ones.

#include <cstddef>
#include <cstdint>

namespace brindle::html5 {

/// One named reference: its name (without the '&'; the ';' included when the name has one) and what it stands for.
struct NamedReference {
  uint16_t name;      // offset of the name in the table's names
  uint8_t length;     // units of the name
  uint8_t unitCount;  // 1 to 3
  char16_t units[3];  // the one or two code points it stands for, as UTF-16
};

/// Rows [begin, end) of the named reference table.
struct NamedReferenceRange {
  uint16_t begin;
  uint16_t end;
};

/// The longest named reference whose name starts the text [p, end) (the text after a '&'), or nullptr when no name
/// does; `matched` gets the length of its name. Looks at no more units than the longest name has.
const NamedReference* MatchNamedReference(const char16_t* p, const char16_t* end, size_t& matched) noexcept;

/// The name of a row of the table (for tests).
const char* NamedReferenceName(const NamedReference& ref) noexcept;

/// The number of named references in the table.
size_t NamedReferenceCount() noexcept;

/// What a numeric reference to `code` stands for: 0, a surrogate or a value past U+10FFFF give U+FFFD, and the
/// codes 0x80-0x9F that the Windows-1252 code page maps give that character; every other code stands for itself.
uint32_t NumericReferenceValue(uint32_t code) noexcept;

}  // namespace brindle::html5
