#include <brindle/parser/MarkupScanner.h>

#include <brindle/object/Enumerations.h>
#include <brindle/parser/EntityTable.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {

namespace {

bool IsQuote(char16_t c) noexcept { return c == u'"' || c == u'\''; }

// The units that end a stretch of a tag: white space, quotes, '>' and '='.
constexpr auto kTagStops = [] {
  std::array<bool, 128> t{};
  for (char16_t c = 0; c < 128; ++c)
    t[c] = MarkupScanner::IsTagSpace(c) || c == u'"' || c == u'\'' || c == u'>' || c == u'=';
  return t;
}();

bool IsTagStop(char16_t c) noexcept { return c < 128 && kTagStops[c]; }

// The first position in [i, end) holding white space, a quote, '>' or '='; end when there is none. Most stretches
// of a tag (names, attribute names, short values) end within eight units, which are looked at one by one; past
// them eight units are looked at together: every stop is a space or less, or one of four units, and the few
// units up to the space that are not white space are passed over one by one.
int32_t FindTagStop(const char16_t* u, int32_t i, int32_t end) noexcept {
  for (const int32_t quick = std::min(end, i + 8); i < quick; ++i)
    if (IsTagStop(u[i])) return i;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi16(u' '), zero = _mm_setzero_si128();
  const __m128i dq = _mm_set1_epi16(u'"'), sq = _mm_set1_epi16(u'\''), gt = _mm_set1_epi16(u'>'),
                eq = _mm_set1_epi16(u'=');
  for (; i + 8 <= end; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, space), zero);
    const __m128i quote = _mm_or_si128(_mm_cmpeq_epi16(v, dq), _mm_cmpeq_epi16(v, sq));
    const __m128i other = _mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, eq));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, other))));
    while (mask) {
      const int k = __builtin_ctz(mask) >> 1;
      if (kTagStops[u[i + k]]) return i + k;
      mask &= ~(3u << (2 * k));
    }
  }
#endif
  while (i < end && !IsTagStop(u[i])) ++i;
  return i;
}

// True when the seven units at `i` are the keyword DOCTYPE, in any letter case.
bool IsDoctypeKeyword(const char16_t* u, int32_t i, int32_t n) noexcept {
  constexpr char16_t kWord[] = u"DOCTYPE";
  if (i < 0 || n - i < 7) return false;
  for (int k = 0; k < 7; ++k) {
    const char16_t c = u[i + k];
    if ((c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c) != kWord[k]) return false;
  }
  return true;
}

// The first position at or after `i` holding `<`; n when there is none.
int32_t FindLess(const char16_t* u, int32_t i, int32_t n) noexcept {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi16(u'<');
  while (i + 8 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, lt));
    if (mask) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    i += 8;
  }
#endif
  while (i < n && u[i] != u'<') ++i;
  return i;
}

// The first position in [i, end) holding one of a, b, c; end when there is none.
int32_t FindAny(const char16_t* u, int32_t i, int32_t end, char16_t a, char16_t b, char16_t c) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
  while (i + 8 <= end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)), _mm_cmpeq_epi16(v, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    i += 8;
  }
#endif
  while (i < end && u[i] != a && u[i] != b && u[i] != c) ++i;
  return i;
}

// Names are a few units long: compared unit by unit, without a call.
bool SameUnits(const char16_t* a, const char16_t* b, size_t n) noexcept {
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

bool IsIdName(std::u16string_view name) noexcept { return SameAsciiName(name, u"id") || SameAsciiName(name, u"name"); }

int HexDigit(char16_t c) noexcept { return HexDigitValue(c); }

// The unit a character reference at `g` stands for, with `semi` set to its `;`; -1 when the `&` at `g` starts
// no reference.
int32_t DecodeReference(const char16_t* u, int32_t g, int32_t to, const EntityTable* entities, int32_t& semi) noexcept {
  int32_t j = g + 2;  // the unit right after '&' is never examined as a terminator
  for (;; ++j) {
    if (j >= to) return -1;
    const char16_t c = u[j];
    if (c == u';') break;
    if (c == u'&' || c == u' ') return -1;
  }
  semi = j;
  if (u[g + 1] == u'#') {
    const bool hex = u[g + 2] == u'x';
    int32_t i = hex ? g + 3 : g + 2;
    if (i >= j) return -1;
    uint32_t v = 0;
    for (; i < j; ++i) {
      const int d = hex ? HexDigit(u[i]) : (u[i] >= u'0' && u[i] <= u'9' ? u[i] - u'0' : -1);
      if (d < 0) return -1;
      v = ((v * (hex ? 16u : 10u)) + static_cast<uint32_t>(d)) & 0xFFFFu;  // the value modulo 65536
    }
    return static_cast<int32_t>(v);
  }
  if (!entities) return -1;
  return entities->Lookup(std::u16string_view(u + g + 1, static_cast<size_t>(j - g - 1)));
}

}  // namespace

