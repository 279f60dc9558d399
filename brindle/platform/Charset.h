#pragma once
// Decoding a page's bytes in any encoding the library knows by label: the encodings without a table are decoded
// by the text layer (text/Encoding.h), windows-1252 too; every other one by the operating system's converter
// (iconv on POSIX systems, MultiByteToWideChar on Windows), chosen to match the Encoding Standard's decoders.

#include <brindle/text/Encoding.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brindle {

/// Appends the text of `bytes`, in encoding `id`, to `out`; returns the number of undecodable bytes or byte
/// sequences, each of which became one U+FFFD. The "replacement" encoding gives one U+FFFD (counted) for any
/// bytes at all. An encoding the system has no converter for gives one U+FFFD per non-ASCII byte, all counted,
/// and its ASCII bytes as themselves; Enc_Count is read as UTF-8.
size_t DecodeText(encoding::EncodingId id, std::string_view bytes, std::u16string& out);

/// True when DecodeText decodes `id` fully on this system (not through the last resort above).
bool CanDecode(encoding::EncodingId id);

namespace internal {
// The system's converter: appends the text of `bytes` to `out` with the system's converter for `id` and returns
// the number of undecodable sequences, or returns false in `available` without touching `out` when the system
// has none.
size_t SystemDecode(encoding::EncodingId id, std::string_view bytes, std::u16string& out, bool& available);

// A byte sequence (its bytes as one number, the first highest), or a run of them, that the system's converter
// decodes otherwise than the Encoding Standard does, with the characters the standard reads (none: undecodable).
struct SequenceFix {
  encoding::EncodingId id;
  uint32_t first, last;
  char32_t ch, ch2;
};

// The sequences of `id` that the system's converter gets wrong, sorted by `first`; the decoders look there first.
std::span<const SequenceFix> SequenceFixes(encoding::EncodingId id) noexcept;

// ISO-2022-JP, read as the Encoding Standard reads it, with the system's EUC-JP converter for its double-byte
// characters; returns the number of undecodable parts.
size_t DecodeIso2022Jp(std::string_view bytes, std::u16string& out);
}  // namespace internal

}  // namespace brindle
