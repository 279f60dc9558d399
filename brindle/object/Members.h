#pragma once
// Calls by name: the form of a class's member table, the typed adapters that make its rows, and the one path for
// every late-bound call. The tables of the library's own classes are in brindle/members/ClassTables.cpp.

#include <brindle/base/export.h>
#include <brindle/object/Error.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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
  /// Bit i set: argument i is written back by the member (a by-reference argument of the interface).
  uint8_t OutArgs = 0;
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

/// Calls `row` on `self` after checking the kind (a Method call and a Get reach either) and the argument count;
/// error 438 for a kind the member does not have, 450 for a wrong number of arguments.
BRINDLE_API Variant InvokeRow(const MemberRow& row, Object& self, CallKind kind, std::vector<Variant>& args);

/// Calls the member `name` of `obj`; the arguments are passed by reference and may be written back. Error 91
/// when `obj` is null, 438 when it has no such member; otherwise whatever the member raises.
BRINDLE_API Variant CallByName(const Ref<Object>& obj, std::u16string_view name, CallKind kind,
                               std::vector<Variant>& args);
/// The same, for arguments that are not read back.
BRINDLE_API Variant CallByName(const Ref<Object>& obj, std::u16string_view name, CallKind kind = CallKind::Method,
                               std::vector<Variant>&& args = {});

/// Typed adapters: each turns one typed C++ member into the invoker of a member-table row, converting the
/// arguments by parameter type and the result to a Variant. Parameter types: int32_t (ToInt32), bool (ToBool),
/// text (ToString), Ref<T> (an object of class T: Empty, Null and Nothing give null, anything else error 13),
/// Variant (as given). A parameter taken by non-const reference is written back into the caller's argument.
namespace adapt {

/// What an adapter gives a row: the kinds, the argument counts, the arguments written back and the invoker.
struct Adapter {
  uint8_t Kinds;
  uint8_t MinArgs;
  uint8_t MaxArgs;
  uint8_t OutArgs;
  MemberInvoker Invoke;
  /// The same adapter answering as `kinds`.
  constexpr Adapter WithKinds(uint8_t kinds) const { return {kinds, MinArgs, MaxArgs, OutArgs, Invoke}; }
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Class = T;
};

/// What a parameter of type P is held as while the call runs.
template <class P>
using Held = std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, std::u16string_view>, std::u16string,
                                std::remove_cvref_t<P>>;

/// An argument converted to the held form of a parameter.
template <class H>
H Convert(const Variant& v) {
  if constexpr (std::is_same_v<H, int32_t>) {
    return v.ToInt32();
  } else if constexpr (std::is_same_v<H, bool>) {
    return v.ToBool();
  } else if constexpr (std::is_same_v<H, std::u16string>) {
    return v.ToString();
  } else if constexpr (std::is_same_v<H, Variant>) {
    return v;
  } else {
    static_assert(IsRef<H>::value, "no conversion for this parameter type");
    if (v.IsEmpty() || v.IsNull()) return nullptr;  // script clients say null for no object
    Ref<brindle::Object> o = v.ToObject();
    if (!o) return nullptr;
    H typed = RefCast<typename IsRef<H>::Class>(o);
    if (!typed) Raise(ErrorNumber::TypeMismatch);
    return typed;
  }
}

/// A member's result as a Variant.
template <class R>
Variant Result(R&& r) {
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, std::vector<uint8_t>>) {
    return Variant::ByteArray(std::forward<R>(r));
  } else {
    return Variant(std::forward<R>(r));
  }
}

template <class F>
struct Signature;
template <class C, class R, class... P>
struct Signature<R (C::*)(P...)> {
  using Class = C;
  using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) noexcept> : Signature<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const noexcept> : Signature<R (C::*)(P...)> {};
// A plain function taking the object first, for a member whose name is overloaded in C++.
template <class C, class R, class... P>
struct Signature<R (*)(C&, P...)> : Signature<R (C::*)(P...)> {};

template <auto F>
using ClassOf = typename Signature<decltype(F)>::Class;
template <auto F>
inline constexpr size_t kArity = std::tuple_size_v<typename Signature<decltype(F)>::Params>;
template <auto F, size_t I>
using ParamOf = std::tuple_element_t<I, typename Signature<decltype(F)>::Params>;
template <class P>
inline constexpr bool kWrittenBack = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

template <auto F, size_t... I>
constexpr uint8_t OutMask(std::index_sequence<I...>) {
  return static_cast<uint8_t>(((kWrittenBack<ParamOf<F, I>> ? 1u << I : 0u) | ... | 0u));
}

