// The class table and the server's state: the public classes and their identifiers, the count of live objects
// and locks, error information for the calling thread, and the type library embedded in the DLL.

#include <brindle/component/win32/Dispatch.h>

#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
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

#include <atomic>

// The identifiers that widl writes from Brindle.idl (Brindle_i.c). Its header is not included: its C names for
// the enumerations would meet the system's own of the same names.
#define BRINDLE_CLASS_IDS(NAME, APPOBJECT) \
  extern "C" const CLSID CLSID_##NAME;     \
  extern "C" const IID IID__##NAME;
BRINDLE_PUBLIC_CLASSES(BRINDLE_CLASS_IDS)
#undef BRINDLE_CLASS_IDS
extern "C" const GUID LIBID_Brindle;

namespace brindle::com {

HMODULE g_module = nullptr;

#define BRINDLE_CLASS_ENTRY(NAME, APPOBJECT) {L"" #NAME, &CLSID_##NAME, &IID__##NAME, &typeid(NAME)},
const ClassEntry kClasses[] = {BRINDLE_PUBLIC_CLASSES(BRINDLE_CLASS_ENTRY)};
#undef BRINDLE_CLASS_ENTRY
const GUID& kLibraryId = LIBID_Brindle;

const ClassEntry* ClassOf(const Object& object) noexcept {
  for (const ClassEntry& c : kClasses)
    if (*c.Type == typeid(object)) return &c;
  return nullptr;
}

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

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

HRESULT ReportError(int32_t number, const std::u16string& description) noexcept {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    create->SetSource(const_cast<LPOLESTR>(L"Brindle"));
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

ITypeLib* LoadOwnTypeLibrary() noexcept {
  wchar_t path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(g_module, path, MAX_PATH)) return nullptr;
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) return nullptr;
  return lib;
}

}  // namespace brindle::com
