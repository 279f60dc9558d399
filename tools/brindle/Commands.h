#pragma once
// The work of the brindle command's subcommands, apart from reading the command line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brindle::tool {

/// Exit statuses: all went well, a file failed (the others were still done), the command line was wrong.
inline constexpr int kExitOk = 0, kExitFileFailed = 1, kExitUsage = 2;

/// How pages are read: the reader, and for `brindle tree` the context a page is read in as a fragment.
struct ReadOptions {
  bool html5 = true;     ///< the HTML5 reader; otherwise the forgiving one
  std::string fragment;  ///< empty: whole pages; else the context element, "td" or "svg path" (namespace first)
  bool errors = false;   ///< collect the HTML5 reader's parse errors
};

/// The markup form written: the library's described one, the browser-compatible one or the HTML5 one; Auto is
/// the one that fits the reader (HTML5 after the HTML5 reader, described after the forgiving one).
enum class Form { Auto, Described, Browser, Html5 };

/// What `brindle format` was asked to do.
struct FormatRequest {
  std::vector<std::string> paths;  ///< one file, or with inPlace any files and folders
  std::optional<std::string> out;  ///< where the markup goes; standard output when empty
  bool inPlace = false;            ///< rewrite each page in place
  Form form = Form::Auto;          ///< the markup form
  ReadOptions read;
};

/// Writes the markup of the page(s) as `request` says; returns an exit status.
int Format(const FormatRequest& request);
/// Prints one line per node of the page at `path`: indentation by depth, index, kind, name, then the attributes
/// or a short value; returns an exit status.
/// With `html5lib`, prints the html5lib tests' tree form of the page (or of the fragment's nodes) instead.
int Tree(const std::string& path, const ReadOptions& read, bool html5lib);
/// Prints the text of the page at `path`: the TextContent of each top-level node that is neither a comment nor
/// a processing instruction; returns an exit status.
int Text(const std::string& path, const ReadOptions& read);
/// Prints the outer markup of every element named `name` in the page at `path`, one per line, or with
/// `attribute` the value of that attribute of each element that has it; returns an exit status.
int Select(const std::string& name, const std::string& path, const std::optional<std::string>& attribute,
           const ReadOptions& read);
/// Reads, writes and reads again every page of `paths` (files and folders), reports the pages that fail or
/// whose tree changes, and prints a summary with pages, nodes, bytes and MB/s; with `read.errors` also a line
/// "FILE:LINE:COL: name" for each parse error of the HTML5 reader (the exit status does not change); returns an
/// exit status.
int Check(const std::vector<std::string>& paths, const ReadOptions& read, Form form);

}  // namespace brindle::tool
