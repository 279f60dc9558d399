/*
 * Maps the tokenizer's error codes to their names and scans UTF-16 input for units the input
 * stream may not hold. ErrorName indexes a name table by the enum's value. FindStreamProblem walks
 * units one at a time and stops at the first bad one, giving its error code and how many units it
 * covers.
 */
#include <brindle/html5/Tokens.h>

namespace brindle::html5 {

namespace {

// Indexed by the numeric value of ErrorCode, so the entries must stay in the enum's declaration
// order.
constexpr const char* kErrorNames[] = {
    "abrupt-closing-of-empty-comment",
    "abrupt-doctype-public-identifier",
    "abrupt-doctype-system-identifier",
    "absence-of-digits-in-numeric-character-reference",
    "cdata-in-html-content",
    "character-reference-outside-unicode-range",
    "control-character-in-input-stream",
    "control-character-reference",
    "duplicate-attribute",
    "end-tag-with-attributes",
    "end-tag-with-trailing-solidus",
    "eof-before-tag-name",
    "eof-in-cdata",
    "eof-in-comment",
    "eof-in-doctype",
    "eof-in-script-html-comment-like-text",
    "eof-in-tag",
    "incorrectly-closed-comment",
    "incorrectly-opened-comment",
    "invalid-character-sequence-after-doctype-name",
    "invalid-first-character-of-tag-name",
    "missing-attribute-value",
    "missing-doctype-name",
    "missing-doctype-public-identifier",
    "missing-doctype-system-identifier",
    "missing-end-tag-name",
    "missing-quote-before-doctype-public-identifier",
    "missing-quote-before-doctype-system-identifier",
    "missing-semicolon-after-character-reference",
    "missing-whitespace-after-doctype-public-keyword",
    "missing-whitespace-after-doctype-system-keyword",
    "missing-whitespace-before-doctype-name",
    "missing-whitespace-between-attributes",
    "missing-whitespace-between-doctype-public-and-system-identifiers",
    "nested-comment",
    "noncharacter-character-reference",
    "noncharacter-in-input-stream",
    "null-character-reference",
    "surrogate-character-reference",
    "surrogate-in-input-stream",
    "unexpected-character-after-doctype-system-identifier",
    "unexpected-character-in-attribute-name",
    "unexpected-character-in-unquoted-attribute-value",
    "unexpected-equals-sign-before-attribute-name",
    "unexpected-null-character",
    "unexpected-question-mark-instead-of-tag-name",
    "unexpected-solidus-in-tag",
    "unknown-named-character-reference",
};
// Catches a name added or dropped without a matching enumerator, since the count must equal the
// last enumerator plus one; a reordering of either list passes unnoticed.
static_assert(sizeof(kErrorNames) / sizeof(kErrorNames[0]) ==
              static_cast<size_t>(ErrorCode::UnknownNamedCharacterReference) + 1);

}  // namespace

// Does no range check: `code` must be a declared enumerator.
const char* ErrorName(ErrorCode code) noexcept { return kErrorNames[static_cast<size_t>(code)]; }

const char16_t* FindStreamProblem(const char16_t* p, const char16_t* const end, ErrorCode& code,
                                  size_t& width) noexcept {
  // Every case but the supplementary-plane noncharacter is one unit wide, so the width is set once
  // before any early return.
  width = 1;
  for (; p != end; ++p) {
    const char16_t c = *p;
    // Printable ASCII is the common case and needs no further test.
    if (c >= 0x20 && c < 0x7F) continue;
    if (c < 0x20) {
      // NUL and the HTML white space controls pass here; every other C0 control is an error.
      if (c == 0 || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') continue;
      code = ErrorCode::ControlCharacterInInputStream;
      return p;
    }
    // 0x7F through 0x9F, DEL and the C1 controls, are reported as control characters.
    if (c <= 0x9F) {
      code = ErrorCode::ControlCharacterInInputStream;
      return p;
    }
    // The BMP noncharacters U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE) {
      code = ErrorCode::NoncharacterInInputStream;
      return p;
    }
    if (c < 0xD800 || c > 0xDFFF) continue;
    // A high surrogate followed by a low one is a pair. For U+1FFFF the pair is 0xD83F 0xDFFF, so
    // c & 0x3F is 0x3F and p[1] & 0x3FE is 0x3FE, which makes it a noncharacter. U+1FFFE gives
    // 0xDFFE for the low half, which passes the same test.
    if (c <= 0xDBFF && p + 1 != end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // A pair: U+nFFFE and U+nFFFF of every plane are noncharacters.
      if ((p[1] & 0x3FE) == 0x3FE && (c & 0x3F) == 0x3F) {
        code = ErrorCode::NoncharacterInInputStream;
        width = 2;
        return p;
      }
      // Steps over the low half, so the next pass does not see it as a lone surrogate.
      ++p;
      continue;
    }
    // Reached by a low surrogate with no high one before it, or a high surrogate not followed by a
    // low one, including one that is the last unit.
    code = ErrorCode::SurrogateInInputStream;
    return p;
  }
  return end;
}

}  // namespace brindle::html5
