// The HTML5 tree builder against the html5lib tree-construction tests: every case of every file (documents and
// fragments), in each scripting mode the case asks for (both when it names none), its tree dumped and compared
// line for line. The cases in tree_construction_known_failures.txt are run and reported but may fail; any other
// failure fails the test. Each case is read a second time with its parse errors collected: the tree must not
// change, and how often the number of errors equals the number the case lists is reported, as information only
// (the lists count the errors of one implementation, not exactly those the standard names).

#include <brindle/html5/TreeBuilder.h>
#include <brindle/html5/TreeDump.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/TextConvert.h>

#include "../TableInvariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

namespace fs = std::filesystem;

fs::path TestsDir() {
  const char* fromEnvironment = std::getenv("BRINDLE_HTML5LIB_TESTS_DIR");
  return fs::path(fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_HTML5LIB_TESTS_DIR) /
         "tree-construction";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
  std::string data;
  std::string fragment;  // the context ("td", "svg path"), empty for a document
  std::string expected;
  size_t errors = 0;  // the lines of #errors (#new-errors mostly names the same faults again, by their new names)
  bool scriptOn = true, scriptOff = true;
};

// The cases of one .dat file, in order.
std::vector<Case> ReadCases(const std::string& text) {
  std::vector<Case> cases;
  std::istringstream in(text);
  std::string line, section;
  Case* c = nullptr;
  auto trimEnd = [](std::string& s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
  };
  while (std::getline(in, line)) {
    if (line == "#data" && (section.empty() || section == "#document")) {
      if (c) trimEnd(c->expected);
      cases.emplace_back();
      c = &cases.back();
      section = line;
      continue;
    }
    if (!c) continue;
    if (line == "#errors" || line == "#new-errors" || line == "#document-fragment" || line == "#document") {
      if (section == "#data" && !c->data.empty()) c->data.pop_back();  // the LF before the next section
      section = line;
      continue;
    }
    if (line == "#script-on" || line == "#script-off") {
      c->scriptOn = line == "#script-on";
      c->scriptOff = !c->scriptOn;
      continue;
    }
    if (section == "#errors") {
      if (!line.empty()) ++c->errors;
    } else if (section == "#data") {
      c->data += line + "\n";
    } else if (section == "#document-fragment") {
      if (!line.empty()) c->fragment = line;
    } else if (section == "#document") {
      c->expected += line + "\n";
    }
  }
  if (c) trimEnd(c->expected);
  return cases;
}

std::string ParseAndDump(const Case& c, bool scripting, std::string& invariants,
                         std::vector<html5::Html5Error>* errors = nullptr) {
  NodeTable nodes;
  html5::Html5Options options;
  options.Scripting = scripting;
  options.Errors = errors;
  const std::u16string input = FromUtf8(c.data);
  std::u16string dump;
  if (c.fragment.empty()) {
    const html5::Html5Result r = html5::ParseHtml5(nodes, input, options);
    dump = html5::DumpTree(nodes, r.Document);
  } else {
    html5::Html5Context context;
    std::string name = c.fragment;
    if (name.starts_with("svg ")) {
      context.Namespace = ElementNamespace::Svg;
      name = name.substr(4);
    } else if (name.starts_with("math ")) {
      context.Namespace = ElementNamespace::MathMl;
      name = name.substr(5);
    }
    const std::u16string local = FromUtf8(name);
    context.LocalName = local;
    const int32_t root = nodes.AddNode(u"html", 0, -1, DOMElement, false, u"");
    html5::ParseHtml5Fragment(nodes, root, input, context, options);
    dump = html5::DumpTree(nodes, root);
  }
  invariants = CheckInvariants(nodes);
  std::string out = ToUtf8(dump);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// "file.dat:index" lines, each with the reason after it; '#' starts a comment line.
std::set<std::string> KnownFailures() {
  std::set<std::string> known;
  std::istringstream in(
      ReadAll(fs::path(BRINDLE_SOURCE_DIR) / "tests" / "html5" / "tree_construction_known_failures.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    known.insert(line.substr(0, line.find(' ')));
  }
  return known;
}

TEST(Html5TreeConstruction, EveryCaseOfEveryFile) {
  const fs::path dir = TestsDir();
  ASSERT_TRUE(fs::is_directory(dir)) << "the html5lib tree-construction tests are not at " << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  const std::set<std::string> known = KnownFailures();
  size_t pairs = 0, passed = 0, knownFailing = 0, errorCountsAgree = 0;
  std::vector<std::string> unexpected, fixed;
  for (const fs::path& file : files) {
    const std::vector<Case> cases = ReadCases(ReadAll(file));
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const std::string id = file.filename().string() + ":" + std::to_string(i);
      bool allPassed = true;
      for (int mode = 0; mode < 2; ++mode) {
        const bool scripting = mode == 1;
        if (scripting ? !c.scriptOn : !c.scriptOff) continue;
        ++pairs;
        std::string invariants;
        const std::string got = ParseAndDump(c, scripting, invariants);
        EXPECT_EQ(invariants, "") << id;
        std::vector<html5::Html5Error> errors;
        EXPECT_EQ(ParseAndDump(c, scripting, invariants, &errors), got) << id << ": collecting errors changed the tree";
        if (errors.size() == c.errors) ++errorCountsAgree;
        if (got == c.expected) {
          ++passed;
          continue;
        }
        allPassed = false;
        if (!known.count(id)) {
          unexpected.push_back(id);
          ADD_FAILURE() << id << (scripting ? " (scripting)" : "") << "\n#data\n"
                        << c.data << "\n#context " << c.fragment << "\n#expected\n"
                        << c.expected << "\n#got\n"
                        << got;
        }
      }
      if (!allPassed && known.count(id)) ++knownFailing;
      if (allPassed && known.count(id)) fixed.push_back(id);
    }
  }
  std::cout << "[tree-construction] " << passed << " / " << pairs << " (case, scripting mode) pairs passed; "
            << knownFailing << " known failing cases, " << unexpected.size() << " unexpected failures; error counts "
            << "as listed in " << errorCountsAgree << " (" << errorCountsAgree * 100 / std::max<size_t>(pairs, 1)
            << "%)\n";
  for (const std::string& id : fixed) std::cout << "[tree-construction] listed as failing but passes: " << id << "\n";
  EXPECT_GT(pairs, 2000u);
}

}  // namespace
}  // namespace brindle::test
