#include <brindle/text/TextCompare.h>

namespace brindle {

// Letter case is ignored by simple one-to-one folding to small letters: ASCII, Latin-1, Latin Extended-A, the
// basic Greek and Cyrillic alphabets and the fullwidth Latin letters. Every other unit compares as it is. No
// locale is consulted and no unit folds to more than one (so ß does not match "ss"), which keeps a match the
// same length in both texts.
char16_t FoldCase(char16_t c) noexcept {
  const auto to = [](int v) { return static_cast<char16_t>(v); };
  if (c < 0x80) return AsciiLower(c);
  if (c < 0x100) {
    if (c == 0xB5) return 0x3BC;  // the micro sign is the small Greek mu
    return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? to(c + 0x20) : c;
  }
  if (c < 0x180) {
    // Capital and small letters alternate; in two runs the capital comes at the odd unit, elsewhere at the even.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // no one-to-one partner
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return u's';
    if ((c >= 0x139 && c <= 0x148) || c >= 0x179) return c & 1 ? to(c + 1) : c;
    return to(c | 1);
  }
  if (c >= 0x386 && c <= 0x3AB) {
    if (c >= 0x391) return c == 0x3A2 ? c : to(c + 0x20);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return to(c + 0x25);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return to(c + 0x3F);
    return c;
  }
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x400 && c <= 0x42F) return to(c < 0x410 ? c + 0x50 : c + 0x20);
  if (c >= 0xFF21 && c <= 0xFF3A) return to(c + 0x20);
  return c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool SameAsciiName(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace brindle
