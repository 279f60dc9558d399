#include <brindle/platform/Charset.h>

#include <brindle/text/TextConvert.h>
#include <brindle/text/Utf8.h>

namespace brindle {

using namespace encoding;

size_t DecodeText(EncodingId id, std::string_view bytes, std::u16string& out) {
  switch (id) {
    case Enc_UTF_8:
    case Enc_Count: return DecodeUtf8(bytes, out);
    case Enc_UTF_16LE: return DecodeUtf16(bytes, false, out);
    case Enc_UTF_16BE: return DecodeUtf16(bytes, true, out);
    case Enc_x_user_defined: DecodeUserDefined(bytes, out); return 0;
    case Enc_windows_1252: DecodeWindows1252(bytes, out); return 0;
    case Enc_windows_1258: DecodeWindows1258(bytes, out); return 0;
    case Enc_replacement:
      if (bytes.empty()) return 0;
      out.push_back(u'\uFFFD');
      return 1;
    default: break;
  }
  bool available = false;
  const size_t errors = internal::SystemDecode(id, bytes, out, available);
  if (available) return errors;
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
    case Enc_windows_1258:
    case Enc_replacement: return true;
    case Enc_Count: return false;
    default: break;
  }
  std::u16string ignored;
  bool available = false;
  internal::SystemDecode(id, "a", ignored, available);
  return available;
}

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

// An encoding of one byte per character that the text layer maps (`toByte`: the byte, or -1 for none).
size_t EncodeSingleByte(std::u16string_view text, std::string& out, std::vector<size_t>* referenced,
                        int (*toByte)(char16_t) noexcept) {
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
    case Enc_windows_1258: return EncodeSingleByte(text, out, referenced, ToWindows1258);
    case Enc_x_user_defined: return EncodeSingleByte(text, out, referenced, ToUserDefined);
    default: break;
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
    case Enc_windows_1258:
    case Enc_x_user_defined: return true;
    default: break;
  }
  return internal::SystemEncoder(id).Available();
}

}  // namespace brindle
