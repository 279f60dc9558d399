#pragma once
// Decoding a page's bytes in any encoding the library knows by label, and encoding text for writing pages in one:
// the encodings without a table are converted by the text layer (text/Encoding.h), windows-1252 too; every other
// one by the operating system's converter (iconv on POSIX systems, MultiByteToWideChar and WideCharToMultiByte on
// Windows), chosen to match the Encoding Standard's decoders, and the same converter both ways. The single-byte
// encodings are read and written with a table of their bytes taken from the converter once, byte by byte. In the
// double-byte encodings the library finds the sequences itself and reads the broken ones as the standard does
// (the bytes after them read again where its decoder puts them back); the converter reads only whole sequences.

#include <brindle/text/Encoding.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

/// Appends the text of `bytes`, in encoding `id`, to `out`; returns the number of undecodable bytes or byte
/// sequences, each of which became one U+FFFD. The "replacement" encoding gives one U+FFFD (counted) for any
/// bytes at all. An encoding the system has no converter for gives one U+FFFD per non-ASCII byte, all counted,
/// and its ASCII bytes as themselves; Enc_Count is read as UTF-8.
size_t DecodeText(encoding::EncodingId id, std::string_view bytes, std::u16string& out);

/// True when DecodeText decodes `id` fully on this system (not through the last resort above).
bool CanDecode(encoding::EncodingId id);

/// Appends `text` to `out` in the encoding pages asked to be in `id` are written in (encoding::ForOutput: UTF-8
/// for UTF-16, replacement and Enc_Count). Every character that encoding cannot hold is written as a decimal
/// numeric reference to its code point ("&#8364;"; a surrogate pair as one character, an unpaired surrogate as
/// U+FFFD), so that markup reads back to the same text; the position in `text` of each such character is appended
/// to `referenced` when it is not null. Returns the number of characters written as references. An encoding the
/// system has no converter for writes ASCII as itself and every other character as a reference. The converter is
/// called on long stretches of text, and runs of ASCII (in an encoding where ASCII stands for itself) are copied.
size_t EncodeText(encoding::EncodingId id, std::u16string_view text, std::string& out,
                  std::vector<size_t>* referenced = nullptr);

/// True when EncodeText encodes `id` on this system (not through the last resort above).
bool CanEncode(encoding::EncodingId id);

namespace internal {
// The system's encoder for one encoding, opened once for a text. Encode appends the bytes of `text` (no unpaired
// surrogate in it) and returns text.size(), or the position of the first character the encoding cannot hold, with
// the bytes of the characters before it appended. Every call ends with the converter in its initial state (a
// stateful encoding's shift back to ASCII written), so that ASCII can follow. Not Available() when the system
// has no converter for `id`.
class SystemEncoder {
 public:
  explicit SystemEncoder(encoding::EncodingId id);
  ~SystemEncoder();
  SystemEncoder(const SystemEncoder&) = delete;
  SystemEncoder& operator=(const SystemEncoder&) = delete;
  bool Available() const noexcept { return converter_ != nullptr; }
  size_t Encode(std::u16string_view text, std::string& out);

 private:
  struct Converter;  // the system's converter and what it keeps between calls, defined by each system's file
  std::unique_ptr<Converter> converter_;
};

// The system's decoder for one encoding, opened once for a text. Decode appends the text of `bytes` to `out` and
// returns the number of undecodable sequences; each call starts and ends in the converter's initial state. Not
// Available() when the system has no converter for `id`.
class SystemDecoder {
 public:
  explicit SystemDecoder(encoding::EncodingId id);
  ~SystemDecoder();
  SystemDecoder(const SystemDecoder&) = delete;
  SystemDecoder& operator=(const SystemDecoder&) = delete;
  bool Available() const noexcept { return converter_ != nullptr; }
  size_t Decode(std::string_view bytes, std::u16string& out);

 private:
  struct Converter;  // the system's converter, defined by each system's file
  std::unique_ptr<Converter> converter_;
};

// A byte sequence (its bytes as one number, the first highest), or a run of them, that the system's converter
// decodes otherwise than the Encoding Standard does, with the characters the standard reads (none: undecodable).
struct SequenceFix {
  encoding::EncodingId id;
  uint32_t first, last;
  char32_t ch, ch2;
};

// The sequences of `id` that the system's converter gets wrong, sorted by `first`; the decoders look there first.
std::span<const SequenceFix> SequenceFixes(encoding::EncodingId id) noexcept;

// What the Encoding Standard's decoder of `id` (a double-byte encoding; any other reads one byte) reads at `s`,
// which starts with a non-ASCII byte and has `left` bytes up to the end of the input. Whole: `length` bytes of a
// character's form, which the index reads as a character or as one error. Broken: bytes that have no character's
// form, one error; `length` is what the error takes, and the decoder reads the bytes after them again. A lead
// whose next byte breaks it takes that byte too unless it is ASCII (gb18030's four-byte form, broken at its third
// or fourth byte, takes only its first), and one the input ends after takes the rest of the input.
struct Sequence {
  size_t length;
  bool whole;
};
Sequence SequenceAt(encoding::EncodingId id, const unsigned char* s, size_t left) noexcept;

// How many bytes one error takes at `s` when the sequence there decodes to nothing: a broken one's length, a
// whole one's, except that an ASCII trail byte after a lead is not taken but read again on its own (so that
// markup after a broken character survives).
size_t UndecodableLength(encoding::EncodingId id, const unsigned char* s, size_t left) noexcept;

// ISO-2022-JP, read as the Encoding Standard reads it, with the system's EUC-JP converter for its double-byte
// characters; returns the number of undecodable parts.
size_t DecodeIso2022Jp(std::string_view bytes, std::u16string& out);
}  // namespace internal

}  // namespace brindle
