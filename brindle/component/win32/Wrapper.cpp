// The COM object of a library object: one per object and thread, handed out as IUnknown, IDispatch and the
// class's dual interface, with IEnumVARIANT for the enumerator, ISupportErrorInfo and IProvideClassInfo. Calls
// through IDispatch reach the object's member table by identifier.

#include <brindle/component/win32/Wrapper.h>

#include <brindle/object/Members.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace brindle::com {
namespace {

// The objects of the calling thread that are known to clients: each library object has at most one wrapper.
struct Registry {
  // wrappers lets Wrap reuse an object's wrapper. faces maps a handed-out IUnknown pointer back to
  // its wrapper so that Unwrap recognises this thread's own objects.
  std::unordered_map<const Object*, Wrapper*> wrappers;
  std::unordered_map<const IUnknown*, Wrapper*> faces;
};

Registry& ThreadRegistry() {
  // Never destroyed: a library object that outlives its thread's exit may still leave the registry.
  thread_local Registry* registry = new Registry;
  // Each thread has its own registry, so a wrapper is found only on the thread that made it.
  return *registry;
}

// The kind of a call as the client asked for it; for an assignment, the kind the member has.
CallKind KindOf(WORD flags, const Object& object, DISPID id) {
  if (!(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
    return flags & DISPATCH_METHOD ? CallKind::Method : CallKind::Get;
  // PUTREF wins when both put flags are set.
  CallKind kind = flags & DISPATCH_PROPERTYPUTREF ? CallKind::Set : CallKind::Let;
  // Script engines assign objects with PROPERTYPUT as well: an object property takes either form.
  const MemberTable* table = object.Members();
  const MemberRow* row = table ? table->FindId(id) : nullptr;
  // CallKind values are bits of the row's Kinds. A Let on a member that lists only Set becomes
  // Set. A member without a row keeps the kind as asked.
  if (row && !(row->Kinds & static_cast<uint8_t>(kind))) kind = kind == CallKind::Let ? CallKind::Set : CallKind::Let;
  return kind;
}

}  // namespace

HRESULT FailureOf(const Error& e) {
  switch (e.Number()) {
    // Guarded returns these two codes without error information.
    case ErrorNumber::WrongArgumentCount: return DISP_E_BADPARAMCOUNT;
    case ErrorNumber::NoSuchMember: return DISP_E_MEMBERNOTFOUND;
    default: return static_cast<HRESULT>(e.HResult());
  }
}

// The object count starts at zero, and Wrap adds the first reference. enumerator_ is set only when
// RefCast yields an enumerator, and only then is IEnumVARIANT offered.
Wrapper::Wrapper(Ref<Object> object)
    : vtable_(DualVtable()),
      enum_(*this),
      error_(*this),
      classInfo_(*this),
      object_(std::move(object)),
      info_(TypeInfoOf(*object_)),
      class_(ClassOf(*object_)),
      enumerator_(RefCast<clsEnumator>(object_)) {
  // CanUnload stays false until the destructor undoes this count.
  CountObject(true);
}

HRESULT Wrapper::QueryInterface(REFIID riid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown, IDispatch and the dual interface all receive the same pointer, Face(). That keeps
  // identity comparisons consistent and matches the key stored in faces.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      (class_ && IsEqualIID(riid, *class_->InterfaceId))) {
    *out = Face();
  } else if (enumerator_ && IsEqualIID(riid, IID_IEnumVARIANT)) {
    *out = static_cast<IEnumVARIANT*>(&enum_);
  } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
    *out = static_cast<ISupportErrorInfo*>(&error_);
  } else if (class_ && IsEqualIID(riid, IID_IProvideClassInfo)) {
    *out = static_cast<IProvideClassInfo*>(&classInfo_);
  } else {
    return E_NOINTERFACE;
  }
  // Every successful query adds to the one shared count, whichever face it returned.
  AddRef();
  return S_OK;
}

ULONG Wrapper::Release() noexcept {
  const ULONG left = --refs_;
  if (left == 0) {
    Registry& r = ThreadRegistry();
    // The wrapper leaves both maps before deletion, under the same keys Wrap inserted, so Wrap
    // never returns a deleted wrapper.
    r.wrappers.erase(object_.get());
    r.faces.erase(reinterpret_cast<IUnknown*>(Face()));
    delete this;
  }
  return left;
}

HRESULT Wrapper::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept {
  // Null arrays or a count of zero are rejected before any lookup.
  if (!names || !ids || count == 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      // Only the first name, the member, is looked up. Later names would be named arguments and
      // get DISPID_UNKNOWN, while the member's id is still filled in.
      if (i > 0 || !names[i]) {  // named arguments are not supported
        hr = DISP_E_UNKNOWNNAME;
        continue;
      }
      const int32_t id = object_->GetIDOfName(std::u16string_view(reinterpret_cast<const char16_t*>(names[i])));
      // GetIDOfName answers -1 for an unknown name.
      if (id == -1) {
        hr = DISP_E_UNKNOWNNAME;
        continue;
      }
      ids[i] = id;
    }
    return hr;
  });
}

