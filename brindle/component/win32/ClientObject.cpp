// The caller's objects seen as library objects: a client's IDispatch (a filter, user data, a handler, a script
// object) called by name through the same Object interface as the library's own classes.

#include <brindle/component/win32/Dispatch.h>

#include <dispex.h>

#include <brindle/object/Error.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace brindle::com {
namespace {

// A client's object seen as a library object: members are found with IDispatchEx::GetDispID first (script
// engines answer only that) and IDispatch::GetIDsOfNames otherwise, and called through IDispatch::Invoke.
class ClientObject final : public Object {
 public:
  ClientObject(IDispatch* dispatch, IUnknown* identity) : dispatch_(dispatch), identity_(identity) {
    dispatch_->AddRef();
  }
  ~ClientObject() override;

  IDispatch* Dispatch() const noexcept { return dispatch_; }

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
    std::unique_ptr<VARIANT[]> values(new VARIANT[n ? n : 1]);
    for (size_t i = 0; i < n; ++i) VariantInit(&values[i]);
    struct Clear {
      VARIANT* v;
      size_t n;
      ~Clear() {
        for (size_t i = 0; i < n; ++i) VariantClear(&v[i]);
      }
    } clear{values.get(), n};
    for (size_t i = 0; i < n; ++i) ToVariant(args[i], &values[n - 1 - i]);  // arguments travel last first
    DISPPARAMS params{values.get(), nullptr, static_cast<UINT>(n), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A read is asked as a property read: JScript would call a property that holds a function. A call is asked
    // as either, as VBScript does, so a script function answers both.
    WORD flags = kind == CallKind::Get ? DISPATCH_PROPERTYGET : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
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
      hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.v, &excep, &argError);
    }
    if (SUCCEEDED(hr)) return FromVariant(result.v);
    std::u16string description = FromBstr(excep.bstrDescription);
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION) {
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      code = excep.scode ? excep.scode : static_cast<HRESULT>(FailureCode(excep.wCode));
      description = FromBstr(excep.bstrDescription);
    }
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
    if ((static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x800A0000u) Raise(code & 0xFFFF, description);
    Raise(ErrorNumber::InvalidCall, description);
  }

 private:
  IDispatch* dispatch_;
  IUnknown* identity_;
};

// The client objects of the calling thread that a library object stands for, by identity: one library object
// each.
std::unordered_map<const IUnknown*, ClientObject*>& ThreadClients() {
  // Never destroyed: a library object that outlives its thread's exit may still leave the map.
  thread_local auto* clients = new std::unordered_map<const IUnknown*, ClientObject*>;
  return *clients;
}

ClientObject::~ClientObject() {
  ThreadClients().erase(identity_);
  dispatch_->Release();
}

}  // namespace

IDispatch* ClientDispatchOf(const Object& object) noexcept {
  const auto* client = dynamic_cast<const ClientObject*>(&object);
  return client ? client->Dispatch() : nullptr;
}

Ref<Object> ClientObjectFor(IUnknown* unknown, IUnknown* identity) {
  auto& clients = ThreadClients();
  if (auto it = clients.find(identity); it != clients.end()) return Ref<Object>(it->second);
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
  dispatch->Release();
  clients.emplace(identity, client.get());
  return client;
}

}  // namespace brindle::com
