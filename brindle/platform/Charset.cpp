#include <brindle/platform/Charset.h>

#include <brindle/text/Lanes.h>
#include <brindle/text/TextConvert.h>
#include <brindle/text/Utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

namespace brindle {

using namespace encoding;

namespace {

// The single-byte encodings whose high half the system's converter maps (windows-1252 is the text layer's).
constexpr bool IsSingleByte(EncodingId id) noexcept {
  return id >= Enc_IBM866 && id <= Enc_x_mac_cyrillic && id != Enc_windows_1252;
}

// Where converters in use are known to map a byte otherwise than the Encoding Standard's index does: KOI8-U's
// 0xAE and 0xBE are the Belarusian short u (as in KOI8-RU), the Mac OS Roman 0xC6 is the increment sign and 0xF0
// the private-use Apple mark, the Mac Cyrillic 0xFF is the euro sign (the converter's older currency sign), and
// windows-1255's 0xCA is the Hebrew point holam haser for vav, which older converters leave undefined.
struct ByteFix {
  EncodingId id;
  unsigned char byte;
  char16_t ch;
};
constexpr ByteFix kByteFixes[] = {
    {Enc_KOI8_U, 0xAE, 0x045E},    {Enc_KOI8_U, 0xBE, 0x040E},         {Enc_macintosh, 0xC6, 0x2206},
    {Enc_macintosh, 0xF0, 0xF8FF}, {Enc_x_mac_cyrillic, 0xFF, 0x20AC}, {Enc_windows_1255, 0xCA, 0x05BA},
};

// The characters of bytes 0x80-0xFF in a single-byte encoding (U+FFFD for a byte it leaves undecodable), taken
// once from the system's converter, byte by byte, and corrected where it departs from the standard. Byte by byte,
// a converter that composes windows-1258's combining marks with the letter before them has no letter to compose
// with: each byte is one character, as in the standard's index. The code
// pages of the windows family leave a few bytes of 0x80-0x9F undefined, which the standard reads as the C1
// controls of the same value (as it does for windows-1252).
struct ByteTable {
  bool available = false;
  std::array<char16_t, 128> high{};
  // The characters of `high` with their bytes, sorted by character, for writing (the first byte of a character
  // that two bytes map to).
  std::array<std::pair<char16_t, uint8_t>, 128> inverse{};
  size_t inverseCount = 0;

