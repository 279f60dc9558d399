// Parser benchmarks, meaningful in a Release build. Each part prints one markdown table:
//
//   corpus   parse MB/s on the corpus parts big/ and dir/ (MB = 10^6 file bytes; the work starts from the
//            file's bytes, so decoding them to 16-bit text is included), median of several passes
//   memory   heap the parsed documents hold per input byte, with all documents of a part alive at once
//   scaling  the time at size n and 10n on generated inputs, ordinary and hostile; a growth exponent near 1
//            is linear, near 2 quadratic
//   filter   parses whose filter skips or rejects K of n nodes, against no filter, at n and 10n
//   write    writing the parsed corpus: OuterHTML, its UTF-8 bytes, a round trip, and the UTF-8 writer
//            (OuterHTMLUtf8) in each form
//   encoding parse time with the parser's DetectEncoding on against off on the corpus (UTF-8 pages), pages in
//            windows-1252 and Shift_JIS against the same text in UTF-8, all with detection on, and the same pages
//            written back (WriteToBytes) in their encoding against UTF-8
//   html5    the HTML5 tree builder: parse MB/s on the corpus (bytes decoded to 16-bit text included), and its
//            time at n and 10n on the inputs that make tree construction quadratic when done naively
// Corpus throughput is measured first as the peers see it (default allocator), then once more with freed memory
// kept by the allocator, as are scaling and filters (see KeepFreedMemory).
//
// Usage: parse_bench [--corpus DIR] [--passes N] [--quick] [--only
// corpus|memory|write|encoding|scaling|filter|html5|lookup|edits|collections|views]... The corpus folder defaults to
// the one given to the build (BRINDLE_BENCH_CORPUS).

#include <brindle/brindle.h>
#include <brindle/dom/Access.h>
#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsLookupList.h>
#include <brindle/html5/TreeBuilder.h>
#include <brindle/table/NodeTable.h>

#include <iconv.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BenchTiming.h"

#ifndef BRINDLE_BENCH_CORPUS
#define BRINDLE_BENCH_CORPUS "../shared/corpus"
#endif

namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::Now;
using bench::ReadAll;
using bench::Repeat;
using bench::TimeBest;
using brindle::Ref;

// The unit of work everywhere: file bytes to a document.
Ref<brindle::clsDocument> ParseBytes(brindle::clsParser& parser, std::string_view bytes) {
  return parser.ParseBytes(bytes);
}

// ---- corpus ----

struct Page {
  std::string path;
  std::string bytes;
};

struct Part {
  std::string name;
  std::vector<Page> pages;
  size_t bytes = 0;
};

bool IsMarkupFile(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".html" || e == ".htm" || e == ".xhtml" || e == ".xml";
}

// Every markup file under `folder`, in path order, read into memory before any timing.
Part LoadPart(const std::string& name, const fs::path& folder) {
  Part part;
  part.name = name;
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && IsMarkupFile(it->path())) paths.push_back(it->path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    part.pages.push_back(Page{p.string(), ReadAll(p)});
    part.bytes += part.pages.back().bytes.size();
  }
  return part;
}

size_t HeapBytes() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

long RssKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      kb = std::atol(line + 6);
      break;
    }
  std::fclose(f);
  return kb;
}

void RunCorpus(brindle::clsParser& parser, const std::vector<Part>& parts, int passes, const char* allocator) {
  std::printf("\n### Parse throughput, %s (median of %d passes after 1 warm-up; MB = 10^6 file bytes)\n\n", allocator,
              passes);
  std::printf(
      "| part | files | MB | nodes | parse MB/s | min–max MB/s | decode only MB/s | parse without decode MB/s |"
      " ns per node | drop MB/s |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Part& part : parts) {
    const double mb = static_cast<double>(part.bytes) / 1e6;
    std::vector<double> parse, decode, bare, drop;
    size_t nodes = 0;
    for (int r = 0; r <= passes; ++r) {
      double tp = 0, td = 0;
      nodes = 0;
      for (const Page& page : part.pages) {
        const double a = Now();
        Ref<brindle::clsDocument> doc = ParseBytes(parser, page.bytes);
        const double b = Now();
        nodes += static_cast<size_t>(doc->ElementCount()) + 1;
        const double c = Now();
        doc.reset();
        td += Now() - c;
        tp += b - a;
      }
      if (r > 0) {
        parse.push_back(tp);
        drop.push_back(td);
      }
    }
    // The two halves of the work, each on its own: decoding alone, and parsing already decoded text.
    std::vector<std::u16string> texts;
    for (const Page& page : part.pages) texts.push_back(brindle::BytesToText(page.bytes));
    for (int r = 0; r <= passes; ++r) {
      double t0 = Now();
      size_t units = 0;
      for (const Page& page : part.pages) units += brindle::BytesToText(page.bytes).size();
      const double t1 = Now();
      double tb = 0;
      for (const std::u16string& text : texts) {
        const double a = Now();
        Ref<brindle::clsDocument> doc = parser.ParseString(text);
        tb += Now() - a;
      }
      if (units == 0) t0 = t1;  // keeps the decode loop from being optimised away
      if (r > 0) {
        decode.push_back(t1 - t0);
        bare.push_back(tb);
      }
    }
    const double mp = Median(parse);
    std::printf("| %s | %zu | %.2f | %zu | **%.1f** | %.1f–%.1f | %.0f | %.1f | %.0f | %.0f |\n", part.name.c_str(),
                part.pages.size(), mb, nodes, mb / mp, mb / *std::max_element(parse.begin(), parse.end()),
                mb / *std::min_element(parse.begin(), parse.end()), mb / Median(decode), mb / Median(bare),
                mp * 1e9 / static_cast<double>(nodes), mb / Median(drop));
  }
}

