#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace brindle::tool {

namespace {

bool IsPageName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == "html" || ext == "htm" || ext == "xhtml";
}

std::string Join(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

using FileId = std::pair<dev_t, ino_t>;

// A folder met in a walk: its path, its identity, and the folder it was met in (-1 for the argument).
struct Folder {
  std::string path;
  FileId id;
  int32_t parent;
};

bool WriteFully(int fd, std::string_view bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The folder part of `path` ("." for a bare name) and its last part.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A new file beside `path` (in its folder, named after it, hidden), open for writing; -1 with errno set when it
// cannot be made. `name` gets its path.
int MakeBeside(const std::string& path, std::string& name) {
  const auto [folder, base] = Split(path);
  // A name of its own after the page's, short enough that it fits where the page's name does.
  name = Join(folder, ("." + base.substr(0, std::min<size_t>(base.size(), 200)) + ".brindle-XXXXXX").c_str());
  return ::mkstemp(name.data());
}

}  // namespace

std::string Reason(int error) { return std::strerror(error); }

std::string Resolved(const std::string& path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(file.c_str(), to.data(), to.size());
    if (n < 0) break;
    to.resize(static_cast<size_t>(n));
    file = !to.empty() && to[0] == '/' ? to : Join(Split(file).first, to.c_str());
  }
  return file;
}

std::vector<std::string> PagesOf(const std::vector<std::string>& arguments, const WalkRules& rules,
                                 const ProblemSink& problem, bool& failed, bool* anyFolder) {
  std::vector<std::string> pages;
  std::set<FileId> seenFolders, seenFiles;  // each real folder walked once, each real page listed once
  for (const std::string& argument : arguments) {
    struct stat st;
    if (argument == "-" || ::stat(argument.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      pages.push_back(argument);  // a file, or what reading it will report
      continue;
    }
    if (anyFolder) *anyFolder = true;
    std::vector<std::string> found;
    std::vector<Folder> folders;  // every folder met, so that a link's way back to one above it is seen
    std::vector<int32_t> todo;
    if (seenFolders.insert({st.st_dev, st.st_ino}).second) {
      folders.push_back({argument, {st.st_dev, st.st_ino}, -1});
      todo.push_back(0);
    }
    while (!todo.empty()) {
      const int32_t at = todo.back();
      todo.pop_back();
      const std::string folder = folders[static_cast<size_t>(at)].path;
      DIR* d = ::opendir(folder.c_str());
      if (!d) {
        problem({folder, Reason(errno)});
        failed = true;
        continue;
      }
      std::vector<std::string> names;
      errno = 0;
      while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
      }
      if (errno != 0) {
        problem({folder, Reason(errno)});
        failed = true;
      }
      ::closedir(d);
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        const std::string path = Join(folder, name.c_str());
        struct stat entry;
        if (::lstat(path.c_str(), &entry) != 0) {
          problem({path, Reason(errno)});
          failed = true;
          continue;
        }
        const bool link = S_ISLNK(entry.st_mode);
        if (link) {
          if (!rules.followLinks) continue;  // links are left alone
          if (::stat(path.c_str(), &entry) != 0) {
            // A broken link matters only where it stands for a page.
            if (IsPageName(name)) {
              problem({path, Reason(errno)});
              failed = true;
            }
            continue;
          }
        }
        const FileId id{entry.st_dev, entry.st_ino};
        if (S_ISDIR(entry.st_mode)) {
          bool loop = false;
          for (int32_t up = at; up >= 0 && !loop; up = folders[static_cast<size_t>(up)].parent)
            loop = folders[static_cast<size_t>(up)].id == id;
          if (loop) {
            problem({path, "a link to a folder it is in, left out"});
            continue;
          }
          if (!seenFolders.insert(id).second) continue;  // reached before by another way
          folders.push_back({path, id, at});
          todo.push_back(static_cast<int32_t>(folders.size() - 1));
        } else if (S_ISREG(entry.st_mode) && IsPageName(name) && seenFiles.insert(id).second) {
          found.push_back(path);
        }
      }
    }
    if (found.empty()) problem({argument, "no pages (.html, .htm, .xhtml) below it"});
    std::sort(found.begin(), found.end());
    pages.insert(pages.end(), found.begin(), found.end());
  }
  return pages;
}

