#include <brindle/collections/KeyedCollection.h>

#include <brindle/object/Error.h>

namespace brindle {

void KeyedCollection::Add(Variant value) { entries_.push_back(Entry{std::move(value), {}, false}); }

void KeyedCollection::Add(Variant value, std::u16string_view key) {
  entries_.push_back(Entry{std::move(value), std::u16string(key), true});
}

int32_t KeyedCollection::Count() const noexcept { return static_cast<int32_t>(entries_.size()); }

const Variant& KeyedCollection::Item(int32_t position) const {
  if (position < 1 || position > Count()) Raise(ErrorNumber::SubscriptOutOfRange);
  return entries_[static_cast<size_t>(position - 1)].Value;
}

void KeyedCollection::Remove(std::u16string_view) { Raise(ErrorNumber::InvalidCall); }

bool KeyedCollection::HasKey(std::u16string_view) const noexcept { return false; }

}  // namespace brindle
