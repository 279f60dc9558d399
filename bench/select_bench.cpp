// Selector query benchmark, meaningful in a Release build (bench/README.md: how to run it with lexbor). Two parts,
// each printing markdown tables:
//
//   corpus   every page of the corpus parts big/ and dir/ read with the library's HTML5 reader (clsParser in
//            ParserMode_Html5, from the file's bytes) and, when the build found lexbor (BRINDLE_LEXBOR_DIR), with
//            lexbor's HTML parser; then each selector of the list (bench/selectors.txt by default, one per line)
//            is compiled once per engine and matched over every page's tree, all matches of each page counted
//            (QuerySelectorAll for the library; lxb_selectors_find for lexbor, its matches collected into a
//            vector as a list of results is). The two engines take turns within every round, on the same pages;
//            per selector: the matches of each engine summed over the pages and the time of a pass over all
//            pages (median over the rounds of each round's best of a few passes), then the sums and their ratio.
//            MISMATCH lines name the selectors whose match counts differ (a bug on one side), with the number of
//            pages that differ and the first of them.
//   scaling  the library alone on generated pages: a deep one (n nested <div>, a <p> at the bottom) and a wide
//            one (one <div> holding n/2 <div>, n/2 <li> and a <p>), each with the :has() selectors and the
//            selectors that must stay linear, at n and 10n; the time ratio and the growth exponent (near 1
//            linear, near 2 quadratic). 10n is skipped when n already took more than a hundredth of the budget.
//            A count other than the one the page's shape gives is marked WRONG.
//
// A selector an engine does not compile, or whose query raises an error, is reported as refused (REFUSED lines)
// and skipped for that engine; the run goes on.
//
// Usage: select_bench [--corpus DIR] [--selectors FILE] [--rounds N] [--part big|dir]... [--n N] [--budget S]
//                     [--only corpus|scaling]...

#include <brindle/brindle.h>

#ifdef BRINDLE_BENCH_LEXBOR
#include <lexbor/css/css.h>
#include <lexbor/html/html.h>
#include <lexbor/selectors/selectors.h>
#endif

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchTiming.h"

#ifndef BRINDLE_BENCH_CORPUS
#define BRINDLE_BENCH_CORPUS "../shared/corpus"
#endif
#ifndef BRINDLE_BENCH_SELECTORS
#define BRINDLE_BENCH_SELECTORS "bench/selectors.txt"
#endif

namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::Now;
using bench::ReadAll;
using bench::Repeat;
using bench::TimeBest;
using brindle::Ref;

// The text of an error for a message: the library's description, or what() of anything else.
std::string Describe(const std::exception& e) {
  if (const auto* error = dynamic_cast<const brindle::Error*>(&e))
    return "error " + std::to_string(error->Number()) + ": " + brindle::ToUtf8(error->Description());
  return e.what();
}

// A cell of a table: "refused" for an engine that did not run the selector.
std::string Cell(const std::optional<size_t>& value) { return value ? std::to_string(*value) : "refused"; }
std::string Ms(const std::optional<double>& seconds) {
  if (!seconds) return "refused";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", *seconds * 1e3);
  return buf;
}

// Selectors for a markdown table cell: '|' escaped.
std::string TableText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return "`" + out + "`";
}

// ---- the corpus ----

struct Page {
  std::string path;
  std::string bytes;
};

bool IsMarkupFile(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".html" || e == ".htm" || e == ".xhtml" || e == ".xml";
}

// Every markup file under `folder`, in path order, read into memory before anything is timed.
std::vector<Page> LoadPart(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && IsMarkupFile(it->path())) paths.push_back(it->path());
  std::sort(paths.begin(), paths.end());
  std::vector<Page> pages;
  for (const fs::path& p : paths) pages.push_back(Page{p.string(), ReadAll(p)});
  return pages;
}

std::vector<std::string> LoadSelectors(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the selector list " + file);
  std::vector<std::string> list;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    if (start < line.size()) list.push_back(line.substr(start));
  }
  return list;
}

// ---- the library's side ----

struct BrindleEngine {
  Ref<brindle::clsParser> parser;
  std::vector<Ref<brindle::clsDocument>> docs;
  std::vector<std::optional<brindle::Selector>> selectors;  // empty: refused

