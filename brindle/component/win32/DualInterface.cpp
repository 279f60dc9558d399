// The entry points of the dual interfaces: one table shared by every wrapper, whose member slots read what each
// slot takes and gives from the type library and call the object's member by identifier.

#include <brindle/component/win32/Wrapper.h>

#include <array>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brindle::com {
namespace {

// Holds one reference to an interface for the length of a scope.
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

// What one entry point of a dual interface takes and gives, read from the type library.
struct ParamShape {
  VARTYPE Type = VT_EMPTY;  // VT_BSTR, VT_I4, VT_BOOL, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN or VT_ARRAY | element
  bool ByRef = false;
  bool Out = false;
  bool RetVal = false;
  IID Interface = IID_IDispatch;
};
struct SlotShape {
  MEMBERID Id = DISPID_UNKNOWN;
  CallKind Kind = CallKind::Method;
  std::vector<ParamShape> Params;
};
constexpr int kFirstMemberSlot = 7;  // after IUnknown and IDispatch
constexpr int kMaxSlots = 64;        // member entry points of the largest interface (clsElement has 52)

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

// ---- The table of entry points shared by every wrapper ----

HRESULT STDMETHODCALLTYPE FaceQueryInterface(void* self, REFIID riid, void** out) {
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

}  // namespace

const void* const* DualVtable() noexcept { return kVtableArray.data(); }

ITypeInfo* TypeInfoOf(const Object& object) {
  thread_local std::unordered_map<const std::type_info*, ITypeInfo*> cache;  // kept for the thread's life
  const std::type_info& type = typeid(object);
  if (auto it = cache.find(&type); it != cache.end()) return it->second;
  ITypeInfo* info = nullptr;
  if (const ClassEntry* c = ClassOf(object)) {
    if (ITypeLib* lib = LoadOwnTypeLibrary()) {
      if (FAILED(lib->GetTypeInfoOfGuid(*c->InterfaceId, &info))) info = nullptr;
      lib->Release();
    }
  }
  cache.emplace(&type, info);
  return info;
}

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
        V_VT(&v) = static_cast<VARTYPE>(p.Type | VT_BYREF);
        V_BYREF(&v) = at;
      } else {
        V_VT(&v) = p.Type;
        switch (p.Type) {
          case VT_I4: V_I4(&v) = static_cast<LONG>(raw[i]); break;
          case VT_BOOL: V_BOOL(&v) = static_cast<VARIANT_BOOL>(raw[i]); break;
          default: V_BYREF(&v) = at; break;  // pointers: BSTR, interfaces, arrays
        }
      }
      args.push_back(FromVariant(v));
    }
    Variant value = object_->Invoke(shape.Id, shape.Kind, args);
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
        if (V_VT(&out.v) != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        if (!V_DISPATCH(&out.v)) return S_OK;
        const IID& want = retShape->Type == VT_UNKNOWN ? IID_IUnknown : retShape->Interface;
        return V_DISPATCH(&out.v)->QueryInterface(want, target);
      }
      default: {
        const VARTYPE want = retShape->Type;
        if (V_VT(&out.v) != want) {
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

}  // namespace brindle::com
