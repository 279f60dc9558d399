// The operating-system calls of the library on POSIX systems.

#include <brindle/platform/Files.h>

#include <brindle/object/Error.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brindle {

namespace {

// Raises error `number` described by the system's reason for `error` ("Permission denied"), which the public
// functions put beside the file's name.
[[noreturn]] void RaiseBecause(int32_t number, int error) {
  const char* reason = std::strerror(error);
  std::u16string text;
  for (const char* c = reason; *c; ++c) text += static_cast<char16_t>(static_cast<unsigned char>(*c));
  Raise(number, text);
}

[[noreturn]] void RaiseFileError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: RaiseBecause(ErrorNumber::PathNotFound, error);
    case ENAMETOOLONG:
    case EINVAL: RaiseBecause(ErrorNumber::BadFileName, error);
    default: RaiseBecause(ErrorNumber::PathFileAccess, error);
  }
}

void WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

bool IsBadName(const std::string& path) { return path.empty() || path.find('\0') != std::string::npos; }

// Script clients pass Windows-style paths: `\` separates folders here as well.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The folder part of `path`: empty for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Refuses a target that is a folder or a read-only file; answers whether it exists, with its status.
bool CheckTarget(const std::string& path, struct stat& st) {
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) RaiseBecause(ErrorNumber::PathFileAccess, EISDIR);
  if (exists && ::access(path.c_str(), W_OK) != 0) RaiseBecause(ErrorNumber::PathFileAccess, errno);
  return exists;
}

}  // namespace

std::string internal::ReadFileBytes(const std::string& name) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::string path = Native(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: {
        // Tell a missing file from a missing folder.
        const std::string folder = FolderOf(path);
        struct stat st;
        if (!folder.empty() && ::stat(folder.c_str(), &st) != 0) Raise(ErrorNumber::PathNotFound);
        Raise(ErrorNumber::FileNotFound);
      }
      default: RaiseFileError(errno);
    }
  }
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseBecause(ErrorNumber::PathFileAccess, EISDIR);
  }
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RaiseBecause(ErrorNumber::PathFileAccess, error);
    }
    data.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return data;
}

void internal::MakeFolders(const std::string& name) {
  const std::string folder = Native(name);
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/' && folder[at] != '\\') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    // A folder that cannot be made is a path that is not found, whatever the reason: the error a read of a
    // file below it raises too.
    RaiseBecause(ErrorNumber::PathNotFound, errno);
  }
  struct stat st;
  if (folder.empty()) return;
  if (::stat(folder.c_str(), &st) != 0) RaiseBecause(ErrorNumber::PathNotFound, errno);
  if (!S_ISDIR(st.st_mode)) RaiseBecause(ErrorNumber::PathNotFound, ENOTDIR);
}

void internal::AppendToFile(const std::string& name, std::string_view bytes) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::string path = Native(name);
  struct stat st;
  CheckTarget(path, st);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) RaiseFileError(errno);
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) RaiseFileError(errno);
}

void internal::ReplaceWholeFile(const std::string& name, std::string_view bytes) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::string path = Native(name);
  struct stat st;
  const bool exists = CheckTarget(path, st);
  // A short name of its own, so a target whose name is at the length limit can still be replaced. No flush to
  // disk before the rename: the replacement is atomic for every failure of the process, and flushing made
  // writing the largest corpus page cost 1.5x instead of 1.2x.
  const std::string folder = FolderOf(path);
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
}

std::string LibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) == 0 || !info.dli_fname) return {};
  std::string file = info.dli_fname;
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace brindle