  BrindleEngine() {
    parser = brindle::MakeRef<brindle::clsParser>();
    parser->Mode(brindle::ParserMode_Html5);
  }

  Ref<brindle::clsDocument> Parse(std::string_view bytes) { return parser->ParseBytes(bytes); }

  // Compiles every selector; a refused one is reported and left empty.
  void Compile(const std::vector<std::string>& list) {
    selectors.clear();
    for (size_t i = 0; i < list.size(); ++i) {
      try {
        selectors.emplace_back(brindle::Selector(brindle::FromUtf8(list[i])));
      } catch (const std::exception& e) {
        std::printf("REFUSED brindle %zu `%s`: %s\n", i + 1, list[i].c_str(), Describe(e).c_str());
        selectors.emplace_back(std::nullopt);
      }
    }
  }

  static size_t Count(brindle::clsDocument& doc, const brindle::Selector& selector) {
    return doc.QuerySelectorAll(selector)->size();
  }
};

// ---- lexbor's side ----

#ifdef BRINDLE_BENCH_LEXBOR
constexpr bool kHaveLexbor = true;

struct LexborEngine {
  lxb_css_parser_t* css = nullptr;
  lxb_selectors_t* finder = nullptr;
  std::vector<lxb_html_document_t*> docs;
  std::vector<lxb_css_selector_list_t*> selectors;  // null: refused
  std::vector<lxb_dom_node_t*> found;               // the matches of one query, as a list of results

  LexborEngine() {
    css = lxb_css_parser_create();
    finder = lxb_selectors_create();
    if (!css || lxb_css_parser_init(css, nullptr) != LXB_STATUS_OK || !finder ||
        lxb_selectors_init(finder) != LXB_STATUS_OK)
      throw std::runtime_error("lexbor: cannot make the CSS parser or the selector engine");
    // Each element once, however many selectors of a list it matches (querySelectorAll's answer).
    lxb_selectors_opt_set(finder, LXB_SELECTORS_OPT_MATCH_FIRST);
  }
  LexborEngine(const LexborEngine&) = delete;
  LexborEngine& operator=(const LexborEngine&) = delete;
  ~LexborEngine() {
    DropDocuments();
    // All lists live in the CSS parser's one memory, which the parser does not free itself.
    lxb_css_memory_t* memory = css ? css->memory : nullptr;
    if (finder) lxb_selectors_destroy(finder, true);
    if (css) lxb_css_parser_destroy(css, true);
    if (memory) lxb_css_memory_destroy(memory, true);
  }

  void DropDocuments() {
    for (lxb_html_document_t* doc : docs) lxb_html_document_destroy(doc);
    docs.clear();
  }

  static lxb_html_document_t* Parse(std::string_view bytes) {
    lxb_html_document_t* doc = lxb_html_document_create();
    if (!doc) throw std::runtime_error("lexbor: no document");
    if (lxb_html_document_parse(doc, reinterpret_cast<const lxb_char_t*>(bytes.data()), bytes.size()) !=
        LXB_STATUS_OK) {
      lxb_html_document_destroy(doc);
      throw std::runtime_error("lexbor: the page did not parse");
    }
    return doc;
  }

  void Compile(const std::vector<std::string>& list) {
    selectors.clear();
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string& text = list[i];
      lxb_css_selector_list_t* compiled =
          lxb_css_selectors_parse(css, reinterpret_cast<const lxb_char_t*>(text.data()), text.size());
      const size_t notes = css->log ? lxb_css_log_length(css->log) : 0;
      if (!compiled || css->status != LXB_STATUS_OK) {
        std::printf("REFUSED lexbor %zu `%s`: status %u, %zu log messages\n", i + 1, text.c_str(),
                    static_cast<unsigned>(css->status), notes);
        compiled = nullptr;
      } else if (notes != 0) {
        // lexbor reads a list forgivingly: a part it cannot read is dropped, with a message in the log.
        size_t length = 0;
        lxb_char_t* log = lxb_css_log_serialize_char(css->log, &length, reinterpret_cast<const lxb_char_t*>(""), 0);
        std::printf("NOTE lexbor %zu `%s`: %.*s\n", i + 1, text.c_str(), static_cast<int>(length),
                    log ? reinterpret_cast<const char*>(log) : "(log)");
        if (log) lexbor_free(log);
      }
      selectors.push_back(compiled);
    }
  }

  static lxb_status_t Found(lxb_dom_node_t* node, lxb_css_selector_specificity_t, void* ctx) {
    static_cast<std::vector<lxb_dom_node_t*>*>(ctx)->push_back(node);
    return LXB_STATUS_OK;
  }

  size_t Count(lxb_html_document_t* doc, lxb_css_selector_list_t* list) {
    found.clear();
    if (lxb_selectors_find(finder, lxb_dom_interface_node(doc), list, Found, &found) != LXB_STATUS_OK)
      throw std::runtime_error("lexbor: lxb_selectors_find failed");
    return found.size();
  }
};
#else
constexpr bool kHaveLexbor = false;
struct LexborEngine;  // not built: the library alone
#endif

