/*
 * Lets COM clients and the library's objects call each other on one thread. Wrap gives each
 * library object a single Wrapper per thread, a hand-built COM object whose first member points to
 * one shared table of entry points. The table's IDispatch entries take the late-bound path through
 * Wrapper::Invoke. The later entries are FaceMember<Slot> routines that read raw 64-bit arguments,
 * learn their types from the type library (SlotsOf) and call the same Object::Invoke. Unwrap goes
 * the other way: a wrapper's pointer gives back its library object, and any other IDispatch
 * becomes a ClientObject. FromVariant and ToVariant convert values and recurse through Unwrap and
 * Wrap for objects, while Guarded turns library errors into failure codes with error information.
 */
#include <brindle/component/win32/Dispatch.h>

#include <dispex.h>

#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsImplementation.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/dom/clsStringBuilder.h>
#include <brindle/ls/clsImplementationLS.h>
#include <brindle/ls/clsLSInput.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/ls/clsLSSerializer.h>
#include <brindle/ls/clsParser.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

// The identifiers that widl writes from Brindle.idl (Brindle_i.c). Its header is not included: its C names for
// the enumerations would meet the system's own of the same names.
#define BRINDLE_CLASS_IDS(NAME, APPOBJECT) \
  extern "C" const CLSID CLSID_##NAME;     \
  extern "C" const IID IID__##NAME;
// Declares CLSID_ and IID__ for each public class, to be met by the identifiers that widl writes.
BRINDLE_PUBLIC_CLASSES(BRINDLE_CLASS_IDS)
#undef BRINDLE_CLASS_IDS
extern "C" const GUID LIBID_Brindle;

