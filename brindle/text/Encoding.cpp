/*
 * Finds the encoding of a byte stream and turns bytes into UTF-16 units and back. Detect tries, in
 * order, a byte order mark, the caller's choice, a prescan for a meta declaration, and a UTF-8
 * validity check. Labels are resolved through a sorted table. Decoders for UTF-8, UTF-16,
 * windows-1252 and x-user-defined append to or fill a buffer, and the To* functions map single
 * units back to bytes for output. Prescanner keeps a position and an out-of-bytes flag that all of
 * its steps share and check.
 */
#include <brindle/text/Encoding.h>
#include <brindle/text/Lanes.h>
#include <brindle/text/Utf8.h>

#include <algorithm>
#include <cstring>

namespace brindle::encoding {

namespace {

constexpr bool IsAsciiWhitespace(unsigned char c) noexcept {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
// Only 'A' to 'Z' change, so bytes from 0x80 on pass through unchanged.
constexpr unsigned char Lower(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }
// Setting bit 0x20 folds upper case onto lower, so one range check covers both; 'M' (0x4D) becomes
// 'm' (0x6D), while '[' (0x5B) becomes '{' and fails.
constexpr bool IsAsciiLetter(unsigned char c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A label is at most this long in the table, so anything longer names nothing.
constexpr size_t kLongestLabel = 32;

}  // namespace

// Trims ASCII whitespace, lowercases the ASCII letters and binary-searches kEncodingLabels, which
// must therefore stay sorted by label; " UTF-8\n" is looked up as "utf-8". Enc_Count means the
// label names no encoding.
EncodingId FromLabel(std::string_view label) noexcept {
  while (!label.empty() && IsAsciiWhitespace(static_cast<unsigned char>(label.front()))) label.remove_prefix(1);
  while (!label.empty() && IsAsciiWhitespace(static_cast<unsigned char>(label.back()))) label.remove_suffix(1);
  // This check also keeps the copy inside the fixed lowered buffer.
  if (label.empty() || label.size() > kLongestLabel) return Enc_Count;
  char lowered[kLongestLabel];
  for (size_t i = 0; i < label.size(); ++i) lowered[i] = static_cast<char>(Lower(static_cast<unsigned char>(label[i])));
  const std::string_view key(lowered, label.size());
  const auto* end = std::end(kEncodingLabels);
  const auto* row = std::lower_bound(std::begin(kEncodingLabels), end, key,
                                     [](const EncodingLabel& r, std::string_view k) { return r.label < k; });
  // lower_bound only gives the first row not less than the key, so the label must also match
  // exactly.
  return row != end && row->label == key ? row->id : Enc_Count;
}

// Enc_Count and any higher id have no name and give an empty view.
std::string_view Name(EncodingId id) noexcept { return id < Enc_Count ? kEncodingNames[id] : std::string_view(); }

std::string_view SourceName(Source source) noexcept {
  switch (source) {
    case Source::ByteOrderMark: return "byte order mark";
    case Source::Caller: return "caller";
    case Source::MetaPrescan: return "meta prescan";
    case Source::MetaElement: return "meta element";
    case Source::Fallback: return "fallback";
    case Source::None: break;
  }
  // None, or a value outside the enumerators, gives an empty view.
  return {};
}

// The UTF-8 mark is checked before the two UTF-16 marks. The last member of the answer is the
// number of bytes the mark takes.
Detection SniffByteOrderMark(std::string_view bytes) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return {Enc_UTF_8, Source::ByteOrderMark, 3};
  if (bytes.size() >= 2 && s[0] == 0xFE && s[1] == 0xFF) return {Enc_UTF_16BE, Source::ByteOrderMark, 2};
  if (bytes.size() >= 2 && s[0] == 0xFF && s[1] == 0xFE) return {Enc_UTF_16LE, Source::ByteOrderMark, 2};
  // No mark gives a default Detection; Detect takes a mark only when its id is not Enc_Count.
  return {};
}

// Finds the first "charset", in any case, that is followed by '=' after optional whitespace. The
// value is quoted and needs its closing quote, or it runs to whitespace or ';'. So "text/html;
// charset=UTF-8" gives FromLabel("UTF-8"), and "charset=\"utf-8" with no closing quote gives
// Enc_Count.
EncodingId FromMetaContent(std::string_view s) noexcept {
  const auto lowerAt = [&](size_t i) { return static_cast<char>(Lower(static_cast<unsigned char>(s[i]))); };
  size_t pos = 0;
  for (;;) {
    size_t at = pos;
    while (at + 7 <= s.size()) {
      size_t k = 0;
      while (k < 7 && lowerAt(at + k) == "charset"[k]) ++k;
      if (k == 7) break;
      ++at;
    }
    // No further "charset" fits in the bytes that are left, so no encoding is named.
    if (at + 7 > s.size()) return Enc_Count;
    size_t i = at + 7;
    while (i < s.size() && IsAsciiWhitespace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size() || s[i] != '=') {
      // Resuming past this "charset" moves the search forward by at least seven bytes, so the loop
      // always ends.
      pos = i;
      continue;
    }
    ++i;
    while (i < s.size() && IsAsciiWhitespace(static_cast<unsigned char>(s[i]))) ++i;
    // An '=' with nothing after it names nothing.
    if (i >= s.size()) return Enc_Count;
    if (s[i] == '"' || s[i] == '\'') {
      const size_t close = s.find(s[i], i + 1);
      if (close == std::string_view::npos) return Enc_Count;
      return FromLabel(s.substr(i + 1, close - i - 1));
    }
    size_t end = i;
    while (end < s.size() && !IsAsciiWhitespace(static_cast<unsigned char>(s[end])) && s[end] != ';') ++end;
    return FromLabel(s.substr(i, end - i));
  }
}

// Applies the same mapping as the end of the prescan's meta step: UTF-16 to UTF-8, x-user-defined
// to windows-1252, and every other id unchanged.
EncodingId ForMeta(EncodingId id) noexcept {
  if (id == Enc_UTF_16BE || id == Enc_UTF_16LE) return Enc_UTF_8;
  if (id == Enc_x_user_defined) return Enc_windows_1252;
  return id;
}

namespace {

// The prescan over a window of bytes. Every step that would read past the window ends the prescan without an
// answer, as running out of bytes does in the standard's algorithm; `out` says so.
class Prescanner {
 public:
  explicit Prescanner(std::string_view bytes) noexcept
      : s_(reinterpret_cast<const unsigned char*>(bytes.data())), n_(bytes.size()) {}