// ---- the corpus part ----

struct Row {
  std::optional<size_t> brindleMatches, lexborMatches;
  std::vector<double> brindleTimes, lexborTimes;
};

// One sample of a pass over all pages: the pass again and again until 20 ms have gone or it ran 5 times, and its
// best time (the machine is shared: a pass of a few ms is easily cut by another process); with its matches.
std::pair<size_t, double> Sample(const std::function<size_t()>& pass) {
  size_t matches = 0;
  double best = 1e300, spent = 0;
  for (int k = 0; k < 5 && spent < 0.02; ++k) {
    const double a = Now();
    matches = pass();
    const double t = Now() - a;
    best = std::min(best, t);
    spent += t;
  }
  return {matches, best};
}

// `lexborEngine` is null in a build without lexbor.
void RunCorpusPart(const std::string& name, const fs::path& folder, const std::vector<std::string>& list,
                   BrindleEngine& brindle, [[maybe_unused]] LexborEngine* lexborEngine, int rounds) {
  const std::vector<Page> pages = LoadPart(folder);
  if (pages.empty()) {
    std::printf("\nNo markup files under %s: part %s skipped\n", folder.string().c_str(), name.c_str());
    return;
  }
  size_t bytes = 0;
  for (const Page& page : pages) bytes += page.bytes.size();

  // Both engines read every page before anything is timed; the trees stay for the whole part.
  double t0 = Now();
  brindle.docs.clear();
  for (const Page& page : pages) brindle.docs.push_back(brindle.Parse(page.bytes));
  const double brindleParse = Now() - t0;
  double lexborParse = 0;
#ifdef BRINDLE_BENCH_LEXBOR
  LexborEngine& lexbor = *lexborEngine;
  t0 = Now();
  lexbor.DropDocuments();
  for (const Page& page : pages) lexbor.docs.push_back(LexborEngine::Parse(page.bytes));
  lexborParse = Now() - t0;
#endif
  std::printf("\n### Part `%s`: %zu page%s, %.2f MB; one read of every page: brindle-html5 %.0f ms", name.c_str(),
              pages.size(), pages.size() == 1 ? "" : "s", static_cast<double>(bytes) / 1e6, brindleParse * 1e3);
  if (kHaveLexbor) std::printf(", lexbor %.0f ms", lexborParse * 1e3);
  std::printf("\n\n");

  const size_t count = list.size();
  std::vector<Row> rows(count);
  // The compiled selectors this part runs; one an engine refuses while matching is dropped here for this part.
  std::vector<const brindle::Selector*> brindleOn;
  for (const auto& selector : brindle.selectors) brindleOn.push_back(selector ? &*selector : nullptr);
#ifdef BRINDLE_BENCH_LEXBOR
  std::vector<lxb_css_selector_list_t*> lexborOn = lexbor.selectors;
#endif
  // The library's query, timed over all pages; nullopt once it has raised (then refused for this part).
  auto brindlePass = [&](size_t i) -> std::optional<std::pair<size_t, double>> {
    const brindle::Selector& selector = *brindleOn[i];
    try {
      return Sample([&] {
        size_t matches = 0;
        for (const Ref<brindle::clsDocument>& doc : brindle.docs) matches += BrindleEngine::Count(*doc, selector);
        return matches;
      });
    } catch (const std::exception& e) {
      std::printf("REFUSED brindle %zu `%s` while matching: %s\n", i + 1, list[i].c_str(), Describe(e).c_str());
      brindleOn[i] = nullptr;
      return std::nullopt;
    }
  };
#ifdef BRINDLE_BENCH_LEXBOR
  auto lexborPass = [&](size_t i) -> std::optional<std::pair<size_t, double>> {
    lxb_css_selector_list_t* selector = lexborOn[i];
    try {
      return Sample([&] {
        size_t matches = 0;
        for (lxb_html_document_t* doc : lexbor.docs) matches += lexbor.Count(doc, selector);
        return matches;
      });
    } catch (const std::exception& e) {
      std::printf("REFUSED lexbor %zu `%s` while matching: %s\n", i + 1, list[i].c_str(), e.what());
      lexborOn[i] = nullptr;
      return std::nullopt;
    }
  };
#endif

  // Round 0 warms up; in every round the engines take turns on who goes first, selector by selector.
  for (int r = 0; r <= rounds; ++r) {
    for (size_t i = 0; i < count; ++i) {
      Row& row = rows[i];
      for (int turn = 0; turn < 2; ++turn) {
        const bool brindleNow = (turn == 0) == ((r + i) % 2 == 0);
        if (brindleNow) {
          if (!brindleOn[i]) continue;
          const auto pass = brindlePass(i);
          if (!pass) {
            row.brindleMatches.reset();
            row.brindleTimes.clear();
            continue;
          }
          row.brindleMatches = pass->first;
          if (r > 0) row.brindleTimes.push_back(pass->second);
        } else {
#ifdef BRINDLE_BENCH_LEXBOR
          if (!lexborOn[i]) continue;
          const auto pass = lexborPass(i);
          if (!pass) {
            row.lexborMatches.reset();
            row.lexborTimes.clear();
            continue;
          }
          row.lexborMatches = pass->first;
          if (r > 0) row.lexborTimes.push_back(pass->second);
#endif
        }
      }
    }
    std::fprintf(stderr, "part %s: round %d of %d done\n", name.c_str(), r, rounds);
  }

  std::printf(
      "ms for one pass over all %zu page(s): median over %d rounds (after 1 warm-up) of the best of up to 5 passes in "
      "a row within 20 ms\n\n",
      pages.size(), rounds);
  if (kHaveLexbor)
    std::printf(
        "| # | selector | brindle matches | lexbor matches | brindle ms | lexbor ms | brindle/lexbor |\n"
        "|---:|---|---:|---:|---:|---:|---:|\n");
  else std::printf("| # | selector | brindle matches | brindle ms |\n|---:|---|---:|---:|\n");
  double brindleSum = 0, lexborSum = 0, lexborAll = 0, brindleAll = 0;
  size_t both = 0, brindleRan = 0, lexborRan = 0;
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    const std::optional<double> tb =
        row.brindleMatches ? std::optional<double>(Median(row.brindleTimes)) : std::nullopt;
    const std::optional<double> tl = row.lexborMatches ? std::optional<double>(Median(row.lexborTimes)) : std::nullopt;
    if (tb) brindleAll += *tb, ++brindleRan;
    if (tl) lexborAll += *tl, ++lexborRan;
    if (!kHaveLexbor) {
      std::printf("| %zu | %s | %s | %s |\n", i + 1, TableText(list[i]).c_str(), Cell(row.brindleMatches).c_str(),
                  Ms(tb).c_str());
      continue;
    }
    std::string ratio = "–";
    if (tb && tl) {
      brindleSum += *tb;
      lexborSum += *tl;
      ++both;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.2f", *tl > 0 ? *tb / *tl : 0.0);
      ratio = buf;
    }
    std::printf("| %zu | %s | %s | %s | %s | %s | %s |\n", i + 1, TableText(list[i]).c_str(),
                Cell(row.brindleMatches).c_str(), Cell(row.lexborMatches).c_str(), Ms(tb).c_str(), Ms(tl).c_str(),
                ratio.c_str());
  }
  std::printf("\n");
  if (kHaveLexbor) {
    std::printf("TOTAL %s: %zu of %zu selectors run by both engines: brindle %.3f ms, lexbor %.3f ms", name.c_str(),
                both, count, brindleSum * 1e3, lexborSum * 1e3);
    if (both && lexborSum > 0) std::printf(", ratio brindle/lexbor **%.2f**\n", brindleSum / lexborSum);
    else std::printf(", no ratio\n");
    std::printf("TOTAL %s: brindle alone over the %zu it ran: %.3f ms; lexbor alone over the %zu it ran: %.3f ms\n",
                name.c_str(), brindleRan, brindleAll * 1e3, lexborRan, lexborAll * 1e3);
  } else {
    std::printf("TOTAL %s: brindle over the %zu of %zu selectors it ran: %.3f ms (built without lexbor)\n",
                name.c_str(), brindleRan, count, brindleAll * 1e3);
  }

