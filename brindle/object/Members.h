#pragma once
// Calls by name: the per-class member tables and the one path for every late-bound call.

#include <brindle/export.h>
#include <brindle/object/Error.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

/// Adapts the argument vector to one typed member. For Let and Set the new value is the last argument.
using MemberInvoker = Variant (*)(Object& self, CallKind kind, std::vector<Variant>& args);

/// Bits of MemberRow::Kinds.
inline constexpr uint8_t kMethod = 1, kGet = 2, kLet = 4, kSet = 8;

/// One member of a class: its name, identifier, the kinds it can be called as, the number of arguments it takes
/// (for Let and Set not counting the new value), whether it is hidden from browsers, and its invoker.
struct MemberRow {
  std::u16string_view Name;
  int32_t DispId;
  uint8_t Kinds;
  uint8_t MinArgs;
  uint8_t MaxArgs;
  bool Hidden;
  MemberInvoker Invoke;
};

/// A class's constant member table.
struct BRINDLE_API MemberTable {
  const MemberRow* Rows;
  size_t Count;
  /// The row whose name matches without regard to letter case; null when none does.
  const MemberRow* FindName(std::u16string_view name) const noexcept;
  /// The row with this identifier; null when none has it.
  const MemberRow* FindId(int32_t id) const noexcept;
};

/// True when `a` and `b` are the same name, ASCII letters compared without regard to case (member names and
/// programmatic identifiers are ASCII).
BRINDLE_API bool SameAsciiName(std::u16string_view a, std::u16string_view b) noexcept;

/// Calls `row` on `self` after checking the kind (a Method call and a Get reach either) and the argument count;
/// error 438 for a kind the member does not have, 450 for a wrong number of arguments.
BRINDLE_API Variant InvokeRow(const MemberRow& row, Object& self, CallKind kind, std::vector<Variant>& args);

/// Calls the member `name` of `obj`; the arguments are passed by reference and may be written back. Error 91
/// when `obj` is null, 438 when it has no such member; otherwise whatever the member raises.
BRINDLE_API Variant CallByName(const Ref<Object>& obj, std::u16string_view name, CallKind kind,
                               std::vector<Variant>& args);
/// The same, for arguments that are not read back.
BRINDLE_API Variant CallByName(const Ref<Object>& obj, std::u16string_view name,
                               CallKind kind = CallKind::Method, std::vector<Variant>&& args = {});

/// Helpers for invokers.
namespace args {
/// Argument i, or Empty when the caller omitted it.
inline const Variant& At(const std::vector<Variant>& a, size_t i) {
  static const Variant kEmpty;
  return i < a.size() ? a[i] : kEmpty;
}
/// True when argument i was given.
inline bool Has(const std::vector<Variant>& a, size_t i) { return i < a.size(); }
/// The new value of a Let or Set call.
inline const Variant& NewValue(const std::vector<Variant>& a) { return a.back(); }
/// Argument i as an object of class T: null stays null; an object of another class raises error 13.
template <class T>
Ref<T> Object(const std::vector<Variant>& a, size_t i) {
  const Variant& v = At(a, i);
  if (v.IsEmpty()) return nullptr;
  Ref<brindle::Object> o = v.ToObject();
  if (!o) return nullptr;
  Ref<T> t = RefCast<T>(o);
  if (!t) Raise(ErrorNumber::TypeMismatch);
  return t;
}
}  // namespace args

/// The invoker of a plain text property of class C: Get reads it, Let stores the new value's text.
template <class C, const std::u16string& (C::*Get)() const noexcept, void (C::*Set)(std::u16string)>
Variant TextProperty(Object& self, CallKind kind, std::vector<Variant>& a) {
  C& object = static_cast<C&>(self);
  if (kind == CallKind::Let) {
    (object.*Set)(args::NewValue(a).ToString());
    return {};
  }
  return (object.*Get)();
}

}  // namespace brindle