// ---- searches and decoding ----

int32_t MarkupScanner::FindUnquoted(std::u16string_view text, int32_t from, int32_t to, char16_t ch) noexcept {
  const int32_t n = static_cast<int32_t>(text.size());
  if (from < 0) from = 0;
  if (to >= n) to = n - 1;
  const char16_t* u = text.data();
  for (int32_t p = from; p <= to; ++p) {
    p = FindAny(u, p, to + 1, ch, u'"', u'\'');
    if (p > to) return -1;
    const char16_t c = u[p];
    if (c == ch) return p;
    const int32_t q = FindAny(u, p + 1, to + 1, c, c, c);  // the closing quote
    if (q > to) return -1;
    p = q;
  }
  return -1;
}

int32_t MarkupScanner::FindText(std::u16string_view text, std::u16string_view pattern, int32_t from,
                                int32_t to) noexcept {
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t m = static_cast<int32_t>(pattern.size());
  if (to >= n) to = n - 1;
  if (from < 0) from = 0;
  const int32_t last = to - m + 1;
  if (m == 0) return from <= last + 1 ? from : -1;
  for (int32_t p = from; p <= last; ++p) {
    if (text[p] == pattern[0] && std::memcmp(text.data() + p, pattern.data(), static_cast<size_t>(m) * 2) == 0)
      return p;
  }
  return -1;
}

int32_t MarkupScanner::DecodeText(std::u16string_view text, int32_t from, int32_t to, bool dropLineBreaks,
                                  const EntityTable* entities, char16_t* out, int32_t limit) noexcept {
  const char16_t* u = text.data();
  int32_t w = 0;
  int32_t i = from;
  const char16_t lineBreak = dropLineBreaks ? u'\r' : u'&';
  while (i < to) {
    // The units up to the next one that decoding may change stand as they are; the search goes no further than
    // the limit lets them, so a limited decoding reads no more than it may write.
    const int32_t room = limit - w;
    if (const int32_t stop = FindAny(u, i, to - i > room ? i + room + 1 : to, u'&', lineBreak, u'&'); stop > i) {
      if (stop - i > room) return -1;
      std::memcpy(out + w, u + i, static_cast<size_t>(stop - i) * sizeof(char16_t));
      w += stop - i;
      i = stop;
      if (i == to) break;
    }
    const char16_t c = u[i];
    if (c == u'\r' && dropLineBreaks) {
      i += (i + 1 < to && u[i + 1] == u'\n') ? 2 : 1;
      continue;
    }
    if (c == u'&') {
      int32_t semi = 0;
      const int32_t r = DecodeReference(u, i, to, entities, semi);
      if (r >= 0) {
        if (w >= limit) return -1;
        out[w++] = static_cast<char16_t>(r);
        i = semi + 1;
        continue;
      }
    }
    if (w >= limit) return -1;
    out[w++] = c;
    ++i;
  }
  return w;
}

// ---- the scan ----

MarkupScanner::MarkupScanner(ScanHost& host, NodeTable& nodes, const EntityTable& entities, std::u16string_view text)
    : host_(host),
      nodes_(nodes),
      entities_(entities),
      u_(text.data()),
      n_(static_cast<int32_t>(text.size())),
      textName_(NodeTable::StaticText(u"#text")),
      commentName_(NodeTable::StaticText(u"#comment")),
      cdataName_(NodeTable::StaticText(u"#cdata-section")) {}

namespace {

// Names are hashed four units at a time, each group of four read as one 64-bit word (unit k in bits 16k and up).
constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The word of `units` (1 to 4) units from `s`; with `wide`, four units may be read.
uint64_t UnitWord(const char16_t* s, size_t units, bool wide) noexcept {
  uint64_t w = 0;
  if (kLittleEndian && wide) {
    std::memcpy(&w, s, 8);
    if (units < 4) w &= (uint64_t{1} << (16 * units)) - 1;
  } else {
    for (size_t k = 0; k < units; ++k) w |= uint64_t{s[k]} << (16 * k);
  }
  return w;
}

// True when one of the four units of `word` is `unit` (units past a name are zero there, and `unit` is not).
bool HasUnit(uint64_t word, char16_t unit) noexcept {
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  const uint64_t x = word ^ (kOnes * unit);
  return ((x - kOnes) & ~x & kHigh) != 0;
}

// True when [from, to) holds a reference or a carriage return; eight units at a time, reading on past `to` as
// long as the text (of `n` units) goes on.
bool NeedsDecodingIn(const char16_t* u, int32_t from, int32_t to, int32_t n) noexcept {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi16(u'&'), cr = _mm_set1_epi16(u'\r');
  for (; from < to && from + 8 <= n; from += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + from));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, cr))));
    if (to - from < 8) mask &= (1u << (2 * (to - from))) - 1;
    if (mask) return true;
  }
