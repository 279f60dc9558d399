/*
 * Keeps one registry per thread that maps each living collection's address to an identity drawn
 * from a counter that only grows, so a check must match both address and identity. Collections
 * register when constructed and unregister when destroyed.
 */
#include <brindle/dom/clsLookupList.h>

#include <brindle/object/Error.h>

namespace brindle {

clsLookupList& clsLookupList::ForThisThread() {
  thread_local clsLookupList registry;
  return registry;
}

uint64_t clsLookupList::AddPointerToLookupList(const Object* lpObject) {
  const auto [it, added] = live_.try_emplace(lpObject, next_);
  // Example: the first registration gets 1 and the second 2; registering the first again returns 1
  // and leaves the counter at 3.
  if (added) ++next_;
  return it->second;
}

void clsLookupList::RemovePointerFromLookupList(const Object* lpObject) noexcept { live_.erase(lpObject); }

bool clsLookupList::IsCollectionPointerValid(const Object* lpObject, uint64_t identity) const noexcept {
  const auto it = live_.find(lpObject);
  return it != live_.end() && it->second == identity;
}

Ref<Object> clsLookupList::ResolveCollectionPointer(const Object* lpObject) const noexcept {
  return live_.count(lpObject) ? Ref<Object>(const_cast<Object*>(lpObject)) : nullptr;
}

int32_t HResultFromError(int32_t number) noexcept {
  if (number == 0 || number == 1 || number < 0) return number;
  return static_cast<int32_t>(FailureCode(number));
}

}  // namespace brindle
