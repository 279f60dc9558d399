#pragma once
// Conversions between the library's 16-bit text and bytes. Like every part of the text layer they stand on the
// standard library alone: memory that runs out raises std::bad_alloc here (the library's members raise error 7).

#include <brindle/base/export.h>

#include <string>
#include <string_view>

namespace brindle {

/// Bytes of a file as 16-bit text: well-formed UTF-8 sequences become their units (a code point above U+FFFF a
/// surrogate pair); every other byte becomes the unit of the same value, so no byte is lost.
BRINDLE_API std::u16string BytesToText(std::string_view bytes);
/// Appends the 16-bit text of `bytes` (as BytesToText) to `out`.
BRINDLE_API void AppendBytesAsText(std::string_view bytes, std::u16string& out);
/// Writes the 16-bit text of `bytes` (as BytesToText) to `out`, which has room for bytes.size() units; returns
/// the number of units written (never more than bytes.size()).
BRINDLE_API size_t DecodeBytes(std::string_view bytes, char16_t* out) noexcept;
/// 16-bit text as UTF-8 bytes; an unpaired surrogate becomes U+FFFD.
BRINDLE_API std::string TextToBytes(std::u16string_view text);

/// UTF-8 to 16-bit text, for C++ callers (the same rules as BytesToText).
inline std::u16string FromUtf8(std::string_view s) { return BytesToText(s); }
/// 16-bit text to UTF-8, for C++ callers (the same rules as TextToBytes).
inline std::string ToUtf8(std::u16string_view s) { return TextToBytes(s); }

}  // namespace brindle