  // Each branch leaves pos_ on the last byte it consumed, so the loop's ++pos_ steps past it; any
  // byte that matches no branch is skipped.
  EncodingId Run() noexcept {
    for (pos_ = 0; pos_ < n_; ++pos_) {
      if (Matches("<!--")) {
        // The '>' of the first "-->" whose hyphens may be those of "<!--".
        size_t i = pos_ + 2;
        while (i + 2 < n_ && !(s_[i] == '-' && s_[i + 1] == '-' && s_[i + 2] == '>')) ++i;
        // The search starts on the first hyphen of "<!--", so "<!-->" closes at once: i lands on
        // that hyphen and pos_ ends on its '>'.
        if (i + 2 >= n_) return Enc_Count;
        pos_ = i + 2;
      } else if (MatchesMeta()) {
        // pos_ now sits on the whitespace or '/' that MatchesMeta required, and Attribute skips
        // it.
        pos_ += 5;
        const EncodingId found = Meta();
        if (out_) return Enc_Count;
        // A meta tag that names nothing usable lets the scan go on after it.
        if (found != Enc_Count) return found;
      } else if (s_[pos_] == '<' && pos_ + 1 < n_ &&
                 (IsAsciiLetter(s_[pos_ + 1]) ||
                  (s_[pos_ + 1] == '/' && pos_ + 2 < n_ && IsAsciiLetter(s_[pos_ + 2])))) {
        while (pos_ < n_ && !IsAsciiWhitespace(s_[pos_]) && s_[pos_] != '>') ++pos_;
        if (pos_ >= n_) return Enc_Count;
        std::string name, value;
        while (Attribute(name, value)) {
        }
        if (out_) return Enc_Count;
      } else if (pos_ + 1 < n_ && s_[pos_] == '<' &&
                 (s_[pos_ + 1] == '!' || s_[pos_ + 1] == '/' || s_[pos_ + 1] == '?')) {
        // Markup starting "<!", "</" without a letter, or "<?" is skipped to its next '>'; with no
        // '>' left there is no answer.
        const void* gt = std::memchr(s_ + pos_ + 1, '>', n_ - pos_ - 1);
        if (!gt) return Enc_Count;
        pos_ = static_cast<size_t>(static_cast<const unsigned char*>(gt) - s_);
      }
    }
    return Enc_Count;
  }

