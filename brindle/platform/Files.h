#pragma once
// Every call the library makes into the operating system: whole-file reads, atomic file replacement, appends,
// folder creation and the location of the library's own binary. One implementation per platform
// (platform/posix, platform/win32); paths are UTF-8 and take `/` or `\` as folder separators.

#include <brindle/object/Error.h>

#include <string>
#include <string_view>

namespace brindle {

/// Every failure's description names the file or folder, so a caller handling many can tell which one failed.

/// All bytes of the file at `path`. Raises error 53 when it does not exist, 76 when its folder does not, 52 for
/// a name that cannot be a file name, 75 when it cannot be read (a folder, no permission).
std::string ReadFileBytes(const std::string& path);

/// Makes `folder` and every missing folder above it; nothing for an empty name. Raises error 76 when a part
/// cannot be made, whatever the reason (a file in its place, no permission, a read-only file system).
void MakeFolders(const std::string& folder);

/// Writes `bytes` as the whole file at `path`: written beside it under a temporary name and renamed over it, so
/// the old file is replaced whole or not at all. A replaced file keeps its permissions. The folder must exist.
/// Raises error 75 when `path` is a folder or a read-only file or cannot be written, 76 when the folder is
/// missing, 52 for a bad name.
void ReplaceWholeFile(const std::string& path, std::string_view bytes);

/// Appends `bytes` to the file at `path`, made when missing. Errors as for ReplaceWholeFile.
void AppendToFile(const std::string& path, std::string_view bytes);

/// The folder from which the library's own binary was loaded, without a trailing separator; empty when unknown.
std::string LibraryDirectory();

/// Raises `e` again with `path` named in its description, and the system's reason the platform gave (its
/// description, when it is not the standard one) after it: "Path/File access error: page.html (Is a directory)".
[[noreturn]] void RaiseNamingFile(const Error& e, std::u16string_view path);

namespace internal {
// The platform's own calls behind the functions above, whose errors do not name the file yet.
std::string ReadFileBytes(const std::string& path);
void MakeFolders(const std::string& folder);
void ReplaceWholeFile(const std::string& path, std::string_view bytes);
void AppendToFile(const std::string& path, std::string_view bytes);
}  // namespace internal

}  // namespace brindle
