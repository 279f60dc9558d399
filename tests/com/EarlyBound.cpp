// An early-bound client: calls the component through the entry points of its dual interfaces, as declared in the
// header that widl makes from the type library, and through IDispatch with bad input. Prints a summary line.

// The system's XML header declares a class DOMDocument, which the library's enumeration NodeType names as a
// constant; this client needs nothing from that header, so it is kept out.
#define __msxml_h__
// <windows.h> comes before the other system headers.
// clang-format off
#include <windows.h>
#include <ole2.h>
#include <activscp.h>
#include <ocidl.h>
#include <oleauto.h>
// clang-format on

#include "Brindle.h"
#include "Brindle_i.c"

#include <cstdio>
#include <cwchar>

namespace {

// Tallies of the checks; main prints them and returns 1 when any check failed.
int passed = 0, failed = 0;

// Records one check: counts it as passed or failed, and prints the name of each failure so the
// summary line can be traced back.
void Check(const char* name, bool ok) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", name);
  }
}

// A null BSTR never matches, so a getter that fails to set its output counts as a mismatch even
// when `text` is empty.
bool Same(BSTR b, const wchar_t* text) { return b && std::wcscmp(b, text) == 0; }

// A client object that offers no IDispatch: the library must refuse it where it expects an object.
struct Bare : IUnknown {
  // The reference count starts at 1 for the test's own hold, and Release never frees the stack
  // object. The test can then read `refs` afterwards to see whether the library balanced each
  // AddRef with a Release.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// A minimal host for a script engine: enough to run a script that creates the library's objects by name.
struct Site : IActiveScriptSite {
  // Like Bare, a stack object whose count only records balance; `error` is set by OnScriptError
  // and turns a finished run into a failure in RunScript.
  LONG refs = 1;
  bool error = false;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, __uuidof(IActiveScriptSite))) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
  // No named items are offered, so scripts reach the library only through CreateObject or new
  // ActiveXObject.
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError*) override {
    error = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }
};

// Runs `code` in the script engine `engine`; true when it ran to its end without an error.
bool RunScript(const CLSID& engine, const wchar_t* code) {
  // The chain of SUCCEEDED calls stops at the first failure. The cleanup below then closes and
  // releases only what was actually obtained.
  IActiveScript* script = nullptr;
  IActiveScriptParse* parse = nullptr;
  Site site;
  bool ok = SUCCEEDED(CoCreateInstance(engine, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                       reinterpret_cast<void**>(&script))) &&
            SUCCEEDED(script->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parse))) &&
            SUCCEEDED(parse->InitNew()) && SUCCEEDED(script->SetScriptSite(&site)) &&
            SUCCEEDED(parse->ParseScriptText(code, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                                             nullptr)) &&
            SUCCEEDED(script->SetScriptState(SCRIPTSTATE_CONNECTED));
  // Close comes before the Releases so the engine drops the objects the script still holds. The
  // unload checks after each run depend on those references being gone.
  if (script) script->Close();
  if (parse) parse->Release();
  if (script) script->Release();
  // A script error reported through the site fails the run even when every call returned success.
  return ok && !site.error;
}

// Scripts that walk, filter and hand objects back and forth; afterwards every reference must be released. (User
// data that holds a view of its own document would keep that document alive: the view holds its document. The
// JScript run walks by index: Wine 8's JScript never releases an Enumerator object, and with it the library's
// IEnumVARIANT, even over an empty list; VBScript's For Each releases it.)
const CLSID kVBScript = {0xB54F3741, 0x5B07, 0x11CF, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};
// Both engines are created by these class identifiers in RunScript.
const CLSID kJScript = {0xF414C260, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};
// Handler serves as a user-data handler and Filter as a parser filter. WhatToShow -1 and the 1s
// returned by AcceptNode and StartElement let every node through. On Error Resume Next lets the
// last three lines fail as intended (appending the factory, appending a script object that is not
// a node, reading an unknown member) without raising a script error.
const wchar_t* const kVBScriptCode =
    L"Class Handler\n"
    L"  Public Sub Handle(op, key, data, src, dst)\n"
    L"  End Sub\n"
    L"End Class\n"
    L"Class Filter\n"
    L"  Public Property Get WhatToShow\n"
    L"    WhatToShow = -1\n"
    L"  End Property\n"
    L"  Public Function AcceptNode()\n"
    L"    AcceptNode = 1\n"
    L"  End Function\n"
    L"  Public Function StartElement(node)\n"
    L"    StartElement = 1\n"
    L"  End Function\n"
    L"End Class\n"
    L"Set ls = CreateObject(\"Brindle.clsImplementationLS\")\n"
    L"Set parser = ls.CreateLSParser(1, \"\")\n"
    L"Set parser.Filter = New Filter\n"
    L"Set inp = ls.CreateLSInput()\n"
    L"inp.StringData = \"<p a=1 b=2>x<b>y</b><!--z--></p>\"\n"
    L"Set doc = parser.Parse(inp)\n"
    L"Set p = doc.GetElementByIndex(1)\n"
    L"For Each n In p.ChildNodes\n"
    L"  p.SetUserData n.NodeName, New Handler, New Handler\n"
    L"Next\n"
    L"For Each a In p.Attributes\n"
    L"  s = s & a.Name\n"
    L"Next\n"
    L"Set c = p.CloneNode(True)\n"
    L"Set ctx = doc\n"
    L"Set r = parser.ParseWithContext(inp, ctx, 2)\n"
    L"On Error Resume Next\n"
    L"p.AppendChild ls\n"
    L"p.AppendChild New Handler\n"
    L"x = p.NoSuchMember\n";