  // The byte that stands for `c` (not ASCII), or -1 when none does.
  int ToByte(char16_t c) const noexcept {
    const auto* end = inverse.data() + inverseCount;
    const auto* at = std::lower_bound(inverse.data(), end, c, [](const auto& e, char16_t x) { return e.first < x; });
    return at != end && at->first == c ? at->second : -1;
  }
};

const ByteTable& TableOf(EncodingId id) {
  static std::array<ByteTable, Enc_Count> tables;
  static std::array<std::once_flag, Enc_Count> made;
  std::call_once(made[id], [id] {
    ByteTable& t = tables[id];
    const bool windows = id >= Enc_windows_874 && id <= Enc_windows_1258;
    internal::SystemDecoder system(id);
    if (!system.Available()) return;
    for (int b = 0x80; b < 0x100; ++b) {
      std::u16string one;
      const char byte = static_cast<char>(b);
      system.Decode(std::string_view(&byte, 1), one);
      char16_t ch = one.size() == 1 ? one[0] : u'\uFFFD';
      if (ch == u'\uFFFD' && windows && b < 0xA0) ch = static_cast<char16_t>(b);
      t.high[static_cast<size_t>(b - 0x80)] = ch;
    }
    for (const ByteFix& f : kByteFixes)
      if (f.id == id) t.high[f.byte - 0x80u] = f.ch;
    for (size_t k = 0; k < t.high.size(); ++k)
      if (t.high[k] != u'\uFFFD') t.inverse[t.inverseCount++] = {t.high[k], static_cast<uint8_t>(0x80 + k)};
    std::stable_sort(t.inverse.begin(), t.inverse.begin() + static_cast<std::ptrdiff_t>(t.inverseCount),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    t.available = true;
  });
  return tables[id];
}

size_t DecodeSingleByte(const ByteTable& table, std::string_view bytes, std::u16string& out) {
  const size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* w = out.data() + start;
  size_t errors = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const char16_t ch = b < 0x80 ? b : table.high[b - 0x80u];
    errors += ch == u'\uFFFD';
    *w++ = ch;
  }
  return errors;
}

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

// Decodes a double-byte encoding: this walk finds each sequence as the Encoding Standard's decoder reads it and
// reads the broken ones itself (one U+FFFD each, the bytes after them read again), and those the system's
// converter gets wrong (`fixes`) as the standard does; the converter gets the stretches between, which hold whole
// sequences only, so that neither the end of a stretch nor the converter's own recovery cuts one apart.
size_t DecodeSequences(EncodingId id, std::string_view bytes, std::u16string& out, bool& available,
                       std::span<const internal::SequenceFix> fixes) {
  internal::SystemDecoder system(id);
  available = system.Available();
  if (!available) return 0;
  size_t errors = 0, start = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      while (i + 16 <= n && lanes::AsciiBytes16(s + i)) i += 16;
      while (i < n && s[i] < 0x80) ++i;
      continue;
    }
    const internal::Sequence sequence = internal::SequenceAt(id, s + i, n - i);
    const internal::SequenceFix* fix = nullptr;
    if (sequence.whole) {
      if (fixes.empty()) {
        i += sequence.length;
        continue;
      }
      uint32_t code = 0;
      for (size_t k = 0; k < sequence.length; ++k) code = code << 8 | s[i + k];
      auto at = std::upper_bound(fixes.begin(), fixes.end(), code,
                                 [](uint32_t c, const internal::SequenceFix& f) { return c < f.first; });
      if (at == fixes.begin() || code > (--at)->last) {
        i += sequence.length;
        continue;
      }
      fix = &*at;
    }
    if (i > start) errors += system.Decode(bytes.substr(start, i - start), out);
    size_t length = sequence.length;
    if (!fix || fix->ch == 0) {
      out.push_back(u'\uFFFD');
      ++errors;
      if (fix) length = internal::UndecodableLength(id, s + i, n - i);
    } else {
      AppendCodePoint(fix->ch, out);
      if (fix->ch2) AppendCodePoint(fix->ch2, out);
    }
    i += length;
    start = i;
  }
  return errors + system.Decode(bytes.substr(start), out);
}

}  // namespace

namespace internal {

Sequence SequenceAt(EncodingId id, const unsigned char* s, size_t left) noexcept {
  const unsigned char b = s[0];
  const auto in = [&](size_t k, unsigned lo, unsigned hi) { return k < left && s[k] >= lo && s[k] <= hi; };
  // A lead (of k bytes) whose next byte breaks it: that byte is read again when it is ASCII, taken otherwise.
  const auto broken = [&](size_t k) { return Sequence{k < left && s[k] >= 0x80 ? k + 1 : k, false}; };
  switch (id) {
    case Enc_GBK:
    case Enc_gb18030:
      if (b == 0x80) return {1, true};
      if (b == 0xFF) return {1, false};
      if (in(1, 0x30, 0x39)) {
        // The four-byte form: broken at its third or fourth byte, it takes its first byte alone and the others
        // are read again; cut short by the end of the input, it takes the rest.
        if (left == 2 || (in(2, 0x81, 0xFE) && left == 3)) return {left, false};
        return in(2, 0x81, 0xFE) && in(3, 0x30, 0x39) ? Sequence{4, true} : Sequence{1, false};
      }
      return in(1, 0x40, 0x7E) || in(1, 0x80, 0xFE) ? Sequence{2, true} : broken(1);
    case Enc_Big5:
      if (b == 0x80 || b == 0xFF) return {1, false};
      return in(1, 0x40, 0x7E) || in(1, 0xA1, 0xFE) ? Sequence{2, true} : broken(1);
    case Enc_EUC_KR:
      if (b == 0x80 || b == 0xFF) return {1, false};
      return in(1, 0x41, 0xFE) ? Sequence{2, true} : broken(1);
    case Enc_EUC_JP:
      if (b == 0x8E) return in(1, 0xA1, 0xDF) ? Sequence{2, true} : broken(1);
      if (b == 0x8F) {
        if (!in(1, 0xA1, 0xFE)) return broken(1);
        return in(2, 0xA1, 0xFE) ? Sequence{3, true} : broken(2);
      }
      if (b >= 0xA1 && b <= 0xFE) return in(1, 0xA1, 0xFE) ? Sequence{2, true} : broken(1);
      return {1, false};
    case Enc_Shift_JIS:
      if (b == 0x80 || (b >= 0xA1 && b <= 0xDF)) return {1, true};
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
        return in(1, 0x40, 0x7E) || in(1, 0x80, 0xFC) ? Sequence{2, true} : broken(1);
      return {1, false};
    default: return {1, true};
  }
}

size_t UndecodableLength(EncodingId id, const unsigned char* s, size_t left) noexcept {
  const Sequence sequence = SequenceAt(id, s, left);
  return sequence.whole && sequence.length == 2 && s[1] < 0x80 ? 1 : sequence.length;
}

}  // namespace internal