// Markup back out: OuterHTML of the document node (16-bit text), the same turned into UTF-8 bytes, and the whole
// round trip from file bytes to a document to markup bytes. MB are bytes of the original files.
void RunWrite(brindle::clsParser& parser, const std::vector<Part>& parts, int passes) {
  std::printf("\n### Writing markup (median of %d passes; MB of the original files)\n\n", passes);
  std::printf(
      "| part | MB | write (OuterHTML) MB/s | write to UTF-8 bytes MB/s | round trip MB/s | output / input |"
      " UTF-8 writer (OuterHTMLUtf8) described / browser / HTML5 MB/s |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Part& part : parts) {
    const double mb = static_cast<double>(part.bytes) / 1e6;
    std::vector<Ref<brindle::clsDocument>> docs;
    for (const Page& page : part.pages) docs.push_back(ParseBytes(parser, page.bytes));
    std::vector<double> write, bytes, trip, utf8[3];
    brindle::WriteOptions forms[3];
    forms[1].BrowserCompatible = true;
    forms[2].Html5 = true;
    size_t out = 0;
    for (int r = 0; r <= passes; ++r) {
      out = 0;
      double t0 = Now();
      for (const auto& doc : docs) out += doc->DocumentElement()->OuterHTML().size();
      const double t1 = Now();
      for (const auto& doc : docs) out += brindle::ToUtf8(doc->DocumentElement()->OuterHTML()).size();
      const double t2 = Now();
      for (const Page& page : part.pages)
        out += brindle::ToUtf8(ParseBytes(parser, page.bytes)->DocumentElement()->OuterHTML()).size();
      const double t3 = Now();
      double formTimes[3];
      for (int f = 0; f < 3; ++f) {
        const double a = Now();
        for (const auto& doc : docs) out += doc->DocumentElement()->OuterHTMLUtf8(forms[f]).size();
        formTimes[f] = Now() - a;
      }
      if (r > 0) {
        write.push_back(t1 - t0);
        bytes.push_back(t2 - t1);
        trip.push_back(t3 - t2);
        for (int f = 0; f < 3; ++f) utf8[f].push_back(formTimes[f]);
      }
      if (out == 0) t0 = t1;  // keeps the work from being optimised away
    }
    size_t outBytes = 0;
    for (const auto& doc : docs) outBytes += brindle::ToUtf8(doc->DocumentElement()->OuterHTML()).size();
    std::printf("| %s | %.2f | **%.0f** | %.0f | **%.1f** | %.3f | %.0f / %.0f / %.0f |\n", part.name.c_str(), mb,
                mb / Median(write), mb / Median(bytes), mb / Median(trip),
                static_cast<double>(outBytes) / static_cast<double>(part.bytes), mb / Median(utf8[0]),
                mb / Median(utf8[1]), mb / Median(utf8[2]));
  }
}

void RunMemory(brindle::clsParser& parser, const std::vector<Part>& parts) {
  std::printf("\n### Memory held by the parsed documents, all documents of a part alive (bytes per input byte)\n\n");
  std::printf(
      "| part | MB | heap growth (mallinfo2) | RSS growth | held by tables | of which records | lists |"
      " text arena | text in use | heap B per node | nodes per KB of input |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Part& part : parts) {
    malloc_trim(0);
    const size_t h0 = HeapBytes();
    const long r0 = RssKb();
    std::vector<Ref<brindle::clsDocument>> docs;
    docs.reserve(part.pages.size());
    for (const Page& page : part.pages) docs.push_back(ParseBytes(parser, page.bytes));
    const size_t h1 = HeapBytes();
    const long r1 = RssKb();
    size_t footprint = 0, records = 0, lists = 0, nodes = 0, textUsed = 0;
    std::unordered_set<const char16_t*> seen;  // names are shared between records: count each text once
    auto countText = [&](brindle::RecordText t) {
      if (!t.Empty() && seen.insert(t.View().data()).second)
        textUsed += (8 + 2 * static_cast<size_t>(t.Length()) + 3) & ~size_t{3};  // header, units, alignment
    };
    for (const auto& doc : docs) {
      seen.clear();
      const brindle::NodeTable& t = brindle::DocumentAccess::Nodes(*doc);
      footprint += t.Footprint();
      records += t.RecordBytes();
      for (int32_t i = 0; i <= t.ElementCount(); ++i) {
        const brindle::NodeRecord& r = t[i];
        countText(r.Name);
        countText(r.Value);
        for (const brindle::AttributeRecord& a : r.Attributes()) {
          countText(a.Name);
          countText(a.Value);
        }
        if (const auto* kids = r.Kids.Block())
          lists += sizeof(*kids) + static_cast<size_t>(kids->Capacity) * sizeof(int32_t);
        if (r.AttributeBlock)
          lists += sizeof(*r.AttributeBlock) +
                   static_cast<size_t>(r.AttributeBlock->Capacity) * sizeof(brindle::AttributeRecord);
      }
      nodes += static_cast<size_t>(t.ElementCount()) + 1;
    }
    const double in = static_cast<double>(part.bytes);
    std::printf("| %s | %.2f | **%.2f** | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.1f |\n", part.name.c_str(),
                in / 1e6, static_cast<double>(h1 - h0) / in, static_cast<double>(r1 - r0) * 1024.0 / in,
                static_cast<double>(footprint) / in, static_cast<double>(records) / in, static_cast<double>(lists) / in,
                static_cast<double>(footprint - records - lists) / in, static_cast<double>(textUsed) / in,
                static_cast<double>(h1 - h0) / static_cast<double>(nodes), static_cast<double>(nodes) * 1000.0 / in);
  }
  std::printf(
      "\n(while a page is parsed, its 16-bit text also lives: 2 bytes per byte of that page; "
      "records are %zu bytes each)\n",
      sizeof(brindle::NodeRecord));
}

// From here on, freed memory stays with the allocator (no blocks of their own from the system, no trimming), so
// every parse after the first reuses pages it has touched before. Large blocks otherwise come fresh from the
// system at every parse, and on this kind of machine faulting them in costs more than the parse itself; that
// cost grows with the block sizes and would hide the growth of the parse's own work. Cannot be undone.
void KeepFreedMemory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// ---- growth on generated inputs ----

struct Growth {
  double small = 0, large = 0;
  size_t factor = 10;  // size of the large input over the small one
};

// Times `run(count)` at `count` and, when the small run projects a bearable worst case, at 10 * count;
// otherwise at 2 * count, so a quadratic case still shows its exponent without running for minutes.
Growth MeasureGrowth(size_t count, const std::function<double(size_t)>& run) {
  Growth g;
  g.small = run(count);
  g.factor = g.small * 100 > 60 ? 2 : 10;
  g.large = run(count * g.factor);
  return g;
}

double Exponent(const Growth& g) { return std::log(g.large / g.small) / std::log(static_cast<double>(g.factor)); }

struct Generated {
  const char* name;
  size_t count;  // pieces at the small size
  std::function<std::string(size_t)> make;
};

