#pragma once
// The markup writer's outputs (a 16-bit and a UTF-8 sink) and its escaping rules, shared by the files of its
// forms. Internal to the serializer.

#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/Utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle::markup {

using chars::NeedsEscape;

// What each form of the writer writes as a reference, one unit at a time (Needs), over eight units (Lanes) and
// over the ASCII units of eight (AsciiLanes: the lanes of the other units may hold anything). `inTag` is true
// in attribute values (and the described form's quoted names).
struct DescribedRule {
  static bool Needs(char16_t c, bool inTag) noexcept { return NeedsEscape(c, inTag); }
  static lanes::Units Lanes(lanes::Units v, bool inTag) noexcept { return chars::EscapeLanes(v, inTag); }
  static lanes::Units AsciiLanes(lanes::Units v, bool inTag) noexcept { return chars::ReservedOrDecoded(v, inTag); }
};
// The browser-compatible form: as the described form for ASCII, and every other unit as it stands.
struct BrowserRule {
  static bool Needs(char16_t c, bool inTag) noexcept { return c < 128 && NeedsEscape(c, inTag); }
  static lanes::Units Lanes(lanes::Units v, bool inTag) noexcept { return chars::ReservedOrDecoded(v, inTag); }
  static lanes::Units AsciiLanes(lanes::Units v, bool inTag) noexcept { return chars::ReservedOrDecoded(v, inTag); }
};
struct Html5Rule {
  static bool Needs(char16_t c, bool inValue) noexcept { return chars::NeedsHtml5Escape(c, inValue); }
  static lanes::Units Lanes(lanes::Units v, bool inValue) noexcept { return chars::Html5EscapeLanes(v, inValue); }
  static lanes::Units AsciiLanes(lanes::Units v, bool inValue) noexcept { return chars::Html5EscapeLanes(v, inValue); }
};

// The first position at or after `i` whose unit needs escaping by `Rule`; n when none does.
template <class Rule>
size_t FindEscape(const char16_t* u, size_t i, size_t n, bool inTag) noexcept {
  for (; i + lanes::kWidth <= n; i += lanes::kWidth)
    if (const uint32_t hit = lanes::Bits(Rule::Lanes(lanes::Load(u + i), inTag)))
      return i + static_cast<size_t>(lanes::FirstLane(hit));
  while (i < n && !Rule::Needs(u[i], inTag)) ++i;
  return i;
}

/// Stretches [first, second) of written markup that the reader takes as they stand, without decoding references
/// (comments, raw text, and names in the forms browsers read).
using RawSpans = std::vector<std::pair<size_t, size_t>>;

// The writer's output as 16-bit text, which notes where raw stretches were written when given a list for them.
class UnitSink {
 public:
  explicit UnitSink(std::u16string& s, RawSpans* raw = nullptr) noexcept : s_(s), raw_(raw) {}
  // Notes that the units from `from` to the end were written raw. Only a write for encoding asks, so the test
  // is all the others pay.
  void Raw(size_t from) {
    if (raw_) [[unlikely]]
      NoteRaw(from);
  }
  void push_back(char16_t c) { s_.push_back(c); }
  void append(const char16_t* u, size_t n) { s_.append(u, n); }
  void append(std::u16string_view v) { s_.append(v); }
  // Appends an ASCII text given both as bytes and as units.
  void AppendAscii(const char*, std::u16string_view units) { s_.append(units); }
  // Appends markup's own punctuation, ASCII.
  void Literal(std::string_view ascii) {
    for (char c : ascii) s_.push_back(static_cast<char16_t>(c));
  }
  size_t size() const noexcept { return s_.size(); }
  void SetAscii(size_t at, char16_t c) noexcept { s_[at] = c; }
  void Finish() noexcept {}
  // Appends the units from `i` up to the first that needs escaping by `Rule` (by default what NeedsEscape says)
  // and returns its position; n when there is none.
  template <class Rule = DescribedRule>
  size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    const size_t j = FindEscape<Rule>(u, i, n, inTag);
    s_.append(u + i, j - i);
    return j;
  }

 private:
  [[gnu::noinline]] void NoteRaw(size_t from) {
    if (from < s_.size()) raw_->emplace_back(from, s_.size());
  }

  std::u16string& s_;
  RawSpans* raw_;
};