size_t DecodeText(EncodingId id, std::string_view bytes, std::u16string& out) {
  switch (id) {
    case Enc_UTF_8:
    case Enc_Count: return DecodeUtf8(bytes, out);
    case Enc_UTF_16LE: return DecodeUtf16(bytes, false, out);
    case Enc_UTF_16BE: return DecodeUtf16(bytes, true, out);
    case Enc_x_user_defined: DecodeUserDefined(bytes, out); return 0;
    case Enc_windows_1252: DecodeWindows1252(bytes, out); return 0;
    case Enc_ISO_2022_JP: return internal::DecodeIso2022Jp(bytes, out);
    case Enc_replacement:
      if (bytes.empty()) return 0;
      out.push_back(u'\uFFFD');
      return 1;
    default: break;
  }
  if (IsSingleByte(id)) {
    if (const ByteTable& table = TableOf(id); table.available) return DecodeSingleByte(table, bytes, out);
  } else {
    bool available = false;
    const size_t errors = DecodeSequences(id, bytes, out, available, internal::SequenceFixes(id));
    if (available) return errors;
  }
  size_t lost = 0;
  out.reserve(out.size() + bytes.size());
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    out.push_back(c < 0x80 ? c : u'\uFFFD');
    lost += c >= 0x80;
  }
  return lost;
}

bool CanDecode(EncodingId id) {
  switch (id) {
    case Enc_UTF_8:
    case Enc_UTF_16LE:
    case Enc_UTF_16BE:
    case Enc_x_user_defined:
    case Enc_windows_1252:
    case Enc_replacement: return true;
    case Enc_ISO_2022_JP: return CanDecode(Enc_EUC_JP);
    case Enc_Count: return false;
    default: break;
  }
  if (IsSingleByte(id)) return TableOf(id).available;
  return internal::SystemDecoder(id).Available();
}