 private:
  bool Matches(const char* text) const noexcept {
    const size_t len = std::strlen(text);
    return pos_ + len <= n_ && std::memcmp(s_ + pos_, text, len) == 0;
  }
  bool MatchesMeta() const noexcept {
    // A byte must follow "<meta", so "<meta" at the very end of the window never matches.
    if (pos_ + 5 >= n_ || s_[pos_] != '<') return false;
    for (int k = 0; k < 4; ++k)
      if (Lower(s_[pos_ + 1 + k]) != "meta"[k]) return false;
    return IsAsciiWhitespace(s_[pos_ + 5]) || s_[pos_ + 5] == '/';
  }

  // The attributes of a <meta> start tag at pos_: the encoding they name, or Enc_Count.
  EncodingId Meta() noexcept {
    // Only three names pass the filter and repeats are skipped, so the search for an empty slot
    // below always finds one.
    std::string seen[3];  // the names acted on, in the order met; other names change nothing
    bool gotPragma = false;
    int needPragma = -1;  // -1: not known yet (the standard's null)
    bool charsetSet = false;
    EncodingId charset = Enc_Count;
    std::string name, value;
    while (Attribute(name, value)) {
      if (name != "http-equiv" && name != "content" && name != "charset") continue;
      if (std::find(std::begin(seen), std::end(seen), name) != std::end(seen)) continue;
      *std::find(std::begin(seen), std::end(seen), std::string()) = name;
      if (name == "http-equiv") {
        // Attribute has already lowercased the value, so it is compared with lowercase text.
        if (value == "content-type") gotPragma = true;
      } else if (name == "content") {
        const EncodingId found = FromMetaContent(value);
        if (found != Enc_Count && !charsetSet) {
          charset = found;
          charsetSet = true;
          needPragma = 1;
        }
      } else {
        // An unknown label still counts as set: charset="foo" leaves Enc_Count and blocks any
        // later content attribute, so this meta yields nothing.
        charset = FromLabel(value);
        charsetSet = true;
        needPragma = 0;
      }
    }
    // Nothing is returned when the window ran out, when neither attribute gave an encoding, or
    // when content was used without http-equiv="content-type".
    if (out_ || needPragma < 0 || (needPragma == 1 && !gotPragma) || charset == Enc_Count) return Enc_Count;
    if (charset == Enc_UTF_16BE || charset == Enc_UTF_16LE) return Enc_UTF_8;
    if (charset == Enc_x_user_defined) return Enc_windows_1252;
    return charset;
  }

