/*
 * Fills and grows the name table. Add places each entry in an open-addressed slot array and, once
 * enabled, in the polynomial-hash buckets. InternStored lets an entry share a record's text, and
 * Settle later gives a borrowed entry an arena copy of its own.
 */
#include <brindle/parser/ScanNames.h>

#include <brindle/text/CharClass.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>

namespace brindle {

uint64_t names::PolyHash(std::u16string_view name) noexcept {
  uint64_t h = 0;
  // Units are folded from the last to the first, so the hash of a unit followed by a text is
  // PolyStep of that unit over the text's hash.
  for (size_t i = name.size(); i-- > 0;) h = PolyStep(name[i], h);
  return h;
}

NameEntry& ScanNames::InternStored(RecordText name) {
  const std::u16string_view view = name.View();
  const NameKey key = NameKey::Of(view);
  if (NameEntry* e = Find(view, key)) return *e;
  // A text the arena holds, or one with no data, needs no share kept. Add copies a null one into
  // the arena.
  if (name.InArena() || !view.data()) return Add(view, key, name);
  shared_.push_back(OwnedText::Share(name));
  NameEntry& entry = Add(view, key, name);
  entry.Borrowed = true;
  return entry;
}

NameEntry& ScanNames::Add(std::u16string_view name, NameKey key, RecordText stored) {
  // The array starts at 64 slots and doubles, so its size stays a power of two and masking the
  // hash picks a slot. 32 names fill 64 slots, and the 33rd doubles them to 128.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    // Keep the slots at most half full.
    std::vector<Slot> slots(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
    const size_t mask = slots.size() - 1;
    for (NameEntry& e : entries_) {
      size_t i = e.Key.Hash & mask;
      while (slots[i].Entry) i = (i + 1) & mask;
      slots[i] = Slot{e.Key.Hash, static_cast<uint32_t>(e.Text.Length()), e.Key.First, &e};
    }
    slots_.swap(slots);
  }
  NameEntry& entry = entries_.emplace_back();
  entry.Text = stored.View().data() ? stored : arena_.Copy(name);
  entry.Key = key;
  entry.Index = static_cast<int32_t>(entries_.size()) - 1;
  byIndex_.push_back(&entry);
  entry.IsId = SameAsciiName(name, u"id") || SameAsciiName(name, u"name");
  entry.Plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char16_t c) {
    return chars::IsDecoded(c, true) || c == u'>' || chars::IsQuote(c);
  });
  if (byPolyOn_) AddByPoly(entry);
  const size_t mask = slots_.size() - 1;
  size_t i = key.Hash & mask;
  while (slots_[i].Entry) i = (i + 1) & mask;
  slots_[i] = Slot{key.Hash, static_cast<uint32_t>(name.size()), key.First, &entry};
  return entry;
}

void ScanNames::Settle(NameEntry& entry) {
  entry.Text = arena_.Copy(entry.Text.View());
  entry.Borrowed = false;
}

void ScanNames::AddByPoly(NameEntry& entry) {
  entry.Poly = names::PolyHash(entry.Text.View());
  NameEntry*& head = byPoly_[entry.Poly];
  entry.SamePoly = head;
  head = &entry;
}

void ScanNames::IndexByPoly() {
  if (byPolyOn_) return;
  byPolyOn_ = true;
  for (NameEntry& e : entries_) AddByPoly(e);
}

}  // namespace brindle
