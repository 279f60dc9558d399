#pragma once
// The ordered container with optional unique keys behind every named node map.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brindle {

/// An ordered sequence of values (objects or text), each with an optional key. Keys are unique and matched
/// without regard to letter case. Positions count from 1.
class BRINDLE_API KeyedCollection : public Object {
 public:
  /// Appends `value` without a key. Raises error 7 when the collection cannot grow.
  void Add(Variant value);
  /// Appends `value` under `key`. Raises error 457 when another value carries that key in any letter case
  /// (nothing changes then), 7 when the collection cannot grow.
  void Add(Variant value, std::u16string_view key);
  /// The number of values.
  int32_t Count() const noexcept;
  /// The value at 1-based `position`. Raises error 9 for a position outside 1 to Count.
  const Variant& Item(int32_t position) const;
  /// Removes the value whose key matches `key` without regard to letter case. Raises error 5 when no value
  /// carries such a key; nothing changes then.
  void Remove(std::u16string_view key);
  /// True when a value carries `key` (letter case ignored); false when none does.
  bool HasKey(std::u16string_view key) const noexcept;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~KeyedCollection() override = default;

 private:
  struct Entry {
    Variant Value;
    std::u16string Key;
    bool HasKey = false;
  };
  BRINDLE_LOCAL void Append(Entry entry);

  std::vector<Entry> entries_;
  // The keys in folded letter case, so that adding n keyed values costs n lookups and not n * n comparisons.
  std::unordered_set<std::u16string> keys_;
};

}  // namespace brindle
