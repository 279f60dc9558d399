#pragma once
// Helpers shared by the test suites: access to internal operations, parsing, a compact picture of a tree, and
// the table's invariants.

#include <brindle/brindle.h>
#include <brindle/dom/Access.h>
#include <brindle/dom/UserData.h>
#include <brindle/ls/Access.h>
#include <brindle/table/NodeTable.h>
#include <brindle/table/TreePass.h>

#include "TableInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle {

namespace test {

inline std::u16string U(std::string_view utf8) { return FromUtf8(utf8); }
inline std::string S(std::u16string_view text) { return ToUtf8(text); }

/// The parser every test shares (it reads Entities.dat once).
inline clsParser& SharedParser() {
  static Ref<clsParser> parser = MakeRef<clsParser>();
  return *parser;
}

inline Ref<clsDocument> Parse(std::string_view utf8) { return SharedParser().ParseString(U(utf8)); }

/// The folder of the page corpus: the environment variable BRINDLE_CORPUS_DIR when set, else the build's
/// BRINDLE_CORPUS_DIR setting. Tests that read it are skipped when it does not exist.
inline std::filesystem::path CorpusDir() {
  const char* fromEnvironment = std::getenv("BRINDLE_CORPUS_DIR");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_CORPUS_DIR;
}

/// All bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline NodeTable& Nodes(clsDocument& doc) { return DocumentAccess::Nodes(doc); }

/// The number of the run-time error `f` raises; 0 when it raises none.
inline int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

/// The description of the run-time error `f` raises, as UTF-8; empty when it raises none.
inline std::string DescriptionOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return S(e.Description());
  }
  return {};
}

/// A client object whose members are functions given by the test, found by name without regard to letter
/// case; the first member added is the default one (identifier 0).
class Scripted : public Object {
 public:
  using Fn = std::function<Variant(std::vector<Variant>&)>;
  Scripted& On(std::u16string name, Fn fn) {
    members_.emplace_back(std::move(name), std::move(fn));
    return *this;
  }
  int32_t GetIDOfName(std::u16string_view name) const override {
    for (size_t i = 0; i < members_.size(); ++i)
      if (EqualsIgnoringCase(members_[i].first, name)) return static_cast<int32_t>(i);
    return -1;
  }
  Variant Invoke(int32_t id, CallKind, std::vector<Variant>& args) override {
    if (id < 0 || static_cast<size_t>(id) >= members_.size()) Raise(ErrorNumber::NoSuchMember);
    return members_[static_cast<size_t>(id)].second(args);
  }

 private:
  std::vector<std::pair<std::u16string, Fn>> members_;
};

/// A readable name for a case of a parameterised test: its position and the first units of its markup, with
/// everything but letters and digits as '_'.
template <class Info>
std::string CaseName(const Info& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* c = info.param.markup; *c && name.size() < 40; ++c)
    name += ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) ? *c : '_';
  return name;
}

/// Shows a case of a parameterised test by its markup, not its bytes, in test listings and failure messages. A
/// suite whose cases are declared in an unnamed namespace brings it in with `using test::PrintTo;`.
template <class Case>
requires requires(const Case& c) { std::string_view(c.markup); }
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.markup << '"'; }

/// A compact picture of node `index` and its subtree: text as "value", comments as #comment"value", CDATA as
/// #cdata"value", processing instructions as ?name, declarations as !DOCTYPE name or !name, elements by name;
/// attributes as [name=value ...]; children in parentheses.
inline std::string Describe(const NodeTable& nodes, int32_t index) {
  const NodeRecord& r = nodes[index];
  std::string out;
  switch (r.NodeType) {
    case DOMText: return "\"" + S(r.Value.View()) + "\"";
    case DOMComment: return "#comment\"" + S(r.Value.View()) + "\"";
    case DOMCDataSection: return "#cdata\"" + S(r.Value.View()) + "\"";
    case DOMProcessingInstruction: out = "?"; break;
    case DOMDocumentType: out = "!DOCTYPE "; break;
    case DOMEntity: out = "!"; break;
    default: break;
  }
  out += S(r.Name.View());
  if (r.AttributeCount() > 0) {
    out += "[";
    bool first = true;
    for (const AttributeRecord& a : r.Attributes()) {
      if (!first) out += " ";
      first = false;
      out += S(a.Name.View()) + "=" + S(a.Value.View());
    }
    out += "]";
  }
  if (r.ChildCount() > 0) {
    out += "(";
    bool first = true;
    for (int32_t c : r.Children()) {
      if (!first) out += " ";
      first = false;
      out += Describe(nodes, c);
    }
    out += ")";
  }
  return out;
}

/// The top-level nodes of a parsed document (the children of node 0), described one after another.
inline std::string DescribeTop(clsDocument& doc) {
  const NodeTable& nodes = Nodes(doc);
  std::string out;
  for (int32_t c : nodes[0].Children()) {
    if (!out.empty()) out += " ";
    out += Describe(nodes, c);
  }
  return out;
}

}  // namespace test
}  // namespace brindle
