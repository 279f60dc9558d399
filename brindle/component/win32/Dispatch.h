#pragma once
// The library's objects as COM objects and the caller's COM objects as library objects: one wrapper per library
// object (so an object handed out twice is the same interface pointer), IDispatch over the member tables, the
// dual interfaces' entry points, IEnumVARIANT over the enumerator, and conversions between VARIANT and Variant.
// The parts, each in a file of its own beside this one, meet through this header:
//   ServerState.cpp        the class table, the count of live objects and locks, error information, the DLL's
//                          own type library
//   VariantConversion.cpp  VARIANT and Variant, arrays and BSTRs
//   ClientObject.cpp       the caller's IDispatch seen as a library object
//   Wrapper.h, .cpp        the COM object of a library object: IUnknown, IDispatch, the enumerator, error and
//                          class information, Wrap and Unwrap
//   DualInterface.cpp      the entry points of the dual interfaces, read from the type library
//   ComServer.cpp          the DLL's entry points: class factories, registration, unloading

#include <brindle/members/ClassList.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <typeinfo>

// <windows.h> comes before the other system headers.
// clang-format off
#include <windows.h>
#include <oaidl.h>
// clang-format on

namespace brindle::com {

// ---- The class table and the server's state (ServerState.cpp) ----

/// One public class of the component: its name, class and interface identifiers and its C++ type.
struct ClassEntry {
  const wchar_t* Name;
  const CLSID* ClassId;
  const IID* InterfaceId;
  const std::type_info* Type;
};
/// The number of public classes.
inline constexpr size_t kClassCount = kPublicClassCount;
/// Every public class, in the order of the type library.
extern const ClassEntry kClasses[kClassCount];
/// The identifier of the type library.
extern const GUID& kLibraryId;
/// The entry of the public class that `object` is an object of; null for any other object.
const ClassEntry* ClassOf(const Object& object) noexcept;

/// The DLL's own module, set when it is loaded.
extern HMODULE g_module;

/// Live COM objects of the library (the wrappers of its objects) and server locks, for DllCanUnloadNow.
void CountObject(bool created) noexcept;
/// LockServer(TRUE) adds one lock, LockServer(FALSE) removes one.
void CountLock(bool locked) noexcept;
/// True when no COM object of the library lives and no server lock is held.
bool CanUnload() noexcept;

/// The failure code for a library error, with the error information set for the calling thread.
HRESULT ReportError(int32_t number, const std::u16string& description) noexcept;

/// Loads the type library embedded in the DLL (the caller's reference); null when it cannot be loaded.
ITypeLib* LoadOwnTypeLibrary() noexcept;

// ---- Wrappers of library objects (Wrapper.cpp) ----

/// The interface of a library object handed to a client: the same pointer for the same object every time (the
/// caller's own object when it is one the client handed in); null for null. The reference is the caller's.
IDispatch* Wrap(const Ref<Object>& object);
/// The library object behind a client's interface: the wrapped object for one of ours, else a library object
/// that calls the client's object by name. Null for null.
Ref<Object> Unwrap(IUnknown* unknown);

// ---- The caller's objects (ClientObject.cpp) ----

/// The client's own interface when `object` stands for an object the client handed in; null otherwise. The
/// reference is not the caller's.
IDispatch* ClientDispatchOf(const Object& object) noexcept;
/// The library object that stands for the client's object `unknown` (whose identity is `identity`), the same one
/// while it lives. Raises error 13 when the object has no IDispatch.
Ref<Object> ClientObjectFor(IUnknown* unknown, IUnknown* identity);

// ---- Conversions (VariantConversion.cpp) ----

/// A Variant from a VARIANT (by-reference values read through). Raises error 13 for a kind the library has no
/// value for.
Variant FromVariant(const VARIANT& v);
/// Writes `value` into `out`, which must hold nothing (VariantInit'ed or cleared). Raises error 7 when memory
/// runs out.
void ToVariant(const Variant& value, VARIANT* out);
/// The text of a BSTR; empty for null.
std::u16string FromBstr(BSTR b);
/// A new BSTR holding `s` (the caller's to free). Raises error 7 when memory runs out.
BSTR ToBstr(std::u16string_view s);

/// Owns a VARIANT for the length of a scope.
struct ScopedVariant {
  VARIANT v;
  ScopedVariant() { VariantInit(&v); }
  ~ScopedVariant() { VariantClear(&v); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

}  // namespace brindle::com
