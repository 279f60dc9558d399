#pragma once
// The registry of living collections, one per thread, that lets an enumerator tell whether its source exists.

#include <brindle/object/Object.h>

#include <cstdint>
#include <unordered_map>

namespace brindle {

/// The living node lists and maps of the calling thread. Each registration gets an identity that never
/// repeats, so a new collection made at the address of a destroyed one is never taken for it. Registering,
/// unregistering and looking up cost constant time on average.
class clsLookupList {
 public:
  /// The registry of the calling thread, made on first use.
  static clsLookupList& ForThisThread();

  /// Registers `lpObject` and returns the identity of this registration (an address already registered keeps
  /// its identity).
  uint64_t AddPointerToLookupList(const Object* lpObject);
  /// Unregisters `lpObject`; nothing for an address that is not registered.
  void RemovePointerFromLookupList(const Object* lpObject) noexcept;
  /// True when `lpObject` is registered under `identity` (the living collection that registration made).
  bool IsCollectionPointerValid(const Object* lpObject, uint64_t identity) const noexcept;
  /// A new counted reference to the registered object at `lpObject`; null when it is not registered.
  Ref<Object> ResolveCollectionPointer(const Object* lpObject) const noexcept;
  /// The number of registered collections.
  size_t Count() const noexcept { return live_.size(); }

 private:
  std::unordered_map<const Object*, uint64_t> live_;
  uint64_t next_ = 1;
};

/// The result code for a run-time error number: 0 and 1 stay, a negative number (already a failure code) is
/// returned unchanged, any other number becomes its FailureCode.
int32_t HResultFromError(int32_t number) noexcept;

}  // namespace brindle