namespace brindle::com {

// Set by DllMain at process attach; while it is null, GetModuleFileNameW would name the process's
// executable instead of this module.
HMODULE g_module = nullptr;

// Each entry holds the class name as a wide literal (L"" joined to the stringized name), its class
// ID, its interface ID and its C++ type, in BRINDLE_PUBLIC_CLASSES order; that order is also the
// index of each class's factory.
#define BRINDLE_CLASS_ENTRY(NAME, APPOBJECT) {L"" #NAME, &CLSID_##NAME, &IID__##NAME, &typeid(NAME)},
const ClassEntry kClasses[] = {BRINDLE_PUBLIC_CLASSES(BRINDLE_CLASS_ENTRY)};
#undef BRINDLE_CLASS_ENTRY
const GUID& kLibraryId = LIBID_Brindle;

namespace {

// Live wrappers on all threads, raised and lowered by CountObject; g_locks holds the LockServer
// balance; CanUnload needs both at zero.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// A null BSTR reads as an empty string; the length comes from SysStringLen, so embedded null
// characters are kept.
std::u16string FromBstr(BSTR b) {
  if (!b) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

BSTR ToBstr(std::u16string_view s) {
  // Keeps the length far below the point where its byte count would overflow a UINT.
  if (s.size() > std::numeric_limits<UINT>::max() / 4) Raise(ErrorNumber::OutOfMemory);
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
  if (!b) Raise(ErrorNumber::OutOfMemory);
  return b;
}

// Owns a VARIANT for the length of a scope.
struct ScopedVariant {
  VARIANT v;
  ScopedVariant() { VariantInit(&v); }
  ~ScopedVariant() { VariantClear(&v); }
  // Not copyable, so the VARIANT is cleared exactly once.
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

// Holds one COM reference and releases it at scope exit; not copyable, so it is never released
// twice.
template <class T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p) p->Release();
  }
};

// ---- The failure of a call, as the client sees it ----

HRESULT FailureOf(const Error& e) {
  // The two codes that IDispatch callers expect bare get their dispatch forms; every other error
  // keeps its own HRESULT.
  switch (e.Number()) {
    case ErrorNumber::WrongArgumentCount: return DISP_E_BADPARAMCOUNT;
    case ErrorNumber::NoSuchMember: return DISP_E_MEMBERNOTFOUND;
    default: return static_cast<HRESULT>(e.HResult());
  }
}

// Runs `body`, turning every error into a failure code with error information, so no exception leaves the DLL.
template <class F>
HRESULT Guarded(F&& body, EXCEPINFO* excep = nullptr) noexcept {
  try {
    return body();
  } catch (const Error& e) {
    const HRESULT hr = FailureOf(e);
    // Member-not-found and wrong-count are returned without error information or EXCEPINFO.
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

// ---- Calls by name on objects the client hands in ----

// A client's object seen as a library object: members are found with IDispatchEx::GetDispID first (script
// engines answer only that) and IDispatch::GetIDsOfNames otherwise, and called through IDispatch::Invoke.
class ClientObject final : public Object {
 public:
  // The dispatch pointer gets a reference, released in the destructor; identity gets none and
  // serves only as the registry key that the destructor erases.
  ClientObject(IDispatch* dispatch, IUnknown* identity) : dispatch_(dispatch), identity_(identity) {
    dispatch_->AddRef();
  }
  ~ClientObject() override;

  IDispatch* Dispatch() const noexcept { return dispatch_; }

  // An exact-case match is tried before a case-insensitive one, so it wins; GetIDsOfNames is the
  // fallback; DISPID_UNKNOWN (-1) comes back when neither knows the name, and
  // Wrapper::GetIDsOfNames reads that as an unknown name.
  int32_t GetIDOfName(std::u16string_view name) const override {
    BSTR b = ToBstr(name);
    DISPID id = DISPID_UNKNOWN;
    IDispatchEx* ex = nullptr;
    if (SUCCEEDED(dispatch_->QueryInterface(__uuidof(IDispatchEx), reinterpret_cast<void**>(&ex))) && ex) {
      if (FAILED(ex->GetDispID(b, fdexNameCaseSensitive, &id)) &&
          FAILED(ex->GetDispID(b, fdexNameCaseInsensitive, &id)))
        id = DISPID_UNKNOWN;
      ex->Release();
    }
    if (id == DISPID_UNKNOWN) {
      LPOLESTR names[] = {b};
      if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) id = DISPID_UNKNOWN;
    }
    SysFreeString(b);
    return id;
  }

  Variant Invoke(int32_t id, CallKind kind, std::vector<Variant>& args) override {
    const size_t n = args.size();
    // At least one element, so the array is valid when there are no arguments; the Clear guard
    // clears every converted argument on every way out, a Raise included.
    std::unique_ptr<VARIANT[]> values(new VARIANT[n ? n : 1]);
    for (size_t i = 0; i < n; ++i) VariantInit(&values[i]);
    struct Clear {
      VARIANT* v;
      size_t n;
      ~Clear() {
        for (size_t i = 0; i < n; ++i) VariantClear(&v[i]);
      }
    } clear{values.get(), n};
    // For args {a, b, c}, values becomes {c, b, a}.
    for (size_t i = 0; i < n; ++i) ToVariant(args[i], &values[n - 1 - i]);  // arguments travel last first
    DISPPARAMS params{values.get(), nullptr, static_cast<UINT>(n), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A read is asked as a property read: JScript would call a property that holds a function. A call is asked
    // as either, as VBScript does, so a script function answers both.
    WORD flags = kind == CallKind::Get ? DISPATCH_PROPERTYGET : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    // For an assignment the new value is the last argument, which the reversal puts at values[0];
    // IDispatch requires it to be named DISPID_PROPERTYPUT.
    if (kind == CallKind::Let || kind == CallKind::Set) {
      flags = kind == CallKind::Let ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    ScopedVariant result;
    EXCEPINFO excep{};
    UINT argError = 0;
    HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.v, &excep, &argError);
    if (hr == DISP_E_MEMBERNOTFOUND && kind == CallKind::Get) {  // a method that gives the value
      flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
      // Retried with the same parameters and flags that allow a method.
      hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.v, &excep, &argError);
    }
    // Objects in the result come back through Unwrap.
    if (SUCCEEDED(hr)) return FromVariant(result.v);
    std::u16string description = FromBstr(excep.bstrDescription);
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION) {
      // The deferred routine may fill the fields late, so the description is read again after it
      // runs.
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      // A zero scode means wCode holds the error number, which FailureCode turns into a code.
      code = excep.scode ? excep.scode : static_cast<HRESULT>(FailureCode(excep.wCode));
      description = FromBstr(excep.bstrDescription);
    }
    // SysFreeString does nothing for a null string, so fields the callee left empty need no test.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    switch (code) {
      case DISP_E_MEMBERNOTFOUND:
      case DISP_E_UNKNOWNNAME: Raise(ErrorNumber::NoSuchMember);
      case DISP_E_BADPARAMCOUNT: Raise(ErrorNumber::WrongArgumentCount);
      case DISP_E_TYPEMISMATCH: Raise(ErrorNumber::TypeMismatch);
      case E_OUTOFMEMORY: Raise(ErrorNumber::OutOfMemory);
      default: break;
    }
    // Codes whose upper half is 0x800A carry an error number in the low 16 bits; for example,
    // 0x800A000D raises error 13 with the callee's description.
    if ((static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x800A0000u) Raise(code & 0xFFFF, description);
    Raise(ErrorNumber::InvalidCall, description);
  }

 private:
  IDispatch* dispatch_;
  IUnknown* identity_;
};

// ---- Wrappers of library objects ----

class Wrapper;

// The objects of the calling thread that are known to clients: each library object has at most one wrapper,
// and each client object at most one library object standing for it.
struct Registry {
  // Library object to its wrapper, so Wrap reuses a wrapper instead of making a second one.
  std::unordered_map<const Object*, Wrapper*> wrappers;
  // A wrapper's IUnknown pointer to the wrapper, so Unwrap recognises the library's own objects
  // when they come back from a client.
  std::unordered_map<const IUnknown*, Wrapper*> faces;
  // Client identity to the ClientObject standing for it; all three maps hold raw pointers, erased
  // by Wrapper::Release and ~ClientObject.
  std::unordered_map<const IUnknown*, ClientObject*> clients;
};

Registry& ThreadRegistry() {
  // Never destroyed: a library object that outlives its thread's exit may still leave the registry.
  thread_local Registry* registry = new Registry;
  return *registry;
}

ClientObject::~ClientObject() {
  // The entry is erased before the release, so Unwrap never finds an object being destroyed.
  ThreadRegistry().clients.erase(identity_);
  dispatch_->Release();
}

// What one entry point of a dual interface takes and gives, read from the type library.
struct ParamShape {
  // ByRef means one pointer level beyond the value itself; Out and RetVal come from the parameter
  // flags; Interface is set only for a user-defined type.
  VARTYPE Type = VT_EMPTY;  // VT_BSTR, VT_I4, VT_BOOL, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN or VT_ARRAY | element
  bool ByRef = false;
  bool Out = false;
  bool RetVal = false;
  IID Interface = IID_IDispatch;
};
struct SlotShape {
  // The member ID and call kind that CallSlot hands to Object::Invoke; a slot with no function
  // keeps DISPID_UNKNOWN and no parameters.
  MEMBERID Id = DISPID_UNKNOWN;
  CallKind Kind = CallKind::Method;
  std::vector<ParamShape> Params;
};
// QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo, GetIDsOfNames and Invoke fill
// entries 0 to 6, so member slot 0 is table entry 7.
constexpr int kFirstMemberSlot = 7;  // after IUnknown and IDispatch
constexpr int kMaxSlots = 64;        // member entry points of the largest interface (clsElement has 52)

// Counts the VT_PTR levels. An interface type is already a pointer, so it is by reference only at
// depth 2 (for example [out, retval] IFoo** is depth 2). Other types are by reference from depth 1
// (for example BSTR*). A SAFEARRAY(BYTE) becomes VT_ARRAY | VT_UI1. A user-defined type is taken
// as VT_DISPATCH with the referenced type's GUID, and it stays IID_IDispatch if that lookup fails.
ParamShape ShapeOf(ITypeInfo* info, const ELEMDESC& e) {
  ParamShape p;
  const TYPEDESC* t = &e.tdesc;
  int depth = 0;
  while (t->vt == VT_PTR) {
    ++depth;
    t = t->lptdesc;
  }
  p.Out = (e.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
  p.RetVal = (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
  if (t->vt == VT_USERDEFINED) {
    p.Type = VT_DISPATCH;
    p.ByRef = depth > 1;
    ComRef<ITypeInfo> ref;
    if (SUCCEEDED(info->GetRefTypeInfo(t->hreftype, &ref.p))) {
      TYPEATTR* attr = nullptr;
      if (SUCCEEDED(ref.p->GetTypeAttr(&attr))) {
        p.Interface = attr->guid;
        ref.p->ReleaseTypeAttr(attr);
      }
    }
    return p;
  }
  p.ByRef = depth > 0;
  p.Type = t->vt == VT_SAFEARRAY ? static_cast<VARTYPE>(VT_ARRAY | t->lptdesc->vt) : t->vt;
  return p;
}

// The entry points of the dual interface described by `dispatchInfo`, by slot.
std::shared_ptr<const std::vector<SlotShape>> SlotsOf(ITypeInfo* dispatchInfo) {
  thread_local std::unordered_map<ITypeInfo*, std::shared_ptr<const std::vector<SlotShape>>> cache;
  if (auto it = cache.find(dispatchInfo); it != cache.end()) return it->second;
  auto slots = std::make_shared<std::vector<SlotShape>>();
  ComRef<ITypeInfo> vtableInfo;
  HREFTYPE href = 0;
  if (SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(-1, &href)) &&
      SUCCEEDED(dispatchInfo->GetRefTypeInfo(href, &vtableInfo.p))) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(vtableInfo.p->GetTypeAttr(&attr))) {
      const WORD count = attr->cFuncs;
      vtableInfo.p->ReleaseTypeAttr(attr);
      for (WORD i = 0; i < count; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(vtableInfo.p->GetFuncDesc(i, &f))) continue;
        const int slot = f->oVft / static_cast<int>(sizeof(void*)) - kFirstMemberSlot;
        if (slot >= 0 && slot < kMaxSlots) {
          if (static_cast<size_t>(slot) >= slots->size()) slots->resize(static_cast<size_t>(slot) + 1);
          SlotShape& s = (*slots)[static_cast<size_t>(slot)];
          s.Id = f->memid;
          s.Kind = f->invkind == INVOKE_PROPERTYGET      ? CallKind::Get
                   : f->invkind == INVOKE_PROPERTYPUT    ? CallKind::Let
                   : f->invkind == INVOKE_PROPERTYPUTREF ? CallKind::Set
                                                         : CallKind::Method;
          for (SHORT p = 0; p < f->cParams; ++p) s.Params.push_back(ShapeOf(vtableInfo.p, f->lprgelemdescParam[p]));
        }
        vtableInfo.p->ReleaseFuncDesc(f);
      }
    }
  }
  cache.emplace(dispatchInfo, slots);
  return slots;
}

