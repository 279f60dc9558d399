#pragma once
// Iteration over the positions of a collection, for range-for and the standard algorithms.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace brindle {

/// A forward iterator over positions 0, 1, ... of a collection: dereferencing it calls `Get` with the
/// position, so it yields whatever that member answers there. Iterators of a null collection are all equal.
template <class Collection, auto Get>
class PositionIterator {
 public:
  using reference = decltype((std::declval<Collection&>().*Get)(int32_t{}));
  using value_type = std::remove_cvref_t<reference>;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::forward_iterator_tag;
  using iterator_category = std::input_iterator_tag;

  /// An iterator of no collection, equal to every other such iterator.
  PositionIterator() noexcept = default;
  /// An iterator at `position` of `collection`.
  PositionIterator(Collection* collection, int64_t position) noexcept : collection_(collection), position_(position) {}

  /// The item at the iterator's position, as `Get` answers it.
  reference operator*() const { return (collection_->*Get)(static_cast<int32_t>(position_)); }
  /// Moves to the next position; returns this iterator.
  PositionIterator& operator++() noexcept {
    ++position_;
    return *this;
  }
  /// Moves to the next position; returns the iterator as it was.
  PositionIterator operator++(int) noexcept {
    PositionIterator before = *this;
    ++position_;
    return before;
  }
  /// True for iterators at the same position of the same collection.
  friend bool operator==(const PositionIterator&, const PositionIterator&) noexcept = default;

 private:
  Collection* collection_ = nullptr;
  int64_t position_ = 0;  // 64 bits: the end of a list whose last index is INT32_MAX lies one past it
};

}  // namespace brindle
