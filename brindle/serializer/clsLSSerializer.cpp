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
  // The node is asked for its markup by name, as any object offering these members would be.
  if (RefCast<clsElement>(NodeArg)) return CallByName(NodeArg, u"InnerHTML", CallKind::Get).ToString();
  if (RefCast<clsDocument>(NodeArg)) {
    const Ref<Object> root = CallByName(NodeArg, u"DocumentElement", CallKind::Get).ToObject();
    return CallByName(root, u"InnerHTML", CallKind::Get).ToString();
  }
  return {};
}

int32_t clsLSSerializer::WriteToOutput(const Ref<Object>& NodeArg, const Ref<clsLSOutput>& objOutput) {
  if (objOutput) objOutput->ByteStream(WriteToString(NodeArg));
  return 0;
}

namespace {

[[noreturn]] void RaiseFileError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: Raise(ErrorNumber::PathNotFound);
    case ENAMETOOLONG:
    case EINVAL: Raise(ErrorNumber::BadFileName);
    default: Raise(ErrorNumber::PathFileAccess);
  }
}

// Makes `folder` and every missing folder above it.
void MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    RaiseFileError(errno == EACCES || errno == EROFS ? EACCES : ENOENT);
  }
  struct stat st;
  if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) Raise(ErrorNumber::PathNotFound);
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int32_t clsLSSerializer::WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend) {
  const std::string bytes = ToUtf8(WriteToString(NodeArg));
  std::string path = ToUtf8(Uri);
  if (path.empty() || path.find('\0') != std::string::npos) Raise(ErrorNumber::BadFileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.back() == '/') Raise(ErrorNumber::BadFileName);  // names a folder, not a file
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  MakeFolders(folder);

  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Raise(ErrorNumber::PathFileAccess);
  if (exists && ::access(path.c_str(), W_OK) != 0) Raise(ErrorNumber::PathFileAccess);  // a read-only file stays

  if (bAppend) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileError(errno);
    try {
      WriteAll(fd, bytes);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) RaiseFileError(errno);
    return 0;
  }

  // Written beside the target and renamed over it: the old file is replaced whole or not at all.
  // A short name of its own, so a target whose name is at the length limit can still be replaced.
  std::string temp = (folder.empty() ? std::string() : folder == "/" ? folder : folder + "/") + ".brindle-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) RaiseFileError(errno);
  try {
    mode_t mode = 0666;
    if (exists) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode &= ~mask;
    }
    ::fchmod(fd, mode);
    WriteAll(fd, bytes);
    if (::close(fd) != 0) {
      ::unlink(temp.c_str());
      RaiseFileError(errno);
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    RaiseFileError(error);
  }
  return 0;
}

namespace {


constexpr MemberRow kSerializerMembers[] = {
    Row(u"NewLine", DISPID_clsLSSerializer_NewLine, BRINDLE_PROPERTY(clsLSSerializer, NewLine)),
    Row(u"WriteToURI", DISPID_clsLSSerializer_WriteToURI, Method<&clsLSSerializer::WriteToURI, false>),
    Row(u"WriteToOutput", DISPID_clsLSSerializer_WriteToOutput, Method<&clsLSSerializer::WriteToOutput>),
    Row(u"WriteToString", DISPID_clsLSSerializer_WriteToString, Method<&clsLSSerializer::WriteToString>),
};
constexpr MemberTable kSerializerTable{kSerializerMembers, std::size(kSerializerMembers)};

}  // namespace

const MemberTable* clsLSSerializer::Members() const noexcept { return &kSerializerTable; }

}  // namespace brindle
