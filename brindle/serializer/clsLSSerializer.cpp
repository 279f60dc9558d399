/*
 * Turns a node into markup and delivers it as a string, into an output object's ByteStream, or
 * into a file; the output and file writers both start from WriteToString. Writing a file first
 * creates any missing folders. It then either appends to the target or replaces it through a
 * temporary file renamed over it, and any failure is raised as a file error that names the target.
 */
#include <brindle/serializer/clsLSSerializer.h>

#include <brindle/document/clsDocument.h>
#include <brindle/node/clsElement.h>
#include <brindle/object/Error.h>
#include <brindle/serializer/clsLSOutput.h>
#include <brindle/support/TextConvert.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

std::u16string clsLSSerializer::WriteToString(const Ref<Object>& NodeArg) {
  // The node is asked for its markup by name, as any object offering these members would be; a choice of form
  // only the library's own views understand.
  auto innerHTML = [this](const Ref<Object>& node) {
    // The serializer's options reach the markup only with BrowserCompatible and a library element;
    // otherwise they play no part.
    if (options_.BrowserCompatible)
      if (Ref<clsElement> view = RefCast<clsElement>(node)) return view->InnerHTML(options_);
    return CallByName(node, u"InnerHTML", CallKind::Get).ToString();
  };
  // An element writes its own inner markup, and a document writes that of its document element;
  // any other object, or null, gives an empty string.
  if (RefCast<clsElement>(NodeArg)) return innerHTML(NodeArg);
  if (RefCast<clsDocument>(NodeArg)) return innerHTML(CallByName(NodeArg, u"DocumentElement", CallKind::Get).ToObject());
  return {};
}

int32_t clsLSSerializer::WriteToOutput(const Ref<Object>& NodeArg, const Ref<clsLSOutput>& objOutput) {
  // ByteStream receives the markup as text, not as encoded bytes. A null output writes nothing,
  // and 0 is returned either way.
  if (objOutput) objOutput->ByteStream(WriteToString(NodeArg));
  return 0;
}

namespace {

// Every file error names the target, so a caller writing many files can tell which one failed.
[[noreturn]] void RaiseFileError(int error, std::u16string_view target) {
  // ENOENT and ENOTDIR become a missing path, ENAMETOOLONG and EINVAL a bad file name, and every
  // other code a failed file access.
  switch (error) {
    case ENOENT:
    case ENOTDIR: RaiseForFile(ErrorNumber::PathNotFound, target);
    case ENAMETOOLONG:
    case EINVAL: RaiseForFile(ErrorNumber::BadFileName, target);
    default: RaiseForFile(ErrorNumber::PathFileAccess, target);
  }
}

// Makes `folder` and every missing folder above it.
void MakeFolders(const std::string& folder, std::u16string_view target) {
  // Tries each prefix that ends just before a slash, then the whole folder: for "a/b/c" it makes
  // "a", "a/b", "a/b/c". Starting at 1 skips the lone root slash of an absolute path.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // An existing folder is accepted; permission and read-only failures report access, and
    // anything else a missing path.
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    RaiseFileError(errno == EACCES || errno == EROFS ? EACCES : ENOENT, target);
  }
  struct stat st;
  // A last prefix that exists as a file makes mkdir report EEXIST, so it is checked here to be a
  // folder.
  if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) RaiseFileError(ENOENT, target);
}

void WriteAll(int fd, const std::string& bytes, std::u16string_view target) {
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes from `done`; an interrupted call is
  // retried, and a zero-byte write is raised as EIO.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError(n < 0 ? errno : EIO, target);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int32_t clsLSSerializer::WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend) {
  // The markup is converted before the path is checked or any folder is made.
  const std::string bytes = ToUtf8(WriteToString(NodeArg));
  std::string path = ToUtf8(Uri);
  if (path.empty() || path.find('\0') != std::string::npos) RaiseForFile(ErrorNumber::BadFileName, Uri);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.back() == '/') RaiseForFile(ErrorNumber::BadFileName, Uri);  // names a folder, not a file
  const size_t slash = path.find_last_of('/');
  // "/f" keeps "/" as its folder, "a/b/f" gives "a/b", and a bare "f" gives an empty folder, the
  // current one.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  MakeFolders(folder, Uri);

  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) RaiseFileError(EACCES, Uri);
  if (exists && ::access(path.c_str(), W_OK) != 0) RaiseFileError(EACCES, Uri);  // a read-only file stays

  if (bAppend) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileError(errno, Uri);
    try {
      WriteAll(fd, bytes, Uri);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) RaiseFileError(errno, Uri);
    return 0;
  }

  // Written beside the target and renamed over it: the old file is replaced whole or not at all.
  // A short name of its own, so a target whose name is at the length limit can still be replaced.
  std::string temp = (folder.empty() ? std::string() : folder == "/" ? folder : folder + "/") + ".brindle-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) RaiseFileError(errno, Uri);
  try {
    mode_t mode = 0666;
    if (exists) {
      // mkstemp creates the file readable and writable only by its owner. So the mode becomes the
      // old file's permission bits, or for a new file 0666 less the umask, which can only be read
      // by setting it and restoring it.
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode &= ~mask;
    }
    ::fchmod(fd, mode);
    WriteAll(fd, bytes, Uri);
    if (::close(fd) != 0) {
      ::unlink(temp.c_str());
      RaiseFileError(errno, Uri);
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // errno is saved first because unlink may change it.
    const int error = errno;
    ::unlink(temp.c_str());
    RaiseFileError(error, Uri);
  }
  return 0;
}

namespace {

clsLSSerializer& Self(Object& o) { return static_cast<clsLSSerializer&>(o); }

constexpr MemberRow kSerializerMembers[] = {
    {u"NewLine", 0x40030000, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).NewLine(args::NewValue(a).ToString());
         return {};
       }
       return Self(o).NewLine();
     }},
    {u"WriteToURI", 0x60030000, kMethod, 2, 3, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       // A first argument that is not an object becomes null, for which WriteToString gives an
       // empty string.
       const Ref<Object> node = a[0].IsObject() ? a[0].ToObject() : nullptr;
       return Self(o).WriteToURI(node, a[1].ToString(), args::Has(a, 2) && a[2].ToBool());
     }},
    {u"WriteToOutput", 0x60030001, kMethod, 2, 2, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       const Ref<Object> node = a[0].IsObject() ? a[0].ToObject() : nullptr;
       return Self(o).WriteToOutput(node, args::Object<clsLSOutput>(a, 1));
     }},
    {u"WriteToString", 0x60030002, kMethod, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).WriteToString(a[0].IsObject() ? a[0].ToObject() : nullptr);
     }},
};
constexpr MemberTable kSerializerTable{kSerializerMembers, std::size(kSerializerMembers)};

}  // namespace

const MemberTable* clsLSSerializer::Members() const noexcept { return &kSerializerTable; }

}  // namespace brindle