#ifdef BRINDLE_BENCH_LEXBOR
  // Differences in the counts, page by page (untimed), for every selector both engines ran.
  size_t mismatches = 0;
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    if (!row.brindleMatches || !row.lexborMatches) continue;
    if (*row.brindleMatches == *row.lexborMatches) continue;
    ++mismatches;
    size_t pagesDiffering = 0, firstPage = SIZE_MAX, firstB = 0, firstL = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      const size_t b = BrindleEngine::Count(*brindle.docs[p], *brindleOn[i]);
      const size_t l = lexbor.Count(lexbor.docs[p], lexborOn[i]);
      if (b == l) continue;
      if (pagesDiffering++ == 0) firstPage = p, firstB = b, firstL = l;
    }
    std::printf("MISMATCH %s %zu `%s`: brindle %zu, lexbor %zu; %zu of %zu pages differ", name.c_str(), i + 1,
                list[i].c_str(), *row.brindleMatches, *row.lexborMatches, pagesDiffering, pages.size());
    if (firstPage != SIZE_MAX)
      std::printf(", first %s (brindle %zu, lexbor %zu)", pages[firstPage].path.c_str(), firstB, firstL);
    std::printf("\n");
  }
  if (mismatches == 0)
    std::printf("No MISMATCH on part %s: every selector both ran found as many elements\n", name.c_str());
  lexbor.DropDocuments();