#endif
  for (; from < to; ++from)
    if (u[from] == u'&' || u[from] == u'\r') return true;
  return false;
}

uint64_t HashGroup(uint64_t h, uint64_t word) noexcept {
  h = (h ^ word) * kHashMul;
  return h ^ (h >> 32);
}

uint32_t HashFinish(uint64_t h) noexcept { return static_cast<uint32_t>(h ^ (h >> 29)); }

// The hash of a name of `length` units whose first word is `first`; `readable` units from `s` may be read.
inline uint32_t HashUnits(const char16_t* s, size_t length, uint64_t first, size_t readable) noexcept {
  uint64_t h = HashGroup((length + 1) * kHashMul, first);
  for (size_t i = 4; i < length; i += 4)
    h = HashGroup(h, UnitWord(s + i, std::min<size_t>(4, length - i), readable - i >= 4));
  return HashFinish(h);
}

uint64_t FirstWord(std::u16string_view name) noexcept {
  return name.empty() ? 0 : UnitWord(name.data(), std::min<size_t>(4, name.size()), name.size() >= 4);
}

// Names compared by hash are hashed as the sum of unit i times a base to the power i, modulo the prime 2^61 - 1,
// so the hash of a unit followed by a text follows from the text's hash in one step.
constexpr uint64_t kPolyPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kPolyBase = 0x1F2E3D4C5B6A798ull % kPolyPrime;

uint64_t PolyStep(char16_t unit, uint64_t rest) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(rest) * kPolyBase;
  uint64_t h = static_cast<uint64_t>(product & kPolyPrime) + static_cast<uint64_t>(product >> 61);
  h += static_cast<uint64_t>(unit) + 1;
  while (h >= kPolyPrime) h -= kPolyPrime;
  return h;
}

uint64_t PolyHash(std::u16string_view name) noexcept {
  uint64_t h = 0;
  for (size_t i = name.size(); i-- > 0;) h = PolyStep(name[i], h);
  return h;
}

}  // namespace

MarkupScanner::NameKey MarkupScanner::KeyOf(std::u16string_view name) noexcept {
  const uint64_t first = FirstWord(name);
  return NameKey{first, HashUnits(name.data(), name.size(), first, name.size())};
}

inline MarkupScanner::NameEntry* MarkupScanner::FindName(std::u16string_view name, NameKey key) const noexcept {
  if (nameSlots_.empty()) return nullptr;
  const size_t mask = nameSlots_.size() - 1;
  const size_t len = name.size();
  for (size_t i = key.Hash & mask;; i = (i + 1) & mask) {
    const NameSlot& slot = nameSlots_[i];
    if (!slot.Entry) return nullptr;
    // The first word holds the first four units: names no longer than that are equal when it is.
    if (slot.Hash == key.Hash && slot.Length == len && slot.First == key.First &&
        (len <= 4 || SameUnits(slot.Entry->Text.View().data() + 4, name.data() + 4, len - 4)))
      return slot.Entry;
  }
}

MarkupScanner::NameEntry& MarkupScanner::AddName(std::u16string_view name, NameKey key) {
  if ((names_.size() + 1) * 2 > nameSlots_.size()) {
    // Keep the slots at most half full.
    std::vector<NameSlot> slots(nameSlots_.empty() ? 64 : nameSlots_.size() * 2, NameSlot{});
    const size_t mask = slots.size() - 1;
    for (NameEntry& e : names_) {
      size_t i = e.Key.Hash & mask;
      while (slots[i].Entry) i = (i + 1) & mask;
      slots[i] = NameSlot{e.Key.Hash, static_cast<uint32_t>(e.Text.Length()), e.Key.First, &e};
    }
    nameSlots_.swap(slots);
  }
  NameEntry& entry = names_.emplace_back();
  entry.Text = nodes_.Arena().Copy(name);
  entry.Key = key;
  entry.Poly = PolyHash(name);
  entry.Index = static_cast<int32_t>(names_.size()) - 1;
  byIndex_.push_back(&entry);
  entry.IsId = IsIdName(name);
  entry.Plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c == u'&' || c == u'\r' || c == u'>' || IsQuote(c);
  });
  if (matchByHash_) IndexByPoly(entry);
  const size_t mask = nameSlots_.size() - 1;
  size_t i = key.Hash & mask;
  while (nameSlots_[i].Entry) i = (i + 1) & mask;
  nameSlots_[i] = NameSlot{key.Hash, static_cast<uint32_t>(name.size()), key.First, &entry};
  return entry;
}