// The type information of a class's interface; null for objects the type library does not describe.
ITypeInfo* TypeInfoOf(const Object& object) {
  // Null is cached too, so a class the type library does not list is searched only once per
  // thread; each type info found keeps its reference here.
  thread_local std::unordered_map<const std::type_info*, ITypeInfo*> cache;  // kept for the thread's life
  const std::type_info& type = typeid(object);
  if (auto it = cache.find(&type); it != cache.end()) return it->second;
  ITypeInfo* info = nullptr;
  for (size_t i = 0; i < kClassCount; ++i) {
    // Compares the exact dynamic type, so a class derived from a listed one gets no type
    // information.
    if (*kClasses[i].Type != type) continue;
    if (ITypeLib* lib = LoadOwnTypeLibrary()) {
      if (FAILED(lib->GetTypeInfoOfGuid(*kClasses[i].InterfaceId, &info))) info = nullptr;
      lib->Release();
    }
    break;
  }
  cache.emplace(&type, info);
  return info;
}

// Null for unlisted classes, whose wrappers then answer only IUnknown, IDispatch and the
// interfaces below.
const IID* InterfaceIdOf(const Object& object) {
  for (size_t i = 0; i < kClassCount; ++i)
    if (*kClasses[i].Type == typeid(object)) return kClasses[i].InterfaceId;
  return nullptr;
}

// A further interface of a wrapper: identity and reference count are the wrapper's own.
template <class I>
class Face : public I {
 public:
  // Every Face forwards QueryInterface, AddRef and Release to its owner, so every interface of a
  // wrapper shares one identity and one count.
  explicit Face(Wrapper& owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 protected:
  Wrapper& owner_;
};

// The interface of the enumerator: the four standard members.
class EnumFace final : public Face<IEnumVARIANT> {
 public:
  using Face::Face;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override;
};

class ErrorFace final : public Face<ISupportErrorInfo> {
 public:
  using Face::Face;
  // Claims error information for any interface that is asked about.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

// The class of the object, for clients that ask which class an object is (its coclass in the type library).
class ClassInfoFace final : public Face<IProvideClassInfo> {
 public:
  using Face::Face;
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override;
};

const CLSID* ClassIdOf(const Object& object) {
  for (size_t i = 0; i < kClassCount; ++i)
    if (*kClasses[i].Type == typeid(object)) return kClasses[i].ClassId;
  return nullptr;
}

// The table of entry points shared by every wrapper (defined below, with the entry points).
const void* const* DualVtable() noexcept;

// The COM object of one library object. Its first member is the pointer to the table of entry points of the
// class's dual interface; that same pointer is handed out as IUnknown, IDispatch and the class's interface.
class Wrapper {
 public:
  // vtable_ must stay the first member because the wrapper's own address is handed out as the
  // interface pointer. refs_ starts at 0, and Wrap adds the first reference. enumerator_ decides
  // whether IEnumVARIANT is offered.
  explicit Wrapper(Ref<Object> object)
      : vtable_(DualVtable()),
        enum_(*this),
        error_(*this),
        classInfo_(*this),
        object_(std::move(object)),
        info_(TypeInfoOf(*object_)),
        interfaceId_(InterfaceIdOf(*object_)),
        classId_(ClassIdOf(*object_)),
        enumerator_(RefCast<clsEnumator>(object_)) {
    // Each live wrapper is counted, so DllCanUnloadNow answers S_FALSE while any exists.
    CountObject(true);
  }
  ~Wrapper() { CountObject(false); }

