#pragma once
// The work of the brindle command's subcommands, apart from reading the command line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brindle::tool {

/// Exit statuses: all went well, a file failed (the others were still done), the command line was wrong.
inline constexpr int kExitOk = 0, kExitFileFailed = 1, kExitUsage = 2;

/// What `brindle format` was asked to do.
struct FormatRequest {
  std::vector<std::string> paths;  ///< one file, or with inPlace any files and folders
  std::optional<std::string> out;  ///< where the markup goes; standard output when empty
  bool inPlace = false;            ///< rewrite each page in place
  bool html = false;               ///< browser-compatible forms
};

/// Writes the markup of the page(s) as `request` says; returns an exit status.
int Format(const FormatRequest& request);
/// Prints one line per node of the page at `path`: indentation by depth, index, kind, name, then the attributes
/// or a short value; returns an exit status.
int Tree(const std::string& path);
/// Prints the text of the page at `path`: the TextContent of each top-level node that is neither a comment nor
/// a processing instruction; returns an exit status.
int Text(const std::string& path);
/// Prints the outer markup of every element named `name` in the page at `path`, one per line, or with
/// `attribute` the value of that attribute of each element that has it; returns an exit status.
int Select(const std::string& name, const std::string& path, const std::optional<std::string>& attribute);
/// Reads, writes and reads again every page of `paths` (files and folders), reports the pages that fail or
/// whose tree changes, and prints a summary with pages, nodes, bytes and MB/s; returns an exit status.
int Check(const std::vector<std::string>& paths);

}  // namespace brindle::tool
