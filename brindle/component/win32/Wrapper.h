#pragma once
// The COM object of one library object and its further interfaces, shared by Wrapper.cpp (identity, IDispatch,
// the enumerator, error and class information) and DualInterface.cpp (the entry points of the dual interfaces).

#include <brindle/component/win32/Dispatch.h>

#include <ocidl.h>

#include <brindle/dom/clsEnumator.h>
#include <brindle/object/Error.h>

#include <cstdint>
#include <new>

namespace brindle::com {

/// The failure code a client sees for a library error: the dispatch codes for a wrong argument count and a
/// missing member, the error's own code otherwise.
HRESULT FailureOf(const Error& e);

/// Runs `body`, turning every error into a failure code with error information, so no exception leaves the DLL.
template <class F>
HRESULT Guarded(F&& body, EXCEPINFO* excep = nullptr) noexcept {
  try {
    return body();
  } catch (const Error& e) {
    const HRESULT hr = FailureOf(e);
    if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_MEMBERNOTFOUND) return hr;
    ReportError(e.Number(), e.Description());
    if (!excep) return hr;
    *excep = EXCEPINFO{};
    excep->bstrSource = SysAllocString(L"Brindle");
    excep->bstrDescription = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(e.Description().data()),
                                               static_cast<UINT>(e.Description().size()));
    excep->scode = hr;
    return DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

class Wrapper;

/// A further interface of a wrapper: identity and reference count are the wrapper's own.
template <class I>
class Face : public I {
 public:
  explicit Face(Wrapper& owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 protected:
  Wrapper& owner_;
};

/// The interface of the enumerator: the four standard members.
class EnumFace final : public Face<IEnumVARIANT> {
 public:
  using Face::Face;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override;
};

/// Tells clients that every interface of the object sets error information.
class ErrorFace final : public Face<ISupportErrorInfo> {
 public:
  using Face::Face;
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

/// The class of the object, for clients that ask which class an object is (its coclass in the type library).
class ClassInfoFace final : public Face<IProvideClassInfo> {
 public:
  using Face::Face;
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override;
};

/// The table of entry points shared by every wrapper: IUnknown, IDispatch and the members of the dual interfaces.
const void* const* DualVtable() noexcept;
/// The type information of a class's interface; null for objects the type library does not describe.
ITypeInfo* TypeInfoOf(const Object& object);

/// The COM object of one library object. Its first member is the pointer to the table of entry points of the
/// class's dual interface; that same pointer is handed out as IUnknown, IDispatch and the class's interface.
class Wrapper {
 public:
  explicit Wrapper(Ref<Object> object);
  ~Wrapper() { CountObject(false); }

  IDispatch* Face() noexcept { return reinterpret_cast<IDispatch*>(this); }
  static Wrapper* From(void* face) noexcept { return static_cast<Wrapper*>(face); }
  const Ref<Object>& Target() const noexcept { return object_; }
  clsEnumator* Enumerator() const noexcept { return enumerator_.get(); }
  const CLSID* ClassId() const noexcept { return class_ ? class_->ClassId : nullptr; }
  /// Keeps `source` alive as long as this wrapper lives.
  void Pin(const Ref<Object>& source) { pinned_ = source; }
  const Ref<Object>& Pinned() const noexcept { return pinned_; }

  HRESULT QueryInterface(REFIID riid, void** out) noexcept;
  ULONG AddRef() noexcept { return ++refs_; }
  /// Drops one reference; the last one takes the wrapper out of the thread's registry and deletes it.
  ULONG Release() noexcept;

  HRESULT GetTypeInfoCount(UINT* count) noexcept {
    if (!count) return E_POINTER;
    *count = info_ ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0 || !info_) return DISP_E_BADINDEX;
    info_->AddRef();
    *out = info_;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept;
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argError) noexcept;
  /// A call through entry point `slot` of the dual interface, with its arguments as the caller passed them.
  HRESULT CallSlot(int slot, const uintptr_t* raw) noexcept;

 private:
  const void* const* vtable_;
  EnumFace enum_;
  ErrorFace error_;
  ClassInfoFace classInfo_;
  ULONG refs_ = 0;
  Ref<Object> object_;
  ITypeInfo* info_;
  const ClassEntry* class_;  // null for an object of no public class
  Ref<clsEnumator> enumerator_;
  // For an enumerator handed out by a collection's NewEnum: that collection. Script clients keep only the
  // enumerator of `For Each x In node.ChildNodes` and `new Enumerator(node.ChildNodes)`, so without this the
  // collection would die before the first element and every such loop would be empty.
  Ref<Object> pinned_;
};

/// Makes the enumerator that `value` holds, as handed to the client, keep its collection `source` alive.
void PinSource(const Variant& value, const Ref<Object>& source);

template <class I>
HRESULT Face<I>::QueryInterface(REFIID riid, void** out) {
  return owner_.QueryInterface(riid, out);
}
template <class I>
ULONG Face<I>::AddRef() {
  return owner_.AddRef();
}
template <class I>
ULONG Face<I>::Release() {
  return owner_.Release();
}

}  // namespace brindle::com
