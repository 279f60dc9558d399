// Compiles the input's first line as a selector and matches it against a tree built from the rest: the first byte
// chooses the reader (HTML5 or forgiving). A selector that does not compile must raise error 5 and nothing else.
// The two ways of matching must agree: an element is among the matches of a query from the document exactly when
// the single-element match says so, the nearest match at or above a match is that match itself, and a query
// from any element gives the matches below it, in document order; and :has() answered by a search gives what the
// matcher's own ways give.

#include <brindle/brindle.h>
#include <brindle/select/Match.h>
#include <brindle/table/TreeWalk.h>

#include "FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brindle;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "selector_fuzz: %s\n", what.c_str());
  std::abort();
}

std::optional<Selector> Compile(std::u16string_view text) {
  try {
    return Selector(text);
  } catch (const Error& e) {
    if (e.Number() != ErrorNumber::InvalidCall) Fail("a selector refused with error " + std::to_string(e.Number()));
    if (e.Description().find(u"Selector: at ") != 0) Fail("a refusal that names no position");
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t line = rest.find('\n');
  if (line == std::string_view::npos) return 0;
  const std::optional<Selector> selector = Compile(FromUtf8(rest.substr(0, line)));
  if (!selector) return 0;
  const std::u16string page = FromUtf8(rest.substr(line + 1));

  static Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Mode((mode & 1) ? ParserMode_Html5 : ParserMode_Forgiving);
  const Ref<clsDocument> doc = parser->ParseString(page);
  const NodeTable& nodes = DocumentAccess::Nodes(*doc);
  const internal::SelectorProgram& program = selector->Program();

  std::vector<int32_t> all;
  select::SelectAll(program, nodes, 0, all);
  // Document order is the order of a walk (the HTML5 reader moves nodes, so record numbers need not follow it).
  std::vector<int32_t> order(static_cast<size_t>(nodes.ElementCount()) + 1, -1);
  int32_t next = 0;
  SubtreeWalk walk(nodes, 0);
  for (SubtreeWalk::Step step; (step = walk.Next()) != SubtreeWalk::Step::End;)
    if (step == SubtreeWalk::Step::Enter) order[static_cast<size_t>(walk.Node())] = next++;
  for (size_t i = 1; i < all.size(); ++i)
    if (order[static_cast<size_t>(all[i - 1])] >= order[static_cast<size_t>(all[i])])
      Fail("matches out of document order");
  // :has() answered by a search below or after each element finds what the matcher's own ways find.
  std::vector<int32_t> searched;
  select::SelectAll(program, nodes, 0, searched, SIZE_MAX, select::HasWay::Search);
  if (searched != all) Fail(":has() answered from below and by a search disagree");
  std::vector<uint8_t> listed(static_cast<size_t>(nodes.ElementCount()) + 1);
  for (int32_t x : all) {
    if (listed[static_cast<size_t>(x)]) Fail("an element listed twice");
    listed[static_cast<size_t>(x)] = 1;
  }
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i) {
    if (select::Matches(program, nodes, i, -1) != (listed[static_cast<size_t>(i)] != 0))
      Fail("element " + std::to_string(i) + ": the query and the single-element match disagree");
    // With :scope the element itself, the nearest match is the element exactly when it matches.
    if ((select::Closest(program, nodes, i) == i) != select::Matches(program, nodes, i, i))
      Fail("element " + std::to_string(i) + ": the nearest match and the single-element match disagree");
  }
  fuzz::Require("selector_fuzz", fuzz::CheckInvariants(nodes));
  return 0;
}
