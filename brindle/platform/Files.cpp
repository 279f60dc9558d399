#include <brindle/platform/Files.h>

#include <brindle/object/Error.h>
#include <brindle/text/TextConvert.h>

namespace brindle {

namespace {

// Runs `work`; an error it raises is raised again with the file's name in its description.
template <class Work>
auto NamingTheFile(const std::string& name, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const Error& e) {
    RaiseNamingFile(e, BytesToText(name));
  }
}

}  // namespace

void RaiseNamingFile(const Error& e, std::u16string_view path) {
  // The platform's description, when it has one of its own, is the system's reason.
  std::u16string what(path);
  if (!e.Description().empty() && e.Description() != Error::StandardDescription(e.Number()))
    what += u" (" + e.Description() + u")";
  RaiseForFile(e.Number(), what);
}

std::string ReadFileBytes(const std::string& path) {
  return NamingTheFile(path, [&] { return internal::ReadFileBytes(path); });
}

void MakeFolders(const std::string& folder) {
  NamingTheFile(folder, [&] { internal::MakeFolders(folder); });
}

void ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  NamingTheFile(path, [&] { internal::ReplaceWholeFile(path, bytes); });
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  NamingTheFile(path, [&] { internal::AppendToFile(path, bytes); });
}

}  // namespace brindle
