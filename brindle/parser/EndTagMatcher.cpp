#include <brindle/parser/EndTagMatcher.h>

#include <brindle/parser/MarkupText.h>
#include <brindle/text/CharClass.h>

#include <algorithm>

namespace brindle {

int32_t EndTagMatcher::FindClose(int32_t from) {
  if (!closeTable_.empty()) return from >= 0 && from < n_ ? closeTable_[from] : -1;
  // An end tag's '>' is mostly a few units on, with no quote before it.
  for (int32_t i = from; i < n_ && i < from + 16; ++i) {
    if (u_[i] == u'>') {
      closeSearchWork_ += i - from + 1;
      return i;
    }
    if (chars::IsQuote(u_[i])) break;
  }
  const int32_t r = markup::FindUnquoted({u_, static_cast<size_t>(n_)}, from, n_ - 1, u'>');
  closeSearchWork_ += (r < 0 ? n_ : r) - from + 1;
  if (closeSearchWork_ <= CloseSearchBudget(n_)) return r;
  // Answers for every start position, from the back: a '>' answers itself, a quote continues after its closing
  // quote (or fails without one), anything else continues with the next position.
  closeTable_.assign(static_cast<size_t>(n_) + 1, -1);
  int32_t nextDouble = -1, nextSingle = -1;
  for (int32_t p = n_ - 1; p >= 0; --p) {
    const char16_t c = u_[p];
    if (c == u'>') {
      closeTable_[p] = p;
    } else if (chars::IsQuote(c)) {
      const int32_t close = c == u'"' ? nextDouble : nextSingle;
      closeTable_[p] = close < 0 ? -1 : closeTable_[close + 1];
      (c == u'"' ? nextDouble : nextSingle) = p;
    } else {
      closeTable_[p] = closeTable_[p + 1];
    }
  }
  return r;
}

const NameEntry* EndTagMatcher::Match(int32_t from, int32_t to, int32_t longestOpen) {
  if (byHash_) return MatchByHash(from, to, longestOpen);
  decodingWork_ += std::min(to - from, longestOpen + 1);
  if (decodingWork_ > DecodingBudget(n_)) {
    byHash_ = true;
    names_.IndexByPoly();
  }
  std::u16string_view name;
  if (to - from <= longestOpen && !markup::NeedsDecodingIn(u_, from, to, n_)) {
    name = std::u16string_view(u_ + from, static_cast<size_t>(to - from));
  } else {
    scratch_.resize(static_cast<size_t>(std::min(to - from, longestOpen + 1)));
    const int32_t len =
        markup::DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data(), longestOpen);
    if (len < 0) return nullptr;
    name = std::u16string_view(scratch_.data(), static_cast<size_t>(len));
  }
  const NameEntry* e = names_.Find(name, NameKey::Of(name));
  return e && e->LastOpen >= 0 ? e : nullptr;
}

const NameEntry* EndTagMatcher::MatchByHash(int32_t from, int32_t to, int32_t limit) {
  // The decoded names of every start before `to`, from the back: each start contributes its character (none for
  // a dropped carriage return, two units for one past U+FFFF) followed by the name decoded from where that
  // character's markup ends.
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
    int32_t character = u_[s];
    if (character == u'\r') {
      if (s + 1 < to && u_[s + 1] == u'\n') next = s + 2;
      character = -1;
    } else if (character == u'&') {
      int32_t semi = 0;
      const int32_t r = markup::DecodeReference(u_, s, to, &entities_, semi);
      if (r >= 0) {
        character = r;
        next = semi + 1;
      }
    }
    uint32_t length = next >= to ? 0 : d->Length[at(next)];
    uint64_t poly = next >= to ? 0 : d->Poly[at(next)];
    if (character >= 0) {
      char16_t units[2];
      const int count = markup::PutCharacter(units, character);
      for (int k = count; k-- > 0;) poly = names::PolyStep(units[k], poly);
      length += static_cast<uint32_t>(count);
    }
    d->Length.push_back(length);
    d->Poly.push_back(poly);
  }
  const uint32_t length = d->Length[at(from)];
  if (length > static_cast<uint32_t>(limit)) return nullptr;
  for (const NameEntry* e = names_.WithPoly(d->Poly[at(from)]); e; e = e->SamePoly) {
    if (e->LastOpen < 0 || static_cast<uint32_t>(e->Text.Length()) != length) continue;
    // Equal hashes: the name is decoded once to make sure.
    scratch_.resize(length);
    const int32_t len = markup::DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data(),
                                           static_cast<int32_t>(length));
    if (len == static_cast<int32_t>(length) && e->Text.View() == std::u16string_view(scratch_.data(), length)) return e;
  }
  return nullptr;
}

}  // namespace brindle