// Most names are met before: found without a call, added by one.
inline MarkupScanner::NameEntry& MarkupScanner::Intern(std::u16string_view name, NameKey key) {
  if (NameEntry* e = FindName(name, key)) return *e;
  return AddName(name, key);
}

MarkupScanner::NameEntry& MarkupScanner::Intern(std::u16string_view name) { return Intern(name, KeyOf(name)); }

MarkupScanner::NameEntry& MarkupScanner::DecodeName(int32_t from, int32_t to) {
  if (to <= from) return Intern({});
  const auto length = static_cast<size_t>(to - from);
  const auto readable = static_cast<size_t>(n_ - from);
  const std::u16string_view name(u_ + from, length);
  // Most names are four units or less, with no reference and no carriage return: one word read as it stands.
  const uint64_t first = UnitWord(name.data(), std::min<size_t>(length, 4), readable >= 4);
  const bool plain = length <= 4 ? !HasUnit(first, u'&') && !HasUnit(first, u'\r') : !NeedsDecodingIn(u_, from, to, n_);
  if (plain) return Intern(name, NameKey{first, HashUnits(name.data(), length, first, readable)});
  scratch_.resize(length);
  const int32_t len = DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data());
  return Intern(std::u16string_view(scratch_.data(), static_cast<size_t>(len)));
}

RecordText MarkupScanner::DecodeToArena(int32_t from, int32_t to, bool dropLineBreaks) {
  if (to - from < 1) return RecordText();
  TextArena& arena = nodes_.Arena();
  // Room for eight units more than the text: it is copied in whole groups of eight, the last of which may run
  // past its end (over units of the text buffer, into room that the next block then takes).
  char16_t* out = arena.Reserve(static_cast<size_t>(to - from) + 8);
  // Copied as it stands up to the first unit that decoding may change; decoded from there on (decoding never
  // looks back, so the two parts join).
  const char16_t second = dropLineBreaks ? u'\r' : u'&';
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi16(u'&'), other = _mm_set1_epi16(static_cast<short>(second));
  for (; i < to && i + 8 <= n_; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u_ + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - from)), v);
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, other))));
    if (to - i < 8) mask &= (1u << (2 * (to - i))) - 1;  // only the units of the text
    if (mask) {
      i += static_cast<int32_t>(__builtin_ctz(mask) >> 1);
      break;
    }
  }
  if (i > to) i = to;
#endif
  for (; i < to && u_[i] != u'&' && u_[i] != second; ++i) out[i - from] = u_[i];
  int32_t len = to - from;
  if (i < to) {
    len = i - from + DecodeText({u_, static_cast<size_t>(n_)}, i, to, dropLineBreaks, &entities_, out + (i - from));
  }
  return arena.Commit(static_cast<size_t>(len));
}

void MarkupScanner::StoreText(int32_t from, int32_t to, int32_t parent) {
  if (to - from < 1) return;
  RecordText value;
  if (copied_.From == from && copied_.To == to) {
    // Copied already, when the block lands where the copy is (nothing went into the arena since).
    TextArena& arena = nodes_.Arena();
    if (arena.Reserve(static_cast<size_t>(to - from) + 8) == copied_.Units)
      value = arena.Commit(static_cast<size_t>(to - from));
    copied_.From = -1;
  }
  if (value.Empty()) value = DecodeToArena(from, to, false);
  const int32_t x = nodes_.AddParsedNode(textName_, from + 1, parent, DOMText, true, value);
  AskFilter(x, true);
}