void RunScaling(brindle::clsParser& parser, const std::string& page, size_t million) {
  const size_t m = million / 10;  // the small size; the large one is ten times it
  const size_t pageCopies = std::max<size_t>(1, 1000000 / std::max<size_t>(page.size(), 1));
  const std::vector<Generated> cases = {
      {"corpus page repeated", pageCopies, [&](size_t c) { return Repeat(page, c); }},
      {"nested `<div>` with end tags", m, [](size_t c) { return Repeat("<div>", c) + Repeat("</div>", c); }},
      {"nested `<div>` without end tags", m, [](size_t c) { return Repeat("<div>", c); }},
      {"unclosed `<br>`", m, [](size_t c) { return Repeat("<br>", c); }},
      {"unclosed `<p>` with text", m, [](size_t c) { return Repeat("<p>t", c); }},
      {"unmatched `</x>` inside as many open `<a>`", m / 10,
       [](size_t c) { return Repeat("<a>", c) + Repeat("</x>", c); }},
      {"`<` only", m, [](size_t c) { return Repeat("<", c); }},
      {"`</a '` repeated, then `>`", m, [](size_t c) { return Repeat("</a '", c & ~size_t{1}) + ">"; }},
      {"`</a '` repeated, odd, then `>`", m, [](size_t c) { return Repeat("</a '", c | 1) + ">"; }},
      {"`</a` repeated, then `>`", m, [](size_t c) { return Repeat("</a", c) + ">"; }},
      {"`<a>` open, `</a '` repeated, then `>`", m,
       [](size_t c) { return "<a>" + Repeat("</a '", c & ~size_t{1}) + ">"; }},
      {"`<a '` repeated, then `>`", m, [](size_t c) { return Repeat("<a '", c & ~size_t{1}) + ">"; }},
      {"`<a x=\"` repeated, then `>`", m, [](size_t c) { return Repeat("<a x=\"", c) + ">"; }},
      {"`<!x '` repeated, then `>`", m, [](size_t c) { return Repeat("<!x '", c & ~size_t{1}) + ">"; }},
      {"`<!--` repeated", m, [](size_t c) { return Repeat("<!--", c); }},
      {"`&amp;` repeated in text", m, [](size_t c) { return Repeat("&amp;", c); }},
      {"stray `</` under an open name as long as their count", m / 5,
       [](size_t c) { return "<" + std::string(c, 'n') + ">" + Repeat("</", c) + ">"; }},
  };
  std::printf(
      "\n### Linear scaling on generated inputs (parse from bytes and drop the document, best of 5; exponent = "
      "log(time ratio) / "
      "log(size ratio): 1 linear, 2 quadratic)\n\n");
  std::printf(
      "| input | pieces at n | bytes at n | ms at n | size ratio | ms at large | nodes at large | MB/s at large |"
      " time ratio | exponent |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Generated& g : cases) {
    size_t bytesLarge = 0, nodesLarge = 0, bytesSmall = 0;
    const Growth growth = MeasureGrowth(g.count, [&](size_t c) {
      const std::string bytes = g.make(c);
      size_t nodes = 0;
      const double t = TimeBest([&] {
        Ref<brindle::clsDocument> doc = ParseBytes(parser, bytes);
        nodes = static_cast<size_t>(doc->ElementCount()) + 1;
      });
      if (c == g.count) {
        bytesSmall = bytes.size();
      } else {
        bytesLarge = bytes.size();
        nodesLarge = nodes;
      }
      return t;
    });
    std::printf("| %s | %zu | %zu | %.2f | %zu | %.2f | %zu | %.1f | %.1f | **%.2f** |\n", g.name, g.count, bytesSmall,
                growth.small * 1e3, growth.factor, growth.large * 1e3, nodesLarge,
                static_cast<double>(bytesLarge) / 1e6 / growth.large, growth.large / growth.small, Exponent(growth));
    std::fflush(stdout);
  }
}

// ---- the HTML5 tree builder ----

size_t ParseHtml5Bytes(std::string_view bytes) {
  brindle::NodeTable nodes;
  brindle::html5::ParseHtml5(nodes, brindle::BytesToText(bytes));
  return static_cast<size_t>(nodes.ElementCount()) + 1;
}

// ---- encoding ----

