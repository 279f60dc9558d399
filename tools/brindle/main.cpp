// The brindle command: formats pages, shows their tree, text and elements, and checks that pages survive being
// written and read again. The command line is read with CLI11.

#include "Commands.h"

#include <brindle/brindle.h>
#include <brindle/version.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Accepts the labels the library's parser takes for CallerEncoding.
const CLI::Validator EncodingLabel(
    [](std::string& label) -> std::string {
      // The label is tried on a throwaway parser made from the library's global implementation;
      // when CallerEncoding takes it, the option passes and the label is left as typed.
      try {
        brindle::clsImplementationLS::Global().CreateLSParser()->CallerEncoding(brindle::FromUtf8(label));
        // An empty string is how a CLI11 validator says the value passed.
        return {};
      } catch (const brindle::Error& e) {
        // Any other failure (no Entities.dat) is reported when the command makes its parser.
        return e.Number() == 5 ? "no encoding is called " + label : std::string();
      }
    },
    "LABEL");

// Accepts "keep" and the labels the library's serializer takes for OutputEncoding.
const CLI::Validator OutputEncodingLabel(
    [](std::string& label) -> std::string {
      // "keep" is no label the serializer knows, so it passes before the library is asked; Format
      // takes it as the encoding each page was read in.
      if (label == "keep") return {};
      try {
        // The same test as for --encoding, on a fresh serializer's OutputEncoding.
        brindle::clsImplementationLS::Global().CreateLSSerializer()->OutputEncoding(brindle::FromUtf8(label));
        return {};
      } catch (const brindle::Error& e) {
        // Only that one error number becomes a message; any other library error lets the option
        // pass, so the command reports it when it makes its own serializer.
        return e.Number() == 5 ? "no encoding is called " + label : std::string();
      }
    },
    "keep|LABEL");

}  // namespace