int32_t MarkupScanner::FindLessCopying(int32_t from) {
  // The search for the '<' that ends a text run copies the run into the arena's spare room as it goes, eight
  // units at a time, while it holds no reference: then storing the run costs no second pass over it.
  int32_t i = from;
#if defined(__SSE2__)
  size_t room = 0;
  if (char16_t* out = nodes_.Arena().Spare(room)) {
    const __m128i lt = _mm_set1_epi16(u'<'), amp = _mm_set1_epi16(u'&');
    for (; i + 8 <= n_ && static_cast<size_t>(i - from) + 8 <= room; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u_ + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - from)), v);
      const auto less = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lt)));
      const auto reference = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, amp)));
      if (less && (!reference || __builtin_ctz(less) < __builtin_ctz(reference))) {
        const int32_t at = i + static_cast<int32_t>(__builtin_ctz(less) >> 1);
        copied_ = CopiedText{from, at, out};
        return at;
      }
      if (reference) break;
    }
  }
#endif
  return FindLess(u_, i, n_);
}

void MarkupScanner::ReadAttributes(int32_t node, size_t first) {
  // Written straight into the node's list, with room for every token left.
  AttributeRecord* out = nodes_.AttributeRoom(node, static_cast<int32_t>(tokens_.size() - first));
  if (!out) return;
  int32_t made = 0;
  for (size_t k = first; k < tokens_.size(); ++k) {
    const TagToken& t = tokens_[k];
    if (t.End <= t.Start) continue;  // a completing '/' or '?' that stood alone
    const int32_t a = t.Start;
    if (u_[a] == u'?' || u_[a] == u'/') break;
    const int32_t q = t.Equals;
    NameEntry* name;
    RecordText value;
    if (q >= 0) {
      name = IsQuote(u_[a]) ? &DecodeName(a + 1, q - 1) : &DecodeName(a, q);
      value = IsQuote(At(q + 1)) ? DecodeToArena(q + 2, t.End - 1, true) : DecodeToArena(q + 1, t.End, true);
    } else {
      name = IsQuote(u_[a]) ? &DecodeName(a + 1, t.End - 1) : &DecodeName(a, t.End);
    }
    AttributeRecord& r = out[made++];
    r.Name = name->Text;
    r.Value = value;
    r.IsID = name->IsId ? -1 : 0;
  }
  nodes_.CommitAttributes(node, made);
}

int32_t MarkupScanner::FindEndTagClose(int32_t from) {
  if (closeTable_.empty()) {
    // An end tag's '>' is mostly a few units on, with no quote before it.
    for (int32_t i = from; i < n_ && i < from + 16; ++i) {
      if (u_[i] == u'>') {
        closeSearchWork_ += i - from + 1;
        return i;
      }
      if (IsQuote(u_[i])) break;
    }
    const int32_t r = FindUnquoted({u_, static_cast<size_t>(n_)}, from, n_ - 1, u'>');
    closeSearchWork_ += (r < 0 ? n_ : r) - from + 1;
    if (closeSearchWork_ <= 4 * static_cast<int64_t>(n_) + 65536) return r;
    // Answers for every start position, from the back: a '>' answers itself, a quote continues after its
    // closing quote (or fails without one), anything else continues with the next position.
    closeTable_.assign(static_cast<size_t>(n_) + 1, -1);
    int32_t nextDouble = -1, nextSingle = -1;
    for (int32_t p = n_ - 1; p >= 0; --p) {
      const char16_t c = u_[p];
      if (c == u'>') {
        closeTable_[p] = p;
      } else if (IsQuote(c)) {
        const int32_t close = c == u'"' ? nextDouble : nextSingle;
        closeTable_[p] = close < 0 ? -1 : closeTable_[close + 1];
        (c == u'"' ? nextDouble : nextSingle) = p;
      } else {
        closeTable_[p] = closeTable_[p + 1];
      }
    }
    return r;
  }
  return from >= 0 && from < n_ ? closeTable_[from] : -1;
}

void MarkupScanner::IndexByPoly(NameEntry& entry) {
  NameEntry*& head = namesByPoly_[entry.Poly];
  entry.SamePoly = head;
  head = &entry;
}

