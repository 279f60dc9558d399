// The system's character converters on Windows: MultiByteToWideChar with the code pages that match the Encoding
// Standard's decoders.

#include <brindle/platform/Charset.h>

#include <windows.h>

#include <climits>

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

}  // namespace

std::span<const SequenceFix> SequenceFixes(EncodingId) noexcept { return {}; }

size_t SystemDecode(EncodingId id, std::string_view bytes, std::u16string& out, bool& available) {
  available = false;
  const UINT page = CodePage(id);
  if (page == 0 || !IsValidCodePage(page)) return 0;
  available = true;
  if (bytes.empty()) return 0;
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

}  // namespace brindle::internal
