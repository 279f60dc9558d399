#include "Commands.h"

#include "Files.h"

#include <brindle/brindle.h>

#include <nlohmann/json.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace brindle::tool {

namespace {

namespace fs = std::filesystem;

// The progress bar on standard error while one is shown (see Progress), cleared before any message.
bool gBarShown = false;

void ClearBar() {
  if (!gBarShown) return;
  std::fputs("\r\033[K", stderr);
  gBarShown = false;
}

// `text` for a terminal: control characters (but for line feeds and tabs where `keepLines` says so) shown as
// escapes, so a page's escape sequences never reach the terminal. The C1 controls count too: some terminals act
// on them.
std::string ForTerminal(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += escape;
    } else if ((c < 0x20 && !(keepLines && (c == '\n' || c == '\t'))) || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reports a failure on standard error, naming the file ("-": standard input) unless the library's description
// already does.
void ReportFailure(const std::string& file, const std::string& description, int32_t number = 0) {
  ClearBar();
  const std::string path = file == kStandardStream ? "standard input" : file;
  const bool named = !path.empty() && description.find(path) != std::string::npos;
  std::fprintf(stderr, "brindle: %s%s%s", named || path.empty() ? "" : ForTerminal(path, false).c_str(),
               named || path.empty() ? "" : ": ", ForTerminal(description, false).c_str());
  if (number != 0) std::fprintf(stderr, " (error %d)", static_cast<int>(number));
  std::fputc('\n', stderr);
}

void ReportFailure(const std::string& path, const Error& e) {
  ReportFailure(path, ToUtf8(e.Description()), e.Number());
}

void ReportProblem(const FileProblem& problem) { ReportFailure(problem.path, problem.reason); }

// A warning about a page on standard error, which does not change the exit status.
void Warn(const std::string& path, const std::string& text) {
  ClearBar();
  std::fprintf(stderr, "brindle: %s: warning: %s\n",
               ForTerminal(path == kStandardStream ? "standard input" : path, false).c_str(),
               ForTerminal(text, false).c_str());
}

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Prints page text: as it is to a file or a pipe, which other programs read; with its control characters
// escaped (line feeds and tabs kept) to a terminal.
void PrintPageText(std::string_view text) {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (terminal) Print(ForTerminal(text, true));
  else Print(text);
}

// Standard output is checked once at the end: a full disk or a closed pipe is a failure of the whole command,
// which then ends with `failure`.
int Finish(int status, int failure = kExitFileFailed) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  ReportFailure("", "cannot write to standard output" + (errno != 0 ? ": " + Reason(errno) : std::string()));
  return failure;
}

// The line "==> FILE <==" that goes before each page's output when there are several, as head and tail write it,
// with an empty line between pages.
void PrintHeader(const std::string& path, bool first) {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  const std::string name = path == kStandardStream ? "standard input" : path;
  Print((first ? "==> " : "\n==> ") + (terminal ? ForTerminal(name, false) : name) + " <==\n");
}

// The pages the arguments name (see tool::PagesOf), with what cannot be read reported. The reading commands
// follow links to pages and folders; rewriting in place leaves links in folders alone, as rewriting one would put
// a file where the link was.
std::vector<std::string> PagesOf(const std::vector<std::string>& paths, bool followLinks, bool& failed,
                                 bool* anyFolder = nullptr) {
  WalkRules rules;
  rules.followLinks = followLinks;
  return tool::PagesOf(paths, rules, ReportProblem, failed, anyFolder);
}

// A progress bar on standard error while many pages are worked on, only when it is a terminal. It fits the
// terminal's width, so a redraw never wraps, and is cleared before any message (ReportFailure).
class Progress {
 public:
  explicit Progress(size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {}
  ~Progress() { ClearBar(); }
  void Done(size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const std::string count = " " + std::to_string(done) + "/" + std::to_string(total_) + " pages";
    // The line ends a column short of the edge: some terminals wrap as soon as the last column is written.
    size_t columns = 80;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    const size_t room = columns > count.size() + 3 ? columns - count.size() - 3 : 0;
    const size_t width = std::min<size_t>(40, room);
    std::string line = "\r\033[K";
    if (width >= 5) {
      const size_t filled = total_ == 0 ? width : done * width / total_;
      line += "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]" + count;
    } else {
      line += count.substr(1, columns > 1 ? columns - 1 : 0);
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    gBarShown = true;
  }

 private:
  size_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point last_{};
};

// The parser every command uses, reading as `read` says; null (reported) when the library cannot make one, e.g.
// without Entities.dat.
Ref<clsParser> MakeParser(const ReadOptions& read) {
  try {
    Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();
    parser->Mode(read.html5 ? ParserMode_Html5 : ParserMode_Forgiving);
    parser->CollectErrors(read.errors);
    parser->DetectEncoding(true);
    parser->CallerEncoding(FromUtf8(read.encoding));
    return parser;
  } catch (const Error& e) {
    ReportFailure("", e);
    return nullptr;
  }
}

// All bytes of `f` appended to `bytes`; false when reading failed.
bool ReadBytes(std::FILE* f, std::string& bytes) {
  char block[1 << 16];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
  return std::ferror(f) == 0;
}

// The bytes of the page at `path` ("-": standard input); nothing (reported, with the system's reason) when it
// cannot be read.
std::optional<std::string> PageBytes(const std::string& path) {
  if (path == kStandardStream) {
    std::string bytes;
    if (ReadBytes(stdin, bytes)) return bytes;
    ReportFailure(path, "cannot be read: " + Reason(errno));
    return std::nullopt;
  }
  FileProblem problem;
  std::optional<std::string> bytes = ReadWholeFile(path, problem);
  if (!bytes) ReportProblem(problem);
  return bytes;
}

// The document read from the page at `path` ("-": standard input), decoded as browsers decode it; null (reported)
// when the page cannot be read. `bytes` gets the page's bytes.
Ref<clsDocument> Read(clsParser& parser, const std::string& path, std::string* bytes = nullptr) {
  std::optional<std::string> read = PageBytes(path);
  if (!read) return nullptr;
  try {
    Ref<clsDocument> doc = parser.ParseBytes(*read);
    if (bytes) *bytes = std::move(*read);
    return doc;
  } catch (const Error& e) {
    ReportFailure(path, e);
    return nullptr;
  }
}

// The options of the form asked for; with `keepTree`, as `format` and `check` write pages: in markup that reads
// back to the same tree.
WriteOptions OptionsOf(Form form, const ReadOptions& read, bool keepTree = false) {
  if (form == Form::Auto) form = read.html5 ? Form::Html5 : Form::Described;
  WriteOptions options;
  options.BrowserCompatible = form == Form::Browser;
  options.Html5 = form == Form::Html5;
  options.KeepTree = keepTree;
  return options;
}

// What a page's tree is, for telling whether two readings of it agree: after the HTML5 reader, the tree in the
// html5lib form and the quirks mode; after the forgiving reader, the markup of the described form, which that
// reader reads back exactly.
std::u16string TreeOf(clsDocument& doc, bool html5) {
  if (html5) return doc.TreeDump(0) + u"| (" + doc.CompatMode() + u")\n";
  WriteOptions described;
  described.KeepTree = true;
  const Ref<clsElement> root = doc.DocumentElement();
  return root ? root->OuterHTML(described) : std::u16string();
}

std::string Quoted(std::u16string_view text, size_t limit);

// Where two trees (TreeOf) first differ, for a report: `"..." becomes "..."`, from the start of that line.
std::string TreeChange(const std::u16string& before, const std::u16string& after) {
  const size_t at = static_cast<size_t>(std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first -
                                        before.begin());
  const size_t line = at == 0 ? std::u16string::npos : before.rfind(u'\n', at - 1);
  size_t from = line == std::u16string::npos ? 0 : line + 1;
  if (at > from + 40) from = at - 40;
  return Quoted(std::u16string_view(before).substr(from), 80) + " becomes " +
         Quoted(std::u16string_view(after).substr(from), 80);
}

std::string Markup(clsDocument& doc, const WriteOptions& options) {
  return doc.DocumentElement()->OuterHTMLUtf8(options);
}

// The position of the label in a <meta http-equiv="Content-Type"> content value (after the first "charset" that
// is followed by "=", ASCII case-insensitive, as readers look for it) and its length; npos when there is none.
std::pair<size_t, size_t> CharsetInContent(std::u16string_view content) {
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; };
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  constexpr std::u16string_view kCharset = u"charset";
  for (size_t at = 0; at + kCharset.size() <= content.size(); ++at) {
    size_t k = 0;
    while (k < kCharset.size() && lower(content[at + k]) == kCharset[k]) ++k;
    if (k < kCharset.size()) continue;
    size_t i = at + kCharset.size();
    while (i < content.size() && space(content[i])) ++i;
    if (i == content.size() || content[i] != u'=') {
      at = i - 1;  // the next "charset" is looked for after this one
      continue;
    }
    ++i;
    while (i < content.size() && space(content[i])) ++i;
    if (i == content.size()) break;
    if (content[i] == u'"' || content[i] == u'\'') {
      const size_t close = content.find(content[i], i + 1);
      if (close == std::u16string_view::npos) break;
      return {i + 1, close - i - 1};
    }
    size_t end = i;
    while (end < content.size() && !space(content[end]) && content[end] != u';') ++end;
    return {i, end - i};
  }
  return {std::u16string_view::npos, 0};
}

// The encoding a <meta> that gives `label` declares, as a reader takes it (a UTF-16 label as UTF-8,
// x-user-defined as windows-1252), by its canonical name; nothing for a label that names no encoding.
std::optional<std::u16string> DeclaredEncoding(std::u16string_view label) {
  static const Ref<clsLSSerializer> names = clsImplementationLS::Global().CreateLSSerializer();
  try {
    names->OutputEncoding(label);
  } catch (const Error&) {
    return std::nullopt;
  }
  const std::u16string name = names->OutputEncoding();
  if (name == u"UTF-16LE" || name == u"UTF-16BE") return u"UTF-8";
  if (name == u"x-user-defined") return u"windows-1252";
  return name;
}

// Makes every <meta> of the page that declares an encoding (by its charset attribute, or the charset of its
// Content-Type content) other than `written` name `written`; true when the page declares one.
bool FixMeta(clsDocument& doc, const std::u16string& written) {
  bool declared = false;
  for (Ref<clsElement> meta : doc.GetElementsByTagName(u"meta")) {
    if (meta->HasAttribute(Variant(u"charset"))) {
      declared = true;
      if (DeclaredEncoding(meta->GetAttribute(u"charset")) != written) meta->SetAttribute(u"charset", written);
      continue;
    }
    if (!EqualsIgnoringCase(meta->GetAttribute(u"http-equiv"), u"content-type")) continue;
    std::u16string content = meta->GetAttribute(u"content");
    const auto [at, length] = CharsetInContent(content);
    if (at == std::u16string::npos) continue;
    declared = true;
    if (DeclaredEncoding(std::u16string_view(content).substr(at, length)) == written) continue;
    content.replace(at, length, written);
    meta->SetAttribute(u"content", content);
  }
  return declared;
}

// Gives a page that declares no encoding a <meta charset> naming `written`, as the first child of its head (made
// first in the html element, or before the page's first element, when there is none).
void AddMeta(clsDocument& doc, const std::u16string& written) {
  const auto first = [&](std::u16string_view name) -> Ref<clsElement> {
    for (Ref<clsElement> e : doc.GetElementsByTagName(std::u16string(name))) return e;
    return nullptr;
  };
  const auto insertFirst = [](const Ref<clsElement>& parent, const Ref<clsElement>& child,
                              const Ref<clsElement>& before) {
    if (before) {
      parent->InsertBefore(child, before);
    } else {
      parent->AppendChild(child);
    }
  };
  Ref<clsElement> head = first(u"head");
  if (!head) {
    head = doc.CreateElement(u"head");
    if (Ref<clsElement> html = first(u"html")) {
      insertFirst(html, head, html->FirstChild());
    } else {
      const Ref<clsElement> root = doc.DocumentElement();
      Ref<clsElement> before;
      for (Ref<clsElement> child : root->ChildNodes())
        if (!before && child->NodeType() == DOMElement) before = child;
      insertFirst(root, head, before);
    }
  }
  Ref<clsElement> meta = doc.CreateElement(u"meta");
  meta->SetAttribute(u"charset", written);
  insertFirst(head, meta, head->FirstChild());
}

// Warns about characters the encoding written cannot hold that were written where a reference reads back as its
// own text.
void WarnOfUnencodable(const clsLSSerializer& serializer, const std::string& path) {
  const size_t raw = serializer.UnencodableInRawText();
  if (raw == 0) return;
  Warn(path, std::to_string(raw) + " character" + (raw == 1 ? "" : "s") + " that " +
                 ToUtf8(serializer.WrittenEncoding()) +
                 " cannot hold written as references inside comments, raw text or names, where they read back as "
                 "the reference's text");
}

// The bytes of `doc` as `serializer` writes them (straight away when that is UTF-8), with a byte order mark when
// the page was read by one and UTF-8 is written: without it or a <meta>, the page would be read by a guess.
std::string Bytes(clsLSSerializer& serializer, const Ref<clsDocument>& doc) {
  if (serializer.WrittenEncoding() != u"UTF-8") return serializer.WriteToBytes(doc);
  std::string bytes = doc->EncodingSource() == u"byte order mark" ? "\xEF\xBB\xBF" : "";
  return bytes + Markup(*doc, serializer.Options());
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes `format` writes for `doc`, read from `old`, as `request` says: in its output encoding (the page's own
// for "keep", which is the default in place), with the page's <meta> as request.meta says; nothing (reported) when
// the encoding cannot be set. A page of ASCII alone that declares no encoding reads the same whatever a reader
// guesses; written with other bytes, it would be read by a guess that may differ, so it gets a <meta charset>.
std::optional<std::string> Written(clsLSSerializer& serializer, const Ref<clsDocument>& doc,
                                   const FormatRequest& request, const std::string& path, std::string_view old) {
  try {
    const std::string label = request.outputEncoding.value_or(request.inPlace ? "keep" : "utf-8");
    serializer.OutputEncoding(label == "keep" ? doc->DetectedEncoding() : FromUtf8(label));
    const std::u16string written = serializer.WrittenEncoding();
    bool declared = request.meta == MetaRule::Keep || FixMeta(*doc, written);
    if (!declared && request.meta == MetaRule::Add) {
      AddMeta(*doc, written);
      declared = true;
    }
    std::string bytes = Bytes(serializer, doc);
    if (!declared && doc->EncodingSource() != u"byte order mark" && IsAscii(old) && !IsAscii(bytes)) {
      AddMeta(*doc, written);
      bytes = Bytes(serializer, doc);
    }
    if (written != u"UTF-8") WarnOfUnencodable(serializer, path);
    return bytes;
  } catch (const Error& e) {
    ReportFailure(path, e);
    return std::nullopt;
  }
}

// The context element `context` names ("td", "svg path", "math mi": a namespace, then the local name), in a
// document of its own; null with `problem` set when it names none. An HTML context is made by name; a foreign one
// is found in a document the HTML5 reader makes of "<svg><path></path></svg>", where it has its namespace.
Ref<clsElement> ContextElement(const std::string& context, std::string& problem) {
  std::string space, name = context;
  if (const size_t blank = context.find(' '); blank != std::string::npos) {
    space = context.substr(0, blank);
    name = context.substr(blank + 1);
  }
  const bool plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>' || c == '<';
  });
  Ref<clsElement> element;
  try {
    if (plain && (space.empty() || space == "html")) {
      Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument({}, {}, nullptr);
      element = doc->CreateElement(FromUtf8(name));
      doc->DocumentElement()->AppendChild(element);
    } else if (plain && (space == "svg" || space == "math")) {
      Ref<clsParser> maker = clsImplementationLS::Global().CreateLSParser();
      maker->Mode(ParserMode_Html5);
      Ref<clsDocument> doc =
          maker->ParseString(FromUtf8("<" + space + "><" + name + "></" + name + "></" + space + ">"));
      for (Ref<clsElement> e : doc->GetElementsByTagName(FromUtf8(name))) element = e;
    }
  } catch (const Error& e) {
    problem = ToUtf8(e.Description());
    return nullptr;
  }
  if (!element) problem = "no such fragment context: " + context + " (give NAME, or svg NAME or math NAME)";
  return element;
}

// The context element `context` names (ContextElement) with the page at `path` read into it as a fragment; null
// (reported) when the page cannot be read.
Ref<clsElement> ReadFragment(clsParser& parser, const std::string& path, const std::string& context) {
  std::string problem;
  Ref<clsElement> element = ContextElement(context, problem);
  if (!element) {
    ReportFailure("", problem);
    return nullptr;
  }
  const std::optional<std::string> bytes = PageBytes(path);
  if (!bytes) return nullptr;
  try {
    Ref<clsLSInput> input = MakeRef<clsLSInput>();
    input->StringData(FromUtf8(*bytes));
    Ref<Object> target = element;
    parser.ParseWithContext(input, target, Action_AppendAsChildren);
    return element;
  } catch (const Error& e) {
    ReportFailure(path, e);
    return nullptr;
  }
}

// Where markup for a path goes. Atomic replacement (written beside the file, then renamed over it) is for
// regular files: a link is followed to the file it names, which is replaced and the link kept; a device, a FIFO
// or a socket is written through; "-" and the names of standard output mean standard output.
struct Target {
  enum Kind { StandardOutput, Replace, WriteThrough } kind;
  std::string path;
};

Target TargetOf(const std::string& path) {
  if (path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1")
    return {Target::StandardOutput, {}};
  std::error_code error;
  const fs::file_status status = fs::status(path, error);  // links followed by the system
  if (!error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    return {Target::WriteThrough, path};
  // Regular, missing or a folder: the links are followed here, so that the file they name is the one replaced.
  return {Target::Replace, Resolved(path)};
}

// Writes `bytes` through to the device, FIFO or socket at `path`; false (reported) when it cannot.
bool WriteThrough(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    ReportFailure(path, Reason(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int cause = errno;
  if (std::fclose(f) != 0 || !written) {
    ReportFailure(path, Reason(written ? errno : cause));
    return false;
  }
  return true;
}

// Writes `bytes` as the file at `path` (a folder's missing parents made): an existing page is replaced as in place
// (ReplacePage: owner, group, mode and links kept), a new one made beside and renamed; false (reported) when it
// cannot.
bool WriteFile(const std::string& path, const std::string& bytes) {
  FileProblem read;
  if (const std::optional<std::string> old = ReadWholeFile(path, read)) {
    if (const std::optional<FileProblem> problem = ReplacePage(path, bytes, *old)) {
      ReportProblem(*problem);
      return false;
    }
    return true;
  }
  if (read.reason != Reason(ENOENT)) {  // there, but not to be read: a folder, or no permission
    ReportProblem(read);
    return false;
  }
  if (const std::optional<FileProblem> problem = CreateFile(path, bytes)) {
    ReportProblem(*problem);
    return false;
  }
  return true;
}

// `text` in double quotes with line breaks, tabs, quotes and backslashes escaped, and every other control
// character too; cut after `limit` characters (0: no limit) with "..." after the quote.
std::string Quoted(std::u16string_view text, size_t limit) {
  const bool cut = limit != 0 && text.size() > limit;
  std::string out = "\"";
  for (char c : ToUtf8(cut ? text.substr(0, limit) : text)) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out = ForTerminal(out, false);
  out += cut ? "\"..." : "\"";
  return out;
}

// One line of `brindle tree`, for people to read: indented two spaces a level up to a depth of 64, where the
// depth is shown as a number instead, so a deep page prints in time linear in its size; names and values with
// their control characters escaped.
std::string TreeLine(clsElement& node, size_t depth) {
  constexpr size_t kShortValue = 60, kDeepest = 64;
  const int32_t kind = node.NodeType();
  std::string line(std::min(depth, kDeepest) * 2, ' ');
  if (depth > kDeepest) line += "[depth " + std::to_string(depth) + "] ";
  line += std::to_string(node.NodeIndex()) + " " + NodeTypeName(kind, "node") + " " +
          ForTerminal(ToUtf8(node.NodeName()), false);
  if (kind == DOMElement || node.HasAttributes()) {
    for (const Variant& item : node.Attributes()) {
      const Ref<clsAttr> attr = RefCast<clsAttr>(item.ToObject());
      if (attr) line += " " + ForTerminal(ToUtf8(attr->Name()), false) + "=" + Quoted(attr->Value(), 0);
    }
  } else if (!node.NodeValue().empty()) {
    line += " " + Quoted(node.NodeValue(), kShortValue);
  }
  return line + "\n";
}

using Json = nlohmann::ordered_json;  // keys in the order they are set

// Library text for the JSON library, which takes valid UTF-8 only: ToUtf8 writes an unpaired surrogate as
// U+FFFD, so no string handed over can make dumping throw.
std::string JsonText(std::u16string_view text) { return ToUtf8(text); }

// A path as the library reads it (its stray bytes as the units of their values, see FromUtf8), in valid UTF-8.
std::string JsonPath(const std::string& path) { return ToUtf8(FromUtf8(path)); }

// The attributes of `node` as [name, value] pairs in their order, a name given twice kept twice.
Json AttributesOf(clsElement& node) {
  Json list = Json::array();
  if (!node.HasAttributes()) return list;
  for (const Variant& item : node.Attributes()) {
    const Ref<clsAttr> attr = item.IsObject() ? RefCast<clsAttr>(item.ToObject()) : nullptr;
    if (attr) list.push_back(Json::array({JsonText(attr->Name()), JsonText(attr->Value())}));
  }
  return list;
}

// The namespace of an element as `tree --format json` names it: "html", "svg" or "math" after the HTML5 reader;
// null for other nodes and after the forgiving reader, which knows no namespaces.
Json NamespaceOf(clsElement& node, int32_t kind, bool html5) {
  if (!html5 || kind != DOMElement) return nullptr;
  const std::u16string space = node.NamespaceURI();
  if (space == u"http://www.w3.org/2000/svg") return "svg";
  if (space == u"http://www.w3.org/1998/Math/MathML") return "math";
  return "html";
}

// Output gathered in blocks, so a page of a million nodes is not one write per node.
class Output {
 public:
  ~Output() { Flush(); }
  std::string& Text() { return text_; }
  void Line(const std::string& line) {
    text_ += line;
    text_ += '\n';
    if (text_.size() > (1u << 16)) Flush();
  }
  void Flush() {
    Print(text_);
    text_.clear();
  }

 private:
  std::string text_;
};

// The records of `brindle tree --format json`: one line per node under `root` (and `root` itself unless
// `childrenOnly`) in document order. Depth first with an explicit stack of node indexes and one view pointed at
// each node in turn, so a page nested a million levels deep costs heap, not stack, and no view per node is kept.
void PrintJsonTree(clsDocument& doc, int32_t root, bool childrenOnly, const std::string& path, bool html5) {
  const std::string file = JsonPath(path);
  const Ref<clsElement> node = doc.GetElementByIndex(root);
  std::vector<std::pair<int32_t, int32_t>> stack;  // a node and its parent's index (-1: none shown)
  const auto pushChildren = [&](int32_t parent) {
    const Ref<clsNodeList> children = node->ChildNodes();
    for (int32_t i = children->Lenght(); i >= 0; --i)
      if (const Ref<clsElement> child = children->Item(i)) stack.emplace_back(child->NodeIndex(), parent);
  };
  if (childrenOnly) {
    pushChildren(-1);
  } else {
    stack.emplace_back(root, -1);
  }
  Output out;
  while (!stack.empty()) {
    const auto [index, parent] = stack.back();
    stack.pop_back();
    node->NodeIndex(index);
    const int32_t kind = node->NodeType();
    Json record;
    record["file"] = file;
    record["index"] = index;
    record["parent"] = parent < 0 ? Json(nullptr) : Json(parent);
    record["kind"] = NodeTypeName(kind, "node");
    record["name"] = JsonText(node->NodeName());
    record["namespace"] = NamespaceOf(*node, kind, html5);
    record["attributes"] = AttributesOf(*node);
    record["value"] = kind == DOMElement || kind == DOMDocument ? Json(nullptr) : Json(JsonText(node->NodeValue()));
    out.Line(record.dump());
    pushChildren(index);
  }
}

// A name that is no selector but an element's name ("o:p", as some editors write them, or "1x") as a type
// selector: its characters that cannot stand in a CSS name escaped. Nothing when `name` holds a character no
// element name has (space, quote, bracket, ...) or nothing needs escaping.
std::optional<std::u16string> AsTypeSelector(std::u16string_view name) {
  std::u16string escaped;
  bool changed = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool letter = ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') || c == u'_' || c >= 0x80;
    const bool digit = c >= u'0' && c <= u'9';
    if (letter || (i > 0 && (digit || c == u'-'))) {
      escaped += c;
    } else if (digit) {  // a name starts with "\3N ", the code of the digit N
      escaped += u"\\3";
      escaped += c;
      escaped += u' ';
      changed = true;
    } else if (c == u'-' || c == u'.' || c == u':') {
      escaped += u'\\';
      escaped += c;
      changed = true;
    } else {
      return std::nullopt;
    }
  }
  if (!changed) return std::nullopt;
  return escaped;
}

// The selector `text` compiles to; null (reported) when it does not compile. A text that would be an element's
// name with its characters escaped ("o:p", as some editors write them) is no element name: the message says how
// to write one.
std::optional<Selector> Compile(const std::string& text) {
  const std::u16string selector = FromUtf8(text);
  try {
    return Selector(selector);
  } catch (const Error& e) {
    std::string message = "bad selector " + Quoted(selector, 0) + ": " + ToUtf8(e.Description());
    if (const std::optional<std::u16string> name = AsTypeSelector(selector)) {
      try {
        Selector{*name};
        message += " (write `" + ForTerminal(ToUtf8(*name), false) + "` for an element named " +
                   ForTerminal(text, false) + ")";
      } catch (const Error&) {  // no element name either
      }
    }
    ReportFailure("", message);
    return std::nullopt;
  }
}

// Prints records of `select` and `text` as RecordOptions say: `text` ended by a line feed (one is added when it
// has none) or a NUL, with "FILE:" before each of its lines (before the record, with NULs) when `prefix`.
class Records {
 public:
  Records(const RecordOptions& options, bool severalPages)
      : prefix_(options.withFilename.value_or(severalPages)), nullEnds_(options.nullEnds) {}
  void Add(const std::string& page, std::string_view text) {
    const std::string name = (page == kStandardStream ? "(standard input)" : page) + ":";
    if (nullEnds_) {
      PrintPageText(prefix_ ? name + std::string(text) : std::string(text));
      Print(std::string_view("\0", 1));
      return;
    }
    if (!prefix_) {
      PrintPageText(text);
      if (text.empty() || text.back() != '\n') Print("\n");
      return;
    }
    std::string lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      const size_t stop = end == std::string_view::npos ? text.size() : end;
      lines += name;
      lines += text.substr(at, stop - at);
      lines += '\n';
      at = stop + 1;
    }
    PrintPageText(lines);
  }
  bool NullEnds() const { return nullEnds_; }

 private:
  bool prefix_, nullEnds_;
};

}  // namespace

std::optional<std::string> FragmentContextProblem(const std::string& context) {
  std::string problem;
  if (ContextElement(context, problem)) return std::nullopt;
  return problem;
}

int Format(const FormatRequest& request) {
  Ref<clsParser> parser = MakeParser(request.read);
  if (!parser) return kExitFileFailed;
  const WriteOptions options = OptionsOf(request.form, request.read, true);
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  serializer->Options(options);

  if (!request.inPlace) {
    const std::string& path = request.paths.front();
    std::string old;
    Ref<clsDocument> doc = Read(*parser, path, &old);
    if (!doc) return kExitFileFailed;
    const std::optional<std::string> bytes = Written(*serializer, doc, request, path, old);
    if (!bytes) return kExitFileFailed;
    const Target target = request.out ? TargetOf(*request.out) : Target{Target::StandardOutput, {}};
    switch (target.kind) {
      case Target::StandardOutput: Print(*bytes); return Finish(kExitOk);
      case Target::WriteThrough: return WriteThrough(target.path, *bytes) ? kExitOk : kExitFileFailed;
      case Target::Replace: return WriteFile(target.path, *bytes) ? kExitOk : kExitFileFailed;
    }
    return kExitOk;
  }

  bool failed = false;
  const std::vector<std::string> pages = PagesOf(request.paths, false, failed);
  Progress progress(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    progress.Done(i);
    const std::string& page = pages[i];
    std::string old;
    Ref<clsDocument> doc = Read(*parser, page, &old);
    if (!doc) {
      failed = true;
      continue;
    }
    if (const int32_t undecodable = doc->UndecodableBytes(); undecodable > 0 && !request.force) {
      ReportFailure(page, std::to_string(undecodable) + " undecodable bytes in " + ToUtf8(doc->DetectedEncoding()) +
                              " (read as U+FFFD), so it is not rewritten; --force rewrites it");
      failed = true;
      continue;
    }
    const std::optional<std::string> written = Written(*serializer, doc, request, page, old);
    if (!written) {
      failed = true;
      continue;
    }
    try {
      const std::string& bytes = *written;
      // What is written must read back as the tree that was read: a page with a shape that no markup gives back
      // is left as it is.
      const std::u16string before = TreeOf(*doc, request.read.html5);
      const std::u16string after = TreeOf(*parser->ParseBytes(bytes), request.read.html5);
      if (before != after) {
        ReportFailure(page,
                      "not rewritten: written and read again, its tree would change: " + TreeChange(before, after));
        failed = true;
        continue;
      }
      if (bytes == old) continue;
      if (const std::optional<FileProblem> problem = ReplacePage(page, bytes, old)) {
        ReportProblem(*problem);
        failed = true;
      }
    } catch (const Error& e) {
      ReportFailure(page, e);
      failed = true;
    }
  }
  progress.Done(pages.size());
  return failed ? kExitFileFailed : kExitOk;
}

int Tree(const std::vector<std::string>& paths, const ReadOptions& read, TreeFormat format) {
  Ref<clsParser> parser = MakeParser(read);
  if (!parser) return kExitFileFailed;
  bool failed = false;
  const std::vector<std::string> pages = PagesOf(paths, true, failed);
  size_t shown = 0;
  for (const std::string& page : pages) {
    Ref<clsDocument> doc;
    Ref<clsElement> root;  // the node whose tree is printed (the fragment's context: only its nodes)
    if (read.fragment.empty()) {
      doc = Read(*parser, page);
      if (doc) root = doc->DocumentElement();
    } else {
      root = ReadFragment(*parser, page, read.fragment);
      if (root) doc = root->OwnerDocument();
    }
    if (!doc || !root) {
      failed = true;
      continue;
    }
    if (format == TreeFormat::Json) {
      PrintJsonTree(*doc, root->NodeIndex(), !read.fragment.empty(), page, read.html5);
      continue;
    }
    if (pages.size() > 1) PrintHeader(page, shown++ == 0);
    if (format == TreeFormat::Html5lib) {
      Print(ToUtf8(doc->TreeDump(root->NodeIndex())));
      continue;
    }
    // Depth first with an explicit stack, so a page nested a million levels deep prints like any other.
    std::vector<std::pair<Ref<clsElement>, size_t>> stack;
    if (!read.fragment.empty()) {
      const Ref<clsNodeList> children = root->ChildNodes();
      for (int32_t i = children->Lenght(); i >= 0; --i) stack.emplace_back(children->Item(i), 0);
    } else {
      stack.emplace_back(root, 0);
    }
    Output out;
    while (!stack.empty()) {
      auto [node, depth] = std::move(stack.back());
      stack.pop_back();
      out.Text() += TreeLine(*node, depth);
      if (out.Text().size() > (1u << 16)) out.Flush();
      const Ref<clsNodeList> children = node->ChildNodes();
      for (int32_t i = children->Lenght(); i >= 0; --i) stack.emplace_back(children->Item(i), depth + 1);
    }
  }
  return Finish(failed ? kExitFileFailed : kExitOk);
}

int Text(const std::vector<std::string>& paths, const ReadOptions& read, const RecordOptions& options) {
  Ref<clsParser> parser = MakeParser(read);
  if (!parser) return kExitFileFailed;
  bool failed = false, anyFolder = false;
  const std::vector<std::string> pages = PagesOf(paths, true, failed, &anyFolder);
  Records records(options, pages.size() > 1 || anyFolder);
  for (const std::string& page : pages) {
    Ref<clsDocument> doc = Read(*parser, page);
    if (!doc) {
      failed = true;
      continue;
    }
    std::u16string text;
    if (Ref<clsElement> root = doc->DocumentElement()) {
      for (Ref<clsElement> node : root->ChildNodes()) {
        const int32_t kind = node->NodeType();
        if (kind != DOMComment && kind != DOMProcessingInstruction) text += node->TextContent();
      }
    }
    const std::string bytes = ToUtf8(text);
    if (!bytes.empty() || records.NullEnds()) records.Add(page, bytes);
  }
  return Finish(failed ? kExitFileFailed : kExitOk);
}

int Select(const SelectRequest& request) {
  const std::optional<Selector> selector = Compile(request.selector);
  if (!selector) return kExitUsage;
  Ref<clsParser> parser = MakeParser(request.read);
  if (!parser) return kExitSelectFailed;
  bool failed = false, anyFolder = false;
  const std::vector<std::string> pages = PagesOf(request.paths, true, failed, &anyFolder);
  Records records(request.records, pages.size() > 1 || anyFolder);
  const std::u16string attribute = request.attribute ? FromUtf8(*request.attribute) : std::u16string();
  const WriteOptions options = OptionsOf(Form::Auto, request.read);
  size_t printed = 0;
  for (const std::string& page : pages) {
    Ref<clsDocument> doc = Read(*parser, page);
    if (!doc) {
      failed = true;
      continue;
    }
    try {
      const std::string file = request.json ? JsonPath(page) : std::string();
      for (Ref<clsElement> element : doc->QuerySelectorAll(*selector)) {
        if (request.json) {
          Json record;
          record["file"] = file;
          record["index"] = element->NodeIndex();
          record["name"] = JsonText(element->NodeName());
          record["attributes"] = AttributesOf(*element);
          Json first = Json::object();  // the first value of each name
          for (const Json& pair : record["attributes"])
            if (!first.contains(pair[0].get<std::string>())) first[pair[0].get<std::string>()] = pair[1];
          record["attrs"] = std::move(first);
          record["text"] = JsonText(element->TextContent());
          Print(record.dump());
          Print(records.NullEnds() ? std::string_view("\0", 1) : std::string_view("\n"));
        } else if (request.text) {
          records.Add(page, ToUtf8(element->TextContent()));
        } else if (request.attribute) {
          if (!element->HasAttribute(attribute)) continue;
          records.Add(page, ToUtf8(element->GetAttribute(attribute)));
        } else {
          records.Add(page, element->OuterHTMLUtf8(options));
        }
        ++printed;
      }
    } catch (const Error& e) {
      ReportFailure(page, e);
      failed = true;
    }
  }
  return Finish(failed ? kExitSelectFailed : printed > 0 ? kExitMatched : kExitNoMatch, kExitSelectFailed);
}

int Check(const std::vector<std::string>& paths, const ReadOptions& read, Form form) {
  Ref<clsParser> parser = MakeParser(read);
  if (!parser) return kExitFileFailed;
  const WriteOptions options = OptionsOf(form, read, true);
  bool failed = false;
  const std::vector<std::string> pages = PagesOf(paths, true, failed);
  size_t bad = 0, nodes = 0, bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    Progress progress(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      progress.Done(i);
      const std::string& page = pages[i];
      std::string source;
      Ref<clsDocument> doc = Read(*parser, page, &source);
      if (!doc) {
        ++bad;
        continue;
      }
      try {
        bytes += source.size();
        nodes += static_cast<size_t>(doc->ElementCount() + 1);
        if (const int32_t undecodable = doc->UndecodableBytes(); undecodable > 0) {
          ClearBar();
          std::printf("%s: %d undecodable bytes in %s (read as U+FFFD)\n", ForTerminal(page, false).c_str(),
                      static_cast<int>(undecodable), ToUtf8(doc->DetectedEncoding()).c_str());
        }
        for (const ParseError& e : doc->ParseErrors()) {
          ClearBar();
          std::printf("%s:%d:%d: %s\n", ForTerminal(page, false).c_str(), static_cast<int>(e.Line),
                      static_cast<int>(e.Column), ForTerminal(ToUtf8(e.Name), false).c_str());
        }
        // Written as `format` writes it, and read again: the same tree, in the same quirks mode?
        const std::u16string before = TreeOf(*doc, read.html5);
        const std::u16string after =
            TreeOf(*parser->ParseString(doc->DocumentElement()->OuterHTML(options)), read.html5);
        if (before == after) continue;
        ClearBar();
        std::printf("%s: the tree changes when written and read again: %s\n", ForTerminal(page, false).c_str(),
                    TreeChange(before, after).c_str());
        ++bad;
      } catch (const Error& e) {
        ReportFailure(page, e);
        ++bad;
      }
    }
    progress.Done(pages.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu pages, %zu nodes, %zu bytes in %.2f s (%.1f MB/s): %zu failed\n", pages.size(), nodes, bytes,
              seconds, seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0, bad);
  return Finish(failed || bad > 0 ? kExitFileFailed : kExitOk);
}

int Info(const std::vector<std::string>& paths, const ReadOptions& read) {
  Ref<clsParser> parser = MakeParser(read);
  if (!parser) return kExitFileFailed;
  bool failed = false;
  for (const std::string& page : PagesOf(paths, true, failed)) {
    Ref<clsDocument> doc = Read(*parser, page);
    if (!doc) {
      failed = true;
      continue;
    }
    std::printf("%s: %s (%s)", ForTerminal(page, false).c_str(), ToUtf8(doc->DetectedEncoding()).c_str(),
                ToUtf8(doc->EncodingSource()).c_str());
    if (doc->UndecodableBytes() > 0) std::printf(", %d undecodable bytes", static_cast<int>(doc->UndecodableBytes()));
    std::printf("\n");
  }
  return Finish(failed ? kExitFileFailed : kExitOk);
}

}  // namespace brindle::tool
