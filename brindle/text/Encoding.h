#pragma once
// Character encodings of pages: the labels that name them, how the encoding of a page's bytes is determined
// before it is read (byte order mark, the caller's word, the <meta> prescan, a guess from the bytes), and the
// decoders that need no system table (UTF-8, UTF-16, x-user-defined, windows-1252). The decoders of the other
// encodings are the operating system's (platform/Charset.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindle::encoding {

#include <brindle/text/EncodingLabels.inc>

/// The encoding that `label` names (ASCII case-insensitive, leading and trailing ASCII whitespace ignored);
/// Enc_Count when it names none.
EncodingId FromLabel(std::string_view label) noexcept;
/// The canonical name of `id` ("UTF-8", "windows-1252", "Shift_JIS", ...); empty for Enc_Count.
std::string_view Name(EncodingId id) noexcept;

/// How the encoding of a page was found.
enum class Source : uint8_t { None, ByteOrderMark, Caller, MetaPrescan, MetaElement, Fallback };
/// The words for `source`: "byte order mark", "caller", "meta prescan", "meta element" (a <meta> the parse met
/// after the prescan's bytes), "fallback"; empty for None.
std::string_view SourceName(Source source) noexcept;

struct Detection {
  EncodingId id = Enc_Count;
  Source source = Source::None;
  size_t bomLength = 0;  // bytes of a byte order mark at the start, which are no text
};

/// The encoding a byte order mark at the start of `bytes` announces (UTF-8, UTF-16LE, UTF-16BE) with its length;
/// Enc_Count and 0 when there is none.
Detection SniffByteOrderMark(std::string_view bytes) noexcept;
/// The number of bytes the <meta> prescan reads at most.
constexpr size_t kPrescanLength = 1024;
/// The encoding a <meta charset> or <meta http-equiv="Content-Type" content="...charset=..."> among the first
/// kPrescanLength bytes names, found as the HTML standard's prescan finds it (UTF-16 read as UTF-8,
/// x-user-defined as windows-1252); Enc_Count when there is none.
EncodingId Prescan(std::string_view bytes) noexcept;
/// The encoding a <meta http-equiv="Content-Type"> element's content value names ("text/html; charset=koi8-r"),
/// found as the HTML standard extracts it (the first "charset" followed by "=", a quoted or unquoted label; ASCII
/// case-insensitive); Enc_Count when it names none.
EncodingId FromMetaContent(std::string_view content) noexcept;
/// The encoding a <meta> met while parsing makes the parse switch to: UTF-16 read as UTF-8, x-user-defined as
/// windows-1252 (as the prescan does); Enc_Count stays Enc_Count.
EncodingId ForMeta(EncodingId id) noexcept;
/// The guess when nothing names the encoding: UTF-8 when the bytes hold a non-ASCII UTF-8 sequence and nothing
/// that is not UTF-8, otherwise windows-1252.
EncodingId Fallback(std::string_view bytes) noexcept;
/// The encoding of a page's bytes: its byte order mark, else `caller` (when not Enc_Count), else the prescan,
/// else the fallback.
Detection Detect(std::string_view bytes, EncodingId caller = Enc_Count) noexcept;

/// Decoders that append 16-bit text to `out`; each returns the number of undecodable bytes or byte sequences,
/// each of which became one U+FFFD. UTF-8 replaces every maximal ill-formed part by one U+FFFD; UTF-16 an
/// unpaired surrogate and an odd last byte.
size_t DecodeUtf8(std::string_view bytes, std::u16string& out);
/// The same into `out`, which has room for bytes.size() units; returns the number of units written (never more
/// than bytes.size()) and adds the number of undecodable parts to `errors`.
size_t DecodeUtf8(std::string_view bytes, char16_t* out, size_t& errors) noexcept;
size_t DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& out);
/// x-user-defined: ASCII as itself, 0x80-0xFF as U+F780-U+F7FF. Nothing is undecodable.
void DecodeUserDefined(std::string_view bytes, std::u16string& out);
/// windows-1252 with every byte mapped (0x81, 0x8D, 0x8F, 0x90, 0x9D as the C1 controls of the same value).
void DecodeWindows1252(std::string_view bytes, std::u16string& out);
/// The same into `out`, which has room for bytes.size() units (one per byte).
void DecodeWindows1252(std::string_view bytes, char16_t* out) noexcept;
/// The character windows-1252 maps `byte` to.
char16_t Windows1252(unsigned char byte) noexcept;

/// The encoding pages asked to be written in `id` are written in, as the HTML standard's encoders do: UTF-8 for
/// UTF-16LE, UTF-16BE, replacement and Enc_Count (no encoding named); `id` itself otherwise.
EncodingId ForOutput(EncodingId id) noexcept;
/// The windows-1252 byte of character `c`; -1 when windows-1252 has none (the inverse of Windows1252).
int ToWindows1252(char16_t c) noexcept;
/// The x-user-defined byte of character `c` (ASCII as itself, U+F780-U+F7FF as 0x80-0xFF); -1 for any other.
int ToUserDefined(char16_t c) noexcept;

}  // namespace brindle::encoding