  // The standard's "get an attribute": false when there is none (pos_ at a '>') or the window ran out (out_).
  bool Attribute(std::string& name, std::string& value) noexcept {
    name.clear();
    value.clear();
    while (pos_ < n_ && (IsAsciiWhitespace(s_[pos_]) || s_[pos_] == '/')) ++pos_;
    if (pos_ >= n_) return Out();
    // pos_ is left on the '>', so every later call also returns false here.
    if (s_[pos_] == '>') return false;
    for (;; ++pos_) {
      if (pos_ >= n_) return Out();
      const unsigned char c = s_[pos_];
      // An '=' that starts a name becomes part of it: "=a=b" reads as name "=a" with value "b".
      if (c == '=' && !name.empty()) {
        ++pos_;
        return Value(value);
      }
      if (IsAsciiWhitespace(c)) break;
      // The '/' or '>' is not consumed, so the next call skips the '/' or stops at the '>'.
      if (c == '/' || c == '>') return true;
      name.push_back(static_cast<char>(Lower(c)));
    }
    while (pos_ < n_ && IsAsciiWhitespace(s_[pos_])) ++pos_;
    if (pos_ >= n_) return Out();
    // Whitespace not followed by '=' makes this an attribute without a value; pos_ is left on the
    // next name.
    if (s_[pos_] != '=') return true;
    ++pos_;
    return Value(value);
  }
  bool Value(std::string& value) noexcept {
    while (pos_ < n_ && IsAsciiWhitespace(s_[pos_])) ++pos_;
    if (pos_ >= n_) return Out();
    const unsigned char first = s_[pos_];
    // A quoted value is lowercased and runs to the matching quote, which is consumed.
    if (first == '"' || first == '\'') {
      for (++pos_;; ++pos_) {
        if (pos_ >= n_) return Out();
        if (s_[pos_] == first) {
          ++pos_;
          return true;
        }
        value.push_back(static_cast<char>(Lower(s_[pos_])));
      }
    }
    // A '>' right after '=' gives an empty value and stays in place to end the attribute list.
    if (first == '>') return true;
    for (;; ++pos_) {
      if (pos_ >= n_) return Out();
      // An unquoted value ends before whitespace or '>', which are left for the next step.
      if (IsAsciiWhitespace(s_[pos_]) || s_[pos_] == '>') return true;
      value.push_back(static_cast<char>(Lower(s_[pos_])));
    }
  }
  // Returning false stops every loop that calls Attribute; Run and Meta then read out_ to tell
  // running out from a clean end.
  bool Out() noexcept {
    out_ = true;
    return false;
  }

  const unsigned char* s_;
  size_t n_;
  size_t pos_ = 0;
  bool out_ = false;
};

}  // namespace

EncodingId Prescan(std::string_view bytes) noexcept {
  // Only the first kPrescanLength bytes are scanned; a declaration further on is never seen.
  return Prescanner(bytes.substr(0, std::min(bytes.size(), kPrescanLength))).Run();
}

namespace {

inline bool AllAscii8(const unsigned char* p) noexcept {
  uint64_t v;
  // memcpy reads the eight bytes at any alignment; the mask tests the high bit of each byte.
  std::memcpy(&v, p, 8);
  return (v & 0x8080808080808080ull) == 0;
}

}  // namespace

// Gives UTF-8 only when at least one non-ASCII sequence exists and every one is well-formed. Pure
// ASCII gives windows-1252, and the first ill-formed sequence ends the scan with windows-1252.
EncodingId Fallback(std::string_view bytes) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  bool nonAscii = false;
  for (size_t i = 0; i < n;) {
    if (i + 8 <= n && AllAscii8(s + i)) {
      i += 8;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    const size_t len = utf8::Sequence(s, i, n, cp);
    if (len == 0) return Enc_windows_1252;
    nonAscii = true;
    i += len;
  }
  return nonAscii ? Enc_UTF_8 : Enc_windows_1252;
}

Detection Detect(std::string_view bytes, EncodingId caller) noexcept {
  if (const Detection bom = SniffByteOrderMark(bytes); bom.id != Enc_Count) return bom;
  // A caller's Enc_Count means that no encoding was given; only a byte order mark ranks above the
  // caller's choice.
  if (caller != Enc_Count) return {caller, Source::Caller, 0};
  if (const EncodingId meta = Prescan(bytes); meta != Enc_Count) return {meta, Source::MetaPrescan, 0};
  return {Fallback(bytes), Source::Fallback, 0};
}

// Appends to out and returns the number of U+FFFD units it wrote for ill-formed input.
size_t DecodeUtf8(std::string_view bytes, std::u16string& out) {
  const size_t start = out.size();
  // One unit per byte at most, so the text is written into room made once and cut to size at the end.
  out.resize(start + bytes.size());
  size_t errors = 0;
  out.resize(start + DecodeUtf8(bytes, out.data() + start, errors));
  return errors;
}

// base must have room for one unit per byte. The count is added to errorCount rather than stored,
// and the result is the number of units written.
size_t DecodeUtf8(std::string_view bytes, char16_t* const base, size_t& errorCount) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // Each maximal ill-formed part becomes one U+FFFD.
  const char16_t* end = utf8::Decode(s, n, base, [&](size_t i, char16_t*& w) {
    *w++ = u'\uFFFD';
    ++errorCount;
    // Skipping the whole ill-formed part makes it yield a single U+FFFD.
    return utf8::IllFormedLength(s, i, n);
  });
  return static_cast<size_t>(end - base);
}

size_t DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  // The extra unit leaves room for the U+FFFD that an odd trailing byte adds.
  out.reserve(out.size() + units + 1);
  size_t errors = 0;
  const auto unit = [&](size_t k) -> char16_t {
    // Bytes 0x00 0x41 give U+0041 when big-endian and U+4100 when little-endian.
    return static_cast<char16_t>(bigEndian ? (s[2 * k] << 8) | s[2 * k + 1] : (s[2 * k + 1] << 8) | s[2 * k]);
  };
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate followed by a low one is kept as a pair, and both are consumed.
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) < 0xE000) {
      out.push_back(u);
      out.push_back(unit(++k));
    } else if (u >= 0xD800 && u < 0xE000) {
      out.push_back(u'\uFFFD');
      ++errors;
    } else {
      out.push_back(u);
    }
  }
  if (bytes.size() % 2) {
    out.push_back(u'\uFFFD');
    ++errors;
  }
  return errors;
}

