// The brindle command as its users run it: exit statuses, what each subcommand prints, in-place rewriting of
// folders, standard input, JSON Lines, and failures that name the file while the other files are still done.

#include <brindle/brindle.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the built brindle program as a child process and checks its exit status, standard output
// and standard error. Each test works in a temporary folder named after the test process's id. The
// fixture's Run redirects the three standard streams to files in that folder and spawns the
// program with the test's own environment. RunAs forks and changes user before starting the
// program. OnTerminal puts the output on a pseudo-terminal and reads it while the program runs.
// Page writes markup into the folder and returns the path the tests pass as an argument, and
// JsonLines and SelectorError help compare JSON Lines output and selector messages with what the
// library itself produces.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The result of one run. status stays -1 unless the child exited normally, so a failed spawn or a
// death by signal never matches an expected 0, 1 or 2; out and err hold the bytes written to the
// two streams.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps CR, NUL and every other byte as written, which the line-break, encoding and -0
// tests compare exactly.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent folders are made first, so Page can name nested paths such as site/deep/b.HTM. The
// stream is a temporary, so it is flushed and closed before the function returns and the child
// sees the whole text.
void WriteAll(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A fixture for the program's tests: it gives each test an empty folder and the ways to run the
// program. Every helper writes its stream files into that folder.
class Tool : public ::testing::Test {
 protected:
  // The process id keeps concurrent test processes apart. Tests in one process share the name, and
  // TearDown empties the folder between them.
  fs::path dir = fs::temp_directory_path() / ("brindle-tool-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the command with `args`, `input` on standard input, standard output and error caught in files (so
  // standard error is no terminal, as in a script).
  Outcome Brindle(const std::vector<std::string>& args, const std::string& input = {}) { return Run(args, input, -1); }

  // The same as the user `nobody` (65534), for what permissions decide; the test runs as root then (see
  // AsNobody), and the files concerned must be open to that user.
  Outcome BrindleAsNobody(const std::vector<std::string>& args) { return Run(args, {}, 65534); }
  // Checks the effective user id against 0, because both the chown calls and the user switch in
  // RunAs need root. Tests that need another user skip when this is false.
  static bool AsNobody() { return ::geteuid() == 0; }

  // A non-negative uid routes the run to RunAs, which takes no input. The stream files have fixed
  // names in dir and are truncated by each spawn, so an Outcome holds only its own run's output,
  // provided the spawn happened.
  Outcome Run(const std::vector<std::string>& args, const std::string& input, int uid) {
    if (uid >= 0) return RunAs(args, static_cast<uid_t>(uid));
    const std::string in = (dir / ".in").string(), out = (dir / ".out").string(), err = (dir / ".err").string();
    // The input is written to a file first because the child's standard input is opened from that
    // file, not from a pipe. An empty input gives an empty file, so the child reads end of input
    // at once.
    WriteAll(in, input);
    // The program's own path is argv[0], followed by the test's arguments unchanged.
    std::vector<std::string> all{BRINDLE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into the strings of all, which is not changed again before the spawn, so
    // they stay valid.
    for (std::string& a : all) argv.push_back(a.data());
    // posix_spawn, like execv, needs argv to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files before the program starts: descriptor 0 reads the input file,
    // and descriptors 1 and 2 are created or truncated with mode 0644.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome run;
    // The child's output is read only after waitpid returns, so everything the program wrote is
    // already in the files.
    if (posix_spawn(&pid, BRINDLE_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
  }

  // Uses fork and execv instead of posix_spawn because the child has to drop its supplementary
  // groups, group and user between the two steps. Standard input is not redirected and stays the
  // test process's own.
  Outcome RunAs(const std::vector<std::string>& args, uid_t uid) {
    const std::string out = (dir / ".out").string(), err = (dir / ".err").string();
    std::vector<std::string> all{BRINDLE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome run;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The files are opened while the child is still root, so the program still writes through
      // the inherited descriptors after it has given up root. Mode 0666 lets a later run as that
      // user open the same names again.
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      // The order matters: groups and group id are changed while the process may still change
      // them, and setuid comes last. The group id is set to the same number as the user id. If any
      // step fails, the child exits with 127 before exec, so the program never runs with root's
      // ids in such a test.
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::setgroups(0, nullptr) != 0 ||
          ::setgid(uid) != 0 || ::setuid(uid) != 0)
        ::_exit(127);
      ::execv(BRINDLE_TOOL, argv.data());
      ::_exit(127);
    }
    int status = 0;
    // If fork fails, pid is negative and status stays -1; the out and err files are read either
    // way.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
  }

  // Runs the command with standard output and error on a terminal of `columns` columns; what it printed there.
  std::string OnTerminal(const std::vector<std::string>& args, unsigned short columns = 80) {
    // O_NOCTTY keeps the test process from taking the new terminal as its controlling terminal.
    // grantpt and unlockpt must both succeed before the other side can be opened. If they fail,
    // the text "no terminal" comes back, and callers compare with it to skip the test.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
    // The size is set on the master, so the program sees 24 rows of columns columns when it asks
    // its terminal. The progress bar test passes 40 here.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(master, TIOCSWINSZ, &size);
    // The path of the terminal side the program writes to.
    const std::string terminal = ::ptsname(master);
    std::vector<std::string> all{BRINDLE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads it gets end of input at once and does
    // not wait.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child opens the terminal side as its standard output. O_NOCTTY stops that open from
    // making it the child's controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
    // Standard error is a copy of the terminal descriptor. Progress bar redraws and error messages
    // therefore reach shown in the order they were written, which the progress bar test needs.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    std::string shown;
    if (posix_spawn(&pid, BRINDLE_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
      // Read while it runs, so it never waits for room on the terminal.
      for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
          char buffer[4096];
          const ssize_t got = ::read(master, buffer, sizeof buffer);
          if (got > 0) {
            shown.append(buffer, static_cast<size_t>(got));
            continue;
          }
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
      }
      // Output written just before the exit may still be waiting in the terminal. This loop
      // collects it and stops at the first 50 ms without data or at a read that returns no bytes.
      for (char buffer[4096];;) {  // what is left once it has ended
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) break;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        shown.append(buffer, static_cast<size_t>(got));
      }
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(master);
    return shown;
  }

  // Writes markup under dir and returns the full path as a string, ready to use as a program
  // argument.
  std::string Page(const std::string& name, const std::string& markup) {
    WriteAll(dir / name, markup);
    return (dir / name).string();
  }
};

// The version line is compared exactly, with the library's version string macro, and help must
// name each of the five subcommands.
TEST_F(Tool, VersionHelpAndUsageErrors) {
  Outcome version = Brindle({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brindle " BRINDLE_VERSION_STRING "\n");

  Outcome help = Brindle({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"format", "tree", "text", "select", "check"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;

  const std::string page = Page("p.html", "<p>x</p>");
  // Each row is a bad command line. All of them must exit with status 2, print nothing to standard
  // output and print some message to standard error.
  const struct {
    const char* what;
    std::vector<std::string> args;
  } usage[] = {
      {"no command", {}},
      {"an unknown command", {"frobnicate", page}},
      {"an unknown option", {"tree", "--colour", page}},
      {"a missing file argument", {"tree"}},
      {"two pages without --in-place", {"format", page, page}},
      {"--in-place with -o", {"format", "--in-place", page, "-o", page + ".out"}},
      {"select without a file", {"select", "p"}},
  };
  // The what text is streamed into each failure so that a failing row names itself.
  for (const auto& c : usage) {
    Outcome run = Brindle(c.args);
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_NE(run.err, "") << c.what;
  }
}

// The command reads with the HTML5 reader and writes the form that fits the reader unless told otherwise; the
// tests of the forgiving reader's output ask for it with --parser forgiving.
TEST_F(Tool, TheReaderAndTheFormFollowTheirOptions) {
  // One page read by both readers: the HTML5 reader puts the div outside the unclosed p, while the
  // forgiving reader keeps p and div self-closed as written.
  const std::string page = Page("page.html", "<p class=a>x<br/>y<div></div>");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"format", "PAGE"}, "<html><head></head><body><p class=\"a\">x<br>y</p><div></div></body></html>"},
      {{"format", "PAGE", "--parser", "html5"},
       "<html><head></head><body><p class=\"a\">x<br>y</p><div></div></body></html>"},
      // The described form of an HTML5 reader's page as that reader reads it back: no "<x />" for HTML elements
      // that are not void.
      {{"format", "PAGE", "--form", "described"},
       "<html><head></head><body><p class=\"a\">x<br />y</p><div></div></body></html>"},
      {{"format", "PAGE", "--form", "browser"},
       "<html><head></head><body><p class=\"a\">x<br />y</p><div></div></body></html>"},
      {{"format", "PAGE", "--html"}, "<html><head></head><body><p class=\"a\">x<br />y</p><div></div></body></html>"},
      {{"format", "PAGE", "--parser", "forgiving"}, "<p class=\"a\" />x<br />y<div />"},
      {{"format", "PAGE", "--parser", "forgiving", "--form", "html5"}, "<p class=\"a\"></p>x<br>y<div></div>"},
      {{"select", "br", "PAGE"}, "<br>\n"},
      {{"select", "--parser", "forgiving", "br", "PAGE"}, "<br />\n"},
      {{"text", "PAGE"}, "xy\n"},
      {{"tree", "PAGE", "--format", "html5lib"},
       "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       class=\"a\"\n|       \"x\"\n|       <br>\n"
       "|       \"y\"\n|     <div>\n"},
      {{"tree", "PAGE", "--fragment", "svg g", "--format", "html5lib"},
       "| <p>\n|   class=\"a\"\n|   \"x\"\n|   <br>\n|   \"y\"\n| <div>\n"},
  };
  // PAGE in a row stands for this page's path. std::replace swaps only whole arguments that equal
  // PAGE.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("PAGE"), page);
    Outcome run = Brindle(args);
    // The trace prints the full argument list with any failed expectation in this loop.
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  // Read as a tr fragment, td stays at the top and the svg and path elements get the svg
  // namespace. The text b becomes a second top-level node.
  const std::string cell = Page("cell.html", "<td>a<svg><path/></svg></td>b<tr>");
  Outcome row = Brindle({"tree", cell, "--fragment", "tr", "--format", "html5lib"});
  EXPECT_EQ(row.out, "| <td>\n|   \"a\"\n|   <svg svg>\n|     <svg path>\n| \"b\"\n");
  Outcome rowLines = Brindle({"tree", cell, "--fragment", "tr"});
  // rfind with position 0 tests whether the output starts with this text: in the line form, the td
  // comes first, numbered 2.
  EXPECT_EQ(rowLines.out.rfind("2 element td\n  3 text #text \"a\"\n", 0), 0u) << rowLines.out;

  // Unknown values and --html beside --form are usage errors; an unknown namespace fails the page.
  const struct {
    std::vector<std::string> args;
    int status;
  } wrong[] = {
      {{"format", page, "--parser", "strict"}, 2},
      {{"format", page, "--form", "pretty"}, 2},
      {{"format", page, "--form", "html5", "--html"}, 2},
      {{"tree", page, "--format", "yaml"}, 2},
      {{"text", page, "--form", "html5"}, 2},
      {{"tree", page, "--fragment", "xml p"}, 2},
      {{"tree", page, "--fragment", "svg g/"}, 2},
  };
  // Only the status is checked, each failure printed with its argument list.
  for (const auto& c : wrong) EXPECT_EQ(Brindle(c.args).status, c.status) << testing::PrintToString(c.args);
}

TEST_F(Tool, CheckPrintsTheParseErrorsWhenAsked) {
  const std::string page = Page("errors.html", "<!DOCTYPE html>\n<p a=1 a=2>\n</p x>");
  Outcome quiet = Brindle({"check", page});
  EXPECT_EQ(quiet.status, 0);
  // Without --errors no line may start with the page's path and a colon, even though the page has
  // parse errors.
  EXPECT_EQ(quiet.out.find(page + ":"), std::string::npos) << quiet.out;
  Outcome errors = Brindle({"check", "--errors", page});
  EXPECT_EQ(errors.status, 0) << "parse errors do not fail a page";
  EXPECT_EQ(errors.out.rfind(page + ":2:9: duplicate-attribute\n" + page + ":3:6: end-tag-with-attributes\n", 0), 0u)
      << errors.out;
  // The summary line comes after the errors and counts one page.
  EXPECT_NE(errors.out.find("1 pages, "), std::string::npos) << errors.out;
}

// A page with CR LF or lone CRs gets the errors of its LF form, each at its character and in input order.
TEST_F(Tool, CheckPlacesErrorsInTextAlikeWithAnyLineBreaks) {
  for (const std::string br : {"\n", "\r\n", "\r"}) {
    const std::string nul(1, '\0');
    const std::string text = Page("text.html", "<p>" + br + "ab" + nul + "c" + br);
    const std::string frames = Page("frames.html", "<frameset></frameset>" + br + br + "  x");
    const Outcome errors = Brindle({"check", "--errors", text, frames});
    // A starts-with test on the whole sequence checks both the positions and that the files come
    // in argument order.
    EXPECT_EQ(errors.out.rfind(text + ":1:1: missing-doctype\n" + text + ":2:3: unexpected-null-character\n" + text +
                                   ":2:3: ignored-null-character\n" + frames + ":1:1: missing-doctype\n" + frames +
                                   ":3:3: unexpected-text\n",
                               0),
              0u)
        << errors.out;
  }
}

// Four ways an encoding is found: a meta tag read before parsing, no declaration at all (the
// fallback), a byte order mark, and a declared UTF-8 page holding two bytes that cannot be
// decoded.
TEST_F(Tool, PagesAreReadInTheirEncoding) {
  const std::string sjis = Page("sjis.html", "<meta charset=shift_jis><p>\x88\x9F</p>");
  const std::string latin = Page("latin.html", "<p>caf\xE9</p>");
  const std::string bom = Page("bom.html", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>");
  const std::string broken = Page("broken.html", "<meta charset=utf-8><p>a\xFF\xFE</p>");
  Outcome info = Brindle({"info", sjis, latin, bom, broken});
  EXPECT_EQ(info.status, 0) << info.err;
  // info prints one line per page: its path, the encoding's name and, in brackets, what decided
  // it, plus a count of undecodable bytes where there are any.
  EXPECT_EQ(info.out, sjis + ": Shift_JIS (meta prescan)\n" + latin + ": windows-1252 (fallback)\n" + bom +
                          ": UTF-8 (byte order mark)\n" + broken + ": UTF-8 (meta prescan), 2 undecodable bytes\n");
  // Every command that reads pages decodes them; --encoding names the encoding for all of them.
  EXPECT_EQ(Brindle({"text", sjis}).out, "\xE4\xBA\x9C\n");
  EXPECT_EQ(Brindle({"select", "--text", "p", latin}).out, "caf\xC3\xA9\n");
  // --encoding overrides the fallback, so the same last byte of latin.html comes out differently
  // than on the line before.
  EXPECT_EQ(Brindle({"select", "--text", "--encoding", "koi8-r", "p", latin}).out, "caf\xD0\x98\n");
  // The label Latin1 is reported as windows-1252, and the source is shown as (caller).
  EXPECT_EQ(Brindle({"info", "--encoding", "Latin1", sjis}).out, sjis + ": windows-1252 (caller)\n");
  // An encoding name that is not known is a usage error, and the message repeats the name.
  Outcome unknown = Brindle({"info", "--encoding", "utf-7", sjis});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("utf-7"), std::string::npos) << unknown.err;
  // check names the pages with undecodable bytes, without failing them.
  Outcome check = Brindle({"check", sjis, broken});
  // Undecodable bytes are reported, yet the status stays 0 and the page with none is not named.
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(broken + ": 2 undecodable bytes in UTF-8"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(sjis + ":"), std::string::npos) << check.out;
}

TEST_F(Tool, FormatWritesTheDocumentsMarkup) {
  // The forgiving reader keeps self-closing tags and an attribute name with an underscore as they
  // were written.
  const std::string page =
      Page("page.html", "<script src=a.js /><div class=x /><p data-url_root=\"../\">a &amp; b</p>");
  Outcome plain = Brindle({"format", "--parser", "forgiving", page});
  EXPECT_EQ(plain.status, 0);
  // In the default form the underscore name is written quoted and self-closing tags stay. No
  // warnings appear.
  EXPECT_EQ(plain.out, "<script src=\"a.js\" /><div class=\"x\" /><p \"data-url_root\"=\"../\">a &amp; b</p>");
  EXPECT_EQ(plain.err, "");

  Outcome html = Brindle({"format", "--parser", "forgiving", "--html", page});
  EXPECT_EQ(html.status, 0);
  // --html writes end tags for self-closed elements and leaves the attribute name unquoted.
  EXPECT_EQ(html.out, "<script src=\"a.js\"></script><div class=\"x\"></div><p data-url_root=\"../\">a &amp; b</p>");

  const fs::path out = dir / "made" / "out.html";
  // -o creates the missing folder made before writing out.html, and the file holds what standard
  // output held without -o.
  EXPECT_EQ(Brindle({"format", "--parser", "forgiving", page, "-o", out.string()}).status, 0);
  EXPECT_EQ(ReadAll(out), plain.out);
  EXPECT_EQ(ReadAll(page), "<script src=a.js /><div class=x /><p data-url_root=\"../\">a &amp; b</p>") << "left alone";
}

TEST_F(Tool, FormatWritesInTheAskedEncodingAndFixesTheMeta) {
  const std::string sjis = Page("sjis.html", "<meta charset=shift_jis><title>\x88\x9F</title><p>\x82\xA0</p>");
  // Builds the HTML5 reader's full document for the given meta, title and paragraph text, so each
  // expectation below differs only in those three.
  const auto page = [](const std::string& meta, const std::string& title, const std::string& p) {
    return "<html><head>" + meta + "<title>" + title + "</title></head><body><p>" + p + "</p></body></html>";
  };
  const std::string sjisMeta = "<meta charset=\"shift_jis\">";
  // UTF-8 by default, and the <meta> made to name it unless asked to keep it
  EXPECT_EQ(Brindle({"format", sjis}).out, page("<meta charset=\"UTF-8\">", "\xE4\xBA\x9C", "\xE3\x81\x82"));
  EXPECT_EQ(Brindle({"format", "--keep-meta", sjis}).out, page(sjisMeta, "\xE4\xBA\x9C", "\xE3\x81\x82"));
  // keep: the page's own encoding
  EXPECT_EQ(Brindle({"format", "--output-encoding", "keep", sjis}).out, page(sjisMeta, "\x88\x9F", "\x82\xA0"));
  // --fix-meta with another encoding converts both the title and the paragraph and names EUC-JP in
  // the meta.
  EXPECT_EQ(Brindle({"format", "--output-encoding", "EUC-JP", "--fix-meta", sjis}).out,
            page("<meta charset=\"EUC-JP\">", "\xB0\xA1", "\xA4\xA2"));

  // What the encoding cannot hold becomes a reference; in a comment it reads back as the reference's text, which
  // a warning says. A Content-Type <meta> gets its charset replaced.
  const std::string pragma = Page("pragma.html",
                                  "<meta http-equiv=Content-Type content='text/html; charset=\"utf-8\"'>"
                                  "<p>\xE4\xBA\x9C \xE2\x82\xAC<!--\xE2\x9C\x93--></p>");
  // LATIN1 is written as windows-1252, both in the charset inside the content attribute and in the
  // warning.
  Outcome latin = Brindle({"format", "--output-encoding", "LATIN1", "--fix-meta", pragma});
  EXPECT_EQ(latin.status, 0);
  EXPECT_EQ(latin.out,
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=&quot;windows-1252&quot;\">"
            "</head><body><p>&#20124; \x80<!--&#10003;--></p></body></html>");
  // The warning names the page and counts one character: the one in the comment. The one in the
  // paragraph text needs no warning.
  EXPECT_NE(latin.err.find(pragma + ": warning: 1 character that windows-1252 cannot hold"), std::string::npos)
      << latin.err;
  // With --fix-meta a page that declares no encoding gets a <meta charset> first in its head, whatever told the
  // encoding it was read in (a guess, a caller's label); without it, none. A reference in text needs no warning.
  const struct {
    std::vector<std::string> args;
    std::string input, out;
  } added[] = {
      {{"--output-encoding", "LATIN1", "--fix-meta"},
       "<title>t</title><p>\xE2\x9C\x93</p>",
       "<html><head><meta charset=\"windows-1252\"><title>t</title></head><body><p>&#10003;</p></body></html>"},
      {{"--output-encoding", "keep", "--fix-meta"},
       "<p>caf\xC3\xA9</p>",
       "<html><head><meta charset=\"UTF-8\"></head><body><p>caf\xC3\xA9</p></body></html>"},
      {{"--encoding", "koi8-r", "--output-encoding", "keep", "--fix-meta"},
       "<p>\xE9</p>",
       "<html><head><meta charset=\"KOI8-R\"></head><body><p>\xE9</p></body></html>"},
      {{"--parser", "forgiving", "--fix-meta"}, "<p>x</p>", "<head><meta charset=\"UTF-8\" /></head><p>x</p>"},
      {{"--parser", "forgiving", "--fix-meta"},
       "<html><body>x</body></html>",
       "<html><head><meta charset=\"UTF-8\" /></head><body>x</body></html>"},
      {{"--output-encoding", "LATIN1"},
       "<p>\xE2\x9C\x93</p>",
       "<html><head></head><body><p>&#10003;</p></body></html>"},
  };
  // Every row reads its page from standard input through - and must leave standard error empty, so
  // a reference in text gives no warning.
  for (const auto& c : added) {
    std::vector<std::string> args{"format", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = Brindle(args, c.input);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(c.args);
    EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(run.err, "") << testing::PrintToString(c.args);
  }

  // An output encoding that is not known is a usage error, like an unknown input encoding.
  Outcome unknown = Brindle({"format", "--output-encoding", "utf-7", sjis});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("utf-7"), std::string::npos) << unknown.err;
}

// The files include an upper-case .HTM extension in a subfolder, a .txt file, a missing file named
// before the folder, and a link in the folder to a page outside it.
TEST_F(Tool, FormatInPlaceRewritesEveryPageOfAFolderAndGoesOnAfterAFailure) {
  const std::string a = Page("site/a.html", "<div class=x />");
  const std::string b = Page("site/deep/b.HTM", "<br>");
  const std::string c = Page("site/c.xhtml", "<i>c</i>");
  const std::string notes = Page("site/notes.txt", "<div class=x />");
  const std::string missing = (dir / "missing.html").string();
  const std::string elsewhere = Page("elsewhere.html", "<div class=x />");
  fs::create_symlink(elsewhere, dir / "site" / "link.html");

  // The missing file comes first, yet the pages of the folder after it are still rewritten. The
  // status 1 tells that one file failed.
  Outcome run = Brindle({"format", "--parser", "forgiving", "--in-place", "--html", missing, (dir / "site").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(missing), std::string::npos) << "the message names the file: " << run.err;
  EXPECT_NE(run.err.find(missing + ": No such file or directory"), std::string::npos) << "and the reason: " << run.err;
  EXPECT_EQ(ReadAll(a), "<div class=\"x\"></div>");
  EXPECT_EQ(ReadAll(b), "<br />");
  EXPECT_EQ(ReadAll(c), "<i>c</i>");
  EXPECT_EQ(ReadAll(notes), "<div class=x />") << "only pages are rewritten";
  // The link itself is not replaced, and the page it points to keeps its text.
  EXPECT_TRUE(fs::is_symlink(dir / "site" / "link.html")) << "links in a folder are left alone";
  EXPECT_EQ(ReadAll(elsewhere), "<div class=x />");
  // The program's temporary files, whose names start with .brindle, must all be gone when it ends.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "site"))
    EXPECT_EQ(entry.path().filename().string().rfind(".brindle", 0), std::string::npos) << "no temporary left";
}

// Rewriting in place keeps what browsers make of a page: its encoding (and a <meta> that says it), its tree,
// its quirks mode.
TEST_F(Tool, FormatInPlaceKeepsEncodingsAndTrees) {
  // Each case is one page rewritten in place, with extra options, and either the text expected
  // afterwards or a failure.
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> options;
    std::string written;  // the page after; empty: left as it was, with exit status 1
  };
  // A page declaring a legacy encoding, with bytes above 0x7F in its title, used by the first
  // three cases.
  const std::string latin = "<meta charset=iso-8859-1><title>suEXEC \x97 \x93guide\x94 \x80</title>";
  const Case cases[] = {
      {"a legacy encoding is kept, and its <meta>",
       latin,
       {},
       "<html><head><meta charset=\"iso-8859-1\"><title>suEXEC \x97 \x93guide\x94 "
       "\x80</title></head><body></body></html>"},
      {"asked for UTF-8, the <meta> says so",
       latin,
       {"--output-encoding", "utf-8"},
       "<html><head><meta charset=\"UTF-8\"><title>suEXEC \xE2\x80\x94 \xE2\x80\x9Cguide\xE2\x80\x9D \xE2\x82\xAC"
       "</title></head><body></body></html>"},
      {"a <meta> left naming another encoding would garble it",
       latin,
       {"--output-encoding", "utf-8", "--keep-meta"},
       ""},
      {"Shift_JIS",
       "<meta charset=shift_jis><p>\x88\x9F</p>",
       {},
       "<html><head><meta charset=\"shift_jis\"></head><body><p>\x88\x9F</p></body></html>"},
      {"a byte order mark",
       "\xEF\xBB\xBF<p>caf\xC3\xA9</p>",
       {},
       "\xEF\xBB\xBF<html><head></head><body><p>caf\xC3\xA9</p></body></html>"},
      {"undecodable bytes", "<meta charset=utf-8><p>a\xFF</p>", {}, ""},
      {"undecodable bytes, forced",
       "<meta charset=utf-8><p>a\xFF</p>",
       {"--force"},
       "<html><head><meta charset=\"utf-8\"></head><body><p>a\xEF\xBF\xBD</p></body></html>"},
      {"a quirks-mode document type keeps its identifiers",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><p><table></table>",
       {},
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><head></head><body><p><table></table>"
       "</p></body></html>"},
      {"a document type that forced quirks mode still does",
       "<!DOCTYPE html bogus><p><table></table>",
       {},
       "<!DOCTYPE html SYSTEM><html><head></head><body><p><table></table></p></body></html>"},
      {"leading line feeds and carriage returns",
       "<pre>\n\nx</pre><textarea>\n\ny</textarea><p title='a&#13;b'>c&#13;d",
       {},
       "<html><head></head><body><pre>\n\nx</pre><textarea>\n\ny</textarea><p title=\"a&#13;b\">c&#13;d</p></body>"
       "</html>"},
      {"the same in the browser form",
       "<pre>\n\nx</pre><p title='a&#13;b'>c&#13;d<script>a<b</script>",
       {"--form", "browser"},
       "<html><head></head><body><pre>\n\nx</pre><p title=\"a&#13;b\">c&#13;d<script>a<b</script></p></body></html>"},
      {"the same in the described form",
       "<pre>\n\nx</pre><p title='a&#13;b'>c&#13;d<br>",
       {"--form", "described"},
       "<html><head></head><body><pre>\n\nx</pre><p title=\"a&#13;b\">c&#13;d<br /></p></body></html>"},
      {"plaintext takes the rest of the page",
       "<p>a<plaintext>b</p>",
       {},
       "<html><head></head><body><p>a</p><plaintext>b</p>"},
      {"ASCII alone, declaring nothing, whose references become other bytes, gets a <meta>",
       "I'm &notit; I tell you",
       {},
       "<html><head><meta charset=\"windows-1252\"></head><body>I'm \xACit; I tell you</body></html>"},
      {"a shape no markup gives back: a form in a form", "<form><table></form><form></table></form>", {}, ""},
  };
  // All cases rewrite the same page.html, which Page writes again each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = Page("page.html", c.page);
    std::vector<std::string> args{"format", "--in-place", page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome run = Brindle(args);
    // A case with no expected text must fail with status 1 and an error that starts with the
    // page's path, and the file must still hold its original bytes.
    if (c.written.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(page + ": "), std::string::npos) << run.err;
      EXPECT_EQ(ReadAll(page), c.page) << "left as it was";
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(page), c.written);
  }
  // What `check` reports is what `format` would change.
  const std::string nested = Page("nested.html", "<form><table></form><form></table></form>");
  const std::string quirks = Page("quirks.html", "<!DOCTYPE html bogus><p><table></table><pre>\n\nx</pre>&#13;");
  // check fails with status 1 because the nested forms do not read back as the same tree. The
  // quirks page, which the cases above show rewritten without loss, must not be named at all.
  Outcome check = Brindle({"check", nested, quirks});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(nested + ": the tree changes when written and read again"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(quirks + ":"), std::string::npos) << check.out;
}

// A rewritten page keeps its owner, group, mode and hard links; a folder walk reports what it cannot read, with
// its own path and the system's reason, and goes on.
TEST_F(Tool, FormatInPlaceKeepsFilesAndWalksGoOn) {
  // chown to another user and the run as that user both need root.
  if (!AsNobody()) GTEST_SKIP() << "needs root, to give files to another user";
  // Opens the test folder to every user, so the user of the later runs can reach the files below
  // it.
  fs::permissions(dir, fs::perms::all);
  const std::string owned = Page("site/owned.html", "<p>a");
  const std::string linked = Page("site/linked.html", "<p>b");
  // A second name for the same file. Its inode and link count are compared after the rewrite.
  fs::create_hard_link(linked, dir / "site" / "second.html");
  ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
  // The inode before the rewrite. The same inode afterwards means the bytes were written into the
  // existing file instead of a new file taking its name.
  struct stat before {};
  ASSERT_EQ(::stat(linked.c_str(), &before), 0);
  Outcome run = Brindle({"format", "--in-place", (dir / "site").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat(owned.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(owned), "<html><head></head><body><p>a</p></body></html>");
  ASSERT_EQ(::stat(linked.c_str(), &st), 0);
  // Still the same inode, with both names, so the hard link survived.
  EXPECT_EQ(st.st_ino, before.st_ino);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(ReadAll(dir / "site" / "second.html"), "<html><head></head><body><p>b</p></body></html>");

  // Another user who may write a page, but not give a new file its owner, still keeps it: the page is written
  // over in its place.
  const std::string shared = Page("shared/page.html", "<p>c");
  // The folder and the page are open to other users, but the page stays owned by root. A new file
  // made there by the other user would be owned by that user.
  fs::permissions(dir / "shared", fs::perms::all);
  fs::permissions(shared,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write);
  Outcome other = BrindleAsNobody({"format", "--in-place", shared});
  EXPECT_EQ(other.status, 0) << other.err;
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  // The owner is still root after a rewrite by another user, so the page was written over in its
  // place.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(ReadAll(shared), "<html><head></head><body><p>c</p></body></html>");
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".brindle-"), std::string::npos) << "no temporary left";

  // A walk as a user who may not read everything.
  const std::string walk = (dir / "walk").string();
  Page("walk/a/1.html", "<p>1</p>");
  Page("walk/locked/2.html", "<p>2</p>");
  Page("walk/z/3.html", "<p>3</p>");
  const std::string readOnly = Page("walk/z/4.html", "<p>4</p>");
  Page("elsewhere/5.html", "<p>5</p>");
  fs::create_directories(dir / "walk" / "empty");
  fs::create_symlink(dir / "elsewhere", dir / "walk" / "a" / "there");         // a folder through a link
  fs::create_symlink(dir / "walk" / "z" / "3.html", dir / "walk" / "b.html");  // a page read twice
  fs::create_symlink(dir / "walk", dir / "walk" / "a" / "loop");               // back to where it started
  // Links are skipped because changing permissions through a link would change its target. The
  // locked folder and the read-only page are set right after this.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all);
  // With no permissions, the other user cannot list locked, so 2.html is never read.
  fs::permissions(dir / "walk" / "locked", fs::perms::none);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::others_read);

  // -h leaves out file names, so the output is just each page's text.
  Outcome text = BrindleAsNobody({"text", "-h", walk, (dir / "walk" / "empty").string()});
  EXPECT_EQ(text.status, 1);
  // Page 5 is reached through the link a/there, and 3.html is printed once though b.html also
  // leads to it. The status is 1 because of the reported folders.
  EXPECT_EQ(text.out, "1\n5\n3\n4\n") << "every real page once, in name order";
  EXPECT_NE(text.err.find(dir.string() + "/walk/locked: Permission denied"), std::string::npos) << text.err;
  EXPECT_NE(text.err.find("/walk/a/loop: a link to a folder it is in, left out"), std::string::npos) << text.err;
  EXPECT_NE(text.err.find("/walk/empty: no pages"), std::string::npos) << text.err;

  // The same walk, rewritten in place. The read-only page fails, and the others are still done.
  Outcome inPlace = BrindleAsNobody({"format", "--in-place", walk});
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_NE(inPlace.err.find(readOnly + ": Permission denied"), std::string::npos) << inPlace.err;
  EXPECT_EQ(ReadAll(dir / "elsewhere" / "5.html"), "<p>5</p>") << "links in a folder are left alone in place";
  EXPECT_EQ(ReadAll(dir / "walk" / "z" / "3.html"), "<html><head></head><body><p>3</p></body></html>");
  // Gives the locked folder its permissions back before the test ends.
  fs::permissions(dir / "walk" / "locked", fs::perms::all);
}

// Every file error names the path and the system's reason, whether the markup goes to standard output or a file.
TEST_F(Tool, FileErrorsSayWhy) {
  const std::string page = Page("page.html", "<p>x");
  const std::string folder = (dir / "folder").string();
  fs::create_directories(folder);
  // A plain file: any path that goes through it as a folder fails with Not a directory.
  const std::string blocked = Page("blocked", "a file where a folder would be");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"format", folder}, folder + ": Is a directory"},
      {{"format", page, "-o", folder}, folder + ": Is a directory"},
      {{"format", page, "-o", blocked + "/out.html"}, blocked + "/out.html: Not a directory"},
      {{"format", (dir / "none.html").string(), "-o", "-"}, (dir / "none.html").string() + ": No such file"},
      {{"select", "p", folder + "/none.html"}, folder + "/none.html: No such file"},
      {{"format", page, "-o", "/dev/full"}, "/dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    Outcome run = Brindle(c.args);
    EXPECT_NE(run.status, 0) << testing::PrintToString(c.args);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << testing::PrintToString(c.args) << run.err;
  }
  // Each subcommand's help exits with 0 and has a section on its exit statuses.
  for (const char* command : {"format", "tree", "text", "select", "info", "check"}) {
    Outcome help = Brindle({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << command << help.out;
  }
}

TEST_F(Tool, TreeTextAndSelect) {
  // One page with a doctype, a comment, attributes, a line feed in text, a processing instruction
  // and upper-case element and attribute names.
  const std::string page = Page("page.html",
                                "<!DOCTYPE html><html><!-- note --><body id=b class=\"c d\">Hello\n"
                                "<a href=one>1</a><a>2</a><?php x ?><A HREF=three>3</A></body></html>");
  Outcome tree = Brindle({"tree", "--parser", "forgiving", page});
  EXPECT_EQ(tree.status, 0);
  // Each tree line has an index, the kind, the name and its attributes. The index counts nodes in
  // document order, with the document at 0, and indentation is two spaces a level. Text is shown
  // quoted, with the line feed as \n.
  EXPECT_EQ(tree.out,
            "0 document #document\n"
            "  1 doctype html\n"
            "  2 element html\n"
            "    3 comment #comment \" note \"\n"
            "    4 element body id=\"b\" class=\"c d\"\n"
            "      5 text #text \"Hello\\n\"\n"
            "      6 element a href=\"one\"\n"
            "        7 text #text \"1\"\n"
            "      8 element a\n"
            "        9 text #text \"2\"\n"
            "      10 processing-instruction php x=\"\"\n"
            "      11 element A HREF=\"three\"\n"
            "        12 text #text \"3\"\n");

  Outcome text = Brindle({"text", "--parser", "forgiving", page});
  EXPECT_EQ(text.status, 0);
  // text joins the text of all nodes, so the 1, 2 and 3 of the three links run together after
  // Hello and its line feed.
  EXPECT_EQ(text.out, "Hello\n123\n");

  Outcome select = Brindle({"select", "--parser", "forgiving", "a", page});
  EXPECT_EQ(select.status, 0);
  // The forgiving reader keeps A and HREF in upper case, yet selector a matches all three links.
  EXPECT_EQ(select.out, "<a href=\"one\">1</a>\n<a>2</a>\n<A HREF=\"three\">3</A>\n");
  Outcome hrefs = Brindle({"select", "--parser", "forgiving", "A", page, "--attr", "href"});
  // With selector A and --attr href, the upper-case HREF of the third link is read as well, while
  // the link without href prints nothing.
  EXPECT_EQ(hrefs.out, "one\nthree\n");
  // No match prints nothing. Only the output is compared here.
  EXPECT_EQ(Brindle({"select", "--parser", "forgiving", "table", page}).out, "");

  Outcome missing = Brindle({"text", "--parser", "forgiving", (dir / "none.html").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.html"), std::string::npos);
}

TEST_F(Tool, CheckReportsPagesNodesBytesAndFailures) {
  // a.html has 8 bytes, and b.htm has 19 bytes and 6 nodes: document, ul, two li and their two
  // texts. So the totals are 9 nodes and 27 bytes.
  Page("pages/a.html", "<p>a</p>");            // 3 nodes with the document node
  Page("pages/b.htm", "<ul><li>x<li>y</ul>");  // 6 nodes
  Outcome good = Brindle({"check", "--parser", "forgiving", (dir / "pages").string()});
  EXPECT_EQ(good.status, 0);
  // The summary line starts with the counts and goes on with a time and a rate in MB/s, which
  // vary, so only the fixed parts are compared.
  EXPECT_EQ(good.out.rfind("2 pages, 9 nodes, 27 bytes in ", 0), 0u) << good.out;
  EXPECT_NE(good.out.find("MB/s): 0 failed\n"), std::string::npos) << good.out;
  EXPECT_EQ(good.err, "") << "no progress bar when standard error is no terminal";

  const std::string missing = (dir / "gone.html").string();
  // The missing page counts as a page in the summary, 3 pages, but adds no nodes or bytes, and it
  // is the one failure.
  Outcome bad = Brindle({"check", "--parser", "forgiving", missing, (dir / "pages").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(missing), std::string::npos);
  EXPECT_NE(bad.out.find("3 pages, 9 nodes, 27 bytes"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("1 failed"), std::string::npos) << bad.out;
}

TEST_F(Tool, OutputTargetsThatAreNoRegularFilesAreWrittenThrough) {
  const std::string page = Page("page.html", "<p>a</p>");
  // Standard output by name.
  Outcome dash = Brindle({"format", "--parser", "forgiving", page, "-o", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, "<p>a</p>");
  // /dev/stdout is written through, not replaced by a new file, so the text arrives on the
  // captured standard output.
  Outcome named = Brindle({"format", "--parser", "forgiving", page, "-o", "/dev/stdout"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "<p>a</p>");
  // A link: the file it names is replaced, the link stays.
  const std::string real = Page("real.html", "old");
  // The link is followed: the rewrite replaces real.html, and link.html stays a link.
  fs::create_symlink(real, dir / "link.html");
  EXPECT_EQ(Brindle({"format", "--parser", "forgiving", page, "-o", (dir / "link.html").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.html"));
  EXPECT_EQ(ReadAll(real), "<p>a</p>");
  // A dangling link: the file it names is made.
  fs::create_symlink(dir / "made.html", dir / "dangling.html");
  EXPECT_EQ(Brindle({"format", "--parser", "forgiving", page, "-o", (dir / "dangling.html").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.html"));
  EXPECT_EQ(ReadAll(dir / "made.html"), "<p>a</p>");
  // A FIFO is written through and stays a FIFO.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO to write waits until someone opens it to read. So the reader opens it on its
  // own thread, and join waits until the program has closed it.
  std::thread reader([&] { received = ReadAll(fifo); });
  EXPECT_EQ(Brindle({"format", "--parser", "forgiving", page, "-o", fifo.string()}).status, 0);
  reader.join();
  EXPECT_EQ(received, "<p>a</p>");
  EXPECT_TRUE(fs::is_fifo(fifo));
  // In place, a linked page: its file is rewritten, the link stays.
  const std::string target = Page("target.html", "<div class=x />");
  fs::create_symlink(target, dir / "linked.html");
  EXPECT_EQ(Brindle({"format", "--parser", "forgiving", "--in-place", "--html", (dir / "linked.html").string()}).status,
            0);
  EXPECT_TRUE(fs::is_symlink(dir / "linked.html"));
  EXPECT_EQ(ReadAll(target), "<div class=\"x\"></div>");
}

TEST_F(Tool, TreeOfADeepPageStaysLinearAndControlCharactersStayOffTheTerminal) {
  std::string deep;
  // Two thousand nested d elements, closed in reverse order.
  for (int i = 0; i < 2000; ++i) deep += "<d>";
  for (int i = 0; i < 2000; ++i) deep += "</d>";
  Outcome tree = Brindle({"tree", "--parser", "forgiving", Page("deep.html", deep)});
  EXPECT_EQ(tree.status, 0);
  // Two columns a level up to 64 levels, then the depth as a number: no line is longer than that.
  std::istringstream lines(tree.out);
  size_t longest = 0, count = 0;
  for (std::string line; std::getline(lines, line); ++count) longest = std::max(longest, line.size());
  // 2001 lines: the document node and the 2000 elements.
  EXPECT_EQ(count, 2001u);
  // The bound is 64 levels of two columns each, plus 40 columns for the depth marker, the index,
  // the kind and the name.
  EXPECT_LE(longest, 64u * 2 + 40);
  // Past the indentation limit the depth is shown as a number, here on the innermost d.
  EXPECT_NE(tree.out.find("[depth 2000] 2000 element d"), std::string::npos);

  // Escape sequences in an attribute and in text, the two-byte UTF-8 form of a C1 control
  // character, and a line feed and a tab outside the p.
  const std::string page = Page("escapes.html",
                                "<p title=\"\x1b]0;owned\x07\">\x1b[2Jclear\xc2\x9b"
                                "1m</p>\nline\ttab");
  Outcome shown = Brindle({"tree", "--parser", "forgiving", page});
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("title=\"\\x1b]0;owned\\x07\""), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\\x1b[2Jclear\\u009b1m"), std::string::npos) << shown.out;
  // To a file the text is the page's own, byte for byte; to a terminal its control characters are escaped, its
  // line feeds and tabs kept.
  EXPECT_EQ(Brindle({"text", "--parser", "forgiving", page}).out,
            "\x1b[2Jclear\xc2\x9b"
            "1m\nline\ttab\n");
  // The same text command on a terminal: it must give escaped text but real line feeds and tabs.
  const std::string terminal = OnTerminal({"text", "--parser", "forgiving", page});
  if (terminal == "no terminal") GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(terminal.find('\x1b'), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("\\x1b[2Jclear\\u009b1m"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("line\ttab"), std::string::npos) << terminal;
}

TEST_F(Tool, TheProgressBarFitsTheTerminalAndMakesWayForMessages) {
  std::vector<std::string> args{"format", "--parser", "forgiving", "--in-place"};
  // Thirty small pages. Together with the four options before them, they make args 34 entries
  // long.
  for (int i = 0; i < 30; ++i) args.push_back(Page("pages/p" + std::to_string(i) + ".html", "<p>x</p>"));
  // Index 12 comes after the command, three options and the first eight pages, so the missing file
  // is the ninth file, once the bar has had pages to show.
  args.insert(args.begin() + 12, (dir / "missing.html").string());  // a failure once the bar is shown
  // A 40-column terminal, so each bar line may use at most 39 columns.
  const std::string shown = OnTerminal(args, 40);
  if (shown == "no terminal") GTEST_SKIP() << "no pseudo-terminal here";
  // Every redraw of the bar starts at the line's start, cleared, and fits in 39 columns.
  std::string line;
  size_t bars = 0, widest = 0;
  // Splits the output at CR and LF and drops each ESC [ K clear sequence. A segment that starts
  // with [ is counted as one drawing of the bar, and its width is tracked. The i equal to size
  // case closes the last segment.
  for (size_t i = 0; i <= shown.size(); ++i) {
    if (i == shown.size() || shown[i] == '\r' || shown[i] == '\n') {
      if (!line.empty() && line[0] == '[') {
        ++bars;
        widest = std::max(widest, line.size());
      }
      line.clear();
    } else if (shown.compare(i, 3, "\x1b[K") == 0) {
      // i moves 2 here and 1 more in the loop step, past all three bytes of the sequence.
      i += 2;
    } else {
      line += shown[i];
    }
  }
  // At least two drawings, so the bar was redrawn in place and not printed once.
  EXPECT_GE(bars, 2u) << shown;
  EXPECT_LE(widest, 39u) << shown;
  // The message starts a line of its own: the bar was cleared before it.
  const size_t message = shown.find("brindle:");
  ASSERT_NE(message, std::string::npos) << shown;
  // The four bytes before the message are CR and the clear sequence, so the bar line was erased
  // before the message was written on it.
  EXPECT_EQ(shown.compare(message - 4, 4, "\r\x1b[K"), 0) << shown;
  EXPECT_NE(shown.find("missing.html"), std::string::npos) << shown;
}

using Json = nlohmann::json;

// Each line of `out` parsed as JSON; a line that is no JSON fails the test.
std::vector<Json> JsonLines(const std::string& out) {
  // Parsing with exceptions off returns a discarded value for a bad line; the failure is recorded,
  // and the value is kept so the number of records still matches the number of lines.
  std::vector<Json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Json record = Json::parse(line, nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << line;
    records.push_back(std::move(record));
  }
  return records;
}

// The description the library gives a selector that does not compile.
std::string SelectorError(std::u16string_view selector) {
  // The description is taken from a selector that fails to compile. If the selector compiles, the
  // text compiles comes back instead, which the caller rules out before comparing.
  try {
    brindle::Selector compiled(selector);
  } catch (const brindle::Error& e) {
    return brindle::ToUtf8(e.Description());
  }
  return "compiles";
}

TEST_F(Tool, SelectExitsAsGrepDoes) {
  const std::string a = Page("a.html", "<p class=x>a</p><a href=1>l</a><o:p>word</o:p>");
  const std::string b = Page("b.html", "<p>b</p>");
  const std::string missing = (dir / "missing.html").string();
  // Exit statuses follow grep: 0 when something matched, 1 when nothing matched, 2 on any error,
  // even when other pages matched.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"a match", {"select", "p", a}, 0, "<p class=\"x\">a</p>\n"},
      {"a list", {"select", "a, p", a}, 0, "<p class=\"x\">a</p>\n<a href=\"1\">l</a>\n"},
      {"a match in one page of two", {"select", "a", a, b}, 0, a + ":<a href=\"1\">l</a>\n"},
      {"an element name, escaped", {"select", "o\\:p", a}, 0, "<o:p>word</o:p>\n"},
      {"an element name that is no selector", {"select", "o:p", a}, 2, ""},
      {"a mistyped pseudo-class", {"select", "p:frist-child", a}, 2, ""},
      {"no match", {"select", "table", a}, 1, ""},
      {"no match in any page", {"select", "table", a, b}, 1, ""},
      {"matches, none with the attribute", {"select", "p", b, "--attr", "class"}, 1, ""},
      {"a missing page among good ones",
       {"select", "p", a, missing, b},
       2,
       a + ":<p class=\"x\">a</p>\n" + b + ":<p>b</p>\n"},
      {"a missing page alone", {"select", "p", missing}, 2, ""},
      {"an empty selector", {"select", "", a}, 2, ""},
      {"a selector that does not compile", {"select", "p,,", a}, 2, ""},
      {"--attr with --text", {"select", "p", a, "--attr", "class", "--text"}, 2, ""},
      {"--json with --text", {"select", "p", a, "--json", "--text"}, 2, ""},
  };
  for (const auto& c : cases) {
    Outcome run = Brindle(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    // Standard error is empty exactly when the status is 0 or 1, so a message appears only with
    // status 2.
    EXPECT_EQ(run.err.empty(), c.status < 2) << c.what << ": " << run.err;
  }
  // Text that would be an element's name is no selector: the message says how to write one.
  EXPECT_NE(Brindle({"select", "o:p", a}).err.find("write `o\\:p` for an element named o:p"), std::string::npos);
  EXPECT_NE(Brindle({"select", "p", a, missing}).err.find(missing), std::string::npos) << "the failure names the page";

  // A selector is compiled before any page is read: its message is the library's, with the position, and the
  // page that is not there is never looked at.
  const std::string described = SelectorError(u"p,,");
  ASSERT_NE(described, "compiles");
  Outcome bad = Brindle({"select", "p,,", missing});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(described), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("\"p,,\""), std::string::npos) << bad.err;
  // The missing page must not be mentioned, which shows the program stopped at the selector before
  // opening any page.
  EXPECT_EQ(bad.err.find("missing"), std::string::npos) << bad.err;

  Outcome help = Brindle({"select", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("grep"), std::string::npos) << help.out;
}

TEST_F(Tool, MinusIsStandardInput) {
  // 17 bytes: 11 for the start tag, 2 for hi and 4 for the end tag. The check summary below counts
  // these bytes.
  const std::string page = "<p class=x>hi</p>";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"select", "p", "-"}, "<p class=\"x\">hi</p>\n"},
      {{"select", "--parser", "forgiving", "p", "-", "--attr", "class"}, "x\n"},
      {{"text", "-"}, "hi\n"},
      {{"format", "-"}, "<html><head></head><body><p class=\"x\">hi</p></body></html>"},
      {{"format", "-", "-o", "-"}, "<html><head></head><body><p class=\"x\">hi</p></body></html>"},
      {{"tree", "-", "--format", "html5lib", "--fragment", "div"}, "| <p>\n|   class=\"x\"\n|   \"hi\"\n"},
      {{"tree", "--parser", "forgiving", "-"},
       "0 document #document\n  1 element p class=\"x\"\n    2 text #text \"hi\"\n"},
  };
  for (const auto& c : cases) {
    // Every row gets the same page on standard input.
    Outcome run = Brindle(c.args, page);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(c.args) << run.err;
    EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
  }
  Outcome check = Brindle({"check", "-"}, page);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.rfind("1 pages, ", 0), 0u) << check.out;
  EXPECT_NE(check.out.find(" 17 bytes in "), std::string::npos) << check.out;

  // Standard input holds one page: named twice, or to be rewritten in place, it is a usage error.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"select", "p", "-", "-"}, {"text", "-", "-"}, {"format", "--in-place", "-"}}) {
    Outcome run = Brindle(args, page);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_NE(run.err.find("standard input"), std::string::npos) << run.err;
  }
}

TEST_F(Tool, TextSelectAndTreeTakeSeveralPagesAndFolders) {
  const std::string a = Page("site/a.html", "<p>a</p>");
  const std::string b = Page("site/sub/b.htm", "<p>b</p>");
  Page("site/notes.txt", "<p>not a page</p>");
  const std::string c = Page("c.html", "<p>c</p>");
  // The folder holds a.html, sub/b.htm and notes.txt. Only the first two are pages, and they come
  // before c.html, which is named after the folder.
  const std::string site = (dir / "site").string();

  // With several pages or a folder, each line names its file, as grep does; -h and -H force it off or on.
  Outcome text = Brindle({"text", site, c});
  EXPECT_EQ(text.status, 0) << text.err;
  // A prefix of the page's path and a colon goes before every line when the run covers a folder or
  // several pages.
  EXPECT_EQ(text.out, a + ":a\n" + b + ":b\n" + c + ":c\n");
  EXPECT_EQ(Brindle({"text", c}).out, "c\n") << "one page: no name";
  EXPECT_EQ(Brindle({"text", "-H", c}).out, c + ":c\n");
  EXPECT_EQ(Brindle({"text", "-h", site, c}).out, "a\nb\nc\n");
  // -H with standard input uses the name (standard input), and every line of the text gets it.
  EXPECT_EQ(Brindle({"text", "-H", "-"}, "<p>x\ny</p>").out, "(standard input):x\n(standard input):y\n");
  // -h and -H together are a usage error.
  EXPECT_EQ(Brindle({"text", "-h", "-H", c}).status, 2);

  Outcome select = Brindle({"select", "p", site, c});
  EXPECT_EQ(select.status, 0) << select.err;
  EXPECT_EQ(select.out, a + ":<p>a</p>\n" + b + ":<p>b</p>\n" + c + ":<p>c</p>\n");
  // A match without the asked attribute prints nothing, so the status is 1.
  EXPECT_EQ(Brindle({"select", "p", "--attr", "id", site}, "").status, 1);
  const std::string ids = Page("ids.html", "<p id=one>1</p><p id=two>2</p>");
  EXPECT_EQ(Brindle({"select", "p", "--attr", "id", ids, c}).out, ids + ":one\n" + ids + ":two\n");

  // -0 ends each record with a NUL, so matches that span lines stay whole; the name comes once before each.
  const std::string lines = Page("lines.html", "<pre>x\ny</pre><pre>z</pre>");
  // The length 28 keeps the embedded NULs, which a plain string from the literal would cut off at
  // the first. 28 is 14 bytes for the first pre, 12 for the second and one NUL after each.
  EXPECT_EQ(Brindle({"select", "-0", "pre", lines}).out, std::string("<pre>x\ny</pre>\0<pre>z</pre>\0", 28));
  // Without -0, every line of a match that spans lines gets the page's name, like a line of grep
  // output.
  EXPECT_EQ(Brindle({"select", "pre", lines, c}).out,
            lines + ":<pre>x\n" + lines + ":y</pre>\n" + lines + ":<pre>z</pre>\n");
  EXPECT_EQ(Brindle({"select", "-0", "--text", "pre", lines, c}).out,
            lines + ":x\ny" + std::string(1, '\0') + lines + ":z" + std::string(1, '\0'));
  // With text, -0 makes one record per page, with the name once and the page's whole text after
  // it.
  EXPECT_EQ(Brindle({"text", "-0", lines, c}).out,
            lines + ":x\nyz" + std::string(1, '\0') + c + ":c" + std::string(1, '\0'));

  Outcome tree = Brindle({"tree", "--format", "html5lib", "--fragment", "div", c, a});
  // Several pages in the tree output get a ==> path <== header each, and a blank line comes
  // between pages.
  EXPECT_EQ(tree.out, "==> " + c + " <==\n| <p>\n|   \"c\"\n\n==> " + a + " <==\n| <p>\n|   \"a\"\n");

  std::vector<std::string> files;
  // The file field of each JSON record names the page, and - for standard input, in argument
  // order.
  for (const Json& record : JsonLines(Brindle({"select", "--json", "p", site, "-"}, "<p>in</p>").out))
    files.push_back(record.at("file").get<std::string>());
  EXPECT_EQ(files, (std::vector<std::string>{a, b, "-"}));

  // A page that fails is named, the others are still done, and the status says a file failed.
  Outcome partly = Brindle({"text", a, (dir / "gone.html").string(), c});
  EXPECT_EQ(partly.status, 1);
  // The missing page in the middle stops neither a nor c.
  EXPECT_EQ(partly.out, a + ":a\n" + c + ":c\n");
  EXPECT_NE(partly.err.find("gone.html"), std::string::npos) << partly.err;
}

TEST_F(Tool, SelectPrintsAttributesTextAndJsonRecords) {
  // The forgiving reader keeps an attribute given twice, and a reference to a single surrogate as that unit.
  const std::string page = Page("links.html",
                                "<a href=one title='t \"q\"' href=two>1<b>2</b></a><a>x&#xD800;y\x01z</a>"
                                "<a HREF=three>\xc3\xa9</a>");
  const std::vector<std::string> forgiving{"--parser", "forgiving"};
  // Puts the forgiving reader's options right after the subcommand in each argument list.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, forgiving.begin(), forgiving.end());
    return Brindle(args);
  };
  // The first link has href twice, and only its first value is printed. The second link has no
  // href and prints nothing.
  EXPECT_EQ(run({"select", "a", page, "--attr", "href"}).out, "one\nthree\n");
  // A reference to a lone surrogate comes out as U+FFFD, and the raw control byte 0x01 stays as it
  // is when the output is not a terminal.
  EXPECT_EQ(run({"select", "a", page, "--text"}).out, "12\nx\xef\xbf\xbdy\x01z\n\xc3\xa9\n");

  Outcome json = run({"select", "a", page, "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<Json> records = JsonLines(json.out);
  ASSERT_EQ(records.size(), 3u) << json.out;
  // The attributes field lists every attribute in order, the repeated href included. The attrs
  // object keeps only the first value of each name.
  const Json first = Json::parse(R"({"file": ")" + page + R"(", "index": 1, "name": "a",
      "attributes": [["href", "one"], ["title", "t \"q\""], ["href", "two"]],
      "attrs": {"href": "one", "title": "t \"q\""}, "text": "12"})");
  EXPECT_EQ(records[0], first);
  EXPECT_EQ(records[1].at("attributes"), Json::array());
  EXPECT_EQ(records[1].at("text"), "x\xef\xbf\xbdy\x01z") << "a lone surrogate becomes U+FFFD";
  EXPECT_NE(json.out.find("\\u0001"), std::string::npos) << "control characters as JSON escapes";
  EXPECT_EQ(records[2].at("name"), "a");
  EXPECT_EQ(records[2].at("attributes"), Json::parse(R"([["HREF", "three"]])"));
  EXPECT_EQ(records[2].at("text"), "\xc3\xa9");
  // The key order can only be seen in the raw text, since parsed objects compare without order;
  // the first key must be file.
  EXPECT_EQ(json.out.find("{\"file\":"), 0u) << "the keys in their documented order";

  // Page text on a terminal keeps its control characters escaped; JSON stays exact JSON there too.
  const std::string escapes = Page("escapes.html", "<p>\x1b[2Jclear</p>");
  // On a terminal, page text is escaped like the tree output.
  const std::string text = OnTerminal({"select", "p", escapes, "--text"});
  if (text == "no terminal") GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("\\x1b[2Jclear"), std::string::npos) << text;
  const std::string onTerminal = OnTerminal({"select", "p", escapes, "--json"});
  EXPECT_NE(onTerminal.find("\"text\":\"\\u001b[2Jclear\""), std::string::npos) << onTerminal;
}

TEST_F(Tool, TreeAsJsonLines) {
  const std::string page =
      Page("small.html", "<!DOCTYPE html><p id=a>x<svg viewBox='0 0 1 1'><path/></svg><math><mi>y</mi></math><!--c-->");
  Outcome run = Brindle({"tree", "--format", "json", page});
  EXPECT_EQ(run.status, 0) << run.err;
  // kind, name, namespace, value, and the parent by its position among the records (-1: none).
  const struct {
    const char* kind;
    const char* name;
    Json space;
    Json value;
    int parent;
  } expected[] = {
      {"document", "#document", nullptr, nullptr, -1},
      {"doctype", "html", nullptr, "", 0},
      {"element", "html", "html", nullptr, 0},
      {"element", "head", "html", nullptr, 2},
      {"element", "body", "html", nullptr, 2},
      {"element", "p", "html", nullptr, 4},
      {"text", "#text", nullptr, "x", 5},
      {"element", "svg", "svg", nullptr, 5},
      {"element", "path", "svg", nullptr, 7},
      {"element", "math", "math", nullptr, 5},
      {"element", "mi", "math", nullptr, 9},
      {"text", "#text", nullptr, "y", 10},
      {"comment", "#comment", nullptr, "c", 5},
  };
  const std::vector<Json> records = JsonLines(run.out);
  ASSERT_EQ(records.size(), std::size(expected)) << run.out;
  for (size_t i = 0; i < records.size(); ++i) {
    const Json& r = records[i];
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r.at("file"), page);
    EXPECT_EQ(r.at("kind"), expected[i].kind);
    EXPECT_EQ(r.at("name"), expected[i].name);
    EXPECT_EQ(r.at("namespace"), expected[i].space);
    EXPECT_EQ(r.at("value"), expected[i].value);
    // A record names its parent by that record's index field. The table gives the parent as a
    // position in the list, and -1 means a null parent.
    EXPECT_EQ(r.at("parent"), expected[i].parent < 0 ? Json(nullptr) : records[expected[i].parent].at("index"));
  }
  EXPECT_EQ(records[5].at("attributes"), Json::parse(R"([["id", "a"]])"));
  EXPECT_EQ(records[7].at("attributes"), Json::parse(R"([["viewBox", "0 0 1 1"]])"));
  EXPECT_EQ(records[0].at("index"), 0);

  // The forgiving reader knows no namespaces; a fragment's top-level nodes have no parent among the records.
  for (const Json& r : JsonLines(Brindle({"tree", "--parser", "forgiving", "--format", "json", page}).out))
    EXPECT_EQ(r.at("namespace"), nullptr) << r.dump();
  const std::vector<Json> fragment =
      JsonLines(Brindle({"tree", "--format", "json", "--fragment", "div", "-"}, "<i>a</i>b").out);
  ASSERT_EQ(fragment.size(), 3u);
  EXPECT_EQ(fragment[0].at("parent"), nullptr);
  EXPECT_EQ(fragment[1].at("parent"), fragment[0].at("index"));
  EXPECT_EQ(fragment[2].at("parent"), nullptr);
  EXPECT_EQ(fragment[2].at("value"), "b");
}

TEST_F(Tool, TreeAsJsonLinesOfADeepPageIsLinear) {
  // One hundred thousand levels of d around a single text.
  constexpr int kDepth = 100000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<d>";
  deep += "x";
  for (int i = 0; i < kDepth; ++i) deep += "</d>";
  const std::string page = Page("deep.html", deep);
  const auto start = std::chrono::steady_clock::now();
  Outcome run = Brindle({"tree", "--format", "json", "--parser", "forgiving", page});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.err;
  // A walk that is quadratic in the depth, or that recurses, shows here: 10^10 steps or a crash.
  EXPECT_LT(seconds, 30.0);
  const std::vector<Json> records = JsonLines(run.out);
  // One record each for the document, the d elements and the text: kDepth + 2.
  ASSERT_EQ(records.size(), kDepth + 2u);
  // In a chain like this each record's parent is the one just before it. The first break is
  // reported, and the loop stops there instead of reporting every record after it.
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].at("parent") != records[i - 1].at("index")) {
      ADD_FAILURE() << "record " << i << " is no child of the one before it: " << records[i].dump();
      break;
    }
  }
  EXPECT_EQ(records.back().at("value"), "x");
}

}  // namespace