// The writer's output as UTF-8, byte for byte what TextToBytes makes of the 16-bit text: a surrogate pair is one
// four-byte character even when its halves come in separate appends, an unpaired surrogate is U+FFFD. The
// string is kept at a size ahead of what is written, so ASCII goes in without a check per byte; Finish cuts it.
class Utf8Sink {
 public:
  Utf8Sink(std::string& s, size_t expected) : s_(s), used_(s.size()) { Room(expected); }
  void push_back(char16_t c) {
    if (c < 128 && !pending_) {
      Room(1);
      data_[used_] = static_cast<char>(c);
      ++used_;
    } else {
      Wide(c);
    }
  }
  void append(std::u16string_view v) { append(v.data(), v.size()); }
  // `bytes` has room for kAsciiRoom bytes, which are copied whole (a copy of fixed size needs no call).
  static constexpr size_t kAsciiRoom = 20;
  void AppendAscii(const char* bytes, std::u16string_view units) {
    if (pending_) return append(units);
    Room(kAsciiRoom);
    std::memcpy(data_ + used_, bytes, kAsciiRoom);
    used_ += units.size();
  }
  void Literal(std::string_view ascii) {
    if (pending_) {
      for (char c : ascii) push_back(static_cast<char16_t>(c));
      return;
    }
    Room(ascii.size());
    std::memcpy(data_ + used_, ascii.data(), ascii.size());
    used_ += ascii.size();
  }
  void append(const char16_t* u, size_t n) {
    // Names and the tags' punctuation: a few ASCII units, copied one by one.
    if (n <= 16 && !pending_ && limit_ - used_ >= n) {
      char* const w = data_ + used_;  // a local pointer: stores through it could otherwise change the members
      size_t i = 0;
      for (; i < n && u[i] < 128; ++i) w[i] = static_cast<char>(u[i]);
      used_ += i;
      if (i < n) AppendAny(u + i, n - i);
      return;
    }
    AppendAny(u, n);
  }
  // As the 16-bit sink's, in one pass: each unit is looked at once, for escaping and for its UTF-8 form. Inline:
  // most texts are short, and a call would cost as much as copying them.
  template <class Rule = DescribedRule>
  [[gnu::always_inline]] size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    Room(n - i);
    char* w = data_ + used_;
    // True when all eight units of `v` are ASCII that stands as it is.
    const auto plain = [inTag](lanes::Units v) {
      return lanes::Bits(lanes::AndNot(Rule::AsciiLanes(v, inTag), lanes::Ascii(v))) == lanes::kAllLanes;
    };
    if (!pending_) {
      const size_t first = i;
      for (; i + 8 <= n; i += 8, w += 8) {
        const lanes::Units v = lanes::Load(u + i);
        if (!plain(v)) break;
        lanes::StoreNarrow(w, v);
      }
      // The last few units, without a loop: the eight that end the stretch when this call copied them from the
      // start (the units already copied are written again, the same), else two fours that overlap.
      const size_t left = n - i;
      if (left > 0 && left < 8) {
        if (n - first >= 8) {
          const lanes::Units v = lanes::Load(u + n - 8);
          if (plain(v)) {
            lanes::StoreNarrow(w + left - 8, v);
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        } else if (left >= 4) {
          const lanes::Units v = lanes::LoadHalves(u + i, u + n - 4);
          if (plain(v)) {
            lanes::StoreNarrowHalf(w, v, false);
            lanes::StoreNarrowHalf(w + left - 4, v, true);
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        }
      }
    }
    for (; i < n; ++i) {
      const char16_t c = u[i];
      if (Rule::Needs(c, inTag)) break;
      if (c < 128 && !pending_) {
        *w++ = static_cast<char>(c);
        continue;
      }
      used_ = static_cast<size_t>(w - data_);
      Wide(c);
      Room(n - i);
      w = data_ + used_;
    }
    used_ = static_cast<size_t>(w - data_);
    return i;
  }
  size_t size() const noexcept { return used_; }
  void Raw(size_t) noexcept {}  // UTF-8 holds every character: nothing is written as a reference by encoding
  void SetAscii(size_t at, char16_t c) noexcept { data_[at] = static_cast<char>(c); }
  void Finish() {
    if (pending_) Put(0xFFFD);
    pending_ = 0;
    s_.resize(used_);
  }

 private:
  void AppendAny(const char16_t* u, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (!pending_) {
        Room(n - i);  // one byte per ASCII unit
        char* w = data_ + used_;
        for (; i + 8 <= n; i += 8, w += 8) {
          const lanes::Units v = lanes::Load(u + i);
          if (lanes::Bits(lanes::Ascii(v)) != lanes::kAllLanes) break;
          lanes::StoreNarrow(w, v);
        }
        for (; i < n && u[i] < 128; ++i) *w++ = static_cast<char>(u[i]);
        used_ = static_cast<size_t>(w - data_);
        if (i == n) break;
      }
      Wide(u[i++]);
    }
  }
  void Room(size_t bytes) {
    if (limit_ - used_ < bytes) Grow(bytes);
  }
  [[gnu::noinline]] void Grow(size_t bytes) {
    s_.resize(std::max(s_.size() * 2, used_ + bytes + 64));
    data_ = s_.data();
    limit_ = s_.size();
  }
  void Put(uint32_t cp) {
    Room(4);
    used_ = static_cast<size_t>(utf8::Put(data_ + used_, cp) - data_);
  }
  void Wide(char16_t c) {
    if (pending_) {
      const uint32_t high = pending_;
      pending_ = 0;
      if (utf8::IsLowSurrogate(c)) return Put(utf8::Combine(high, c));
      Put(0xFFFD);
    }
    if (utf8::IsHighSurrogate(c)) {
      pending_ = c;
    } else {
      Put(utf8::IsSurrogate(c) ? 0xFFFD : c);
    }
  }

