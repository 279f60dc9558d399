#include <brindle/platform/Charset.h>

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
    case Enc_replacement: return true;
    case Enc_Count: return false;
    default: break;
  }
  std::u16string ignored;
  bool available = false;
  internal::SystemDecode(id, "a", ignored, available);
  return available;
}

}  // namespace brindle
