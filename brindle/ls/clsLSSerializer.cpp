/*
 * Turns a node or a document into markup and delivers it as a string, into an output holder or to
 * a file. Markup is the one source of text: WriteToString and WriteToOutput pass on its UTF-16
 * result, WriteToBytes encodes it and counts what the encoding cannot hold, and WriteToURI writes
 * those bytes. The setter refuses unknown labels, but a label set through Options is kept as it
 * is, and WriteToBytes refuses it then.
 */
#include <brindle/ls/clsLSSerializer.h>

#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsElement.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/text/Encoding.h>
#include <brindle/text/TextConvert.h>

#include <brindle/platform/Charset.h>
#include <brindle/platform/Files.h>

#include <string>

namespace brindle {

std::u16string clsLSSerializer::Markup(const Ref<Object>& NodeArg, std::vector<std::pair<size_t, size_t>>* raw) {
  // The node is asked for its markup by name, as any object offering these members would be; a choice of form
  // and the raw stretches only the library's own views understand.
  auto innerHTML = [this, raw](const Ref<Object>& node) {
    // The library's own InnerHTML, with the chosen form and raw stretches, is used only for the
    // browser or HTML5 forms or when stretches are wanted; otherwise even a library element is
    // asked by name.
    if (options_.BrowserCompatible || options_.Html5 || raw)
      if (Ref<clsElement> view = RefCast<clsElement>(node)) return view->InnerHTML(options_, raw);
    return CallByName(node, u"InnerHTML", CallKind::Get).ToString();
  };
  if (RefCast<clsElement>(NodeArg)) return innerHTML(NodeArg);
  if (RefCast<clsDocument>(NodeArg))
    return innerHTML(CallByName(NodeArg, u"DocumentElement", CallKind::Get).ToObject());
  return {};
}

std::u16string clsLSSerializer::WriteToString(const Ref<Object>& NodeArg) try { return Markup(NodeArg, nullptr); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsLSSerializer::OutputEncoding() const try {
  if (options_.OutputEncoding.empty()) return {};
  const encoding::EncodingId id = encoding::FromLabel(ToUtf8(options_.OutputEncoding));
  if (id == encoding::Enc_Count) return options_.OutputEncoding;  // set through Options; refused when writing
  return FromUtf8(encoding::Name(id));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsLSSerializer::OutputEncoding(std::u16string_view value) try {
  if (!value.empty() && encoding::FromLabel(ToUtf8(value)) == encoding::Enc_Count)
    Raise(ErrorNumber::InvalidCall, u"No encoding has that name");
  options_.OutputEncoding = value;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string clsLSSerializer::WrittenEncoding() const try {
  const encoding::EncodingId id =
      options_.OutputEncoding.empty() ? encoding::Enc_UTF_8 : encoding::FromLabel(ToUtf8(options_.OutputEncoding));
  // A label that names no encoding reads as empty here, where WriteToBytes raises for it.
  if (id == encoding::Enc_Count) return {};
  return FromUtf8(encoding::Name(encoding::ForOutput(id)));
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::string clsLSSerializer::WriteToBytes(const Ref<Object>& NodeArg) try {
  encoding::EncodingId id = encoding::Enc_UTF_8;
  if (!options_.OutputEncoding.empty()) {
    id = encoding::FromLabel(ToUtf8(options_.OutputEncoding));
    if (id == encoding::Enc_Count) Raise(ErrorNumber::InvalidCall, u"No encoding has that name");
  }
  id = encoding::ForOutput(id);
  // Cleared before the markup is made, so a write that fails leaves both counts at 0 rather than
  // the previous write's.
  unencodable_ = unencodableRaw_ = 0;
  // UTF-8 needs no references, so no raw stretches are gathered and both counts stay 0.
  if (id == encoding::Enc_UTF_8) return ToUtf8(Markup(NodeArg, nullptr));  // holds every character
  std::vector<std::pair<size_t, size_t>> raw;
  const std::u16string text = Markup(NodeArg, &raw);
  std::vector<size_t> referenced;
  std::string bytes;
  EncodeText(id, text, bytes, &referenced);
  unencodable_ = referenced.size();
  // Both lists are in the order of the text.
  size_t span = 0;
  // Stretches cover [first, second). Example: stretches (10,20) and (30,40) with references at 5,
  // 15, 25 and 35 count 15 and 35, giving 2.
  for (const size_t at : referenced) {
    while (span < raw.size() && raw[span].second <= at) ++span;
    unencodableRaw_ += span < raw.size() && raw[span].first <= at;
  }
  return bytes;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsLSSerializer::WriteToOutput(const Ref<Object>& NodeArg, const Ref<clsLSOutput>& objOutput) try {
  // With a null holder the markup is never built, so the node's errors are not raised either.
  if (objOutput) objOutput->ByteStream(WriteToString(NodeArg));
  return 0;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t clsLSSerializer::WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend) try {
  // The bytes are made first, so an encoding or node error is raised before the name is checked or
  // any folder or file is touched.
  const std::string bytes = WriteToBytes(NodeArg);
  std::string path = ToUtf8(Uri);
  if (path.empty() || path.find('\0') != std::string::npos) RaiseForFile(ErrorNumber::BadFileName, Uri);
  if (path.back() == '/' || path.back() == '\\')
    RaiseForFile(ErrorNumber::BadFileName, Uri);  // names a folder, not a file
  const size_t slash = path.find_last_of("/\\");
  // A folder that cannot be made fails the write of this file: the error names the file.
  try {
    // The folder part ends before the last separator: "a/b/c.txt" gives "a/b", "/c.txt" keeps the
    // root "/", and a bare name gives an empty string.
    internal::MakeFolders(slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash));
  } catch (const Error& e) {
    RaiseNamingFile(e, Uri);
  }
  if (bAppend) {
    AppendToFile(path, bytes);
  } else {
    ReplaceWholeFile(path, bytes);
  }
  return 0;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