  IDispatch* Face() noexcept { return reinterpret_cast<IDispatch*>(this); }
  // Casting back from void* works only because the shared table lives solely in Wrapper::vtable_,
  // at offset 0.
  static Wrapper* From(void* face) noexcept { return static_cast<Wrapper*>(face); }
  const Ref<Object>& Target() const noexcept { return object_; }
  clsEnumator* Enumerator() const noexcept { return enumerator_.get(); }
  const CLSID* ClassId() const noexcept { return classId_; }
  /// Keeps `source` alive as long as this wrapper lives.
  void Pin(const Ref<Object>& source) { pinned_ = source; }
  const Ref<Object>& Pinned() const noexcept { return pinned_; }

  // IUnknown, IDispatch and the class interface are the same pointer, which is the key of the
  // faces map; the other interfaces are members whose QueryInterface comes back here.
  HRESULT QueryInterface(REFIID riid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        (interfaceId_ && IsEqualIID(riid, *interfaceId_))) {
      *out = Face();
    } else if (enumerator_ && IsEqualIID(riid, IID_IEnumVARIANT)) {
      *out = static_cast<IEnumVARIANT*>(&enum_);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo*>(&error_);
    } else if (classId_ && IsEqualIID(riid, IID_IProvideClassInfo)) {
      *out = static_cast<IProvideClassInfo*>(&classInfo_);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() noexcept { return ++refs_; }
  // At zero, both registry entries are erased before the delete, so a later Wrap of the same
  // object builds a fresh wrapper; deleting releases object_.
  ULONG Release() noexcept {
    const ULONG left = --refs_;
    if (left == 0) {
      Registry& r = ThreadRegistry();
      r.wrappers.erase(object_.get());
      r.faces.erase(reinterpret_cast<IUnknown*>(Face()));
      delete this;
    }
    return left;
  }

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
  // Only the first name is resolved. Later names would be named arguments, so they get
  // DISPID_UNKNOWN and the call returns DISP_E_UNKNOWNNAME while ids[0] is still filled. For
  // example, {"Item", "index"} gives ids {id, -1}.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    return Guarded([&]() -> HRESULT {
      HRESULT hr = S_OK;
      for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i > 0 || !names[i]) {  // named arguments are not supported
          hr = DISP_E_UNKNOWNNAME;
          continue;
        }
        const int32_t id = object_->GetIDOfName(std::u16string_view(reinterpret_cast<const char16_t*>(names[i])));
        if (id == -1) {
          hr = DISP_E_UNKNOWNNAME;
          continue;
        }
        ids[i] = id;
      }
      return hr;
    });
  }
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argError) noexcept;
  HRESULT CallSlot(int slot, const uintptr_t* raw) noexcept;

 private:
  const void* const* vtable_;
  EnumFace enum_;
  ErrorFace error_;
  ClassInfoFace classInfo_;
  ULONG refs_ = 0;
  Ref<Object> object_;
  // Owned by the TypeInfoOf cache; the wrapper never releases it.
  ITypeInfo* info_;
  const IID* interfaceId_;
  const CLSID* classId_;
  Ref<clsEnumator> enumerator_;
  // For an enumerator handed out by a collection's NewEnum: that collection. Script clients keep only the
  // enumerator of `For Each x In node.ChildNodes` and `new Enumerator(node.ChildNodes)`, so without this the
  // collection would die before the first element and every such loop would be empty.
  Ref<Object> pinned_;
};

// Makes the enumerator that `value` holds, as handed to the client, keep its collection `source` alive.
void PinSource(const Variant& value, const Ref<Object>& source) {
  // The value's object has a wrapper by now because ToVariant has just wrapped it; only an
  // enumerator's wrapper is pinned.
  if (!value.IsObject()) return;
  const Registry& r = ThreadRegistry();
  if (auto it = r.wrappers.find(value.ToObject().get()); it != r.wrappers.end() && it->second->Enumerator())
    it->second->Pin(source);
}