  std::string& s_;
  char* data_ = s_.data();
  size_t used_;
  size_t limit_ = s_.size();  // the string's size, which the bytes written stay within
  char16_t pending_ = 0;      // a high surrogate waiting for its low half
};

// True for the HTML elements the HTML5 reader reads without end tag and content, which the HTML5 form writes so.
inline bool IsHtml5Void(std::u16string_view name) noexcept {
  if (name.size() < 2 || name.size() > 8) return false;
  static constexpr std::u16string_view kVoid[] = {u"area",  u"base",  u"basefont", u"bgsound", u"br",    u"col",
                                                  u"embed", u"frame", u"hr",       u"img",     u"input", u"keygen",
                                                  u"link",  u"meta",  u"param",    u"source",  u"track", u"wbr"};
  for (std::u16string_view v : kVoid)
    if (v.size() == name.size() && EqualsIgnoringCase(name, v)) return true;
  return false;
}

// True for the HTML elements whose text the HTML5 reader reads as it stands (raw text), so that the writer writes
// it so. <noscript> is not among them: the HTML5 reader runs without scripting, which reads its content as markup.
inline bool IsRawTextParent(std::u16string_view name) noexcept {
  if (name.size() < 3 || name.size() > 9) return false;
  static constexpr std::u16string_view kRaw[] = {u"style",   u"script",   u"xmp",      u"iframe",
                                                 u"noembed", u"noframes", u"plaintext"};
  for (std::u16string_view v : kRaw)
    if (v.size() == name.size() && EqualsIgnoringCase(name, v)) return true;
  return false;
}

// Writes `text` for the HTML5 reader to read back exactly: the stretches between carriage returns by `write`, and
// each carriage return as `&#13;` (the reader turns one that stands into a line feed).
template <class Sink, class Write>
void WithCarriageReturns(std::u16string_view text, Sink& out, Write&& write) {
  for (size_t cr = text.find(u'\r'); cr != std::u16string_view::npos; cr = text.find(u'\r')) {
    write(text.substr(0, cr));
    out.Literal("&#13;");
    text.remove_prefix(cr + 1);
  }
  write(text);
}

}  // namespace brindle::markup
