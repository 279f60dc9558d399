/*
 * Keeps the values in insertion order in a vector. Beside it, a set holds their keys folded to one
 * letter case, so a duplicate check costs one lookup. Add and Remove keep the set and the vector
 * in step. Allocation failures become error 7.
 */
#include <brindle/dom/KeyedCollection.h>

#include <brindle/object/Error.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/text/TextCompare.h>

#include <limits>
#include <new>

namespace brindle {

namespace {

// Keys ignore letter case as every name comparison of the library does (one-to-one folding, see FoldCase).
std::u16string Folded(std::u16string_view key) {
  // The folding maps one code unit to one, so the folded key is as long as the original.
  std::u16string out(key);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

bool SameKey(std::u16string_view a, std::u16string_view b) noexcept { return EqualsIgnoringCase(a, b); }

}  // namespace

void KeyedCollection::Append(Entry entry) try {
  // Positions are 32-bit; a collection never grows past the last one.
  if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) Raise(ErrorNumber::OutOfMemory);
  try {
    entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void KeyedCollection::Add(Variant value) try { Append(Entry{std::move(value), {}, false}); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void KeyedCollection::Add(Variant value, std::u16string_view key) try {
  try {
    std::u16string folded = Folded(key);
    // A duplicate is refused before anything is inserted, so a failed Add leaves both containers
    // as they were.
    if (keys_.contains(folded)) Raise(ErrorNumber::KeyInUse);
    const auto slot = keys_.insert(std::move(folded)).first;
    try {
      Append(Entry{std::move(value), std::u16string(key), true});
    } catch (...) {
      // If appending the entry fails, the key just added is taken back, so keys_ never holds a key
      // without its entry.
      keys_.erase(slot);
      throw;
    }
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t KeyedCollection::Count() const noexcept { return static_cast<int32_t>(entries_.size()); }

const Variant& KeyedCollection::Item(int32_t position) const try {
  if (position < 1 || position > Count()) Raise(ErrorNumber::SubscriptOutOfRange);
  // Positions are 1-based: with Count 3, position 3 reads entries_[2].
  return entries_[static_cast<size_t>(position - 1)].Value;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void KeyedCollection::Remove(std::u16string_view key) try {
  const auto slot = keys_.find(Folded(key));
  // The key set is checked first, so a missing key raises before the entries are touched.
  if (slot == keys_.end()) Raise(ErrorNumber::InvalidCall);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->HasKey || !SameKey(it->Key, key)) continue;
    // Keys are unique, so the scan stops at the first match, which keeps the iterator from being
    // used after erase.
    entries_.erase(it);
    break;
  }
  keys_.erase(slot);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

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
