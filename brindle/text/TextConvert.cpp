#include <brindle/text/Lanes.h>
#include <brindle/text/TextConvert.h>
#include <brindle/text/Utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace brindle {

size_t DecodeBytes(std::string_view bytes, char16_t* const out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  // A byte that starts no well-formed sequence stays the unit of its value.
  const char16_t* end = utf8::Decode(s, bytes.size(), out, [&](size_t i, char16_t*& w) {
    *w++ = static_cast<char16_t>(s[i]);
    return size_t{1};
  });
  return static_cast<size_t>(end - out);
}

void AppendBytesAsText(std::string_view bytes, std::u16string& out) {
  const size_t base = out.size();
  out.resize(base + bytes.size());  // never more units than bytes
  out.resize(base + DecodeBytes(bytes, out.data() + base));
}

std::u16string BytesToText(std::string_view bytes) {
  std::u16string out;
  AppendBytesAsText(bytes, out);
  return out;
}

namespace {

// The length of the UTF-8 form of `text` (an unpaired surrogate counts as U+FFFD, three bytes).
size_t Utf8Length(const char16_t* u, size_t n) noexcept {
  size_t bytes = n;
  size_t i = 0;
  while (i + 8 <= n && lanes::Bits(lanes::Ascii(lanes::Load(u + i))) == lanes::kAllLanes) i += 8;
  for (; i < n; ++i) {
    const char16_t c = u[i];
    if (c < 0x80) continue;
    if (c < 0x800) {
      bytes += 1;
    } else if (utf8::IsHighSurrogate(c) && i + 1 < n && utf8::IsLowSurrogate(u[i + 1])) {
      bytes += 2;  // four bytes for two units
      ++i;
    } else {
      bytes += 2;
    }
  }
  return bytes;
}

}  // namespace

std::string TextToBytes(std::u16string_view text) {
  const char16_t* u = text.data();
  const size_t n = text.size();
  std::string out;
  out.resize(Utf8Length(u, n));  // exact, so the buffer is cleared only once over its real length
  char* w = out.data();
  size_t i = 0;
  while (i < n) {
    // ASCII runs: eight units narrowed to eight bytes at a time.
    for (; i + 8 <= n; i += 8, w += 8) {
      const lanes::Units v = lanes::Load(u + i);
      if (lanes::Bits(lanes::Ascii(v)) != lanes::kAllLanes) break;
      lanes::StoreNarrow(w, v);
    }
    if (i >= n) break;
    uint32_t c = u[i++];
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      continue;
    }
    if (utf8::IsHighSurrogate(c) && i < n && utf8::IsLowSurrogate(u[i])) {
      c = utf8::Combine(c, u[i++]);
    } else if (utf8::IsSurrogate(c)) {
      c = 0xFFFD;
    }
    w = utf8::Put(w, c);
  }
  return out;
}

}  // namespace brindle