// `utf8` in the encoding iconv calls `name`, characters it cannot encode left out.
std::string EncodeAs(const std::string& utf8, const char* name) {
  const iconv_t cd = iconv_open(name, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter for ") + name);
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[1 << 16];
  while (inLeft > 0) {
    char* w = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &w, &outLeft);
    out.append(buffer, static_cast<size_t>(w - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (errno != EILSEQ) break;
      // Leave out the character: its UTF-8 lead byte and continuation bytes.
      do {
        ++in;
        --inLeft;
      } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  iconv_close(cd);
  return out;
}

// The median seconds of parsing `pages` with `a` and with `b`, the two timed in turn in every pass so that a
// change in the machine's load touches both alike.
std::pair<double, double> MedianParses(brindle::clsParser& a, brindle::clsParser& b,
                                       const std::vector<std::string>& pages, int passes) {
  std::vector<double> ta, tb;
  for (int r = 0; r <= passes; ++r) {
    const double t0 = Now();
    for (const std::string& page : pages) a.ParseBytes(page);
    const double t1 = Now();
    for (const std::string& page : pages) b.ParseBytes(page);
    const double t2 = Now();
    if (r > 0) {
      ta.push_back(t1 - t0);
      tb.push_back(t2 - t1);
    }
  }
  return {Median(ta), Median(tb)};
}

void RunEncoding(const std::vector<Part>& parts, int passes) {
  std::printf("\n### Encoding detection and decoding (median of %d passes; MB = 10^6 file bytes)\n\n", passes);
  std::printf("| reader | part | MB | off MB/s | on MB/s | on / off time |\n|---|---|---:|---:|---:|---:|\n");
  for (const bool html5 : {false, true}) {
    Ref<brindle::clsParser> off = brindle::MakeRef<brindle::clsParser>(), on = brindle::MakeRef<brindle::clsParser>();
    off->Mode(html5 ? brindle::ParserMode_Html5 : brindle::ParserMode_Forgiving);
    on->Mode(off->Mode());
    on->DetectEncoding(true);
    for (const Part& part : parts) {
      std::vector<std::string> pages;
      for (const Page& page : part.pages) pages.push_back(page.bytes);
      const double mb = static_cast<double>(part.bytes) / 1e6;
      const auto [tOff, tOn] = MedianParses(*off, *on, pages, passes);
      std::printf("| %s | %s | %.1f | %.1f | %.1f | %.3f |\n", html5 ? "html5" : "forgiving", part.name.c_str(), mb,
                  mb / tOff, mb / tOn, tOn / tOff);
    }
  }

  // The same text in a legacy encoding and in UTF-8: the corpus's large page (mostly ASCII) in windows-1252 and
  // in Shift_JIS, and a page of Japanese prose in Shift_JIS. Each legacy page is named by the caller; its UTF-8
  // twin is found by the fallback or its own <meta>.
  std::string english;
  for (const Part& part : parts)
    if (part.name == "big" && !part.pages.empty()) english = part.pages.front().bytes;
  std::string japanese = "<!DOCTYPE html><html><head><title>\u6587\u66F8</title></head><body>\n";
  while (japanese.size() < 4000000)
    japanese +=
        "<p>\u3053\u308C\u306F\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002"
        "\u6F22\u5B57\u3068\u304B\u306A\u3092\u542B\u3080\u6BB5\u843D\u3067\u3001"
        "<b>\u592A\u5B57</b>\u3082\u3042\u308A\u307E\u3059\u3002</p>\n";
  struct Twin {
    const char* what;
    std::string utf8;
    const char* iconvName;
    const char16_t* label;
  } twins[] = {{"large corpus page", english, "CP1252", u"windows-1252"},
               {"large corpus page", english, "CP932", u"shift_jis"},
               {"Japanese prose", japanese, "CP932", u"shift_jis"}};
  std::printf(
      "\n| page | encoding | MB legacy | MB UTF-8 | legacy ms | UTF-8 ms | legacy / UTF-8 time |\n"
      "|---|---|---:|---:|---:|---:|---:|\n");
  for (const Twin& twin : twins) {
    if (twin.utf8.empty()) continue;
    const std::string legacy = EncodeAs(twin.utf8, twin.iconvName);
    // The UTF-8 twin holds exactly the characters the legacy page could hold.
    const iconv_t back = iconv_open("UTF-8", twin.iconvName);
    std::string utf8;
    {
      char* in = const_cast<char*>(legacy.data());
      size_t inLeft = legacy.size();
      std::vector<char> buffer(legacy.size() * 4 + 16);
      char* w = buffer.data();
      size_t outLeft = buffer.size();
      iconv(back, &in, &inLeft, &w, &outLeft);
      utf8.assign(buffer.data(), static_cast<size_t>(w - buffer.data()));
      iconv_close(back);
    }
    Ref<brindle::clsParser> named = brindle::MakeRef<brindle::clsParser>(),
                            found = brindle::MakeRef<brindle::clsParser>();
    named->DetectEncoding(true);
    named->CallerEncoding(twin.label);
    found->DetectEncoding(true);
    double tLegacy = 0, tUtf8 = 0;
    {
      std::vector<double> a, b;
      for (int r = 0; r <= passes; ++r) {
        const double t0 = Now();
        named->ParseBytes(legacy);
        const double t1 = Now();
        found->ParseBytes(utf8);
        const double t2 = Now();
        if (r > 0) {
          a.push_back(t1 - t0);
          b.push_back(t2 - t1);
        }
      }
      tLegacy = Median(a);
      tUtf8 = Median(b);
    }
    std::printf("| %s | %s | %.2f | %.2f | %.1f | %.1f | %.2f |\n", twin.what, twin.iconvName, legacy.size() / 1e6,
                utf8.size() / 1e6, tLegacy * 1e3, tUtf8 * 1e3, tLegacy / tUtf8);
  }

  // Writing the same pages back (HTML5 form): in their legacy encoding (the characters it cannot hold, none here,
  // would be references) against UTF-8, by clsLSSerializer::WriteToBytes.
  std::printf(
      "\n| page written | encoding | MB written | legacy ms | UTF-8 ms | legacy / UTF-8 time |\n"
      "|---|---|---:|---:|---:|---:|\n");
  for (const Twin& twin : twins) {
    if (twin.utf8.empty()) continue;
    Ref<brindle::clsParser> named = brindle::MakeRef<brindle::clsParser>();
    named->DetectEncoding(true);
    named->CallerEncoding(twin.label);
    Ref<brindle::clsDocument> doc = named->ParseBytes(EncodeAs(twin.utf8, twin.iconvName));
    Ref<brindle::clsLSSerializer> legacy = brindle::MakeRef<brindle::clsLSSerializer>(),
                                  utf8 = brindle::MakeRef<brindle::clsLSSerializer>();
    brindle::WriteOptions options;
    options.Html5 = true;
    legacy->Options(options);
    utf8->Options(options);
    legacy->OutputEncoding(twin.label);
    std::vector<double> a, b;
    size_t written = 0;
    for (int r = 0; r <= passes; ++r) {
      const double t0 = Now();
      written = legacy->WriteToBytes(doc).size();
      const double t1 = Now();
      written += utf8->WriteToBytes(doc).size() * 0;
      const double t2 = Now();
      if (r > 0) {
        a.push_back(t1 - t0);
        b.push_back(t2 - t1);
      }
    }
    std::printf("| %s | %s | %.2f | %.1f | %.1f | %.2f |\n", twin.what, twin.iconvName, written / 1e6, Median(a) * 1e3,
                Median(b) * 1e3, Median(a) / Median(b));
  }
}

// `before` N `after` for N from 0 to c - 1: "<b a0><b a1>...".
std::string Numbered(const std::string& before, const std::string& after, size_t c) {
  std::string s;
  for (size_t i = 0; i < c; ++i) s += before + std::to_string(i) + after;
  return s;
}

void RunHtml5(const std::vector<Part>& parts, int passes, size_t million) {
  std::printf(
      "\n### HTML5 tree builder throughput (bytes to a tree in a node table, decode included; median of %d "
      "passes)\n\n| part | files | MB | nodes | parse MB/s |\n|---|---:|---:|---:|---:|\n",
      passes);
  for (const Part& part : parts) {
    std::vector<double> times;
    size_t nodes = 0;
    for (int r = 0; r <= passes; ++r) {
      nodes = 0;
      const double a = Now();
      for (const Page& page : part.pages) nodes += ParseHtml5Bytes(page.bytes);
      if (r > 0) times.push_back(Now() - a);  // the first pass warms up
    }
    std::sort(times.begin(), times.end());
    const double mb = static_cast<double>(part.bytes) / 1e6;
    std::printf("| %s | %zu | %.1f | %zu | %.1f |\n", part.name.c_str(), part.pages.size(), mb, nodes,
                mb / times[times.size() / 2]);
  }
  const size_t m = million / 10;
  const std::vector<Generated> cases = {
      {"nested `<div>`", m, [](size_t c) { return Repeat("<div>", c); }},
      {"unclosed `<a>`", m, [](size_t c) { return Repeat("<a>", c); }},
      {"unclosed `<b>`", m, [](size_t c) { return Repeat("<b>", c); }},
      {"unclosed `<p>`", m, [](size_t c) { return Repeat("<p>", c); }},
      {"unclosed `<li>`", m, [](size_t c) { return Repeat("<li>", c); }},
      {"`<b><i>` then `x</b>`", m / 2, [](size_t c) { return Repeat("<b><i>", c) + Repeat("x</b>", c); }},
      {"`<b i>`, `<i i>`, then `x</b>` (reconstruction)", m / 2,
       [](size_t c) { return Repeat("<b i>", c) + Repeat("<i i>", c) + Repeat("x</b>", c); }},
      {"`<table>` with foster-parented text and elements", m / 2,
       [](size_t c) { return "<table>" + Repeat("t<span></span>", c); }},
      {"foster-parented text between cells", m / 2, [](size_t c) { return "<table><tr>" + Repeat("a<td></td>", c); }},
      {"attributes of a second `<body>`", m,
       [](size_t c) {
         std::string s = "<body><body";
         for (size_t i = 0; i < c; ++i) s += " a" + std::to_string(i);
         return s + ">";
       }},
      {"`<svg><desc><math><mi>` switches", m / 4, [](size_t c) { return Repeat("<svg><desc><math><mi>", c); }},
      {"nested `<template>`", m, [](size_t c) { return Repeat("<template>", c); }},
      {"`<span>` then unknown `</foo>`", m / 2, [](size_t c) { return Repeat("<span>", c) + Repeat("</foo>", c); }},
      {"misnested `<a><div></a>`", m / 4, [](size_t c) { return Repeat("<a><div></a>", c); }},
      {"`<b a0><b a1>`... (no two alike)", m / 2, [](size_t c) { return Numbered("<b a", ">", c); }},
      {"`<b><b aN>` (the earliest like `<b>` leaves)", m / 2, [](size_t c) { return Numbered("<b><b a", ">", c); }},
      {"`<i aN>` then `<a></a>` and `</b>` (searches of the list)", m / 4,
       [](size_t c) { return Numbered("<i a", ">", c) + Repeat("<a></a></b>", c); }},
      {"`<p><object>`, `<span>`, then `<div></div>` (p in scope)", m / 2,
       [](size_t c) { return "<p><object>" + Repeat("<span>", c) + Repeat("<div></div>", c); }},
      {"`<li><section>`, `<span>`, then `<li></li>`", m / 2,
       [](size_t c) { return "<li><section>" + Repeat("<span>", c) + Repeat("<li></li>", c); }},
      {"`<span><div>`, `<i>`, then `</span>`", m / 2,
       [](size_t c) { return "<span><div>" + Repeat("<i>", c) + Repeat("</span>", c); }},
      {"`<svg>`, `<g>`, then `</x>`", m / 2, [](size_t c) { return "<svg>" + Repeat("<g>", c) + Repeat("</x>", c); }},
      {"`<div>` then `</body>`", m / 2, [](size_t c) { return Repeat("<div>", c) + Repeat("</body>", c); }},
      {"`<div>`, `<table>`, then foster-parented `x<span></span>`", m / 2,
       [](size_t c) { return Repeat("<div>", c) + "<table>" + Repeat("x<span></span>", c); }},
      {"`<b>`, `<span>`, `<div>`, `<span>`, then `</b>`", m / 2,
       [](size_t c) { return "<b>" + Repeat("<span>", c) + "<div>" + Repeat("<span>", c) + "</b>"; }},
  };
  std::printf(
      "\n### HTML5 tree builder on hostile inputs (best of 5; the time ratio at 10 n must stay at most 12)\n\n"
      "| input | pieces at n | ms at n | size ratio | ms at large | nodes at large | time ratio | exponent |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Generated& g : cases) {
    size_t nodesLarge = 0;
    const Growth growth = MeasureGrowth(g.count, [&](size_t c) {
      const std::string bytes = g.make(c);
      size_t nodes = 0;
      const double t = TimeBest([&] { nodes = ParseHtml5Bytes(bytes); });
      if (c != g.count) nodesLarge = nodes;
      return t;
    });
    std::printf("| %s | %zu | %.2f | %zu | %.2f | %zu | %.1f | **%.2f** |\n", g.name, g.count, growth.small * 1e3,
                growth.factor, growth.large * 1e3, nodesLarge, growth.large / growth.small, Exponent(growth));
    std::fflush(stdout);
  }
}

// ---- filters ----

// A filter as a client writes one: answers WhatToShow, AcceptNode and StartElement by name. Every `period`-th
// question of a member gets that member's answer; all others are accepted.
class BenchFilter : public brindle::Object {
 public:
  int32_t show = brindle::Show_All;
  int32_t acceptAnswer = brindle::Filter_Accept;
  int32_t startAnswer = brindle::Filter_Accept;
  int64_t period = 1;
  int64_t acceptCalls = 0, startCalls = 0, answered = 0;

  int32_t GetIDOfName(std::u16string_view name) const override {
    if (Same(name, u"WhatToShow")) return 1;
    if (Same(name, u"AcceptNode")) return 2;
    if (Same(name, u"StartElement")) return 3;
    return -1;
  }
  brindle::Variant Invoke(int32_t id, brindle::CallKind, std::vector<brindle::Variant>&) override {
    switch (id) {
      case 1: return show;
      case 2: return Answer(acceptAnswer, ++acceptCalls);
      case 3: return Answer(startAnswer, ++startCalls);
      default: brindle::Raise(brindle::ErrorNumber::NoSuchMember);
    }
  }

 private:
  static bool Same(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
  }
  brindle::Variant Answer(int32_t answer, int64_t call) {
    if (answer == brindle::Filter_Accept || period <= 0 || call % period != 0) return brindle::Filter_Accept;
    ++answered;
    return answer;
  }
};

struct FilterCase {
  const char* input;
  const char* filter;
  std::function<std::string(size_t)> make;  // markup of 2 * count + 1 nodes, the document node included
  bool filtered;
  int32_t show, acceptAnswer, startAnswer;
  int64_t period;
};

void RunFilters(size_t million) {
  using namespace brindle;
  const size_t m = million / 20;  // 2m nodes at n: 100,000; at 10n: a million
  auto flat = [](size_t c) { return Repeat("<p>t</p>", c); };
  auto nested = [](size_t c) { return Repeat("<div>t", c) + Repeat("</div>", c); };
  auto unclosed = [](size_t c) { return Repeat("<p>t", c); };
  const std::vector<FilterCase> cases = {
      {"flat `<p>t</p>`", "none", flat, false, 0, 0, 0, 0},
      {"flat `<p>t</p>`", "asks every node, accepts all", flat, true, Show_All, Filter_Accept, Filter_Accept, 1},
      {"flat `<p>t</p>`", "AcceptNode skips every text", flat, true, Show_Text, Filter_Skip, Filter_Accept, 1},
      {"flat `<p>t</p>`", "AcceptNode skips every 10th text", flat, true, Show_Text, Filter_Skip, Filter_Accept, 10},
      {"flat `<p>t</p>`", "AcceptNode rejects every text", flat, true, Show_Text, Filter_Reject, Filter_Accept, 1},
      {"flat `<p>t</p>`", "AcceptNode skips every element", flat, true, Show_Element, Filter_Skip, Filter_Accept, 1},
      {"flat `<p>t</p>`", "AcceptNode rejects every element", flat, true, Show_Element, Filter_Reject, Filter_Accept,
       1},
      {"flat `<p>t</p>`", "StartElement skips every element", flat, true, Show_Element, Filter_Accept, Filter_Skip, 1},
      {"flat `<p>t</p>`", "StartElement rejects every element", flat, true, Show_Element, Filter_Accept, Filter_Reject,
       1},
      {"nested `<div>t`…`</div>`", "none", nested, false, 0, 0, 0, 0},
      {"nested `<div>t`…`</div>`", "AcceptNode skips every text", nested, true, Show_Text, Filter_Skip, Filter_Accept,
       1},
      {"nested `<div>t`…`</div>`", "AcceptNode rejects every element", nested, true, Show_Element, Filter_Reject,
       Filter_Accept, 1},
      {"nested `<div>t`…`</div>`", "StartElement skips every element", nested, true, Show_Element, Filter_Accept,
       Filter_Skip, 1},
      {"nested `<div>t`…`</div>`", "AcceptNode skips every element", nested, true, Show_Element, Filter_Skip,
       Filter_Accept, 1},
      {"nested `<div>t`…`</div>`", "AcceptNode skips every 100th element", nested, true, Show_Element, Filter_Skip,
       Filter_Accept, 100},
      {"unclosed `<p>t`", "none", unclosed, false, 0, 0, 0, 0},
      {"unclosed `<p>t`", "AcceptNode skips every element", unclosed, true, Show_Element, Filter_Skip, Filter_Accept,
       1},
  };
  std::printf(
      "\n### Filters: K of n nodes skipped or rejected (parse from bytes and drop the document, best of 5; \"vs none\" "
      "= time "
      "over the same input without filter, at n)\n\n");
  std::printf(
      "| input | filter | nodes at n | K at n | ms at n | vs none | size ratio | ms at large | K at large |"
      " time ratio | exponent |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  double none = 0;
  for (const FilterCase& fc : cases) {
    Ref<clsParser> parser = MakeRef<clsParser>();
    Ref<BenchFilter> filter = MakeRef<BenchFilter>();
    filter->show = fc.show;
    filter->acceptAnswer = fc.acceptAnswer;
    filter->startAnswer = fc.startAnswer;
    filter->period = fc.period;
    if (fc.filtered) parser->Filter(filter);
    int64_t kSmall = 0, kLarge = 0;
    const Growth growth = MeasureGrowth(m, [&](size_t c) {
      const std::string bytes = fc.make(c);
      int64_t k = 0;
      const double t = TimeBest([&] {
        filter->answered = filter->acceptCalls = filter->startCalls = 0;
        Ref<clsDocument> doc = ParseBytes(*parser, bytes);
        k = filter->answered;
      });
      (c == m ? kSmall : kLarge) = k;
      return t;
    });
    if (!fc.filtered) none = growth.small;
    std::printf("| %s | %s | %zu | %lld | %.2f | %.2f | %zu | %.2f | %lld | %.1f | **%.2f** |\n", fc.input, fc.filter,
                2 * m + 1, static_cast<long long>(kSmall), growth.small * 1e3, growth.small / none, growth.factor,
                growth.large * 1e3, static_cast<long long>(kLarge), growth.large / growth.small, Exponent(growth));
    std::fflush(stdout);
  }
}

// A page of ordinary size from the corpus, for the repeated-page input.
// Lookups over a large document: every element by tag name, an ID near the end, a title, and writing it out.
void RunLookups(brindle::clsParser& parser, size_t million) {
  std::printf("\n### Lookups and walks over a large document (best of 5; n nodes and 10 n)\n\n");
  std::printf(
      "| operation | nodes at n | ms at n | ms at 10 n | time ratio | exponent |\n|---|---:|---:|---:|---:|---:|\n");
  const auto page = [](size_t count) {
    std::string markup = "<html><head><title>t</title></head><body>";
    for (size_t i = 0; i < count / 3; ++i) markup += "<p id=" + std::to_string(i + 1) + ">x</p>";
    return markup + "</body></html>";
  };
  struct Operation {
    const char* name;
    std::function<void(brindle::clsDocument&)> run;
  } operations[] = {
      {"GetElementsByTagName(\"P\")", [](brindle::clsDocument& d) { d.GetElementsByTagName(u"P"); }},
      {"GetElementByID(last id)", [](brindle::clsDocument& d) { d.GetElementByID((d.ElementCount() - 5) / 3); }},
      {"TextContent of the html element", [](brindle::clsDocument& d) { d.GetElementByIndex(1)->TextContent(); }},
      {"OuterHTML of the document", [](brindle::clsDocument& d) { d.DocumentElement()->OuterHTML(); }},
  };
  for (const Operation& op : operations) {
    size_t nodesSmall = 0;
    const Growth growth = MeasureGrowth(million, [&](size_t c) {
      Ref<brindle::clsDocument> doc = parser.ParseBytes(page(c));
      if (c == million) nodesSmall = static_cast<size_t>(doc->ElementCount()) + 1;
      return TimeBest([&] { op.run(*doc); });
    });
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | **%.2f** |\n", op.name, nodesSmall, growth.small * 1e3,
                growth.large * 1e3, growth.large / growth.small, Exponent(growth));
  }
}

// Tree changes and markup of nodes outside the tree, at n and 10 n operations: building a chain by appends (each
// new node under the one before), OuterHTML of new nodes made in a large document, new attributes on one element,
// removing the last child of a long list, and small parses into one document.
void RunEdits(brindle::clsParser& parser, size_t million) {
  std::printf("\n### Edits (best of 5; n operations and 10 n)\n\n");
  std::printf("| operation | n | ms at n | ms at 10 n | time ratio | exponent |\n|---|---:|---:|---:|---:|---:|\n");
  std::string big = "<html><body>";
  for (size_t i = 0; i < million / 2; ++i) big += "<p class=x>some text</p>";
  Ref<brindle::clsDocument> large = parser.ParseBytes(big + "</body></html>");
  const int32_t keep = large->ElementCount();
  struct Operation {
    const char* name;
    std::function<void(size_t)> run;
  } operations[] = {
      {"AppendChild of a new node to the one before",
       [&](size_t count) {
         Ref<brindle::clsDocument> doc = parser.ParseBytes("<r></r>");
         Ref<brindle::clsElement> last = doc->GetElementByIndex(1);
         for (size_t i = 0; i < count; ++i) {
           Ref<brindle::clsElement> e = doc->CreateElement(u"e");
           last->AppendChild(e);
           last = e;
         }
       }},
      {"OuterHTML of a new node in a document of a million nodes",
       [&](size_t count) {
         for (size_t i = 0; i < count; ++i) large->CreateElement(u"x")->OuterHTML();
         large->ElementCount(keep);  // drop the new nodes again
       }},
      {"SetAttribute of a new name on one element",
       [&](size_t count) {
         Ref<brindle::clsDocument> doc = parser.ParseBytes("<r></r>");
         Ref<brindle::clsElement> r = doc->GetElementByIndex(1);
         for (size_t i = 0; i < count; ++i) r->SetAttribute(brindle::FromUtf8("a" + std::to_string(i)), u"v");
       }},
      {"RemoveChild of the last child, over and over",
       [&](size_t count) {
         Ref<brindle::clsDocument> doc = parser.ParseBytes("<r></r>");
         Ref<brindle::clsElement> r = doc->GetElementByIndex(1);
         for (size_t i = 0; i < count; ++i) r->AppendChild(doc->CreateElement(u"e"));
         for (size_t i = 0; i < count; ++i) r->RemoveChild(r->LastChild());
       }},
      {"ParseWithContext of `<a>b</a>` appended to one element",
       [&](size_t count) {
         Ref<brindle::clsDocument> doc = parser.ParseBytes("<r></r>");
         Ref<brindle::Object> context = doc->GetElementByIndex(1);
         Ref<brindle::clsLSInput> input = brindle::MakeRef<brindle::clsLSInput>();
         input->StringData(u"<a>b</a>");
         for (size_t i = 0; i < count; ++i) parser.ParseWithContext(input, context, brindle::Action_AppendAsChildren);
       }},
  };
  for (const Operation& op : operations) {
    const size_t n = million / 10;
    const Growth growth = MeasureGrowth(n, [&](size_t c) { return TimeBest([&] { op.run(c); }); });
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | **%.2f** |\n", op.name, n, growth.small * 1e3, growth.large * 1e3,
                growth.large / growth.small, Exponent(growth));
  }
}

// Collections: a million node lists alive at once and released in random order (the registry of living
// collections is touched on every creation and release), and enumerating a list of n and 10 n nodes.
void RunCollections(brindle::clsParser& parser, size_t million) {
  std::printf("\n### Collections\n\n");
  {
    std::vector<Ref<brindle::clsNodeList>> lists;
    lists.reserve(million);
    const double a = Now();
    for (size_t i = 0; i < million; ++i) lists.push_back(brindle::MakeRef<brindle::clsNodeList>());
    const double b = Now();
    std::mt19937 rng(7);
    std::shuffle(lists.begin(), lists.end(), rng);
    const double c = Now();
    lists.clear();
    const double d = Now();
    std::printf("%zu node lists: made and registered in %.0f ms, released in random order in %.0f ms\n", million,
                (b - a) * 1e3, (d - c) * 1e3);
  }
  {
    // The registry's own share: the same number of registrations and random-order removals.
    std::vector<Ref<brindle::Object>> objects;
    for (size_t i = 0; i < million; ++i) objects.push_back(brindle::MakeRef<brindle::clsStringBuilder>());
    brindle::clsLookupList& registry = brindle::clsLookupList::ForThisThread();
    const double a = Now();
    for (const auto& o : objects) registry.AddPointerToLookupList(o.get());
    const double b = Now();
    std::mt19937 rng(11);
    std::shuffle(objects.begin(), objects.end(), rng);
    const double c = Now();
    for (const auto& o : objects) registry.RemovePointerFromLookupList(o.get());
    const double d = Now();
    std::printf("registry alone: %zu registrations in %.0f ms, removals in random order in %.0f ms\n\n", million,
                (b - a) * 1e3, (d - c) * 1e3);
  }
  std::printf(
      "| operation | items at n | ms at n | ms at 10 n | time ratio | exponent |\n|---|---:|---:|---:|---:|---:|\n");
  const Growth growth = MeasureGrowth(million / 10, [&](size_t count) {
    Ref<brindle::clsDocument> doc = parser.ParseBytes(Repeat("<i/>", count));
    Ref<brindle::clsNodeList> list = doc->DocumentElement()->ChildNodes();
    return TimeBest([&] {
      Ref<brindle::clsEnumator> e = list->NewEnum();
      brindle::Variant item;
      uint32_t fetched = 0;
      while (e->Next(1, &item, &fetched) == brindle::clsEnumator::kOk) item = brindle::Variant();
    });
  });
  std::printf("| enumerate a node list one item per Next | %zu | %.1f | %.1f | %.1f | **%.2f** |\n", million / 10,
              growth.small * 1e3, growth.large * 1e3, growth.large / growth.small, Exponent(growth));
}

// Node views over a million-node document, and writing the largest page to a file.
void RunViews(brindle::clsParser& parser, size_t million, const fs::path& corpus) {
  std::printf("\n### Node views and files\n\n");
  std::printf("| operation | nodes at n | ms at n | ms at 10 n | time ratio | exponent | per second at 10 n |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  struct Operation {
    const char* name;
    std::function<void(brindle::clsDocument&)> run;
  } operations[] = {
      {"walk every node through FirstChild / NextSibling views",
       [](brindle::clsDocument& d) {
         // Depth first with the views alone, as a client would: a stack of views, each node's children reached
         // through FirstChild and then NextSibling.
         std::vector<Ref<brindle::clsElement>> stack{d.DocumentElement()};
         size_t seen = 0;
         while (!stack.empty()) {
           Ref<brindle::clsElement> v = std::move(stack.back());
           stack.pop_back();
           ++seen;
           for (Ref<brindle::clsElement> c = v->FirstChild(); c; c = c->NextSibling()) stack.push_back(c);
         }
         if (seen == 0) std::abort();
       }},
      {"TextContent of the root", [](brindle::clsDocument& d) { d.GetElementByIndex(1)->TextContent(); }},
      {"CloneNode(true) of the root", [](brindle::clsDocument& d) { d.GetElementByIndex(1)->CloneNode(true); }},
      {"TextContent let on the root", [](brindle::clsDocument& d) { d.GetElementByIndex(1)->TextContent(u"x"); }},
  };
  for (const Operation& op : operations) {
    size_t nodesSmall = 0, nodesLarge = 0;
    const Growth growth = MeasureGrowth(million / 10, [&](size_t count) {
      // count/2 elements, each holding one text: count nodes below the root
      const std::string markup = "<r>" + Repeat("<i>t</i>", count / 2) + "</r>";
      double best = 1e300;
      for (int r = 0; r < 3; ++r) {  // a fresh document each time: some operations change it
        Ref<brindle::clsDocument> doc = parser.ParseBytes(markup);
        (count == million / 10 ? nodesSmall : nodesLarge) = static_cast<size_t>(doc->ElementCount()) + 1;
        const double a = Now();
        op.run(*doc);
        best = std::min(best, Now() - a);
      }
      return best;
    });
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | **%.2f** | %.1f M nodes/s |\n", op.name, nodesSmall,
                growth.small * 1e3, growth.large * 1e3, growth.large / growth.small, Exponent(growth),
                static_cast<double>(nodesLarge) / growth.large / 1e6);
  }

  // WriteToURI of the largest page against WriteToString of it plus one plain write of the same bytes.
  fs::path largest;
  uintmax_t size = 0;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file() && IsMarkupFile(e.path()) && e.file_size() > size) size = e.file_size(), largest = e.path();
  if (largest.empty()) return;
  Ref<brindle::clsDocument> doc = parser.ParseBytes(ReadAll(largest));
  Ref<brindle::clsLSSerializer> s = brindle::MakeRef<brindle::clsLSSerializer>();
  const fs::path out = fs::temp_directory_path() / ("brindle-bench-" + std::to_string(::getpid()) + ".html");
  const std::u16string uri = brindle::FromUtf8(out.string());
  std::string bytes;
  const double toString = TimeBest([&] { bytes = brindle::ToUtf8(s->WriteToString(doc)); });
  const double plainWrite = TimeBest([&] {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
  const double toUri = TimeBest([&] { s->WriteToURI(doc, uri); });
  fs::remove(out);
  std::printf(
      "\nlargest page %s (%.2f MB): WriteToString %.1f ms (with UTF-8), one plain write of those bytes %.1f ms,"
      " WriteToURI %.1f ms = %.2f x (string + write)\n",
      largest.filename().c_str(), static_cast<double>(size) / 1e6, toString * 1e3, plainWrite * 1e3, toUri * 1e3,
      toUri / (toString + plainWrite));
}

std::string OrdinaryPage(const fs::path& corpus) {
  const fs::path preferred = corpus / "dir" / "postgresql-15" / "sql-select.html";
  if (fs::exists(preferred)) return ReadAll(preferred);
  const Part dir = LoadPart("dir", corpus / "dir");
  if (!dir.pages.empty()) return dir.pages.front().bytes;
  return "<html><head><title>t</title></head><body><p class=a>Text &amp; more<br>text</p></body></html>\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = BRINDLE_BENCH_CORPUS;
  int passes = 7;
  size_t million = 1000000;
  std::set<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc) {
      corpus = argv[++i];
    } else if (a == "--passes" && i + 1 < argc) {
      passes = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--quick") {
      million = 100000;
      passes = 3;
    } else if (a == "--only" && i + 1 < argc) {
      only.insert(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--corpus DIR] [--passes N] [--quick] [--only "
                   "corpus|memory|write|encoding|scaling|filter|html5|lookup|edits|collections|views]...\n",
                   argv[0]);
      return 2;
    }
  }
  auto wanted = [&](const char* part) { return only.empty() || only.count(part) != 0; };

#ifdef NDEBUG
  std::printf("## Parser benchmarks (Release build)\n");
#else
  std::printf("## Parser benchmarks: NOT a Release build, figures are not comparable\n");
#endif
  try {
    Ref<brindle::clsParser> parser = brindle::MakeRef<brindle::clsParser>();
    std::vector<Part> parts;
    if (wanted("corpus") || wanted("memory") || wanted("write") || wanted("html5") || wanted("encoding")) {
      for (const char* name : {"big", "dir"}) {
        Part part = LoadPart(name, fs::path(corpus) / name);
        if (part.pages.empty()) {
          std::fprintf(stderr, "no markup files under %s/%s: corpus parts skipped\n", corpus.c_str(), name);
          continue;
        }
        parts.push_back(std::move(part));
      }
    }
    if (wanted("corpus")) RunCorpus(*parser, parts, passes, "default allocator");
    if (wanted("memory")) RunMemory(*parser, parts);
    KeepFreedMemory();
    if (wanted("corpus")) RunCorpus(*parser, parts, passes, "freed memory kept by the allocator (no page faults)");
    if (wanted("write")) RunWrite(*parser, parts, passes);
    if (wanted("encoding")) RunEncoding(parts, passes);
    if (wanted("html5")) RunHtml5(parts, passes, million);
    parts.clear();
    if (wanted("scaling")) RunScaling(*parser, OrdinaryPage(corpus), million);
    if (wanted("filter")) RunFilters(million);
    if (wanted("lookup")) RunLookups(*parser, million / 2);
    if (wanted("edits")) RunEdits(*parser, million);
    if (wanted("collections")) RunCollections(*parser, million);
    if (wanted("views")) RunViews(*parser, million, corpus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
