#include <brindle/ls/clsLSSerializer.h>

#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsElement.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/object/Error.h>
#include <brindle/object/MemberLists.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/text/TextConvert.h>

#include <brindle/platform/Files.h>

#include <iterator>
#include <string>

namespace brindle {

std::u16string clsLSSerializer::WriteToString(const Ref<Object>& NodeArg) try {
  // The node is asked for its markup by name, as any object offering these members would be; a choice of form
  // only the library's own views understand.
  auto innerHTML = [this](const Ref<Object>& node) {
    if (options_.BrowserCompatible || options_.Html5)
      if (Ref<clsElement> view = RefCast<clsElement>(node)) return view->InnerHTML(options_);
    return CallByName(node, u"InnerHTML", CallKind::Get).ToString();
  };
  if (RefCast<clsElement>(NodeArg)) return innerHTML(NodeArg);
  if (RefCast<clsDocument>(NodeArg))
    return innerHTML(CallByName(NodeArg, u"DocumentElement", CallKind::Get).ToObject());
  return {};
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsLSSerializer::WriteToOutput(const Ref<Object>& NodeArg, const Ref<clsLSOutput>& objOutput) try {
  if (objOutput) objOutput->ByteStream(WriteToString(NodeArg));
  return 0;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsLSSerializer::WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend) try {
  const std::string bytes = ToUtf8(WriteToString(NodeArg));
  std::string path = ToUtf8(Uri);
  if (path.empty() || path.find('\0') != std::string::npos) RaiseForFile(ErrorNumber::BadFileName, Uri);
  if (path.back() == '/' || path.back() == '\\')
    RaiseForFile(ErrorNumber::BadFileName, Uri);  // names a folder, not a file
  const size_t slash = path.find_last_of("/\\");
  // A folder that cannot be made fails the write of this file: the error names the file.
  try {
    internal::MakeFolders(slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash));
  } catch (const Error& e) {
    RaiseForFile(e.Number(), Uri);
  }
  if (bAppend) {
    AppendToFile(path, bytes);
  } else {
    ReplaceWholeFile(path, bytes);
  }
  return 0;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

namespace {

constexpr MemberRow kSerializerMembers[] = {BRINDLE_MEMBERS_clsLSSerializer};
constexpr MemberTable kSerializerTable{kSerializerMembers, std::size(kSerializerMembers)};

}  // namespace

const MemberTable* clsLSSerializer::Members() const noexcept { return &kSerializerTable; }

}  // namespace brindle