// The options of every subcommand are bound to a few shared variables (read, paths, records,
// form); this works because exactly one subcommand is parsed, and after parsing the values are
// moved into that command's request and it alone is run.
int main(int argc, char** argv) {
  using namespace brindle::tool;
  CLI::App app{"Reads HTML or XML pages and writes them back, shows their nodes and text, and checks them.", "brindle"};
  app.set_version_flag("--version", "brindle " BRINDLE_VERSION_STRING, "Print the version and exit");
  // A positive count sets both the least and the most subcommands to one, so a bare `brindle` and
  // two subcommands are both usage errors.
  app.require_subcommand(1);
  app.footer(
      "A FILE of - is standard input. Exit status: 0 when all went well, 1 when a file failed (the other files are "
      "still done), 2 for a usage error; select answers as grep does: 0 when it printed a match, 1 when nothing "
      "matched, 2 for a usage error, a bad selector or a file that failed. Each command's --help tells its own.");
  // The exit statuses of the commands that read pages, but for select and format.
  const char* readingStatus =
      "Exit status: 0 when all went well, 1 when a page or folder could not be read (reported with its path and "
      "the system's reason; the other pages are still done), 2 for a usage error.";

  // --parser on every command that reads pages; --form on those that write markup.
  ReadOptions read;
  // The default is shown in the help by capture_default_str; whichever command runs, this name
  // becomes read.html5 after parsing.
  std::string parserName = "html5";
  // Each reading command gets its own --parser and --encoding, all writing into parserName and
  // read.encoding.
  const auto addParser = [&](CLI::App* command) {
    command
        ->add_option("--parser", parserName,
                     "The reader: html5 (the HTML standard's parsing rules) or forgiving (the library's own)")
        ->check(CLI::IsMember({"html5", "forgiving"}))
        ->capture_default_str();
    // The label is checked while parsing, so an unknown encoding is a usage error before any page
    // is read.
    command
        ->add_option("--encoding", read.encoding,
                     "The encoding the pages are in, as a label of the Encoding Standard (utf-8, windows-1252, "
                     "latin1, shift_jis, euc-kr, gb18030, ...); a byte order mark still wins. Without it each page's "
                     "encoding is found from its byte order mark, its <meta charset>, or its bytes")
        ->check(EncodingLabel);
  };
  // Stays empty when --form is not given, which maps to Form::Auto below.
  std::string formName;
  // The option is returned so that format can make --html exclude it.
  const auto addForm = [&](CLI::App* command) {
    CLI::Option* form = command->add_option(
        "--form", formName,
        "The markup form: described (the library's own), browser (what browsers read as the same tree) or html5 "
        "(the HTML standard's serialization); html5 after the html5 reader, described after the forgiving one");
    form->check(CLI::IsMember({"described", "browser", "html5"}));
    return form;
  };

  FormatRequest format;
  // Kept apart from format.out so that format.out is set only when -o was given; without -o it
  // stays empty and Format writes to standard output.
  std::string output;
  CLI::App* formatCommand =
      app.add_subcommand("format", "Write the markup of a page (UTF-8 unless asked) to OUT or standard output");
  formatCommand
      ->add_option("FILE", format.paths, "The page (- for standard input); with --in-place any pages and folders")
      ->required();
  CLI::Option* outputOption = formatCommand->add_option(
      "-o,--output", output,
      "Write to this file: a regular file is replaced atomically (through a link, the file it names); a device or "
      "FIFO is written through; - is standard output");
  // -o and --in-place cannot both be given.
  formatCommand
      ->add_flag("--in-place", format.inPlace,
                 "Rewrite each page in place, atomically; a folder means every .html, .htm and .xhtml below it")
      ->excludes(outputOption);
  CLI::Option* formOption = addForm(formatCommand);
  bool html = false;
  // --html cannot be given with --form, so the two never disagree.
  formatCommand->add_flag("--html", html, "Another name for --form browser")->excludes(formOption);
  // Copied into the request only when given, so an absent option leaves it empty and Format picks
  // "keep" in place and UTF-8 otherwise.
  std::string outputEncoding;
  CLI::Option* outputEncodingOption =
      formatCommand
          ->add_option("--output-encoding", outputEncoding,
                       "The encoding written: keep (the one each page was read in; the default with --in-place) or a "
                       "label of the Encoding Standard (utf-8, the default otherwise; windows-1251, shift_jis, ...). "
                       "UTF-16 and replacement are written as UTF-8, as browsers write them. A character the "
                       "encoding cannot hold is written as a numeric reference (&#N;); inside comments, script or "
                       "style it would read back as that text, which a warning reports")
          ->check(OutputEncodingLabel);
  // The two flags become one MetaRule after parsing; they exclude each other, so at most one is
  // set.
  bool keepMeta = false, fixMeta = false;
  CLI::Option* keepMetaOption = formatCommand->add_flag(
      "--keep-meta", keepMeta,
      "Leave every <meta charset> (and <meta http-equiv=Content-Type content=...charset=...>) as it was; by default "
      "one that declares another encoding than the one written is made to name the one written");
  formatCommand
      ->add_flag("--fix-meta", fixMeta,
                 "Also give a page that declares no encoding a <meta charset> naming the one written, as the first "
                 "child of its head (made when there is none)")
      ->excludes(keepMetaOption);
  // Whether --force came with --in-place is checked only after parsing.
  formatCommand->add_flag("--force", format.force,
                          "With --in-place, rewrite also the pages that hold bytes their encoding cannot decode "
                          "(read as U+FFFD); without it they are reported and left as they are");
  addParser(formatCommand);
  formatCommand->footer(
      "What is written reads back to the same tree (in the same quirks mode) with the same reader. With "
      "--in-place each page is written back only when it does: a page with a shape that no markup gives back (a "
      "form inside a form, ...) is reported and left as it is. A rewritten file keeps its owner, group, mode and "
      "hard links. Exit status: 0 when all went well, 1 when a page could not be read or written, or was left as "
      "it was (the other pages are still done), 2 for a usage error.");

  // The pages of tree, text, select and check: files, - for standard input, and folders.
  std::vector<std::string> paths;
  // tree, text, select, info and check all fill the one `paths` vector.
  const char* pagesHelp = "Pages (- for standard input) and folders (every .html, .htm and .xhtml below them)";
  CLI::App* treeCommand = app.add_subcommand(
      "tree", "Print the nodes of each page: a line per node (index, kind, name, attributes or value), or JSON Lines");
  treeCommand->add_option("FILE", paths, pagesHelp)->required();
  std::string treeFormat = "text";
  treeCommand
      ->add_option("--format", treeFormat,
                   "text (a line per node: index, kind, name, attributes or value), html5lib (the html5lib tests' "
                   "tree form) or json (JSON Lines: a record per node in document order with file, index, parent, "
                   "kind, name, namespace, attributes as [name, value] pairs, and value); with several pages, text "
                   "and html5lib put a line ==> FILE <== before each")
      ->check(CLI::IsMember({"text", "html5lib", "json"}))
      ->capture_default_str();
  // FragmentContextProblem gives nothing for a usable context, which value_or turns into the empty
  // string CLI11 takes as passing; otherwise its reason is the error shown.
  treeCommand
      ->add_option("--fragment", read.fragment,
                   "Read each page as a fragment in this context element: NAME, or svg NAME or math NAME")
      ->check(CLI::Validator(
          [](std::string& context) { return brindle::tool::FragmentContextProblem(context).value_or(""); }, "CONTEXT"));
  addParser(treeCommand);
  treeCommand->footer(readingStatus);

  // select and text name the file of each line as grep does; -h is then --no-filename, and help is --help alone.
  RecordOptions records;
  // Adds -H, -h and -0 to select and text, all writing into the shared `records`.
  const auto addRecords = [&](CLI::App* command) {
    // The help flag becomes --help alone, freeing -h for --no-filename.
    command->set_help_flag("--help", "Print this help message and exit");
    // Without -H or -h, withFilename stays empty and the command decides by the number of pages
    // and whether a folder was given.
    CLI::Option* with = command->add_flag_callback(
        "-H,--with-filename", [&] { records.withFilename = true; },
        "Put FILE: before each line, also for one page (by default with several pages or a folder)");
    command
        ->add_flag_callback(
            "-h,--no-filename", [&] { records.withFilename = false; }, "Put no FILE: before the lines")
        ->excludes(with);
    // Sets records.nullEnds, which ends each record with a NUL instead of a line feed.
    command->add_flag("-0,--null", records.nullEnds,
                      "End each record with a NUL instead of a line feed (for text that spans lines); FILE: comes "
                      "once before each record");
  };

  CLI::App* textCommand = app.add_subcommand("text", "Print the text of each page");
  textCommand->add_option("FILE", paths, pagesHelp)->required();
  addParser(textCommand);
  addRecords(textCommand);
  textCommand->footer(readingStatus);

  SelectRequest select;
  std::string attribute;
  CLI::App* selectCommand =
      app.add_subcommand("select", "Print the outer markup of each element that matches a CSS selector, one per line");
  selectCommand
      ->add_option("SELECTOR", select.selector,
                   "A CSS selector list (a bare NAME is a type selector: the elements of that name, letter case "
                   "ignored; an element named o:p is o\\:p)")
      ->required();
  // SELECTOR comes first, so the first positional is the selector and the rest are pages.
  selectCommand->add_option("FILE", paths, pagesHelp)->required();
  CLI::Option* attributeOption =
      selectCommand->add_option("--attr", attribute, "Print the value of this attribute of each match that has it");
  CLI::Option* textOption =
      selectCommand->add_flag("--text", select.text, "Print the text content of each match")->excludes(attributeOption);
  selectCommand
      ->add_flag("--json", select.json,
                 "Print a JSON record per match, one per line: file, index, name, attributes as [name, value] "
                 "pairs (in order, repeated names kept), attrs (the first value of each name) and text")
      ->excludes(attributeOption)
      ->excludes(textOption);
  addParser(selectCommand);
  addRecords(selectCommand);
  selectCommand->footer(
      "Exit status, as grep's: 0 when a match was printed (with --attr, a match that has the attribute), 1 when "
      "nothing matched in any page, 2 for a usage error, a selector that does not compile (the message names the "
      "position) or a page that failed (the other pages are still done).");

  CLI::App* infoCommand = app.add_subcommand(
      "info", "Print the encoding each page is read in and how it was found, and its undecodable bytes");
  infoCommand->add_option("FILE", paths, pagesHelp)->required();
  addParser(infoCommand);
  infoCommand->footer(readingStatus);

  CLI::App* checkCommand = app.add_subcommand(
      "check", "Read, write and read again every page; report pages that fail or whose tree would change");
  checkCommand->add_option("PATH", paths, pagesHelp)->required();
  addParser(checkCommand);
  addForm(checkCommand);
  checkCommand->add_flag("--errors", read.errors,
                         "Print FILE:LINE:COL: name for each parse error of the html5 reader (the exit status does "
                         "not change); pages with undecodable bytes are reported with or without it");
  checkCommand->footer(
      "Exit status: 0 when every page was read and reads back to the same tree, 1 when a page could not be read or "
      "would change (the other pages are still done), 2 for a usage error.");

  // The checks after parsing throw CLI11's own ValidationError, so their failures take the same
  // path as parse errors: a message and kExitUsage.
  try {
    app.parse(argc, argv);
    if (formatCommand->parsed()) {
      // Without --in-place exactly one path is allowed, since format writes one page.
      if (!format.inPlace && format.paths.size() != 1)
        throw CLI::ValidationError("FILE", "format writes one page; use --in-place for several pages or folders");
      if (outputOption->count() > 0) format.out = output;
      if (outputEncodingOption->count() > 0) format.outputEncoding = outputEncoding;
      // --keep-meta gives Keep and --fix-meta gives Add (a <meta> is added where none exists);
      // with neither, the rule is Fix.
      format.meta = keepMeta ? MetaRule::Keep : fixMeta ? MetaRule::Add : MetaRule::Fix;
      if (format.force && !format.inPlace) throw CLI::ValidationError("--force", "--force goes with --in-place");
    }
    // Standard input holds one page: it can be read once, and it cannot be rewritten in place.
    const std::vector<std::string>& pages = formatCommand->parsed() ? format.paths : paths;
    // Standard input may be named at most once, and never with --in-place. For example `brindle
    // text - -` counts two and is refused, and `format --in-place -` counts one against a limit of
    // zero.
    if (std::count(pages.begin(), pages.end(), kStandardStream) > (format.inPlace ? 0 : 1))
      throw CLI::ValidationError("FILE", format.inPlace ? "standard input (-) cannot be rewritten in place"
                                                        : "standard input (-) can be read only once");
  } catch (const CLI::ParseError& e) {
    // CLI11 gives 0 for --help and --version; any other status is turned into kExitUsage, whatever
    // code CLI11 chose.
    const int status = app.exit(e);  // prints the help, the version or the error
    return status == 0 ? kExitOk : kExitUsage;
  }

  // --parser is limited to html5 and forgiving, so anything but html5 means the forgiving reader.
  read.html5 = parserName == "html5";
  Form form = Form::Auto;
  // With neither --html nor --form, formName is empty and the form stays Auto. The form is worked
  // out here because both format and check use it.
  if (html || formName == "browser") form = Form::Browser;
  else if (formName == "described") form = Form::Described;
  else if (formName == "html5") form = Form::Html5;
  // The request gets `read` only now, after parsing has filled it from --parser, --encoding and
  // the other reading options.
  if (formatCommand->parsed()) {
    format.form = form;
    format.read = read;
    return Format(format);
  }
  // --format is limited to three values, so Text is reached only for "text".
  if (treeCommand->parsed())
    return Tree(paths, read,
                treeFormat == "json"       ? TreeFormat::Json
                : treeFormat == "html5lib" ? TreeFormat::Html5lib
                                           : TreeFormat::Text);
  if (textCommand->parsed()) return Text(paths, read, records);
  if (selectCommand->parsed()) {
    // select takes the shared page list only once it is known that select was the command parsed.
    select.paths = paths;
    if (attributeOption->count() > 0) select.attribute = attribute;
    select.read = read;
    select.records = records;
    return Select(select);
  }
  if (infoCommand->parsed()) return Info(paths, read);
  // Reached only when check was parsed: exactly one subcommand is required and every other one has
  // returned above.
  return Check(paths, read, form);
}
