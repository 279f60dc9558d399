#pragma once
// The work of the brindle command's subcommands, apart from reading the command line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brindle::tool {

/// Exit statuses: all went well, a file failed (the others were still done), the command line was wrong.
inline constexpr int kExitOk = 0, kExitFileFailed = 1, kExitUsage = 2;
/// The exit statuses of `brindle select`, as grep's: something was printed, nothing matched in any page, the
/// command line or the selector was wrong or a page failed (the other pages were still done).
inline constexpr int kExitMatched = 0, kExitNoMatch = 1, kExitSelectFailed = 2;

/// The name that stands for standard input where a page is read (and for standard output after -o).
inline constexpr const char* kStandardStream = "-";

/// How pages are read: the reader, and for `brindle tree` the context a page is read in as a fragment.
struct ReadOptions {
  bool html5 = true;     ///< the HTML5 reader; otherwise the forgiving one
  std::string fragment;  ///< empty: whole pages; else the context element, "td" or "svg path" (namespace first)
  bool errors = false;   ///< collect the HTML5 reader's parse errors
  std::string encoding;  ///< the encoding label the pages are in (a byte order mark still wins); empty: detect
};

/// The markup form written: the library's described one, the browser-compatible one or the HTML5 one; Auto is
/// the one that fits the reader (HTML5 after the HTML5 reader, described after the forgiving one).
enum class Form { Auto, Described, Browser, Html5 };

/// What `brindle format` does with the page's <meta> that declares its encoding.
enum class MetaRule {
  Fix,   ///< a <meta> that declares another encoding than the one written is made to name the one written
  Keep,  ///< every <meta> is written as it was
  Add,   ///< as Fix, and a page that declares none gets <meta charset> as the first child of its head
};

/// What `brindle format` was asked to do.
struct FormatRequest {
  std::vector<std::string> paths;  ///< one file ("-": standard input), or with inPlace any files and folders
  std::optional<std::string> out;  ///< where the markup goes; standard output when empty
  bool inPlace = false;            ///< rewrite each page in place
  Form form = Form::Auto;          ///< the markup form
  /// The encoding written: a label of the Encoding Standard, or "keep" for the encoding each page was read in
  /// (UTF-16 and "replacement" are written as UTF-8); when not given, "keep" in place and UTF-8 otherwise
  std::optional<std::string> outputEncoding;
  MetaRule meta = MetaRule::Fix;
  bool force = false;  ///< rewrite in place also the pages that hold bytes their encoding could not decode
  ReadOptions read;
};

/// How `brindle select` and `brindle text` end and name their records.
struct RecordOptions {
  /// Put "FILE:" before each line (each record with nullEnds): on or off, or when not given, when there are
  /// several pages or a folder among the arguments, as grep does
  std::optional<bool> withFilename;
  bool nullEnds = false;  ///< end each record with a NUL instead of a line feed
};

/// The forms of `brindle tree`: a line per node for people, the html5lib tests' tree form, or JSON Lines (a
/// flat record per node).
enum class TreeFormat { Text, Html5lib, Json };

/// What `brindle select` was asked to do.
struct SelectRequest {
  std::string selector;                  ///< a CSS selector list
  std::vector<std::string> paths;        ///< pages ("-": standard input) and folders
  std::optional<std::string> attribute;  ///< print the value of this attribute instead of the markup
  bool text = false;                     ///< print the text content instead of the markup
  bool json = false;                     ///< print a JSON record per match instead of the markup
  ReadOptions read;
  RecordOptions records;
};

/// Why `context` cannot be the context of `brindle tree --fragment` ("td", or "svg path", "math mi" with the
/// namespace first); nothing when it can.
std::optional<std::string> FragmentContextProblem(const std::string& context);

/// Writes the markup of the page(s) as `request` says, in markup that reads back to the same tree, in the encoding
/// it asks for (characters the encoding cannot hold as numeric references, with a warning on standard error for
/// those inside comments, raw text or names, where they read back as the reference's text), with the <meta> as
/// request.meta says. In place, each page is written back only when what is written reads back to the same tree
/// (in the same quirks mode), and when it holds no undecodable bytes unless request.force; the file keeps its
/// owner, group, mode and links. Returns an exit status.
int Format(const FormatRequest& request);
/// Prints the tree of every page of `paths` (files, "-" for standard input, and folders, whose links to pages and
/// folders are followed, each real page read once) in `format`: for Text
/// one line per node (indentation by depth, index, kind, name, then the attributes or a short value), for
/// Html5lib the html5lib tests' tree form, for Json one record per node in document order (file, index,
/// parent, kind, name, namespace, attributes, value); with several pages the Text and Html5lib forms put a line
/// "==> FILE <==" before each. Returns an exit status.
int Tree(const std::vector<std::string>& paths, const ReadOptions& read, TreeFormat format);
/// Prints the text of every page of `paths` (as Tree takes them): the TextContent
/// of each top-level node that is neither a comment nor a processing instruction, as a record (see RecordOptions);
/// returns an exit status.
int Text(const std::vector<std::string>& paths, const ReadOptions& read, const RecordOptions& records);
/// Compiles the selector, then prints for each element of the pages that matches it its outer markup, the
/// value of the attribute asked for (when it has it), its text content, or a JSON record, one record each (see
/// RecordOptions); returns kExitMatched, kExitNoMatch or kExitSelectFailed (a selector that does not compile is a
/// usage error, reported before any page is read).
int Select(const SelectRequest& request);
/// Prints for every page of `paths` (as Tree takes them) a line "FILE: ENCODING (HOW)": the encoding its bytes
/// were read in and how it was found (byte order mark, caller, meta prescan or fallback), with ", N undecodable
/// bytes" when some could not be decoded; returns an exit status.
int Info(const std::vector<std::string>& paths, const ReadOptions& read);
/// Reads, writes (as `brindle format` does, in `form`) and reads again every page of `paths` (files, "-" and
/// folders), reports the pages that fail or whose tree (or quirks mode) changes, and prints a summary with pages,
/// nodes, bytes and MB/s; with `read.errors` also a line "FILE:LINE:COL: name" for each parse error of the HTML5
/// reader, and a line for every page with undecodable bytes (the exit status does not change for either); returns an
/// exit status.
int Check(const std::vector<std::string>& paths, const ReadOptions& read, Form form);

}  // namespace brindle::tool
