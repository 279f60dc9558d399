#pragma once
// The library's objects as COM objects and the caller's COM objects as library objects: one wrapper per library
// object (so an object handed out twice is the same interface pointer), IDispatch over the member tables, the
// dual interfaces' entry points, IEnumVARIANT over the enumerator, and conversions between VARIANT and Variant.

#include <brindle/object/ClassList.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstddef>
#include <string>
#include <typeinfo>

// <windows.h> comes before the other system headers.
// clang-format off
#include <windows.h>
#include <oaidl.h>
// clang-format on

namespace brindle::com {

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

/// The DLL's own module, set when it is loaded.
extern HMODULE g_module;

/// Live COM objects of the library (the wrappers of its objects) and server locks, for DllCanUnloadNow.
void CountObject(bool created) noexcept;
/// LockServer(TRUE) adds one lock, LockServer(FALSE) removes one.
void CountLock(bool locked) noexcept;
/// True when no COM object of the library lives and no server lock is held.
bool CanUnload() noexcept;

/// The interface of a library object handed to a client: the same pointer for the same object every time (the
/// caller's own object when it is one the client handed in); null for null. The reference is the caller's.
IDispatch* Wrap(const Ref<Object>& object);
/// The library object behind a client's interface: the wrapped object for one of ours, else a library object
/// that calls the client's object by name. Null for null.
Ref<Object> Unwrap(IUnknown* unknown);

/// A Variant from a VARIANT (by-reference values read through). Raises error 13 for a kind the library has no
/// value for.
Variant FromVariant(const VARIANT& v);
/// Writes `value` into `out`, which must hold nothing (VariantInit'ed or cleared). Raises error 7 when memory
/// runs out.
void ToVariant(const Variant& value, VARIANT* out);

/// The failure code for a library error, with the error information set for the calling thread.
HRESULT ReportError(int32_t number, const std::u16string& description) noexcept;

/// Loads the type library embedded in the DLL (the caller's reference); null when it cannot be loaded.
ITypeLib* LoadOwnTypeLibrary() noexcept;

}  // namespace brindle::com