std::optional<std::string> ReadWholeFile(const std::string& path, FileProblem& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = {path, Reason(errno)};
    return std::nullopt;
  }
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      problem = {path, Reason(EISDIR)};
      return std::nullopt;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  }
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = {path, Reason(errno)};
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<FileProblem> ReplacePage(const std::string& path, std::string_view bytes, std::string_view old,
                                       Replaced* how) {
  const std::string file = Resolved(path);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return FileProblem{file, Reason(errno)};
  if (!S_ISREG(st.st_mode)) return FileProblem{file, "not a regular file, so it is not rewritten in place"};
  if (::access(file.c_str(), W_OK) != 0) return FileProblem{file, Reason(errno)};

  // One link: a new file beside it, given the page's owner, group and mode, is renamed over it, so the page is
  // replaced whole or not at all.
  bool inPlace = st.st_nlink > 1;
  if (!inPlace) {
    std::string temp;
    const int fd = MakeBeside(file, temp);
    if (fd < 0) {
      if (errno != EACCES && errno != EPERM && errno != EROFS) return FileProblem{file, Reason(errno)};
      inPlace = true;  // the folder takes no new file, but the page may still be written
    } else {
      const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return FileProblem{file, Reason(error)};
      };
      if (!WriteFully(fd, bytes, 0)) return fail(errno);
      // Changing the owner may clear the set-id bits, so the mode is set after it.
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        inPlace = true;  // the owner is kept only by the file itself
      } else {
        if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
        if (::close(fd) != 0) {
          const int error = errno;
          ::unlink(temp.c_str());
          return FileProblem{file, Reason(error)};
        }
        if (::rename(temp.c_str(), file.c_str()) != 0) {
          const int error = errno;
          ::unlink(temp.c_str());
          return FileProblem{file, Reason(error)};
        }
        return std::nullopt;
      }
    }
  }

  // Several links, or an owner only the file itself keeps: the page is written over in its place. Its old bytes
  // wait beside it until the new ones are all written, so that a run cut short leaves them to be found.
  if (how) how->inPlace = true;
  std::string backup;
  const int saved = MakeBeside(file, backup);
  if (saved >= 0) {
    const bool kept = WriteFully(saved, old, 0);
    const int error = errno;
    if (::close(saved) != 0 || !kept) {
      ::unlink(backup.c_str());
      return FileProblem{file, Reason(kept ? errno : error)};
    }
  } else {
    backup.clear();  // a folder that takes no new file: the old bytes are kept in memory only
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!backup.empty()) ::unlink(backup.c_str());
    return FileProblem{file, Reason(error)};
  }
  if (!WriteFully(fd, bytes, 0) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    const bool restored = WriteFully(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0;
    ::close(fd);
    if (restored && !backup.empty()) ::unlink(backup.c_str());
    std::string reason = Reason(error);
    if (!restored)
      reason += backup.empty() ? "; the old page could not be put back"
                               : "; the old page could not be put back: it is in " + backup;
    return FileProblem{file, reason};
  }
  if (::close(fd) != 0) {
    const int error = errno;
    return FileProblem{file, Reason(error) + (backup.empty() ? "" : "; the old page is in " + backup)};
  }
  if (!backup.empty()) ::unlink(backup.c_str());
  return std::nullopt;
}

std::optional<FileProblem> CreateFile(const std::string& path, std::string_view bytes) {
  const std::string folder = Split(path).first;
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return FileProblem{part, Reason(errno)};
  }
  std::string temp;
  const int fd = MakeBeside(path, temp);
  if (fd < 0) return FileProblem{path, Reason(errno)};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool written = WriteFully(fd, bytes, 0) && ::fchmod(fd, 0666 & ~mask) == 0;
  const int error = errno;
  if (::close(fd) != 0 || !written) {
    const int cause = written ? errno : error;
    ::unlink(temp.c_str());
    return FileProblem{path, Reason(cause)};
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int cause = errno;
    ::unlink(temp.c_str());
    return FileProblem{path, Reason(cause)};
  }
  return std::nullopt;
}

}  // namespace brindle::tool
