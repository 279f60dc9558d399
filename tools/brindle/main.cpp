// The brindle command: formats pages, shows their tree, text and elements, and checks that pages survive being
// written and read again. The command line is read with CLI11.

#include "Commands.h"

#include <brindle/version.h>

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace brindle::tool;
  CLI::App app{"Reads HTML or XML pages and writes them back, shows their nodes and text, and checks them.", "brindle"};
  app.set_version_flag("--version", "brindle " BRINDLE_VERSION_STRING, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 when all went well, 1 when a file failed (the other files are still done), 2 for a usage "
      "error.");

  FormatRequest format;
  std::string output;
  CLI::App* formatCommand =
      app.add_subcommand("format", "Write the markup of a page (UTF-8) to OUT or standard output");
  formatCommand->add_option("FILE", format.paths, "The page; with --in-place any pages and folders")->required();
  CLI::Option* outputOption = formatCommand->add_option(
      "-o,--output", output,
      "Write to this file: a regular file is replaced atomically (through a link, the file it names); a device or "
      "FIFO is written through; - is standard output");
  formatCommand
      ->add_flag("--in-place", format.inPlace,
                 "Rewrite each page in place, atomically; a folder means every .html, .htm and .xhtml below it")
      ->excludes(outputOption);
  formatCommand->add_flag("--html", format.html,
                          "Write markup browsers read as the same tree: <x></x> for empty elements that are not "
                          "void elements, bare attribute names");

  std::string file;
  CLI::App* treeCommand = app.add_subcommand("tree", "Print one line per node: index, kind, name, attributes or value");
  treeCommand->add_option("FILE", file, "The page")->required();

  CLI::App* textCommand = app.add_subcommand("text", "Print the text of a page");
  textCommand->add_option("FILE", file, "The page")->required();

  std::string name;
  std::string attribute;
  CLI::App* selectCommand =
      app.add_subcommand("select", "Print the outer markup of each element named NAME, one per line");
  selectCommand->add_option("NAME", name, "The element name (letter case ignored)")->required();
  selectCommand->add_option("FILE", file, "The page")->required();
  CLI::Option* attributeOption =
      selectCommand->add_option("--attr", attribute, "Print the value of this attribute of each element that has it");

  std::vector<std::string> checkPaths;
  CLI::App* checkCommand = app.add_subcommand(
      "check", "Read, write and read again every page; report pages that fail or whose tree would change");
  checkCommand->add_option("PATH", checkPaths, "Pages and folders (every .html, .htm and .xhtml below them)")
      ->required();

  try {
    app.parse(argc, argv);
    if (formatCommand->parsed()) {
      if (!format.inPlace && format.paths.size() != 1)
        throw CLI::ValidationError("FILE", "format writes one page; use --in-place for several pages or folders");
      if (outputOption->count() > 0) format.out = output;
    }
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);  // prints the help, the version or the error
    return status == 0 ? kExitOk : kExitUsage;
  }

  if (formatCommand->parsed()) return Format(format);
  if (treeCommand->parsed()) return Tree(file);
  if (textCommand->parsed()) return Text(file);
  if (selectCommand->parsed())
    return Select(name, file, attributeOption->count() > 0 ? std::optional<std::string>(attribute) : std::nullopt);
  return Check(checkPaths);
}