/// Argument I of member F: the caller's, or the default of an omitted optional argument.
template <auto F, size_t I, auto... Defaults>
Held<ParamOf<F, I>> ArgAt(const std::vector<Variant>& a) {
  constexpr size_t kRequired = kArity<F> - sizeof...(Defaults);
  if constexpr (I >= kRequired) {
    if (I >= a.size()) return Held<ParamOf<F, I>>(std::get<I - kRequired>(std::tuple{Defaults...}));
  }
  return Convert<Held<ParamOf<F, I>>>(a[I]);
}

template <auto F, auto... Defaults, size_t... I>
Variant Call(Object& self, std::vector<Variant>& a, std::index_sequence<I...>) {
  auto& object = static_cast<ClassOf<F>&>(self);
  std::tuple<Held<ParamOf<F, I>>...> held{ArgAt<F, I, Defaults...>(a)...};
  Variant result;
  if constexpr (std::is_void_v<decltype(std::invoke(F, object, std::get<I>(held)...))>) {
    std::invoke(F, object, std::get<I>(held)...);
  } else {
    result = Result(std::invoke(F, object, std::get<I>(held)...));
  }
  ((kWrittenBack<ParamOf<F, I>> && I < a.size() ? void(a[I] = Variant(std::get<I>(held))) : void()), ...);
  return result;
}

template <auto F, auto... Defaults>
Variant CallMember(Object& self, CallKind, std::vector<Variant>& a) {
  return Call<F, Defaults...>(self, a, std::make_index_sequence<kArity<F>>{});
}

template <class C, auto Get, auto Set>
Variant CallProperty(Object& self, CallKind kind, std::vector<Variant>& a) {
  C& object = static_cast<C&>(self);
  if (kind == CallKind::Get || kind == CallKind::Method) return Result(Get(object));
  Set(object, Convert<Held<decltype(Get(object))>>(a.back()));
  return {};
}

template <auto F>
Variant CallLet(Object& self, CallKind, std::vector<Variant>& a) {
  std::invoke(F, static_cast<ClassOf<F>&>(self), Convert<Held<ParamOf<F, 0>>>(a.back()));
  return {};
}

template <auto F, uint8_t Kinds, auto... Defaults>
inline constexpr Adapter kMember{Kinds, static_cast<uint8_t>(kArity<F> - sizeof...(Defaults)),
                                 static_cast<uint8_t>(kArity<F>), OutMask<F>(std::make_index_sequence<kArity<F>>{}),
                                 &CallMember<F, Defaults...>};

}  // namespace adapt

/// A method: member function F, with the defaults of its trailing optional arguments.
template <auto F, auto... Defaults>
inline constexpr adapt::Adapter Method = adapt::kMember<F, kMethod, Defaults...>;
/// A read-only property, with the member function F reading it (taking the property's arguments, if any).
template <auto F, auto... Defaults>
inline constexpr adapt::Adapter Getter = adapt::kMember<F, kGet, Defaults...>;
/// A write-only property assigned by value through the member function F.
template <auto F>
inline constexpr adapt::Adapter Letter{kLet, 0, 0, 0, &adapt::CallLet<F>};
/// A property of class C read by `Get(object)` and assigned by `Set(object, value)`; the value has the type that
/// `Get` returns. Assigned by value (Let), or by reference (Set) when it is an object; `Kinds` overrides that.
template <class C, auto Get, auto Set, uint8_t Kinds = 0>
inline constexpr adapt::Adapter Property{
    Kinds ? Kinds
          : static_cast<uint8_t>(kGet |
                                 (adapt::IsRef<adapt::Held<decltype(Get(std::declval<C&>()))>>::value ? kSet : kLet)),
    0, 0, 0, &adapt::CallProperty<C, Get, Set>};

/// A row of a member table.
constexpr MemberRow Row(std::u16string_view name, int32_t id, const adapt::Adapter& a, bool hidden = false) {
  return MemberRow{name, id, a.Kinds, a.MinArgs, a.MaxArgs, hidden, a.Invoke, a.OutArgs};
}

}  // namespace brindle

/// The adapter of a property X of class C that has a getter X() and a setter X(value) of the same name.
#define BRINDLE_PROPERTY(C, X, ...)                                    \
  ::brindle::Property<C, [](C& o) -> decltype(auto) { return o.X(); }, \
                      [](C& o, auto&& v) { o.X(std::forward<decltype(v)>(v)); } __VA_OPT__(, ) __VA_ARGS__>