bool MarkupScanner::MatchEndTagByHash(int32_t from, int32_t to, int32_t limit, int32_t& chainPos) {
  // The decoded names of every start before `to`, from the back: each start contributes one unit (or none, for
  // a dropped carriage return) followed by the name decoded from where that unit's markup ends.
  while (!suffixes_.empty() && suffixes_.front().End < from) suffixes_.erase(suffixes_.begin());
  DecodedSuffixes* d = nullptr;
  for (DecodedSuffixes& x : suffixes_)
    if (x.End == to) d = &x;
  if (!d) {
    suffixes_.push_back(DecodedSuffixes{to, {}, {}});
    d = &suffixes_.back();
  }
  const auto at = [&](int32_t s) { return static_cast<size_t>(to - 1 - s); };
  while (static_cast<int32_t>(d->Length.size()) < to - from) {
    const int32_t s = to - 1 - static_cast<int32_t>(d->Length.size());
    int32_t next = s + 1;
    int32_t unit = u_[s];
    if (unit == u'\r') {
      if (s + 1 < to && u_[s + 1] == u'\n') next = s + 2;
      unit = -1;
    } else if (unit == u'&') {
      int32_t semi = 0;
      const int32_t r = DecodeReference(u_, s, to, &entities_, semi);
      if (r >= 0) {
        unit = r;
        next = semi + 1;
      }
    }
    const uint32_t restLength = next >= to ? 0 : d->Length[at(next)];
    const uint64_t restPoly = next >= to ? 0 : d->Poly[at(next)];
    d->Length.push_back(restLength + (unit >= 0 ? 1 : 0));
    d->Poly.push_back(unit >= 0 ? PolyStep(static_cast<char16_t>(unit), restPoly) : restPoly);
  }
  const uint32_t length = d->Length[at(from)];
  if (length > static_cast<uint32_t>(limit)) return false;
  const auto found = namesByPoly_.find(d->Poly[at(from)]);
  if (found == namesByPoly_.end()) return false;
  for (const NameEntry* e = found->second; e; e = e->SamePoly) {
    if (e->LastOpen < 0 || static_cast<uint32_t>(e->Text.Length()) != length) continue;
    // Equal hashes: the name is decoded once to make sure.
    scratch_.resize(length);
    const int32_t len = DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data(),
                                   static_cast<int32_t>(length));
    if (len == static_cast<int32_t>(length) && e->Text.View() == std::u16string_view(scratch_.data(), length)) {
      chainPos = e->LastOpen;
      return true;
    }
  }
  return false;
}

bool MarkupScanner::MatchEndTag(int32_t from, int32_t to, int32_t& chainPos) {
  // Only a name no longer than the longest open name can match, so decoding stops past that length.
  const int32_t limit = longestOpenName_;
  if (to - from < 1) {
    chainPos = -1;
    const NameEntry* e = FindName({}, KeyOf({}));
    if (!e || e->LastOpen < 0) return false;
    chainPos = e->LastOpen;
    return true;
  }
  // Most end tags close the innermost open element: a name that stands as it is stored, with nothing to decode.
  const RecordText innermost = NameAt(chain_.back().Name).Text;
  if (to - from == innermost.Length()) {
    const char16_t* stored = innermost.View().data();
    int32_t k = 0;
    while (k < to - from && u_[from + k] == stored[k] && stored[k] != u'&' && stored[k] != u'\r') ++k;
    if (k == to - from) {
      chainPos = static_cast<int32_t>(chain_.size()) - 1;
      return true;
    }
  }
  if (matchByHash_) return MatchEndTagByHash(from, to, limit, chainPos);
  matchWork_ += std::min(to - from, limit + 1);
  if (matchWork_ > 4 * static_cast<int64_t>(n_) + 4096) {
    matchByHash_ = true;
    for (NameEntry& e : names_) IndexByPoly(e);
  }
  scratch_.resize(static_cast<size_t>(std::min(to - from, limit + 1)));
  std::u16string_view name;
  if (to - from <= limit && !NeedsDecodingIn(u_, from, to, n_)) {
    name = std::u16string_view(u_ + from, static_cast<size_t>(to - from));
  } else {
    const int32_t len = DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data(), limit);
    if (len < 0) return false;
    name = std::u16string_view(scratch_.data(), static_cast<size_t>(len));
  }
  const NameEntry* e = FindName(name, KeyOf(name));
  if (!e || e->LastOpen < 0) return false;
  chainPos = e->LastOpen;
  return true;
}

inline void MarkupScanner::PushChain(int32_t node, NameEntry& entry) {
  longestOpenName_ = std::max(longestOpenName_, entry.Text.Length());
  chain_.push_back(OpenNode{node, entry.Index, entry.LastOpen});
  entry.LastOpen = static_cast<int32_t>(chain_.size()) - 1;
}

inline MarkupScanner::OpenNode MarkupScanner::PopLevel() {
  const OpenNode closed = chain_.back();
  chain_.pop_back();
  NameAt(closed.Name).LastOpen = closed.Prev;
  return closed;
}

void MarkupScanner::CloseLevels(size_t count) {
  // Each closed level hands its element to the filter as complete, innermost first.
  for (size_t i = 0; i < count && LevelCount() > 1; ++i) {
    const OpenNode closed = PopLevel();
    if (const NodeRecord* r = nodes_.Find(closed.Node); keepOpen_ && r && r->EndTag == 0 && r->ChildCount() > 0) {
      if (openWithContent_.size() < static_cast<size_t>(std::max(n_ / 512, 16384))) {
        openWithContent_.push_back(closed.Node);
      } else {
        keepOpen_ = false;
        std::vector<int32_t>().swap(openWithContent_);
      }
    }
    AskFilter(closed.Node, true);
  }
}