// The kind of a call as the client asked for it; for an assignment, the kind the member has.
CallKind KindOf(WORD flags, const Object& object, DISPID id) {
  // Without a put flag, any METHOD bit makes a method call, even when GET is set as well.
  // PROPERTYPUTREF asks Set and PROPERTYPUT asks Let, and the kind is swapped when the member's
  // row lacks it. For example, PROPERTYPUT on a property that takes only Set becomes Set. Without
  // a row, the kind is kept as asked.
  if (!(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
    return flags & DISPATCH_METHOD ? CallKind::Method : CallKind::Get;
  CallKind kind = flags & DISPATCH_PROPERTYPUTREF ? CallKind::Set : CallKind::Let;
  // Script engines assign objects with PROPERTYPUT as well: an object property takes either form.
  const MemberTable* table = object.Members();
  const MemberRow* row = table ? table->FindId(id) : nullptr;
  if (row && !(row->Kinds & static_cast<uint8_t>(kind))) kind = kind == CallKind::Let ? CallKind::Set : CallKind::Let;
  return kind;
}

HRESULT Wrapper::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        UINT* argError) noexcept {
  if (!params) return E_INVALIDARG;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put) {
    if (params->cArgs == 0) return DISP_E_BADPARAMCOUNT;
    // An assignment must name its one value DISPID_PROPERTYPUT, as IDispatch lays it out.
    if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTOPTIONAL;
  } else if (params->cNamedArgs != 0) {
    return DISP_E_NONAMEDARGS;
  }
  return Guarded(
      [&]() -> HRESULT {
        const CallKind kind = KindOf(flags, *object_, id);
        // Arguments travel last first; for an assignment the new value comes first and goes last.
        const UINT n = params->cArgs;
        // For an assignment rgvarg[0] is the value, so it is left out of the positional count.
        const UINT positional = put ? n - 1 : n;
        std::vector<Variant> args;
        args.reserve(n);
        UINT given = positional;
        while (given > 0) {  // omitted trailing optional arguments are left out
          // Checks from the last argument backwards. For f(1) with two omitted trailing arguments,
          // rgvarg is {missing, missing, 1}, so given ends at 1 and args is {1}; an omitted
          // argument in the middle becomes an empty Variant.
          const VARIANT& v = params->rgvarg[n - given];
          if (V_VT(&v) != VT_ERROR || V_ERROR(&v) != DISP_E_PARAMNOTFOUND) break;
          --given;
        }
        for (UINT i = 0; i < given; ++i) {
          const VARIANT& v = params->rgvarg[n - 1 - i];
          try {
            args.push_back(V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND ? Variant() : FromVariant(v));
          } catch (const Error& e) {
            // The position is given in rgvarg terms, counted from the end; a type mismatch becomes
            // DISP_E_TYPEMISMATCH there, and any other error goes on to Guarded.
            if (argError) *argError = n - 1 - i;
            if (e.Number() == ErrorNumber::TypeMismatch) return DISP_E_TYPEMISMATCH;
            throw;
          }
        }
        if (put) args.push_back(FromVariant(params->rgvarg[0]));
        Variant value = object_->Invoke(id, kind, args);
        // Arguments the member writes back reach the client's variables.
        const MemberTable* table = object_->Members();
        const MemberRow* row = table ? table->FindId(id) : nullptr;
        // Bit i of OutArgs marks args[i] as written back, for the first eight arguments only. For
        // example, OutArgs 0b10 writes args[1] to rgvarg[n-2]. Only by-reference VARIANTs and, for
        // objects, by-reference IDispatch pointers are updated.
        for (UINT i = 0; row && i < given && i < 8; ++i) {
          if (!(row->OutArgs & (1u << i))) continue;
          VARIANT& v = params->rgvarg[n - 1 - i];
          if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v)) {
            VARIANT fresh;
            VariantInit(&fresh);
            // Converted before the old value is cleared, so a failed conversion leaves the
            // client's variable as it was.
            ToVariant(args[i], &fresh);
            VariantClear(V_VARIANTREF(&v));
            *V_VARIANTREF(&v) = fresh;
          } else if (V_VT(&v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&v) && args[i].IsObject()) {
            // The one reference from Wrap belongs to the client's variable; the object it held
            // before is released.
            IDispatch* fresh = Wrap(args[i].ToObject());
            if (*V_DISPATCHREF(&v)) (*V_DISPATCHREF(&v))->Release();
            *V_DISPATCHREF(&v) = fresh;
          }
        }
        if (result) {
          // Filled only when the caller asked for a result; a NewEnum result is then pinned to
          // this collection.
          VariantInit(result);
          ToVariant(value, result);
          if (id == DISPID_NEWENUM) PinSource(value, object_);
        }
        return S_OK;
      },
      excep);
}

// The early-bound path. It takes up to four raw arguments (FaceMember reads no more), retval
// pointers included, and a member with more parameters gets E_NOTIMPL. It converts each input to a
// Variant, calls Object::Invoke with the member's own ID and kind, writes [out] VARIANTs back, and
// stores the result in the retval's declared type.
HRESULT Wrapper::CallSlot(int slot, const uintptr_t* raw) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!info_) return E_NOTIMPL;
    const auto slots = SlotsOf(info_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots->size()) return E_NOTIMPL;
    const SlotShape& shape = (*slots)[static_cast<size_t>(slot)];
    if (shape.Params.size() > 4) return E_NOTIMPL;
    std::vector<Variant> args;
    void* retval = nullptr;
    const ParamShape* retShape = nullptr;
    for (size_t i = 0; i < shape.Params.size(); ++i) {
      const ParamShape& p = shape.Params[i];
      // For numbers this pointer is meaningless; it is used only on the pointer paths.
      void* const at = reinterpret_cast<void*>(raw[i]);
      if (p.RetVal) {
        if (!at) return E_POINTER;
        retval = at;
        retShape = &p;
        continue;
      }
      if (p.ByRef && !at) return E_POINTER;
      VARIANT v;
      VariantInit(&v);
      // A view of the argument as a VARIANT (nothing is owned), read by the one conversion routine.
      if (p.Type == VT_VARIANT) {
        args.push_back(FromVariant(*static_cast<const VARIANT*>(at)));  // a VARIANT travels by address
        continue;
      }
      if (p.ByRef) {
        // The VARIANT points at the caller's storage, and FromVariant copies through it with
        // VariantCopyInd.
        V_VT(&v) = static_cast<VARTYPE>(p.Type | VT_BYREF);
        V_BYREF(&v) = at;
      } else {
        V_VT(&v) = p.Type;
        switch (p.Type) {
          // Numbers arrive in the low bits of the register: 32 for VT_I4 and 16 for VT_BOOL.
          case VT_I4: V_I4(&v) = static_cast<LONG>(raw[i]); break;
          case VT_BOOL: V_BOOL(&v) = static_cast<VARIANT_BOOL>(raw[i]); break;
          default: V_BYREF(&v) = at; break;  // pointers: BSTR, interfaces, arrays
        }
      }
      args.push_back(FromVariant(v));
    }
    Variant value = object_->Invoke(shape.Id, shape.Kind, args);
    // a counts only non-retval parameters, which matches the positions in args because retval
    // parameters were never pushed.
    for (size_t i = 0, a = 0; i < shape.Params.size(); ++i) {
      const ParamShape& p = shape.Params[i];
      if (p.RetVal) continue;
      if (p.Out && p.Type == VT_VARIANT && a < args.size()) {
        VARIANT* target = reinterpret_cast<VARIANT*>(raw[i]);
        VARIANT fresh;
        VariantInit(&fresh);
        ToVariant(args[a], &fresh);
        VariantClear(target);
        *target = fresh;
      }
      ++a;
    }
    if (!retShape) return S_OK;
    // out owns the converted value until it is handed over; setting VT_EMPTY afterwards marks the
    // handover so the destructor frees nothing.
    ScopedVariant out;
    ToVariant(value, &out.v);
    if (shape.Id == DISPID_NEWENUM) PinSource(value, object_);
    switch (retShape->Type) {
      case VT_VARIANT:
        VariantInit(static_cast<VARIANT*>(retval));
        *static_cast<VARIANT*>(retval) = out.v;
        V_VT(&out.v) = VT_EMPTY;
        return S_OK;
      case VT_DISPATCH:
      case VT_UNKNOWN: {
        void** target = static_cast<void**>(retval);
        *target = nullptr;
        // A Nothing result is VT_DISPATCH with a null pointer and gives null; an empty result is a
        // type mismatch.
        if (V_VT(&out.v) != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        if (!V_DISPATCH(&out.v)) return S_OK;
        const IID& want = retShape->Type == VT_UNKNOWN ? IID_IUnknown : retShape->Interface;
        // QueryInterface adds the caller's reference to the interface the type library names;
        // out's own reference is dropped by its destructor.
        return V_DISPATCH(&out.v)->QueryInterface(want, target);
      }
      default: {
        const VARTYPE want = retShape->Type;
        if (V_VT(&out.v) != want) {
          // Converts in place; for example, Int32 5 returned where a BSTR is declared becomes "5".
          const HRESULT hr = VariantChangeType(&out.v, &out.v, 0, want);
          if (FAILED(hr)) return hr;
        }
        switch (want) {
          case VT_BSTR: *static_cast<BSTR*>(retval) = V_BSTR(&out.v); break;
          case VT_I4: *static_cast<LONG*>(retval) = V_I4(&out.v); break;
          case VT_BOOL: *static_cast<VARIANT_BOOL*>(retval) = V_BOOL(&out.v); break;
          default:
            if (!(want & VT_ARRAY)) return E_NOTIMPL;
            *static_cast<SAFEARRAY**>(retval) = V_ARRAY(&out.v);
            break;
        }
        V_VT(&out.v) = VT_EMPTY;  // ownership passed to the caller
        return S_OK;
      }
    }
  });
}

