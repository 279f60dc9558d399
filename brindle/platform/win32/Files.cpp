// The operating-system calls of the library on Windows: wide-character file calls, so every path the caller
// can name is reachable whatever the system's code page.

#include <brindle/platform/Files.h>

#include <brindle/object/Error.h>
#include <brindle/text/TextConvert.h>

#include <windows.h>

#include <cwchar>

namespace brindle {

namespace {

// FromUtf8 gives UTF-16 code units, and each is copied into a wchar_t, which on Windows is also 16
// bits, so the wide path holds exactly those units.
std::wstring Wide(const std::string& utf8) {
  const std::u16string text = FromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

// Raise never returns, so the cases need no break. Codes not listed fall to PathFileAccess; for
// example, ERROR_ACCESS_DENIED raises PathFileAccess and ERROR_DIRECTORY raises PathNotFound.
[[noreturn]] void RaiseFileError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: Raise(ErrorNumber::FileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: Raise(ErrorNumber::PathNotFound);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: Raise(ErrorNumber::BadFileName);
    default: Raise(ErrorNumber::PathFileAccess);
  }
}

// A NUL inside the name would end the wide path early at c_str(), naming a different file, so it
// is refused along with the empty name.
bool IsBadName(const std::string& path) { return path.empty() || path.find('\0') != std::string::npos; }

// The folder part of `path`, without its trailing separator; empty for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return {};
  // For "C:\a\b.txt" the slash is at 4, giving "C:\a". For "C:\b.txt" the slash is at 2 after a
  // colon, so "C:\" keeps its separator and stays the drive root rather than "C:". A leading "\x"
  // gives "\".
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == L':') ? slash + 1 : slash);
}

// Refuses a target that is a folder or a read-only file; answers whether it exists.
bool CheckTarget(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A missing target is no error here, because the file calls below create it.
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) Raise(ErrorNumber::PathFileAccess);
  return true;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return h_; }
  // Close can be called more than once. After the first call the handle is invalid, so the
  // destructor closes nothing twice. Writers call Close themselves so a failure is raised rather
  // than lost in the destructor.
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

void WriteAll(HANDLE h, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Each write is capped at 1<<30 bytes so the count fits a DWORD; 3 GiB goes out as three
    // writes. A write reporting zero bytes is raised, so the loop cannot spin forever.
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 30 ? 1u << 30 : bytes.size() - done);
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      RaiseFileError(::GetLastError());
    done += written;
  }
}

}  // namespace

std::string internal::ReadFileBytes(const std::string& name) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::wstring path = Wide(name);
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // The error is kept first because GetFileAttributesW overwrites the last error. A name that is
    // a folder then raises PathFileAccess, whatever the open reported.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      Raise(ErrorNumber::PathFileAccess);
    RaiseFileError(error);
  }
  std::string data;
  LARGE_INTEGER size{};
  // The size only reserves memory. Reading goes on until ReadFile gives zero bytes, so a file that
  // changes size meanwhile is still read whole.
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) data.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buf, sizeof buf, &got, nullptr)) Raise(ErrorNumber::PathFileAccess);
    if (got == 0) break;
    data.append(buf, got);
  }
  return data;
}

void internal::MakeFolders(const std::string& name) {
  const std::wstring folder = Wide(name);
  // A prefix is tried at each separator and at the end. "C:\a\b" tries "C:" (skipped), "C:\a",
  // then "C:\a\b". Starting at 1 means a leading separator is never a prefix of its own.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != L'/' && folder[at] != L'\\') continue;
    const std::wstring part = folder.substr(0, at);
    if (part.size() == 2 && part[1] == L':') continue;  // a drive, not a folder to make
    if (::CreateDirectoryW(part.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) continue;
    // Creating an existing folder can fail with access denied, for example a drive root; if the
    // attributes show a folder, it counts as present.
    if (::GetLastError() == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(part.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    }
    // A folder that cannot be made is a path that is not found, whatever the reason: the error a read of a
    // file below it raises too.
    Raise(ErrorNumber::PathNotFound);
  }
  // ERROR_ALREADY_EXISTS also answers for a file, so the whole path is checked to be a folder at
  // the end.
  if (folder.empty()) return;
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    Raise(ErrorNumber::PathNotFound);
}

void internal::AppendToFile(const std::string& name, std::string_view bytes) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::wstring path = Wide(name);
  CheckTarget(path);
  // With only FILE_APPEND_DATA access, each write lands at the end of the file. OPEN_ALWAYS
  // creates a missing one.
  Handle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) RaiseFileError(::GetLastError());
  WriteAll(file.get(), bytes);
  if (!file.Close()) RaiseFileError(::GetLastError());
}

void internal::ReplaceWholeFile(const std::string& name, std::string_view bytes) {
  if (IsBadName(name)) Raise(ErrorNumber::BadFileName);
  const std::wstring path = Wide(name);
  CheckTarget(path);
  std::wstring folder = FolderOf(path);
  // The temporary file sits beside the target, so the move below stays on one volume.
  if (folder.empty()) folder = L".";
  wchar_t temp[MAX_PATH + 1];
  // With 0 as the number, the call creates an empty file under a unique name in the folder, and
  // CREATE_ALWAYS below truncates and reopens it.
  if (::GetTempFileNameW(folder.c_str(), L"brn", 0, temp) == 0) RaiseFileError(::GetLastError());
  // On any failure after the temporary file exists, it is deleted and the same exception is
  // rethrown, leaving the target untouched.
  try {
    Handle file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) RaiseFileError(::GetLastError());
    WriteAll(file.get(), bytes);
    if (!file.Close()) RaiseFileError(::GetLastError());
    // The system's atomic replace: the old file is replaced whole or not at all.
    if (!::MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING)) RaiseFileError(::GetLastError());
  } catch (...) {
    ::DeleteFileW(temp);
    throw;
  }
}

std::string LibraryDirectory() {
  // The module that holds this function is the library's own DLL, not the program that loaded it.
  HMODULE self = nullptr;
  // The flag UNCHANGED_REFCOUNT means the handle needs no FreeLibrary.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LibraryDirectory), &self))
    return {};
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the name was cut, so the buffer doubles (260, 520,
    // …) until the name fits.
    const DWORD n = ::GetModuleFileNameW(self, file.data(), static_cast<DWORD>(file.size()));
    if (n == 0) return {};
    if (n < file.size()) {
      file.resize(n);
      break;
    }
    file.resize(file.size() * 2);
  }
  const size_t slash = file.find_last_of(L"/\\");
  // A module name without a separator yields ".".
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : file.substr(0, slash);
  return ToUtf8(std::u16string(folder.begin(), folder.end()));
}

}  // namespace brindle
