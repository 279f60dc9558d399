// The in-process component server: the entry routine, class factories, registration and the unload test.

#include <brindle/component/win32/Dispatch.h>

#include <brindle/component/CreateObject.h>
#include <brindle/object/Error.h>

// <windows.h> comes before the other system headers.
// clang-format off
#include <windows.h>
#include <olectl.h>
// clang-format on

#include <array>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace brindle::com {
namespace {

// Joined to a class name to form its programmatic identifier; CreateInstance builds the same
// string, so a factory creates through CreateObject and gives what CreateObject gives for that
// name.
constexpr const wchar_t* kProgIdPrefix = L"Brindle.";

std::wstring GuidText(const GUID& g) {
  wchar_t text[40] = {};
  // The braced form is 38 characters plus the terminator, so 40 is enough; on failure the text
  // stays empty.
  StringFromGUID2(g, text, 40);
  return text;
}

// GetModuleFileNameW returns the buffer size when the path is cut short, so a result below the
// size means the whole path fit, and otherwise the buffer doubles. Zero means failure and gives an
// empty path.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Creates the key and any missing parents under HKEY_CLASSES_ROOT and writes a REG_SZ; a null name
// writes the key's default value. The size counts the terminator: "Apartment" takes 10 wchar_t, or
// 20 bytes.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// Creates the library's objects of one class for the component services. One static factory per class: a
// factory is not counted as a live object (only LockServer keeps the library loaded, as COM asks of clients
// that keep a factory), so a client that never releases a factory does not keep the library from unloading.
class Factory final : public IClassFactory {
 public:
  explicit constexpr Factory(size_t index) : index_(index) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The counts are constant because each factory is a static element of g_factories and is never
  // deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      const std::wstring progId = std::wstring(kProgIdPrefix) + kClasses[index_].Name;
      IDispatch* object = Wrap(CreateObject(std::u16string(progId.begin(), progId.end())));
      // QueryInterface adds the caller's reference, so releasing Wrap's leaves exactly one; if it
      // fails, the release drops the new wrapper.
      const HRESULT hr = object->QueryInterface(riid, out);
      object->Release();
      return hr;
    } catch (const Error& e) {
      return ReportError(e.Number(), e.Description());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    CountLock(lock != FALSE);
    return S_OK;
  }

 private:
  size_t index_;
};

// Factory has no default constructor, so the pack builds one per index, and element i gets index
// i.
template <size_t... I>
std::array<Factory, sizeof...(I)> MakeFactories(std::index_sequence<I...>) {
  return {Factory(I)...};
}

// The factory of kClasses[i] is g_factories[i].
std::array<Factory, kClassCount> g_factories = MakeFactories(std::make_index_sequence<kClassCount>{});

// The type library's version as the registry writes it: "MAJOR.MINOR".
std::wstring TypeLibraryVersion() {
  return std::to_wstring(kTypeLibraryMajor) + L"." + std::to_wstring(kTypeLibraryMinor);
}

}  // namespace
}  // namespace brindle::com

using namespace brindle::com;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The class ID is matched against kClasses in order, and the factory checks the interface asked
  // for.
  for (size_t i = 0; i < kClassCount; ++i)
    if (IsEqualCLSID(clsid, *kClasses[i].ClassId)) return g_factories[i].QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return CanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  const std::wstring path = ModulePath();
  // Without the module path there is nothing to register.
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring library = GuidText(kLibraryId);
  const std::wstring version = TypeLibraryVersion();
  for (size_t i = 0; i < kClassCount; ++i) {
    const ClassEntry& c = kClasses[i];
    const std::wstring progId = std::wstring(kProgIdPrefix) + c.Name;
    const std::wstring clsid = GuidText(*c.ClassId);
    const std::wstring key = L"CLSID\\" + clsid;
    // Gives each class a ProgID key naming its CLSID and a CLSID key naming the module, apartment
    // threading, type library and version. The chain stops at the first failed write, and keys
    // already written for earlier classes stay.
    const bool ok = SetValue(progId, nullptr, c.Name) && SetValue(progId + L"\\CLSID", nullptr, clsid) &&
                    SetValue(key, nullptr, c.Name) && SetValue(key + L"\\ProgID", nullptr, progId) &&
                    SetValue(key + L"\\InprocServer32", nullptr, path) &&
                    SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
                    SetValue(key + L"\\TypeLib", nullptr, library) && SetValue(key + L"\\Version", nullptr, version);
    if (!ok) return SELFREG_E_CLASS;
  }
  ITypeLib* lib = nullptr;
  // REGKIND_REGISTER registers the type library held in the module at that path.
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &lib))) return SELFREG_E_TYPELIB;
  lib->Release();
  return S_OK;
}

STDAPI DllUnregisterServer() {
  HRESULT result = S_OK;
  for (size_t i = 0; i < kClassCount; ++i) {
    const ClassEntry& c = kClasses[i];
    const std::wstring progId = std::wstring(kProgIdPrefix) + c.Name;
    const std::wstring key = L"CLSID\\" + GuidText(*c.ClassId);
    // RegDeleteTreeW empties each key, and RegDeleteKeyW then removes the key itself. A missing
    // key counts as success, so unregistering twice returns S_OK.
    for (const std::wstring& k : {progId, key}) {
      const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, k.c_str());
      if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) RegDeleteKeyW(HKEY_CLASSES_ROOT, k.c_str());
      else result = SELFREG_E_CLASS;
    }
  }
  const HRESULT hr = UnRegisterTypeLib(kLibraryId, brindle::kTypeLibraryMajor, brindle::kTypeLibraryMinor,
                                       brindle::kTypeLibraryLocale, SYS_WIN64);
  // TYPE_E_REGISTRYACCESS is not counted as a failure, and a class failure already recorded keeps
  // its code.
  if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && result == S_OK) result = SELFREG_E_TYPELIB;
  return result;
}