// ---- The table of entry points shared by every wrapper ----

HRESULT STDMETHODCALLTYPE FaceQueryInterface(void* self, REFIID riid, void** out) {
  // self is the wrapper itself, because the table is installed only as Wrapper::vtable_.
  return Wrapper::From(self)->QueryInterface(riid, out);
}
ULONG STDMETHODCALLTYPE FaceAddRef(void* self) { return Wrapper::From(self)->AddRef(); }
ULONG STDMETHODCALLTYPE FaceRelease(void* self) { return Wrapper::From(self)->Release(); }
HRESULT STDMETHODCALLTYPE FaceGetTypeInfoCount(void* self, UINT* count) {
  return Wrapper::From(self)->GetTypeInfoCount(count);
}
HRESULT STDMETHODCALLTYPE FaceGetTypeInfo(void* self, UINT index, LCID, ITypeInfo** out) {
  return Wrapper::From(self)->GetTypeInfo(index, out);
}
HRESULT STDMETHODCALLTYPE FaceGetIDsOfNames(void* self, REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return Wrapper::From(self)->GetIDsOfNames(names, count, ids);
}
HRESULT STDMETHODCALLTYPE FaceInvoke(void* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argError) {
  return Wrapper::From(self)->Invoke(id, flags, params, result, excep, argError);
}

// One entry point of a dual interface. On x64 every argument of these interfaces is passed as one 64-bit
// integer register or stack slot (numbers, flags and pointers; VARIANTs by address), so one generic routine per
// slot reads up to four of them and the type library says what they are. Slots that take fewer arguments leave
// the rest unread.
static_assert(sizeof(void*) == 8, "the generic entry points assume the x64 calling convention");
// Slot is a compile-time constant, so each table entry knows its own index.
template <int Slot>
HRESULT STDMETHODCALLTYPE FaceMember(void* self, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4) {
  const uintptr_t raw[4] = {a1, a2, a3, a4};
  return Wrapper::From(self)->CallSlot(Slot, raw);
}

template <size_t... I>
constexpr std::array<const void*, kFirstMemberSlot + sizeof...(I)> MakeVtable(std::index_sequence<I...>) {
  return {reinterpret_cast<const void*>(&FaceQueryInterface), reinterpret_cast<const void*>(&FaceAddRef),
          reinterpret_cast<const void*>(&FaceRelease),        reinterpret_cast<const void*>(&FaceGetTypeInfoCount),
          reinterpret_cast<const void*>(&FaceGetTypeInfo),    reinterpret_cast<const void*>(&FaceGetIDsOfNames),
          reinterpret_cast<const void*>(&FaceInvoke),         reinterpret_cast<const void*>(&FaceMember<I>)...};
}

const std::array<const void*, kFirstMemberSlot + kMaxSlots> kVtableArray =
    MakeVtable(std::make_index_sequence<kMaxSlots>{});

const void* const* DualVtable() noexcept { return kVtableArray.data(); }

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

HRESULT EnumFace::Next(ULONG count, VARIANT* items, ULONG* fetched) {
  // fetched is zeroed first, so a failure reports nothing fetched. The enumerator's own code
  // passes through, success codes other than S_OK included, and items past n are left untouched.
  if (fetched) *fetched = 0;
  if (count > 0 && !items) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::vector<Variant> got(count);
    uint32_t n = 0;
    const int32_t hr = owner_.Enumerator()->Next(count, got.data(), &n);
    if (hr < 0) return hr;
    for (uint32_t i = 0; i < n; ++i) {
      VariantInit(&items[i]);
      ToVariant(got[i], &items[i]);
    }
    if (fetched) *fetched = n;
    return hr;
  });
}

// The enumerator's codes are returned as they are.
HRESULT EnumFace::Skip(ULONG count) { return owner_.Enumerator()->Skip(count); }
HRESULT EnumFace::Reset() { return owner_.Enumerator()->Reset(); }