namespace internal {

// ISO-2022-JP as the Encoding Standard's decoder reads it: escape sequences switch between ASCII, JIS X 0201
// Roman, half-width katakana and JIS X 0208 pairs. The pairs are the EUC-JP decoder's (the same index, with
// 0x80 added to both bytes), decoded by the system's converter a run at a time.
size_t DecodeIso2022Jp(std::string_view bytes, std::u16string& out) {
  enum class State : uint8_t { Ascii, Roman, Katakana, LeadByte };
  State state = State::Ascii;
  bool output = false;  // whether anything was decoded since the last escape sequence
  size_t errors = 0;
  std::string pairs;  // a run of JIS X 0208 pairs, as EUC-JP bytes
  const auto flushPairs = [&] {
    if (pairs.empty()) return;
    errors += DecodeText(Enc_EUC_JP, pairs, out);
    pairs.clear();
  };
  const auto error = [&] {
    flushPairs();
    out.push_back(u'\uFFFD');
    ++errors;
  };
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (b == 0x1B) {
      // An escape sequence: ESC ( B, ESC ( J, ESC ( I, ESC $ @ or ESC $ B.
      const unsigned char lead = i + 1 < n ? s[i + 1] : 0, final = i + 2 < n ? s[i + 2] : 0;
      State next = state;
      bool known = true;
      if (lead == 0x28 && final == 0x42) next = State::Ascii;
      else if (lead == 0x28 && final == 0x4A) next = State::Roman;
      else if (lead == 0x28 && final == 0x49) next = State::Katakana;
      else if (lead == 0x24 && (final == 0x40 || final == 0x42)) next = State::LeadByte;
      else known = false;
      if (!known) {
        // The escape is an error, and the bytes after it are read again in the state before it.
        error();
        output = false;
        ++i;
        continue;
      }
      flushPairs();
      if (output) {
        ++errors;
        out.push_back(u'\uFFFD');
      }
      state = next;
      output = true;
      i += 3;
      continue;
    }
    switch (state) {
      case State::Ascii:
      case State::Roman:
        if (b < 0x80 && b != 0x0E && b != 0x0F) {
          output = false;
          out.push_back(state == State::Roman && b == 0x5C   ? u'\u00A5'
                        : state == State::Roman && b == 0x7E ? u'\u203E'
                                                             : static_cast<char16_t>(b));
        } else {
          output = false;
          error();
        }
        ++i;
        break;
      case State::Katakana:
        output = false;
        if (b >= 0x21 && b <= 0x5F) {
          out.push_back(static_cast<char16_t>(0xFF61 + b - 0x21));
        } else {
          error();
        }
        ++i;
        break;
      case State::LeadByte:
        output = false;
        if (b < 0x21 || b > 0x7E) {
          error();
          ++i;
        } else if (i + 1 >= n) {
          error();  // the input ends after a lead byte
          ++i;
        } else if (s[i + 1] == 0x1B) {
          error();  // an escape in place of the trail byte
          ++i;
        } else if (s[i + 1] < 0x21 || s[i + 1] > 0x7E) {
          error();
          i += 2;
        } else {
          pairs.push_back(static_cast<char>(b | 0x80));
          pairs.push_back(static_cast<char>(s[i + 1] | 0x80));
          i += 2;
        }
        break;
    }
  }
  flushPairs();
  return errors;
}

}  // namespace internal

namespace {

// The code point at `i` and the number of units it takes: a surrogate pair is one character, an unpaired
// surrogate U+FFFD.
uint32_t CodePointAt(std::u16string_view text, size_t i, size_t& length) noexcept {
  const char16_t c = text[i];
  length = 1;
  if (utf8::IsHighSurrogate(c) && i + 1 < text.size() && utf8::IsLowSurrogate(text[i + 1])) {
    length = 2;
    return utf8::Combine(c, text[i + 1]);
  }
  return utf8::IsSurrogate(c) ? 0xFFFD : c;
}

void AppendReference(uint32_t cp, std::string& out) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp);
  out += "&#";
  while (n) out.push_back(digits[--n]);
  out.push_back(';');
}

// Writes the character at `i` as a reference and returns the number of units it takes.
size_t Reference(std::u16string_view text, size_t i, std::string& out, std::vector<size_t>* referenced) {
  size_t length = 0;
  AppendReference(CodePointAt(text, i, length), out);
  if (referenced) referenced->push_back(i);
  return length;
}

// An encoding of one byte per character (`toByte`: the byte of a character, or -1 for none).
template <typename ToByte>
size_t EncodeSingleByte(std::u16string_view text, std::string& out, std::vector<size_t>* referenced, ToByte&& toByte) {
  size_t references = 0;
  out.reserve(out.size() + text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // Runs of ASCII, most of a page, are copied without a look at the table.
    size_t j = i;
    while (j < n && text[j] < 0x80) ++j;
    if (j > i) {
      const size_t start = out.size();
      out.resize(start + (j - i));
      char* w = out.data() + start;
      for (size_t k = i; k < j; ++k) *w++ = static_cast<char>(text[k]);
      i = j;
      continue;
    }
    const int b = toByte(text[i]);
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    i += Reference(text, i, out, referenced);
    ++references;
  }
  return references;
}

// The encoder of the system for a stretch of text that may hold unpaired surrogates (written as U+FFFD, or its
// reference) and, in ISO-2022-JP, the units that would shift it (written as references, as the Encoding Standard's
// encoder treats them as unencodable).
class StretchEncoder {
 public:
  StretchEncoder(internal::SystemEncoder& system, std::string& out, std::vector<size_t>* referenced,
                 bool iso2022) noexcept
      : system_(system), out_(out), referenced_(referenced), iso2022_(iso2022) {}
  size_t references = 0;

