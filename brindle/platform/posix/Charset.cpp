// The system's character converters on POSIX systems: iconv, the same converter for decoding and encoding.

#include <brindle/platform/Charset.h>

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace brindle::internal {

namespace {

using namespace encoding;

// iconv's names for the encodings whose decoders it provides as the Encoding Standard defines them: Shift_JIS is
// Microsoft's code page 932, EUC-JP its EUC form, EUC-KR code page 949 (its extension UHC), Big5 with the Hong
// Kong additions, and GBK is decoded as gb18030. GBK is also written as gb18030: the characters outside GBK come
// out in its four-byte form rather than as references, and read back the same, since every reader decodes GBK as
// gb18030. ISO-8859-8-I is ISO-8859-8 read in logical order, which makes no difference to the characters.
// CP1258 composes windows-1258's combining marks with the letter before them, so it is only ever given one byte
// (the single-byte encodings are read and written with a table of their bytes, platform/Charset.cpp).
const char* IconvName(EncodingId id) noexcept {
  switch (id) {
    case Enc_IBM866: return "IBM866";
    case Enc_ISO_8859_2: return "ISO-8859-2";
    case Enc_ISO_8859_3: return "ISO-8859-3";
    case Enc_ISO_8859_4: return "ISO-8859-4";
    case Enc_ISO_8859_5: return "ISO-8859-5";
    case Enc_ISO_8859_6: return "ISO-8859-6";
    case Enc_ISO_8859_7: return "ISO-8859-7";
    case Enc_ISO_8859_8:
    case Enc_ISO_8859_8_I: return "ISO-8859-8";
    case Enc_ISO_8859_10: return "ISO-8859-10";
    case Enc_ISO_8859_13: return "ISO-8859-13";
    case Enc_ISO_8859_14: return "ISO-8859-14";
    case Enc_ISO_8859_15: return "ISO-8859-15";
    case Enc_ISO_8859_16: return "ISO-8859-16";
    case Enc_KOI8_R: return "KOI8-R";
    case Enc_KOI8_U: return "KOI8-U";
    case Enc_macintosh: return "MACINTOSH";
    case Enc_windows_874: return "CP874";
    case Enc_windows_1250: return "CP1250";
    case Enc_windows_1251: return "CP1251";
    case Enc_windows_1253: return "CP1253";
    case Enc_windows_1254: return "CP1254";
    case Enc_windows_1255: return "CP1255";
    case Enc_windows_1256: return "CP1256";
    case Enc_windows_1257: return "CP1257";
    case Enc_windows_1258: return "CP1258";
    case Enc_x_mac_cyrillic: return "MAC-CYRILLIC";
    case Enc_GBK:
    case Enc_gb18030: return "GB18030";
    case Enc_Big5: return "BIG5-HKSCS";
    case Enc_EUC_JP: return "EUC-JP-MS";
    case Enc_ISO_2022_JP: return "ISO-2022-JP";  // written only: the library reads it (platform/Charset.cpp)
    case Enc_Shift_JIS: return "CP932";
    case Enc_EUC_KR: return "CP949";
    default: return nullptr;
  }
}

// What the Encoding Standard's decoder of `id` makes of the bytes at `s` (`left` of them) that the converter
// refused: a character the converter does not give (`ch`, 0 for none), and how many bytes the one error or the
// character takes (UndecodableLength: an ASCII byte after a lead is read again on its own).
struct Refused {
  char16_t ch;
  size_t length;
};
Refused ReadRefused(EncodingId id, const unsigned char* s, size_t left) noexcept {
  // The single bytes 0x80 that Shift_JIS and gb18030 read as characters of their own.
  if (s[0] == 0x80 && id == Enc_Shift_JIS) return {u'\u0080', 1};
  if (s[0] == 0x80 && (id == Enc_GBK || id == Enc_gb18030)) return {u'\u20AC', 1};
  return {0, UndecodableLength(id, s, left)};
}

#include <brindle/platform/posix/IconvFixes.inc>

// Converts `bytes` (in encoding `id`) with `cd`, appending to `out`; returns the number of undecodable sequences.
size_t Convert(EncodingId id, iconv_t cd, std::string_view bytes, std::u16string& out) {
  size_t errors = 0;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  // Converted a block at a time into a buffer of units, appended to `out` after each call.
  char16_t buffer[4096];
  const auto flush = [&](char* end) {
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    const size_t units = static_cast<size_t>(end - reinterpret_cast<char*>(buffer)) / 2;
    const size_t start = out.size();
    out.resize(start + units);
    for (size_t k = 0; k < units; ++k) out[start + k] = static_cast<char16_t>(b[2 * k] | (b[2 * k + 1] << 8));
  };
  while (inLeft > 0) {
    char* w = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &w, &outLeft);
    const int error = r == static_cast<size_t>(-1) ? errno : 0;
    flush(w);
    if (error != 0 && error != E2BIG && inLeft == 0) {
      // A refusal after the converter took the last bytes (some converters do so for a sequence they know but
      // cannot map).
      out.push_back(u'\uFFFD');
      ++errors;
      break;
    }
    if (error == EILSEQ) {
      // An undecodable sequence: one U+FFFD, then on after it.
      const Refused refused = ReadRefused(id, reinterpret_cast<const unsigned char*>(in), inLeft);
      out.push_back(refused.ch ? refused.ch : u'\uFFFD');
      errors += refused.ch == 0;
      const size_t length = std::min(refused.length, inLeft);
      in += length;
      inLeft -= length;
    } else if (error == EINVAL) {
      // The bytes end inside a sequence.
      out.push_back(u'\uFFFD');
      ++errors;
      break;
    } else if (error != 0 && error != E2BIG) {
      out.push_back(u'\uFFFD');
      ++errors;
      break;
    }
  }
  // A converter that combines characters (Big5's pairs) may hold output until it is told the input has ended.
  char* w = reinterpret_cast<char*>(buffer);
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &w, &outLeft);
  flush(w);
  return errors;
}

}  // namespace