HRESULT EnumFace::Clone(IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    Ref<clsEnumator> copy;
    owner_.Enumerator()->Clone(copy);
    IDispatch* d = Wrap(copy);
    // The copy is pinned to the same collection, so a clone also keeps it alive; QueryInterface
    // adds the caller's reference, and Wrap's reference is then released.
    Wrapper::From(d)->Pin(owner_.Pinned());
    const HRESULT hr = d->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
    d->Release();
    return hr;
  });
}

HRESULT ClassInfoFace::GetClassInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Reached only when classId_ is set, because QueryInterface offers this interface only then; the
  // library is loaded for each call.
  ITypeLib* lib = LoadOwnTypeLibrary();
  if (!lib) return TYPE_E_CANTLOADLIBRARY;
  const HRESULT hr = lib->GetTypeInfoOfGuid(*owner_.ClassId(), out);
  lib->Release();
  return hr;
}

// The size of one element of an array of `type`; 0 for a kind the library takes no number from.
size_t NumberSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    // VT_BOOL is a 16-bit VARIANT_BOOL; VT_CY and VT_DATE are 8-byte values.
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;
  }
}

// A one-dimensional array as the library's arrays: bytes stay bytes, numbers (or variants holding numbers)
// become 32-bit integers with the array's lower bound. The array's own element size must agree with the kind the
// VARIANT claims, so a client's wrong claim cannot make a copy overrun its target.
Variant FromArray(SAFEARRAY* a, VARTYPE element) {
  // A null array reads as an empty Int32 array with lower bound 0.
  if (!a) return Variant::Int32Array(0, {});
  if (SafeArrayGetDim(a) != 1) Raise(ErrorNumber::TypeMismatch);
  const size_t size = element == VT_VARIANT ? sizeof(VARIANT) : NumberSize(element);
  if (size == 0 || SafeArrayGetElemsize(a) != size) Raise(ErrorNumber::TypeMismatch);
  VARTYPE actual = VT_EMPTY;
  // The vartype is checked only when the array records one; otherwise the element size check alone
  // decides.
  if (SUCCEEDED(SafeArrayGetVartype(a, &actual)) && actual != element) Raise(ErrorNumber::TypeMismatch);
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(a, 1, &low)) || FAILED(SafeArrayGetUBound(a, 1, &high)))
    Raise(ErrorNumber::TypeMismatch);
  // Computed in 64 bits so extreme bounds cannot overflow; for example, bounds 1 to 3 give 3, and
  // an upper bound below the lower gives 0.
  const int64_t count = high >= low ? static_cast<int64_t>(high) - low + 1 : 0;
  if (element == VT_UI1) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    void* data = nullptr;
    if (count > 0) {
      if (FAILED(SafeArrayAccessData(a, &data))) Raise(ErrorNumber::TypeMismatch);
      std::memcpy(bytes.data(), data, bytes.size());
      SafeArrayUnaccessData(a);
    }
    return Variant::ByteArray(std::move(bytes));
  }
  std::vector<int32_t> values;
  values.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    LONG at = static_cast<LONG>(low + i);
    ScopedVariant item;
    if (element == VT_VARIANT) {
      if (FAILED(SafeArrayGetElement(a, &at, &item.v))) Raise(ErrorNumber::TypeMismatch);
    } else {
      // The element is written at the start of the VARIANT's value union, and the tag is then set
      // to match. For example, a VT_I2 element 7 reads as Int32 7.
      if (FAILED(SafeArrayGetElement(a, &at, &V_UI1(&item.v)))) Raise(ErrorNumber::TypeMismatch);
      V_VT(&item.v) = element;
    }
    values.push_back(FromVariant(item.v).ToInt32());
  }
  // The array's lower bound is kept; for example, bounds 1 to 3 give Int32Array(1, {...}).
  return Variant::Int32Array(low, std::move(values));
}

}  // namespace

void CountObject(bool created) noexcept {
  if (created) {
    ++g_objects;
  } else {
    --g_objects;
  }
}

void CountLock(bool locked) noexcept {
  if (locked) {
    ++g_locks;
  } else {
    --g_locks;
  }
}

bool CanUnload() noexcept { return g_objects.load() == 0 && g_locks.load() == 0; }

// Nothing gives null. A ClientObject gives back the client's own IDispatch with an added
// reference, so a client's object returns to it unchanged. Otherwise the existing wrapper gets a
// reference, or a new wrapper starts at 1 and enters both maps. The caller always owns the one
// reference returned.
IDispatch* Wrap(const Ref<Object>& object) {
  if (!object) return nullptr;
  if (auto* client = dynamic_cast<ClientObject*>(object.get())) {
    client->Dispatch()->AddRef();
    return client->Dispatch();
  }
  Registry& r = ThreadRegistry();
  if (auto it = r.wrappers.find(object.get()); it != r.wrappers.end()) {
    it->second->AddRef();
    return it->second->Face();
  }
  auto* w = new Wrapper(object);
  w->AddRef();
  r.wrappers.emplace(object.get(), w);
  r.faces.emplace(reinterpret_cast<IUnknown*>(w->Face()), w);
  return w->Face();
}

// The IUnknown identity is compared, so any interface of the same object finds the same entry. A
// wrapper of this library gives back its library object, and a known client gives its
// ClientObject. Anything else must answer IDispatch, or it raises a type mismatch, and it becomes
// a new ClientObject keyed by identity.
Ref<Object> Unwrap(IUnknown* unknown) {
  if (!unknown) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
    Raise(ErrorNumber::TypeMismatch);
  identity->Release();  // the caller's reference keeps it alive for the call
  Registry& r = ThreadRegistry();
  if (auto it = r.faces.find(identity); it != r.faces.end()) return it->second->Target();
  if (auto it = r.clients.find(identity); it != r.clients.end()) return Ref<Object>(it->second);
  IDispatch* dispatch = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
    Raise(ErrorNumber::TypeMismatch);
  Ref<ClientObject> client;
  try {
    client = MakeRef<ClientObject>(dispatch, identity);
  } catch (...) {
    dispatch->Release();
    throw;
  }
  // The ClientObject took its own reference in its constructor, so this one is dropped.
  dispatch->Release();
  r.clients.emplace(identity, client.get());
  return client;
}

