#pragma once
// Base of every object the library hands out or receives, and its intrusive smart pointer.

#include <brindle/base/export.h>

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

class Variant;
struct MemberTable;

/// How a member is called by name: as a method, to read a property, or to assign one.
enum class CallKind : uint8_t { Method = 1, Get = 2, Let = 4, Set = 8 };

/// Base of every public class and of every object a client hands to the library (filters, user data,
/// handlers). The reference count is intrusive and not atomic: objects live on one thread.
class BRINDLE_API Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  /// Adds one reference; returns the new count.
  uint32_t AddRef() noexcept { return ++refCount_; }
  /// Drops one reference and destroys the object when none is left; returns the new count.
  uint32_t Release() noexcept {
    const uint32_t left = --refCount_;
    if (left == 0) Destroy();
    return left;
  }
  /// The number of references held now.
  uint32_t RefCount() const noexcept { return refCount_; }

  /// The member identifier for a name, matched without regard to letter case; -1 when there is no such member.
  virtual int32_t GetIDOfName(std::u16string_view name) const;
  /// Calls member `id` as `kind` with `args` (by reference; the callee may write them back). Raises error 438
  /// for a member the object does not have, 450 for a wrong number of arguments.
  virtual Variant Invoke(int32_t id, CallKind kind, std::vector<Variant>& args);
  /// The class's member table, or null for an object that has none.
  virtual const MemberTable* Members() const noexcept { return nullptr; }

 private:
  // Out of line, so the compiler does not take the destruction path for a possible use of every object whose
  // reference a caller drops.
  void Destroy() noexcept;

  uint32_t refCount_ = 0;
};

/// Intrusive counted reference: copying adds a reference, destruction releases it. Identity is pointer identity.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(static_cast<T*>(o.detach())) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  /// Gives up the reference without releasing it.
  T* detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

/// Throws error 7 (out of memory); see Error.h.
[[noreturn]] BRINDLE_API void RaiseOutOfMemory();

/// Creates a T and returns the first reference to it. Raises error 7 when there is no memory for it.
template <class T, class... A>
Ref<T> MakeRef(A&&... args) {
  T* made;
  try {
    made = new T(std::forward<A>(args)...);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
  return Ref<T>(made);
}

/// The object as a T, or null when it is none or of another class.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& o) noexcept {
  return Ref<T>(dynamic_cast<T*>(o.get()));
}

}  // namespace brindle