  void Encode(std::u16string_view text, size_t from, size_t to) {
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
      const char16_t c = text[i];
      const bool shift = iso2022_ && (c == 0x0E || c == 0x0F || c == 0x1B);
      if (!shift && !utf8::IsSurrogate(c)) continue;
      if (utf8::IsHighSurrogate(c) && i + 1 < to && utf8::IsLowSurrogate(text[i + 1])) {
        ++i;
        continue;
      }
      Clean(text, start, i);
      if (shift || system_.Encode(u"\uFFFD", out_) != 1) {
        Reference(text, i, out_, referenced_);
        ++references;
      }
      start = i + 1;
    }
    Clean(text, start, to);
  }

 private:
  // A stretch without unpaired surrogates: the system converts it up to each character it cannot hold.
  void Clean(std::u16string_view text, size_t from, size_t to) {
    while (from < to) {
      const size_t done = system_.Encode(text.substr(from, to - from), out_);
      if (done >= to - from) return;
      from += done;
      from += Reference(text, from, out_, referenced_);
      ++references;
    }
  }

  internal::SystemEncoder& system_;
  std::string& out_;
  std::vector<size_t>* referenced_;
  const bool iso2022_;
};

}  // namespace

size_t EncodeText(EncodingId id, std::u16string_view text, std::string& out, std::vector<size_t>* referenced) {
  id = ForOutput(id);
  switch (id) {
    case Enc_UTF_8: out += TextToBytes(text); return 0;
    case Enc_windows_1252: return EncodeSingleByte(text, out, referenced, ToWindows1252);
    case Enc_x_user_defined: return EncodeSingleByte(text, out, referenced, ToUserDefined);
    default: break;
  }
  // The single-byte encodings are written with the table they are read with, so every byte read writes back.
  if (IsSingleByte(id)) {
    if (const ByteTable& table = TableOf(id); table.available)
      return EncodeSingleByte(text, out, referenced, [&table](char16_t c) { return table.ToByte(c); });
  }
  internal::SystemEncoder system(id);
  const bool iso2022 = id == Enc_ISO_2022_JP;
  // ASCII that every encoding here writes as its own byte (in ISO-2022-JP, when the converter has shifted back).
  const auto direct = [iso2022](char16_t c) { return c < 0x80 && !(iso2022 && (c == 0x0E || c == 0x0F || c == 0x1B)); };
  const char16_t* u = text.data();
  const size_t n = text.size();
  out.reserve(out.size() + n + n / 4);
  if (!system.Available()) {
    size_t references = 0;
    for (size_t i = 0; i < n;) {
      if (direct(u[i])) {
        out.push_back(static_cast<char>(u[i++]));
        continue;
      }
      i += Reference(text, i, out, referenced);
      ++references;
    }
    return references;
  }
  // Pages are mostly markup, which is ASCII: long runs of ASCII are copied here, and only the stretches between
  // them go to the converter, shorter runs of ASCII within them included (a call costs more than it saves).
  constexpr size_t kRun = 16;
  StretchEncoder stretches(system, out, referenced, iso2022);
  size_t i = 0;
  while (i < n) {
    size_t ascii = i;
    while (ascii < n && direct(u[ascii])) ++ascii;
    if (ascii - i >= kRun || ascii == n) {
      const size_t start = out.size();
      out.resize(start + (ascii - i));
      for (size_t k = i; k < ascii; ++k) out[start + k - i] = static_cast<char>(u[k]);
      i = ascii;
      continue;
    }
    size_t end = ascii;
    for (;;) {
      while (end < n && !direct(u[end])) ++end;
      size_t run = end;
      while (run < n && direct(u[run])) ++run;
      if (run == n || run - end >= kRun) break;
      end = run;
    }
    stretches.Encode(text, i, end);
    i = end;
  }
  return stretches.references;
}

bool CanEncode(EncodingId id) {
  switch (ForOutput(id)) {
    case Enc_UTF_8:
    case Enc_windows_1252:
    case Enc_x_user_defined: return true;
    default: break;
  }
  return internal::SystemEncoder(id).Available();
}

}  // namespace brindle
