// The system's character converters on Windows: MultiByteToWideChar and WideCharToMultiByte with the code pages
// that match the Encoding Standard's decoders.

#include <brindle/platform/Charset.h>

#include <windows.h>

#include <climits>
#include <string>

namespace brindle::internal {

namespace {

using namespace encoding;

UINT CodePage(EncodingId id) noexcept {
  switch (id) {
    case Enc_IBM866: return 866;
    case Enc_ISO_8859_2: return 28592;
    case Enc_ISO_8859_3: return 28593;
    case Enc_ISO_8859_4: return 28594;
    case Enc_ISO_8859_5: return 28595;
    case Enc_ISO_8859_6: return 28596;
    case Enc_ISO_8859_7: return 28597;
    case Enc_ISO_8859_8:
    case Enc_ISO_8859_8_I: return 28598;
    case Enc_ISO_8859_13: return 28603;
    case Enc_ISO_8859_15: return 28605;
    case Enc_KOI8_R: return 20866;
    case Enc_KOI8_U: return 21866;
    case Enc_macintosh: return 10000;
    case Enc_windows_874: return 874;
    case Enc_windows_1250: return 1250;
    case Enc_windows_1251: return 1251;
    case Enc_windows_1253: return 1253;
    case Enc_windows_1254: return 1254;
    case Enc_windows_1255: return 1255;
    case Enc_windows_1256: return 1256;
    case Enc_windows_1257: return 1257;
    case Enc_windows_1258: return 1258;
    case Enc_x_mac_cyrillic: return 10007;
    case Enc_GBK:
    case Enc_gb18030: return 54936;
    case Enc_Big5: return 950;
    case Enc_EUC_JP: return 20932;
    case Enc_ISO_2022_JP: return 50220;
    case Enc_Shift_JIS: return 932;
    case Enc_EUC_KR: return 949;
    default: return 0;
  }
}

// The code pages whose WideCharToMultiByte takes no flags and cannot tell that it used its default character.
bool TakesNoFlags(UINT page) noexcept { return page == 50220 || page == 54936; }

}  // namespace

std::span<const SequenceFix> SequenceFixes(EncodingId) noexcept { return {}; }

struct SystemDecoder::Converter {
  UINT page;
};

SystemDecoder::SystemDecoder(EncodingId id) {
  const UINT page = CodePage(id);
  if (page != 0 && IsValidCodePage(page)) converter_ = std::make_unique<Converter>(Converter{page});
}

SystemDecoder::~SystemDecoder() = default;

size_t SystemDecoder::Decode(std::string_view bytes, std::u16string& out) {
  if (!converter_ || bytes.empty()) return 0;
  const UINT page = converter_->page;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return 0;
  const int inLength = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(page, 0, bytes.data(), inLength, nullptr, 0);
  if (units <= 0) return 0;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(units));
  MultiByteToWideChar(page, 0, bytes.data(), inLength, reinterpret_cast<wchar_t*>(out.data() + start), units);
  // The converter marks what it cannot decode with U+FFFD (or its own default character for some code pages);
  // those it wrote as U+FFFD are the count.
  size_t errors = 0;
  for (size_t k = start; k < out.size(); ++k) errors += out[k] == u'\uFFFD';
  return errors;
}

struct SystemEncoder::Converter {
  UINT page;
  bool slow;  // a call per character from here on: the converter does not say which character it could not hold
};

SystemEncoder::SystemEncoder(EncodingId id) {
  const UINT page = CodePage(id);
  if (page != 0 && IsValidCodePage(page)) converter_ = std::make_unique<Converter>(Converter{page, false});
}

SystemEncoder::~SystemEncoder() = default;

namespace {

// Appends the bytes of `text` in `page` to `out`; false (nothing appended) when a character has no byte form, or
// its bytes read back as another character.
bool EncodeExactly(UINT page, std::u16string_view text, std::string& out, std::u16string& check) {
  if (text.size() > static_cast<size_t>(INT_MAX / 8)) return false;
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const int inLength = static_cast<int>(text.size());
  const DWORD flags = TakesNoFlags(page) ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = TakesNoFlags(page) ? nullptr : &usedDefault;
  const int bytes = WideCharToMultiByte(page, flags, units, inLength, nullptr, 0, nullptr, used);
  if (bytes <= 0 || usedDefault) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(bytes));
  WideCharToMultiByte(page, flags, units, inLength, out.data() + start, bytes, nullptr, used);
  // Where the converter cannot say that it replaced a character, reading the bytes back tells.
  bool exact = !usedDefault;
  if (exact && TakesNoFlags(page)) {
    const int back = MultiByteToWideChar(page, 0, out.data() + start, bytes, nullptr, 0);
    check.resize(back > 0 ? static_cast<size_t>(back) : 0);
    if (back > 0)
      MultiByteToWideChar(page, 0, out.data() + start, bytes, reinterpret_cast<wchar_t*>(check.data()), back);
    exact = check == text;
  }
  if (!exact) out.resize(start);
  return exact;
}

}  // namespace

size_t SystemEncoder::Encode(std::u16string_view text, std::string& out) {
  if (!converter_ || text.empty()) return 0;  // without a converter nothing is encoded
  const UINT page = converter_->page;
  std::u16string check;
  if (!converter_->slow && EncodeExactly(page, text, out, check)) return text.size();
  // The converter does not say which character failed: from the first failure on, a character at a time.
  converter_->slow = true;
  for (size_t i = 0; i < text.size();) {
    const size_t length = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 ? 2 : 1;
    if (!EncodeExactly(page, text.substr(i, length), out, check)) return i;
    i += length;
  }
  return text.size();
}

}  // namespace brindle::internal