HRESULT Wrapper::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        UINT* argError) noexcept {
  if (!params) return E_INVALIDARG;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put) {
    if (params->cArgs == 0) return DISP_E_BADPARAMCOUNT;
    // An assignment must carry exactly one named argument, DISPID_PROPERTYPUT, which is the new
    // value in rgvarg[0].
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
        // An assignment with 2 arguments has 1 positional argument (an index) plus the value.
        const UINT positional = put ? n - 1 : n;
        std::vector<Variant> args;
        args.reserve(n);
        UINT given = positional;
        // The check starts at the last positional argument in call order. For f(a, missing,
        // missing) with n = 3, given drops to 1 and args holds only a.
        while (given > 0) {  // omitted trailing optional arguments are left out
          const VARIANT& v = params->rgvarg[n - given];
          if (V_VT(&v) != VT_ERROR || V_ERROR(&v) != DISP_E_PARAMNOTFOUND) break;
          --given;
        }
        for (UINT i = 0; i < given; ++i) {
          const VARIANT& v = params->rgvarg[n - 1 - i];
          try {
            // A missing argument in the middle becomes an Empty Variant.
            args.push_back(V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND ? Variant() : FromVariant(v));
          } catch (const Error& e) {
            // argError is the index in rgvarg, which is the client's reversed order. Errors other
            // than a type mismatch go on to Guarded.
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
        // Bit i of OutArgs stands for argument i in call order. Only the first 8 given arguments
        // can be written back.
        for (UINT i = 0; row && i < given && i < 8; ++i) {
          if (!(row->OutArgs & (1u << i))) continue;
          VARIANT& v = params->rgvarg[n - 1 - i];
          if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v)) {
            // The new value is built before the old one is cleared, so if ToVariant raises, the
            // client's variable keeps its earlier content.
            VARIANT fresh;
            VariantInit(&fresh);
            ToVariant(args[i], &fresh);
            VariantClear(V_VARIANTREF(&v));
            *V_VARIANTREF(&v) = fresh;
          } else if (V_VT(&v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&v) && args[i].IsObject()) {
            // Wrap adds a reference before the old one is released. If both are the same object,
            // its wrapper stays alive.
            IDispatch* fresh = Wrap(args[i].ToObject());
            if (*V_DISPATCHREF(&v)) (*V_DISPATCHREF(&v))->Release();
            *V_DISPATCHREF(&v) = fresh;
          }
        }
        if (result) {
          VariantInit(result);
          ToVariant(value, result);
          // This runs after ToVariant, because only then does the enumerator have a wrapper in the
          // registry for PinSource to find.
          if (id == DISPID_NEWENUM) PinSource(value, object_);
        }
        return S_OK;
      },
      excep);
}

void PinSource(const Variant& value, const Ref<Object>& source) {
  if (!value.IsObject()) return;
  const Registry& r = ThreadRegistry();
  // The value is pinned only when it is an object wrapped on this thread as an enumerator; any
  // other value is left alone.
  if (auto it = r.wrappers.find(value.ToObject().get()); it != r.wrappers.end() && it->second->Enumerator())
    it->second->Pin(source);
}

HRESULT EnumFace::Next(ULONG count, VARIANT* items, ULONG* fetched) {
  // fetched is zeroed first so that a failure reports nothing fetched.
  if (fetched) *fetched = 0;
  if (count > 0 && !items) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::vector<Variant> got(count);
    uint32_t n = 0;
    const int32_t hr = owner_.Enumerator()->Next(count, got.data(), &n);
    // A negative code leaves items untouched. A non-negative code, such as S_FALSE, is returned
    // along with the n items.
    if (hr < 0) return hr;
    // Only the n returned items are initialised.
    for (uint32_t i = 0; i < n; ++i) {
      VariantInit(&items[i]);
      ToVariant(got[i], &items[i]);
    }
    if (fetched) *fetched = n;
    return hr;
  });
}

// Skip and Reset pass the enumerator's code straight through, without Guarded.
HRESULT EnumFace::Skip(ULONG count) { return owner_.Enumerator()->Skip(count); }
HRESULT EnumFace::Reset() { return owner_.Enumerator()->Reset(); }

HRESULT EnumFace::Clone(IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    Ref<clsEnumator> copy;
    owner_.Enumerator()->Clone(copy);
    IDispatch* d = Wrap(copy);
    // The clone pins the same collection as the original, so it still works after the original is
    // released.
    Wrapper::From(d)->Pin(owner_.Pinned());
    const HRESULT hr = d->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
    // After the query, out holds the only reference the caller gets.
    d->Release();
    return hr;
  });
}

HRESULT ClassInfoFace::GetClassInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The type library is loaded on each call and released after the lookup. This face is offered
  // only when class_ is set, so ClassId is not null here.
  ITypeLib* lib = LoadOwnTypeLibrary();
  if (!lib) return TYPE_E_CANTLOADLIBRARY;
  const HRESULT hr = lib->GetTypeInfoOfGuid(*owner_.ClassId(), out);
  lib->Release();
  return hr;
}

IDispatch* Wrap(const Ref<Object>& object) {
  if (!object) return nullptr;
  // An object that came from the client gets its own dispatch back, with an added reference.
  if (IDispatch* client = ClientDispatchOf(*object)) {
    client->AddRef();
    return client;
  }
  Registry& r = ThreadRegistry();
  if (auto it = r.wrappers.find(object.get()); it != r.wrappers.end()) {
    it->second->AddRef();
    return it->second->Face();
  }
  // A new wrapper gets its first reference here and is registered under both keys. The caller owns
  // the one reference returned.
  auto* w = new Wrapper(object);
  w->AddRef();
  r.wrappers.emplace(object.get(), w);
  r.faces.emplace(reinterpret_cast<IUnknown*>(w->Face()), w);
  return w->Face();
}

Ref<Object> Unwrap(IUnknown* unknown) {
  if (!unknown) return nullptr;
  // Asking for IUnknown gives the COM identity, which is the key faces uses, whichever interface
  // the client passed.
  IUnknown* identity = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
    Raise(ErrorNumber::TypeMismatch);
  identity->Release();  // the caller's reference keeps it alive for the call
  Registry& r = ThreadRegistry();
  if (auto it = r.faces.find(identity); it != r.faces.end()) return it->second->Target();
  // A pointer not made by this thread goes to ClientObjectFor.
  return ClientObjectFor(unknown, identity);
}

}  // namespace brindle::com
