#pragma once
// The brindle command's files: the pages its arguments name (folder walks), a page's bytes, and pages replaced
// in place with their owner, mode and links kept. Every failure is told with the path and the system's reason.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::tool {

/// A failure to report: the path it concerns and the system's reason ("Permission denied").
struct FileProblem {
  std::string path;
  std::string reason;
};
using ProblemSink = std::function<void(const FileProblem&)>;

/// How folders are walked.
struct WalkRules {
  /// Follow symbolic links to pages and folders (each real file is listed once, and a link that leads back to a
  /// folder being walked is reported and skipped); otherwise links are left alone.
  bool followLinks = true;
};

/// The pages of `arguments`: a file as given ("-" too), a folder as every .html, .htm and .xhtml below it, in
/// name order. An entry that cannot be read is given to `problem` with its own path and the walk goes on; so is a
/// folder argument that holds no pages (reason "no pages (.html, .htm, .xhtml) below it"), which is no failure:
/// `failed` is set only for the others. `anyFolder` is set when an argument was a folder.
std::vector<std::string> PagesOf(const std::vector<std::string>& arguments, const WalkRules& rules,
                                 const ProblemSink& problem, bool& failed, bool* anyFolder = nullptr);

/// All bytes of the file at `path`; nothing (and `problem` set) when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, FileProblem& problem);

/// What ReplacePage did besides writing the page, for the caller to tell.
struct Replaced {
  bool inPlace = false;  ///< written over the file itself (several links, or an owner only that keeps)
};

/// Replaces the regular file at `path` (a link: the file it names) with `bytes`, keeping its owner, group, mode
/// and hard links. A file with one link is written beside it and renamed over it, with its owner, group and mode
/// set first. A file with several links, or whose owner the caller may not give to a new file, is written over
/// in its place, so every link sees the new page: its old bytes (`old`) are first copied beside it, put back if
/// writing fails, and removed when it succeeds. Refuses a file that is read-only to the caller. Returns nothing
/// when it worked, else the problem (nothing of the file changed).
std::optional<FileProblem> ReplacePage(const std::string& path, std::string_view bytes, std::string_view old,
                                       Replaced* how = nullptr);

/// Makes the file at `path`, and its folder's missing parents, holding `bytes`: written beside it under a temporary
/// name and renamed, with the mode a new file gets (0666 less the umask). Returns nothing when it worked, else the
/// problem.
std::optional<FileProblem> CreateFile(const std::string& path, std::string_view bytes);

/// The file a path names after following its links (at most 40); the path itself when it is no link.
std::string Resolved(const std::string& path);

/// The system's reason for errno value `error`, as strerror gives it.
std::string Reason(int error);

}  // namespace brindle::tool