// A by-reference VARIANT is followed one level, and a second level is refused; other by-reference
// values are copied out first. Small integer types become Int32. The wider integer types become
// Int32 when they fit and Double otherwise: for example, VT_UI4 3000000000 becomes Double and
// VT_I8 42 becomes Int32 42. VT_R4, VT_R8, VT_CY, VT_DATE and VT_DECIMAL stay Double even when
// whole.
Variant FromVariant(const VARIANT& v) {
  VARTYPE vt = V_VT(&v);
  if (vt == (VT_BYREF | VT_VARIANT)) {
    const VARIANT* inner = V_VARIANTREF(&v);
    if (!inner || V_VT(inner) == (VT_BYREF | VT_VARIANT)) Raise(ErrorNumber::TypeMismatch);
    return FromVariant(*inner);
  }
  if (vt & VT_BYREF) {
    if (!V_BYREF(&v)) Raise(ErrorNumber::TypeMismatch);
    ScopedVariant copy;
    if (FAILED(VariantCopyInd(&copy.v, const_cast<VARIANT*>(&v)))) Raise(ErrorNumber::TypeMismatch);
    return FromVariant(copy.v);
  }
  if (vt & VT_ARRAY) return FromArray(V_ARRAY(&v), static_cast<VARTYPE>(vt & ~VT_ARRAY));
  switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_BOOL: return Variant(V_BOOL(&v) != VARIANT_FALSE);
    case VT_I1: return Variant(static_cast<int32_t>(V_I1(&v)));
    case VT_I2: return Variant(static_cast<int32_t>(V_I2(&v)));
    case VT_I4: return Variant(static_cast<int32_t>(V_I4(&v)));
    case VT_INT: return Variant(static_cast<int32_t>(V_INT(&v)));
    case VT_UI1: return Variant(static_cast<int32_t>(V_UI1(&v)));
    case VT_UI2: return Variant(static_cast<int32_t>(V_UI2(&v)));
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: {
      ScopedVariant d;
      if (FAILED(VariantChangeType(&d.v, const_cast<VARIANT*>(&v), 0, VT_R8))) Raise(ErrorNumber::TypeMismatch);
      const double x = V_R8(&d.v);
      if (vt != VT_R4 && vt != VT_R8 && vt != VT_CY && vt != VT_DATE && vt != VT_DECIMAL && x >= -2147483648.0 &&
          x <= 2147483647.0)
        return Variant(static_cast<int32_t>(x));
      return Variant(x);
    }
    case VT_BSTR: return Variant(FromBstr(V_BSTR(&v)));
    case VT_DISPATCH: return Variant(Unwrap(V_DISPATCH(&v)));
    case VT_UNKNOWN: return Variant(Unwrap(V_UNKNOWN(&v)));
    default: Raise(ErrorNumber::TypeMismatch);
  }
}

// out is written without being cleared, so it must hold nothing the caller owns. A string or
// object is made before the tag is set, so a Raise leaves the tag as it was.
void ToVariant(const Variant& value, VARIANT* out) {
  switch (value.Type()) {
    case VariantType::Empty: V_VT(out) = VT_EMPTY; return;
    case VariantType::Null: V_VT(out) = VT_NULL; return;
    case VariantType::Boolean:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case VariantType::Int32:
      V_VT(out) = VT_I4;
      V_I4(out) = value.ToInt32();
      return;
    case VariantType::Double:
      V_VT(out) = VT_R8;
      V_R8(out) = value.ToDouble();
      return;
    case VariantType::String:
      V_BSTR(out) = ToBstr(value.ToString());
      V_VT(out) = VT_BSTR;
      return;
    case VariantType::Object:
      V_DISPATCH(out) = Wrap(value.ToObject());
      V_VT(out) = VT_DISPATCH;
      return;
    case VariantType::Int32Array: {
      const Int32ArrayValue& a = value.AsInt32Array();
      // The lower bound is kept; for example, bound 1 with three values gives indices 1 to 3.
      SAFEARRAYBOUND bound{static_cast<ULONG>(a.Values.size()), a.LowerBound};
      SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bound);
      if (!sa) Raise(ErrorNumber::OutOfMemory);
      for (size_t i = 0; i < a.Values.size(); ++i) {
        LONG at = a.LowerBound + static_cast<LONG>(i);
        LONG x = a.Values[i];
        SafeArrayPutElement(sa, &at, &x);
      }
      V_ARRAY(out) = sa;
      V_VT(out) = VT_ARRAY | VT_I4;
      return;
    }
    case VariantType::ByteArray: {
      const std::vector<uint8_t>& bytes = value.AsByteArray();
      // Byte arrays always start at index 0.
      SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
      SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
      if (!sa) Raise(ErrorNumber::OutOfMemory);
      void* data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(sa, &data))) {
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(sa);
      }
      V_ARRAY(out) = sa;
      V_VT(out) = VT_ARRAY | VT_UI1;
      return;
    }
  }
  // Reached only for a type the switch does not list.
  V_VT(out) = VT_EMPTY;
}

HRESULT ReportError(int32_t number, const std::u16string& description) noexcept {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    create->SetSource(const_cast<LPOLESTR>(L"Brindle"));
    // Copied because SetDescription takes a writable pointer; the error information is set for
    // this thread, and the returned code comes from FailureCode(number).
    std::u16string text = description;
    create->SetDescription(reinterpret_cast<LPOLESTR>(text.data()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return static_cast<HRESULT>(FailureCode(number));
}

// Loads the type library held in this module without registering it; the caller releases the
// result.
ITypeLib* LoadOwnTypeLibrary() noexcept {
  wchar_t path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(g_module, path, MAX_PATH)) return nullptr;
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) return nullptr;
  return lib;
}

}  // namespace brindle::com
