#include <brindle/collections/KeyedCollection.h>

#include <brindle/object/Error.h>

#include <limits>
#include <new>

namespace brindle {

namespace {

// Keys ignore letter case with the same one-to-one folding to small letters as the text comparison of the
// string builder: ASCII, Latin-1, Latin Extended-A, the basic Greek and Cyrillic alphabets and the fullwidth
// Latin letters; every other unit compares as it is. No unit folds to more than one, so ß and "ss" stay apart.
char16_t FoldCase(char16_t c) noexcept {
  const auto to = [](int v) { return static_cast<char16_t>(v); };
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? to(c + 0x20) : c;
  if (c < 0x100) {
    if (c == 0xB5) return 0x3BC;  // the micro sign is the small Greek mu
    return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? to(c + 0x20) : c;
  }
  if (c < 0x180) {
    // Capital and small letters alternate; in two runs the capital comes at the odd unit, elsewhere at the even.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // no one-to-one partner
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return u's';
    if ((c >= 0x139 && c <= 0x148) || c >= 0x179) return c & 1 ? to(c + 1) : c;
    return to(c | 1);
  }
  if (c >= 0x386 && c <= 0x3AB) {
    if (c >= 0x391) return c == 0x3A2 ? c : to(c + 0x20);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return to(c + 0x25);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return to(c + 0x3F);
    return c;
  }
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x400 && c <= 0x42F) return to(c < 0x410 ? c + 0x50 : c + 0x20);
  if (c >= 0xFF21 && c <= 0xFF3A) return to(c + 0x20);
  return c;
}

std::u16string Folded(std::u16string_view key) {
  std::u16string out(key);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

bool SameKey(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

void KeyedCollection::Append(Entry entry) {
  // Positions are 32-bit; a collection never grows past the last one.
  if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) Raise(ErrorNumber::OutOfMemory);
  try {
    entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  }
}

void KeyedCollection::Add(Variant value) { Append(Entry{std::move(value), {}, false}); }

void KeyedCollection::Add(Variant value, std::u16string_view key) {
  try {
    std::u16string folded = Folded(key);
    if (keys_.contains(folded)) Raise(ErrorNumber::KeyInUse);
    const auto slot = keys_.insert(std::move(folded)).first;
    try {
      Append(Entry{std::move(value), std::u16string(key), true});
    } catch (...) {
      keys_.erase(slot);
      throw;
    }
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  }
}

int32_t KeyedCollection::Count() const noexcept { return static_cast<int32_t>(entries_.size()); }

const Variant& KeyedCollection::Item(int32_t position) const {
  if (position < 1 || position > Count()) Raise(ErrorNumber::SubscriptOutOfRange);
  return entries_[static_cast<size_t>(position - 1)].Value;
}

void KeyedCollection::Remove(std::u16string_view key) {
  const auto slot = keys_.find(Folded(key));
  if (slot == keys_.end()) Raise(ErrorNumber::InvalidCall);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->HasKey || !SameKey(it->Key, key)) continue;
    entries_.erase(it);
    break;
  }
  keys_.erase(slot);
}

bool KeyedCollection::HasKey(std::u16string_view key) const noexcept {
  try {
    return keys_.contains(Folded(key));
  } catch (...) {
    // Folding copies the key; without memory for the copy, fall back to a walk that needs none.
    for (const Entry& e : entries_)
      if (e.HasKey && SameKey(e.Key, key)) return true;
    return false;
  }
}

}  // namespace brindle