#endif
  brindle.docs.clear();
  std::fflush(stdout);
}

// ---- the scaling part ----

// n nested <div>, a <p> and a two-item list at the bottom: `div:has(p)` answers every <div> while the only <p> is
// n levels down.
std::string DeepPage(size_t n) {
  return "<!DOCTYPE html><html><head><title>deep</title></head><body>" + Repeat("<div>", n) +
         "<p>x</p><ul><li>a</li><li>b</li></ul>" + Repeat("</div>", n) + "</body></html>";
}

// One <div> with n + 1 children: n/2 empty <div>, then n - n/2 <li>, then one <p>: `div:has(~ p)` answers every
// child <div> while the <p> lies n/2 siblings further.
std::string WidePage(size_t n) {
  return "<!DOCTYPE html><html><head><title>wide</title></head><body><div>" + Repeat("<div></div>", n / 2) +
         Repeat("<li>x</li>", n - n / 2) + "<p>x</p></div></body></html>";
}

struct ScalingCase {
  const char* page;  // "deep" or "wide"
  const char* selector;
  size_t (*expected)(size_t n);  // the elements that match on the page of size n
};

// `div` first on each page: a plain walk, the cost the other lines are read against. The expected counts follow
// from the pages above (they are what lexbor finds): on the deep page head, the <p> and the first <li> are second
// last children and the first <li> the second last of its type; on the wide page head and the last <li> are
// second last children, and the second last child <div> and <li> second last of their types.
const ScalingCase kScalingCases[] = {
    {"deep", "div", [](size_t n) { return n; }},
    {"deep", "div:has(> p)", [](size_t) -> size_t { return 1; }},
    {"deep", "div:has(p)", [](size_t n) { return n; }},
    {"deep", "li:has(+ li)", [](size_t) -> size_t { return 1; }},
    {"deep", "div:has(~ p)", [](size_t) -> size_t { return 0; }},
    {"deep", "div:has(p:not(.y))", [](size_t n) { return n; }},
    {"deep", "div:has(:not(div))", [](size_t n) { return n; }},
    {"deep", "div:has(:where(.y))", [](size_t) -> size_t { return 0; }},
    {"deep", "div:has(div > p)", [](size_t n) { return n - 1; }},
    {"deep", "div:has(div p)", [](size_t n) { return n - 1; }},
    {"deep", "div:has(p + ul)", [](size_t n) { return n; }},
    {"deep", "div:has(li + p)", [](size_t) -> size_t { return 0; }},
    {"deep", "div:has(~ li, > p)", [](size_t) -> size_t { return 1; }},
    {"deep", "div div", [](size_t n) { return n - 1; }},
    {"deep", "div > div", [](size_t n) { return n - 1; }},
    {"deep", "li ~ li", [](size_t) -> size_t { return 1; }},
    {"deep", ":nth-last-child(2)", [](size_t) -> size_t { return 3; }},
    {"deep", ":nth-last-of-type(2)", [](size_t) -> size_t { return 1; }},
    {"wide", "div", [](size_t n) { return n / 2 + 1; }},
    {"wide", "div:has(> p)", [](size_t) -> size_t { return 1; }},
    {"wide", "div:has(p)", [](size_t) -> size_t { return 1; }},
    {"wide", "li:has(+ li)", [](size_t n) { return n - n / 2 - 1; }},
    {"wide", "div:has(~ p)", [](size_t n) { return n / 2; }},
    {"wide", "div:has(p:not(.y))", [](size_t) -> size_t { return 1; }},
    {"wide", "div:has(:not(div))", [](size_t) -> size_t { return 1; }},
    {"wide", "div:has(:where(.y))", [](size_t) -> size_t { return 0; }},
    {"wide", "div:has(div > p)", [](size_t) -> size_t { return 0; }},
    {"wide", "div:has(div p)", [](size_t) -> size_t { return 0; }},
    {"wide", "div:has(p + ul)", [](size_t) -> size_t { return 0; }},
    {"wide", "div:has(li + p)", [](size_t) -> size_t { return 1; }},
    {"wide", "div:has(~ li, > p)", [](size_t n) { return n / 2 + 1; }},
    {"wide", "div div", [](size_t n) { return n / 2; }},
    {"wide", "div > div", [](size_t n) { return n / 2; }},
    {"wide", "li ~ li", [](size_t n) { return n - n / 2 - 1; }},
    {"wide", ":nth-last-child(2)", [](size_t) -> size_t { return 2; }},
    {"wide", ":nth-last-of-type(2)", [](size_t) -> size_t { return 2; }},
};