void MarkupScanner::Finish() { CloseLevels(LevelCount()); }

void MarkupScanner::OpenChain(int32_t parent) {
  // The chain of open nodes starts with the parent and its ancestors, topmost first: an end tag may close any.
  std::vector<int32_t> up;
  AncestorWalk ancestors(nodes_, parent);
  for (int32_t a = ancestors.Next(); a >= 0; a = ancestors.Next()) up.push_back(a);
  for (auto it = up.rbegin(); it != up.rend(); ++it) PushChain(*it, Intern(nodes_[*it].Name.View()));
  // A parent that is no record is a level of its own that no end tag closes.
  if (chain_.empty()) chain_.push_back(OpenNode{parent, Intern({}).Index, -1});
  chain_.back().Node = parent;
  firstLevel_ = chain_.size() - 1;
}

void MarkupScanner::Scan(int32_t start, int32_t parent) {
  if (start < 0) start = 0;
  OpenChain(parent);
  textStart_ = start;
  // Each step returns where the scan goes on; a step that ends the scan returns the text end, having set the
  // innermost level's TextStart to where the pending text run ends (the text end when nothing is pending).
  int32_t p = start;
  for (;;) {
    p = p == textStart_ ? FindLessCopying(p) : FindLess(u_, p, n_);
    if (p >= n_) break;
    if (host_.AbortRequested()) {  // the pending text run is not stored
      textStart_ = n_;
      break;
    }
    const char16_t next = At(p + 1);
    if (next == u'/') {
      p = EndTag(p);
    } else if (next == u'!' && ((At(p + 2) == u'-' && At(p + 3) == u'-') || At(p + 2) == u'[')) {
      p = CommentOrCData(p);
    } else {
      p = StartTag(p);
    }
  }
  StoreText(textStart_, n_, Level().Node);
  Finish();
}

int32_t MarkupScanner::EndTag(int32_t p) {
  int32_t gt = -1;
  int32_t matched = -1;
  // Most end tags close the innermost open element and stand exactly as its name was stored, with the '>' right
  // after: nothing before that '>' can end a name, open a quote or need decoding.
  const NameEntry& inner = NameAt(Level().Name);
  const int32_t length = inner.Text.Length();
  if (inner.Plain && n_ - (p + 2) > length && u_[p + 2 + length] == u'>' &&
      SameUnits(u_ + p + 2, inner.Text.View().data(), static_cast<size_t>(length))) {
    gt = p + 2 + length;
    matched = static_cast<int32_t>(chain_.size()) - 1;
  } else {
    gt = FindEndTagClose(p + 1);
    // Without a '>' or without an open element of its name, the end tag stays in the text.
    if (gt < 0 || !MatchEndTag(p + 2, gt, matched)) return p + 1;
  }
  StoreText(textStart_, p, Level().Node);
  const int32_t node = chain_[static_cast<size_t>(matched)].Node;
  if (NodeRecord* r = nodes_.Find(node)) r->EndTag = -1;
  // The matched node closes its own level and every level opened inside it.
  const size_t closes = chain_.size() - static_cast<size_t>(matched);
  if (closes >= LevelCount()) {  // the start parent or one of its ancestors: the scan ends
    textStart_ = n_;
    return n_;
  }
  // The levels opened inside the matched node close without an end tag; the matched node's own level has one,
  // so it is no element left open.
  if (closes > 1) CloseLevels(closes - 1);
  AskFilter(PopLevel().Node, true);
  textStart_ = gt + 1;
  return gt + 1;
}

int32_t MarkupScanner::CommentOrCData(int32_t p) {
  const bool cdata = At(p + 2) == u'[';
  OpenNode& level = Level();
  const int32_t sourcePosition = textStart_ + 1;
  StoreText(textStart_, p, level.Node);
  // Only the third unit tells a CDATA section, whose content starts nine units after the '<' whatever they are.
  const int32_t content = cdata ? p + 9 : p + 4;
  const std::u16string_view text(u_, static_cast<size_t>(n_));
  const int32_t end = FindText(text, cdata ? u"]]>" : u"-->", content, n_ - 1);
  const int32_t stop = end < 0 ? n_ : end;
  const RecordText value = content < stop ? nodes_.Arena().Copy(text.substr(content, stop - content)) : RecordText();
  const int32_t x = nodes_.AddParsedNode(cdata ? cdataName_ : commentName_, sourcePosition, Level().Node,
                                         cdata ? DOMCDataSection : DOMComment, true, value);
  AskFilter(x, true);
  // Without a terminator the rest of the text was the content.
  textStart_ = end < 0 ? n_ : end + 3;
  return textStart_;
}