// ASCII bytes stay as they are, and 0x80-0xFF map to U+F780-U+F7FF: 0x80 gives U+F780 and 0xFF
// gives U+F7FF. ToUserDefined reverses this.
void DecodeUserDefined(std::string_view bytes, std::u16string& out) {
  out.reserve(out.size() + bytes.size());
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    out.push_back(static_cast<char16_t>(c < 0x80 ? c : 0xF780 + (c - 0x80)));
  }
}

namespace {

// windows-1252's bytes 0x80-0x9F; the rest of the high half is Latin-1. The five bytes the code page leaves
// unassigned stand for the C1 controls of their own value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t Windows1252(unsigned char byte) noexcept {
  // Only bytes 0x80-0x9F go through the table, indexed by byte - 0x80; every other byte keeps its
  // value as the unit.
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

void DecodeWindows1252(std::string_view bytes, std::u16string& out) {
  const size_t start = out.size();
  // Windows-1252 gives exactly one unit per byte, so the room is made in one step.
  out.resize(start + bytes.size());
  DecodeWindows1252(bytes, out.data() + start);
}

// w must have room for bytes.size() units. Unit i always comes from byte i, so the fast path and
// the byte path write the same positions.
void DecodeWindows1252(std::string_view bytes, char16_t* w) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // ASCII runs are widened sixteen bytes at a time.
  while (i < n) {
    // When a block of sixteen is not all ASCII, one byte goes through Windows1252 and the block
    // test is tried again from the next byte.
    if (i + 16 <= n && lanes::AsciiBytes16(s + i)) {
      lanes::Widen16(s + i, w + i);
      i += 16;
      continue;
    }
    w[i] = Windows1252(s[i]);
    ++i;
  }
}

// UTF-16, replacement and no encoding (Enc_Count) are written as UTF-8; every other id is written
// as itself.
EncodingId ForOutput(EncodingId id) noexcept {
  switch (id) {
    case Enc_UTF_16LE:
    case Enc_UTF_16BE:
    case Enc_replacement:
    case Enc_Count: return Enc_UTF_8;
    default: return id;
  }
}

// Returns the byte for a unit, or -1 when there is none. ASCII and U+00A0-U+00FF map to
// themselves; any other unit is searched for in the 32 high entries, and a hit at index k gives
// byte 0x80 + k.
int ToWindows1252(char16_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int k = 0; k < 32; ++k)
    if (kWindows1252High[k] == c) return 0x80 + k;
  return -1;
}

int ToUserDefined(char16_t c) noexcept {
  if (c < 0x80) return c;
  // This reverses DecodeUserDefined, so U+F7FF gives 0xFF; any other unit from 0x80 on has no
  // byte.
  if (c >= 0xF780 && c <= 0xF7FF) return 0x80 + (c - 0xF780);
  return -1;
}

}  // namespace brindle::encoding