std::span<const SequenceFix> SequenceFixes(EncodingId id) noexcept {
  if (id == Enc_GBK) id = Enc_gb18030;  // the same converter
  // Rows are grouped by encoding.
  const auto* end = std::end(kSequenceFixes);
  const auto* from = std::find_if(std::begin(kSequenceFixes), end, [id](const SequenceFix& f) { return f.id == id; });
  const auto* to = std::find_if(from, end, [id](const SequenceFix& f) { return f.id != id; });
  return std::span<const SequenceFix>(from, static_cast<size_t>(to - from));
}

struct SystemDecoder::Converter {
  iconv_t cd;
  EncodingId id;
  ~Converter() { iconv_close(cd); }
};

SystemDecoder::SystemDecoder(EncodingId id) {
  const char* name = IconvName(id);
  if (!name) return;
  // UTF-16 in a fixed byte order: iconv's "UTF-16" would start with a byte order mark.
  const iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  converter_ = std::make_unique<Converter>();  // made in place: a copy's destructor would close `cd`
  converter_->cd = cd;
  converter_->id = id;
}

SystemDecoder::~SystemDecoder() = default;

size_t SystemDecoder::Decode(std::string_view bytes, std::u16string& out) {
  if (!converter_) return 0;
  const EncodingId id = converter_->id;
  const iconv_t cd = converter_->cd;
  out.reserve(out.size() + bytes.size());

  // Pages are mostly markup, which is ASCII: runs of ASCII are widened here, and only the stretches between
  // them go through iconv, each with the first byte of the run after it, which may be the trail byte of the
  // stretch's last character (iconv then reads it as that, or as itself).
  constexpr size_t kRun = 16;  // shorter runs are left to iconv: a call costs more than it saves
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t errors = 0, i = 0;
  while (i < n) {
    size_t ascii = i;
    while (ascii < n && s[ascii] < 0x80) ++ascii;
    if (ascii - i >= kRun || ascii == n) {
      const size_t start = out.size();
      out.resize(start + (ascii - i));
      for (size_t k = i; k < ascii; ++k) out[start + k - i] = s[k];
      i = ascii;
      continue;
    }
    // A stretch from i up to the next long run of ASCII (or the end).
    size_t end = ascii;
    for (;;) {
      while (end < n && s[end] >= 0x80) ++end;
      size_t run = end;
      while (run < n && s[run] < 0x80) ++run;
      if (run == n || run - end >= kRun) break;
      end = run;
    }
    if (end < n) ++end;  // the run's first byte
    errors += Convert(id, cd, bytes.substr(i, end - i), out);
    i = end;
  }
  return errors;
}

struct SystemEncoder::Converter {
  iconv_t cd;
  std::string buffer;  // the input as UTF-16LE bytes, kept across calls
  ~Converter() { iconv_close(cd); }
};

SystemEncoder::SystemEncoder(EncodingId id) {
  const char* name = IconvName(id);
  if (!name) return;
  const iconv_t cd = iconv_open(name, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  converter_ = std::make_unique<Converter>();  // made in place: a copy's destructor would close `cd`
  converter_->cd = cd;
}

SystemEncoder::~SystemEncoder() = default;

size_t SystemEncoder::Encode(std::u16string_view text, std::string& out) {
  if (!converter_ || text.empty()) return 0;  // without a converter nothing is encoded
  const iconv_t cd = converter_->cd;
  std::string& buffer = converter_->buffer;
  // The units as UTF-16LE bytes, whatever the machine's byte order.
  buffer.resize(text.size() * 2);
  for (size_t k = 0; k < text.size(); ++k) {
    buffer[2 * k] = static_cast<char>(text[k] & 0xFF);
    buffer[2 * k + 1] = static_cast<char>(text[k] >> 8);
  }
  char* in = buffer.data();
  size_t inLeft = buffer.size();
  size_t used = out.size();
  // Four bytes hold any character of these encodings; a shift in a stateful one takes three more, so the room
  // grows when the converter asks for it. 16 more for the shift back at the end.
  out.resize(used + text.size() * 4 + 16);
  size_t failedAt = text.size();
  for (;;) {
    char* w = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd, &in, &inLeft, &w, &outLeft);
    const int error = r == static_cast<size_t>(-1) ? errno : 0;
    used = static_cast<size_t>(w - out.data());
    if (error == E2BIG) {
      out.resize(std::max(out.size() * 2, used + 64));
      continue;
    }
    if (error != 0) failedAt = (buffer.size() - inLeft) / 2;  // EILSEQ: a character it cannot hold
    break;
  }
  // Back to the initial state, writing what a stateful encoding holds back or needs to return to ASCII.
  if (out.size() - used < 16) out.resize(used + 16);
  char* w = out.data() + used;
  size_t outLeft = out.size() - used;
  iconv(cd, nullptr, nullptr, &w, &outLeft);
  out.resize(static_cast<size_t>(w - out.data()));
  return failedAt;
}

}  // namespace brindle::internal