int32_t MarkupScanner::ReadTag(int32_t from) {
  // One pass from `from` to the '>' outside quotes: the runs between white space outside quotes are the tag's
  // tokens, each with the first '=' outside quotes in it. A quote that never closes means no '>' follows.
  tokens_.clear();
  bool inToken = false;
  int32_t i = from;
  for (;;) {
    const int32_t j = FindTagStop(u_, i, n_);
    if (j > i && !inToken) {
      tokens_.push_back(TagToken{i, -1, -1});
      inToken = true;
    }
    if (j >= n_) return -1;
    const char16_t c = u_[j];
    if (c == u'>') {
      if (inToken) tokens_.back().End = j;
      return j;
    }
    if (MarkupScanner::IsTagSpace(c)) {
      if (inToken) tokens_.back().End = j;
      inToken = false;
      i = j + 1;
      continue;
    }
    if (!inToken) {
      tokens_.push_back(TagToken{j, -1, -1});
      inToken = true;
    }
    if (c == u'=') {
      if (tokens_.back().Equals < 0) tokens_.back().Equals = j;
      i = j + 1;
      continue;
    }
    const int32_t close = FindAny(u_, j + 1, n_, c, c, c);  // the closing quote
    if (close >= n_) return -1;
    i = close + 1;
  }
}

int32_t MarkupScanner::StartTag(int32_t p) {
  const int32_t gt = ReadTag(p + 1);
  if (gt < 0) return n_;  // no '>' follows: the rest is text
  const char16_t next = u_[p + 1];
  int32_t kind = DOMElement;
  int32_t before = p;  // the name starts after it
  char16_t closer = u'/';
  if (next == u'!') {
    kind = IsDoctypeKeyword(u_, p + 2, n_) ? DOMDocumentType : DOMEntity;
    closer = u'\0';
    // The name follows the first white space after "<!"; without any before the '>', it is all that stands
    // between "<!" and '>'.
    before = tokens_[0].End < gt ? tokens_[0].End : p + 1;  // the first token starts with the '!
  } else if (next == u'?') {
    kind = DOMProcessingInstruction;
    before = p + 1;
    closer = u'?';
  }
  StoreText(textStart_, p, Level().Node);

  // The name runs from after `before` to the next white space; the tokens after it are the attributes.
  const int32_t nameStart = before + 1;
  int32_t nameEnd = nameStart;
  size_t firstAttribute = 0;
  while (firstAttribute < tokens_.size() && tokens_[firstAttribute].End <= nameStart) ++firstAttribute;
  if (firstAttribute < tokens_.size() && tokens_[firstAttribute].Start <= nameStart) {
    nameEnd = tokens_[firstAttribute].End;
    ++firstAttribute;
  }
  if (nameEnd > gt) nameEnd = gt;

  // A '/' (for an element) or '?' (for a processing instruction) right before the '>' completes the tag, unless
  // it is part of an unquoted value; it belongs to neither the name nor a value.
  bool complete = false;
  if (closer != u'\0' && gt - 1 > before && u_[gt - 1] == closer) {
    if (nameEnd == gt) {
      complete = true;  // right after the name
      nameEnd = gt - 1;
    } else if (firstAttribute < tokens_.size()) {
      TagToken& last = tokens_.back();
      complete = last.Start == gt - 1 || last.Equals < 0 || IsQuote(u_[last.Equals + 1]);
      if (complete) last.End = gt - 1;
    }
  }
  NameEntry& name = DecodeName(nameStart, nameEnd);
  const int32_t x = nodes_.AddParsedNode(name.Text, nameStart, Level().Node, kind, complete, RecordText());
  if (kind == DOMDocumentType && firstDocumentType_ < 0) firstDocumentType_ = x;
  if (firstAttribute < tokens_.size()) ReadAttributes(x, firstAttribute);
  // A node the filter rejects or skips is not descended into; neither is a complete one.
  if (AskFilter(x, false) || (complete && (AskFilter(x, true), true))) {
    textStart_ = gt + 1;
    return gt + 1;
  }
  PushChain(x, name);
  textStart_ = gt + 1;
  return gt + 1;
}

}  // namespace brindle