// Lenght is the last index, not the count, so the loop runs to it inclusively. Setting the filter
// to null at the end drops the library's reference to the script's filter object.
const wchar_t* const kJScriptCode =
    L"var ls = new ActiveXObject('Brindle.clsImplementationLS');\n"
    L"var parser = ls.CreateLSParser(1, '');\n"
    L"parser.Filter = { WhatToShow: -1, AcceptNode: function () { return 1; }, StartElement: function (n) { return 1; "
    L"} };\n"
    L"var input = ls.CreateLSInput();\n"
    L"input.StringData = '<ul a=1><li>one</li><li>two</li></ul>';\n"
    L"var doc = parser.Parse(input);\n"
    L"var ul = doc.GetElementByIndex(1);\n"
    L"var items = ul.ChildNodes;\n"
    L"for (var i = 0; i <= items.Lenght; i++) ul.SetUserData(items.Item(i).NodeName, { n: 1 }, { Handle: function () "
    L"{} });\n"
    L"ul.Attributes.Item(0).Value;\n"
    L"try { ul.AppendChild({}); } catch (err) {}\n"
    L"parser.Filter = null;\n";

// EXCEPINFO starts zeroed, so the three SysFreeString calls free only strings the callee filled
// in; freeing null does nothing.
HRESULT CallByDispatch(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  DISPPARAMS params{args, nullptr, count, 0};
  EXCEPINFO excep{};
  UINT argError = 0;
  const HRESULT hr = d->Invoke(id, IID_NULL, 0, flags, &params, result, &excep, &argError);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

void Run() {
  _clsImplementationLS* ls = nullptr;
  // Creating the factory loads Brindle.dll. The DllCanUnloadNow lookup further down depends on
  // that module being loaded.
  HRESULT hr = CoCreateInstance(CLSID_clsImplementationLS, nullptr, CLSCTX_INPROC_SERVER, IID__clsImplementationLS,
                                reinterpret_cast<void**>(&ls));
  Check("create the factory", SUCCEEDED(hr) && ls);
  if (!ls) return;
  LONG mode = 1;
  BSTR schema = SysAllocString(L"");
  _clsParser* parser = nullptr;
  _clsLSInput* input = nullptr;
  // Mode and schema are passed by pointer because the interface takes them by reference.
  Check("CreateLSParser", SUCCEEDED(ls->CreateLSParser(&mode, &schema, &parser)) && parser);
  Check("CreateLSInput", SUCCEEDED(ls->CreateLSInput(&input)) && input);
  BSTR markup = SysAllocString(L"<p id=a>Hello <b>world</b></p>");
  input->put_StringData(markup);
  _clsDocument* doc = nullptr;
  Check("Parse", SUCCEEDED(parser->Parse(&input, &doc)) && doc);

  _clsElement* p = nullptr;
  BSTR name = nullptr;
  // Index 0 is the document node, so index 1 is the first element, the p.
  Check("GetElementByIndex", SUCCEEDED(doc->GetElementByIndex(1, &p)) && p);
  Check("NodeName", SUCCEEDED(p->get_NodeName(&name)) && Same(name, L"p"));
  SysFreeString(name);
  LONG kind = 0;
  Check("NodeType", SUCCEEDED(p->get_NodeType(&kind)) && kind == 1);
  BSTR html = nullptr;
  Check("OuterHTML", SUCCEEDED(p->get_OuterHTML(&html)) && Same(html, L"<p id=\"a\">Hello <b>world</b></p>"));
  SysFreeString(html);

  IProvideClassInfo* classInfo = nullptr;
  ITypeInfo* coclass = nullptr;
  BSTR className = nullptr;
  Check("the object names its class",
        SUCCEEDED(p->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo))) &&
            SUCCEEDED(classInfo->GetClassInfo(&coclass)) &&
            SUCCEEDED(coclass->GetDocumentation(MEMBERID_NIL, &className, nullptr, nullptr, nullptr)) &&
            Same(className, L"clsElement"));
  SysFreeString(className);
  if (coclass) coclass->Release();
  if (classInfo) classInfo->Release();

  _clsDocument* owner = nullptr;
  // Asking twice for the same document must return the identical interface pointer, not a new
  // wrapper.
  Check("the owner document is the same interface pointer", SUCCEEDED(p->get_OwnerDocument(&owner)) && owner == doc);
  if (owner) owner->Release();

  _clsNodeList* children = nullptr;
  LONG last = -2;
  Check("ChildNodes", SUCCEEDED(p->get_ChildNodes(&children)) && children);
  // Lenght reports the last index: the p has two children (the text "Hello " and the b), so it is
  // 1.
  Check("Lenght", SUCCEEDED(children->get_Lenght(&last)) && last == 1);
  IUnknown* unknown = nullptr;
  IEnumVARIANT* e = nullptr;
  Check("NewEnum gives IEnumVARIANT",
        SUCCEEDED(children->get_NewEnum(&unknown)) && unknown &&
            SUCCEEDED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e))));
  if (unknown) unknown->Release();
  if (e) {
    // Three slots for two children; fetched starts at 9 so the check also proves Next wrote it,
    // and S_FALSE marks the short batch.
    VARIANT items[3];
    for (VARIANT& v : items) VariantInit(&v);
    ULONG fetched = 9;
    Check("Next of three on two", e->Next(3, items, &fetched) == S_FALSE && fetched == 2 &&
                                      V_VT(&items[0]) == VT_DISPATCH && V_VT(&items[1]) == VT_DISPATCH);
    for (VARIANT& v : items) VariantClear(&v);
    // After Reset and Skip(1) the enumerator stands at the second child; the clone must start from
    // there and yield exactly one item.
    Check("Reset", e->Reset() == S_OK);
    Check("Skip", e->Skip(1) == S_OK);
    IEnumVARIANT* copy = nullptr;
    Check("Clone", SUCCEEDED(e->Clone(&copy)) && copy);
    if (copy) {
      fetched = 9;
      Check("a clone goes on from the same place", copy->Next(1, items, &fetched) == S_OK && fetched == 1);
      VariantClear(&items[0]);
      copy->Release();
    }
    e->Release();
  }
  children->Release();

  // Failures come back as 0x800A0000 | n with error information.
  BSTR part = nullptr;
  // A negative offset is refused. The resulting HRESULT is 0x800A0000 with error number 5 in the
  // low bits.
  hr = p->SubstringData(-1, 1, &part);
  Check("a member's error is 0x800A0005", hr == static_cast<HRESULT>(0x800A0005));
  IErrorInfo* info = nullptr;
  BSTR source = nullptr;
  Check("error information names the source",
        GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetSource(&source)) && Same(source, L"Brindle"));
  SysFreeString(source);
  if (info) info->Release();

  // Bad input through IDispatch::Invoke fails and changes nothing.
  IDispatch* d = p;
  VARIANT result;
  VariantInit(&result);
  Check("an unknown identifier",
        CallByDispatch(d, 0x7777, DISPATCH_METHOD, nullptr, 0, &result) == DISP_E_MEMBERNOTFOUND);
  Check("no parameters at all",
        d->Invoke(0x6803000A, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &result, nullptr, nullptr) == E_INVALIDARG);
  Check("a wrong count", CallByDispatch(d, 0x60030013, DISPATCH_METHOD, nullptr, 0, &result) == DISP_E_BADPARAMCOUNT);
  Bare bare;
  VARIANT arg;
  V_VT(&arg) = VT_UNKNOWN;
  V_UNKNOWN(&arg) = &bare;
  // The library must ask Bare for IDispatch, fail to get it, and refuse the call. The next check
  // proves any reference it took was given back.
  Check("an object without IDispatch", FAILED(CallByDispatch(d, 0x60030013, DISPATCH_METHOD, &arg, 1, &result)));
  Check("the foreign object was released", bare.refs == 1);
  // A VT_RECORD argument is refused as a type mismatch before the null record pointer could be
  // used.
  V_VT(&arg) = VT_RECORD;
  V_RECORD(&arg) = nullptr;
  Check("a kind of value the library has none for",
        CallByDispatch(d, 0x60030013, DISPATCH_METHOD, &arg, 1, &result) == DISP_E_TYPEMISMATCH);
  V_VT(&arg) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&arg) = nullptr;
  Check("a null reference", FAILED(CallByDispatch(d, 0x60030013, DISPATCH_METHOD, &arg, 1, &result)));
  // Any named argument is refused, whatever its identifier.
  DISPID named = 7;
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 1;
  DISPPARAMS withNames{&arg, &named, 1, 1};
  Check("named arguments", d->Invoke(0x6003002E, IID_NULL, 0, DISPATCH_METHOD, &withNames, &result, nullptr, nullptr) ==
                               DISP_E_NONAMEDARGS);
  // Arrays: a claim that does not match the array, and an array of two dimensions, are refused.
  SAFEARRAYBOUND bound{2, 0};
  // The VARIANT claims an array of VT_I2 while the array holds VARIANTs. The library must see the
  // mismatch and not read the elements as shorts.
  SAFEARRAY* variants = SafeArrayCreate(VT_VARIANT, 1, &bound);
  V_VT(&arg) = VT_ARRAY | VT_I2;
  V_ARRAY(&arg) = variants;
  Check("an array that is not what the VARIANT says",
        FAILED(CallByDispatch(doc, 0x60030003, DISPATCH_METHOD, &arg, 1, &result)));
  SafeArrayDestroy(variants);
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, square);
  V_VT(&arg) = VT_ARRAY | VT_I4;
  V_ARRAY(&arg) = grid;
  Check("an array of two dimensions", FAILED(CallByDispatch(doc, 0x60030003, DISPATCH_METHOD, &arg, 1, &result)));
  SafeArrayDestroy(grid);
  // Two elements with lower bound 5, so the valid indexes are 5 and 6. The library must honour the
  // lower bound and return a list object.
  SAFEARRAYBOUND from5{2, 5};
  SAFEARRAY* indexes = SafeArrayCreate(VT_I4, 1, &from5);
  LONG at = 5, value = 1;
  SafeArrayPutElement(indexes, &at, &value);
  at = 6;
  value = 2;
  SafeArrayPutElement(indexes, &at, &value);
  V_ARRAY(&arg) = indexes;
  Check("an array with its lower bound makes a list",
        SUCCEEDED(CallByDispatch(doc, 0x60030003, DISPATCH_METHOD, &arg, 1, &result)) && V_VT(&result) == VT_DISPATCH);
  // Clearing the result releases the list. Otherwise it would keep the library loaded and fail the
  // unload checks below.
  VariantClear(&result);
  SafeArrayDestroy(indexes);

  // None of the refused calls above may have altered the tree, so the markup must be unchanged.
  html = nullptr;
  Check("nothing changed", SUCCEEDED(p->get_OuterHTML(&html)) && Same(html, L"<p id=\"a\">Hello <b>world</b></p>"));
  SysFreeString(html);

  // DllCanUnloadNow reports S_FALSE while any object is alive and S_OK once none are. If the
  // module or export is missing, canUnload is null and every unload check fails.
  typedef HRESULT(STDAPICALLTYPE * CanUnload)();
  const auto canUnload = reinterpret_cast<CanUnload>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Brindle.dll"), "DllCanUnloadNow")));
  Check("objects alive: the library stays", canUnload && canUnload() == S_FALSE);
  // Every interface and string obtained in Run is released here; one missed Release would make the
  // next check fail.
  p->Release();
  doc->Release();
  input->Release();
  parser->Release();
  ls->Release();
  SysFreeString(markup);
  SysFreeString(schema);
  Check("every reference released: the library may unload", canUnload && canUnload() == S_OK);

  // Each script run must leave no object behind, so the unload check repeats after each engine.
  Check("a VBScript run", RunScript(kVBScript, kVBScriptCode));
  Check("after the VBScript run the library may unload", canUnload && canUnload() == S_OK);
  Check("a JScript run", RunScript(kJScript, kJScriptCode));
  Check("after the JScript run the library may unload", canUnload && canUnload() == S_OK);
}

}  // namespace

int main() {
  // If COM cannot start, nothing can run; this is reported as a single failure in the same summary
  // format.
  if (FAILED(CoInitialize(nullptr))) {
    std::printf("EarlyBound: 0 passed, 1 failed\n");
    return 1;
  }
  Run();
  CoUninitialize();
  std::printf("EarlyBound: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