// A count with a mark when it is not the one expected.
std::string Checked(size_t matches, size_t expected, size_t& wrong) {
  if (matches == expected) return std::to_string(matches);
  ++wrong;
  return std::to_string(matches) + " WRONG (expected " + std::to_string(expected) + ")";
}

void RunScaling(BrindleEngine& brindle, size_t n, double budget) {
  std::printf(
      "\n### Selector cost on generated pages, brindle-html5 (best of up to 5 queries; n = %zu; 10n skipped when n "
      "took over %.0f ms, a hundredth of the budget)\n\n"
      "deep: n nested `<div>`, a `<p>` and a list of two `<li>` at the bottom. wide: one `<div>` holding n/2 `<div>`, "
      "n/2 `<li>` and a `<p>`.\n\n"
      "| page | selector | matches at n | ms at n | matches at 10n | ms at 10n | time ratio | exponent |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|\n",
      n, budget * 10);
  size_t wrong = 0;
  for (const char* page : {"deep", "wide"}) {
    const auto make = std::string_view(page) == "deep" ? DeepPage : WidePage;
    Ref<brindle::clsDocument> small = brindle.Parse(make(n));
    Ref<brindle::clsDocument> large;  // made only when some selector gets to 10n
    for (const ScalingCase& c : kScalingCases) {
      if (std::string_view(c.page) != page) continue;
      const std::string text = c.selector;
      std::optional<brindle::Selector> selector;
      try {
        selector.emplace(brindle::FromUtf8(text));
      } catch (const std::exception& e) {
        std::printf("| %s | %s | refused | | | | | |\n", page, TableText(text).c_str());
        std::fprintf(stderr, "REFUSED brindle `%s`: %s\n", text.c_str(), Describe(e).c_str());
        continue;
      }
      size_t matchesSmall = 0, matchesLarge = 0;
      double tSmall = 0, tLarge = 0;
      try {
        tSmall = TimeBest([&] { matchesSmall = BrindleEngine::Count(*small, *selector); });
        if (tSmall * 100 > budget) {
          std::printf("| %s | %s | %s | %.2f | skipped | | | |\n", page, TableText(text).c_str(),
                      Checked(matchesSmall, c.expected(n), wrong).c_str(), tSmall * 1e3);
          std::fflush(stdout);
          continue;
        }
        if (!large) large = brindle.Parse(make(10 * n));
        tLarge = TimeBest([&] { matchesLarge = BrindleEngine::Count(*large, *selector); });
      } catch (const std::exception& e) {
        std::printf("| %s | %s | refused | | | | | |\n", page, TableText(text).c_str());
        std::fprintf(stderr, "REFUSED brindle `%s` while matching: %s\n", text.c_str(), Describe(e).c_str());
        continue;
      }
      const double ratio = tSmall > 0 ? tLarge / tSmall : 0;
      const std::string countSmall = Checked(matchesSmall, c.expected(n), wrong);
      const std::string countLarge = Checked(matchesLarge, c.expected(10 * n), wrong);
      std::printf("| %s | %s | %s | %.2f | %s | %.2f | %.1f | **%.2f** |\n", page, TableText(text).c_str(),
                  countSmall.c_str(), tSmall * 1e3, countLarge.c_str(), tLarge * 1e3, ratio,
                  ratio > 0 ? std::log10(ratio) : 0.0);
      std::fflush(stdout);
    }
  }
  if (wrong) std::printf("\nWRONG: %zu counts on the generated pages are not the expected ones\n", wrong);
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = BRINDLE_BENCH_CORPUS;
  std::string selectorFile = BRINDLE_BENCH_SELECTORS;
  int rounds = 5;
  size_t n = 100000;
  double budget = 60;
  std::set<std::string> only, parts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc) {
      corpus = argv[++i];
    } else if (a == "--selectors" && i + 1 < argc) {
      selectorFile = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--part" && i + 1 < argc) {
      parts.insert(argv[++i]);
    } else if (a == "--n" && i + 1 < argc) {
      n = std::max<size_t>(10, std::strtoull(argv[++i], nullptr, 10));
    } else if (a == "--budget" && i + 1 < argc) {
      budget = std::max(0.01, std::atof(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      only.insert(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--corpus DIR] [--selectors FILE] [--rounds N] [--part big|dir]... [--n N] "
                   "[--budget SECONDS] [--only corpus|scaling]...\n",
                   argv[0]);
      return 2;
    }
  }
  auto wanted = [&](const char* part) { return only.empty() || only.count(part) != 0; };
  if (parts.empty()) parts = {"big", "dir"};

#ifdef NDEBUG
  std::printf("## Selector benchmarks (Release build");
#else
  std::printf("## Selector benchmarks (NOT a Release build: figures are not comparable");
#endif
  std::printf(kHaveLexbor ? "; lexbor's selectors module beside the library)\n\n"
                          : "; built without lexbor: the library alone)\n\n");
  // Freed memory stays with the allocator (as in parse_bench and the peers' run.sh), for both engines alike.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  try {
    BrindleEngine brindle;
    if (wanted("corpus")) {
      const std::vector<std::string> list = LoadSelectors(selectorFile);
      std::printf("%zu selectors from %s\n\n", list.size(), selectorFile.c_str());
      brindle.Compile(list);
      LexborEngine* lexborEngine = nullptr;
#ifdef BRINDLE_BENCH_LEXBOR
      LexborEngine lexbor;
      lexbor.Compile(list);
      lexborEngine = &lexbor;
#endif
      for (const char* name : {"big", "dir"})
        if (parts.count(name)) RunCorpusPart(name, fs::path(corpus) / name, list, brindle, lexborEngine, rounds);
    }
    if (wanted("scaling")) RunScaling(brindle, n, budget);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", Describe(e).c_str());
    return 1;
  }
  return 0;
}
