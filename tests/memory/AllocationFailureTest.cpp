// Memory that runs out. Every allocation the suite makes (operator new, replaced here for the whole program)
// and every one the library makes from the system allocator for itself can be made to fail: each scenario runs
// again and again with its k-th allocation failing, for every k until it succeeds (or for a sample of them on a
// real page). Each run must either succeed or raise error 7, leave the table's invariants whole and the document
// usable; run under AddressSanitizer, LeakSanitizer then finds anything a failure left behind.

#include "TestSupport.h"

#include <brindle/table/BlockCache.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Allocations left before one fails; below zero, none fails.
long gLeft = -1;

bool FailThisOne() noexcept {
  if (gLeft < 0) return false;
  return gLeft-- == 0;
}

void* Allocate(std::size_t bytes) {
  if (FailThisOne()) throw std::bad_alloc();
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  if (FailThisOne()) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brindle::test {
namespace {

// Runs `scenario` with its k-th allocation failing, for k = 0, 1, ... (every `step`-th k when `step` is above 1)
// until a run makes fewer allocations than k. `check` runs after every run in which one failed, with allocations
// working again. Returns the number of runs in which an allocation failed.
int EveryFailure(const std::function<void()>& scenario, const std::function<void()>& check, long step = 1) {
  internal::gFailAllocation = &FailThisOne;
  int failures = 0;
  for (long k = 0;; k += step) {
    gLeft = k;
    try {
      scenario();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 7) << "run " << k << ": " << e.what();
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "run " << k << ": memory running out escaped as std::bad_alloc, not as error 7";
    }
    const bool failed = gLeft < 0;  // the countdown reached its allocation: that one failed
    gLeft = -1;
    if (!failed) break;
    ++failures;
    check();
    if (::testing::Test::HasFailure()) break;  // one report is enough
  }
  internal::gFailAllocation = nullptr;
  return failures;
}

const char* const kPage =
    "<!DOCTYPE html><html><head><title>Notes &amp; sketches</title></head><body class=main>"
    "<h1 id=top>Field notes</h1><p>Caf&eacute; <b>bold</b> and <i>italic &lt;text&gt;</i><br>line"
    "<ul><li>one<li>two<li>three</ul><!-- a comment --><![CDATA[ raw ]]><?pi x?>"
    "<table><tr><td>1<td>2</tr></table><p a=1 b='2' c=\"3\" d>last</p></body></html>";

TEST(OutOfMemory, Parsing) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc;
  const std::u16string page = FromUtf8(kPage);  // the text conversions raise std::bad_alloc: made beforehand
  const int failures = EveryFailure([&] { doc = parser->ParseString(page); }, [&] {});
  EXPECT_GT(failures, 10);
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_EQ(S(doc->DocumentElement()->OuterHTML()),
            S(parser->ParseString(FromUtf8(kPage))->DocumentElement()->OuterHTML()));
  EveryFailure([&] { parser->ParseBytes(kPage); }, [&] {});
}

TEST(OutOfMemory, ParsingIntoADocument) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(FromUtf8(kPage));
  Ref<Object> context = doc->GetElementsByTagName(u"body")->Item(0);
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  input->StringData(u"<p>more <b>text</b></p><ul><li>x</ul>");
  for (int32_t action : {Action_AppendAsChildren, Action_InsertBefore, Action_InsertAfter}) {
    Ref<Object> at =
        action == Action_AppendAsChildren ? context : Ref<Object>(doc->GetElementsByTagName(u"h1")->Item(0));
    EveryFailure([&] { parser->ParseWithContext(input, at, action); },
                 [&] {
                   EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
                   EXPECT_FALSE(parser->ParseString(u"<p>usable</p>")->DocumentElement()->OuterHTML().empty());
                   EXPECT_FALSE(doc->DocumentElement()->OuterHTML().empty());
                 });
  }
}

TEST(OutOfMemory, Writing) {
  Ref<clsDocument> doc = SharedParser().ParseString(FromUtf8(kPage));
  Ref<clsElement> root = doc->DocumentElement();
  const std::u16string markup = root->OuterHTML();
  const std::string file =
      (std::filesystem::temp_directory_path() / ("brindle-oom-" + std::to_string(::getpid()))).string();
  Ref<clsLSSerializer> serializer = MakeRef<clsLSSerializer>();
  const auto same = [&] { EXPECT_EQ(root->OuterHTML(), markup); };
  EveryFailure([&] { root->OuterHTML(); }, same);
  EveryFailure([&] { root->InnerHTML(WriteOptions{true}); }, same);
  EveryFailure([&] { root->OuterHTMLUtf8(); }, same);
  EveryFailure([&] { serializer->WriteToString(doc); }, same);
  const std::u16string uri = FromUtf8(file);
  EveryFailure([&] { serializer->WriteToURI(doc, uri); }, same);
  EXPECT_EQ(ReadFile(file), ToUtf8(markup));
  std::filesystem::remove(file);
}

TEST(OutOfMemory, Edits) {
  // Everything the scenario hands the library is made beforehand: only the library's own allocations fail.
  Ref<clsParser> parser = MakeRef<clsParser>();
  const std::u16string page = FromUtf8(kPage);
  std::vector<std::u16string> names;
  for (int i = 0; i < 20; ++i) names.push_back(FromUtf8("a" + std::to_string(i)));
  std::vector<Variant> byName{u"by-name", u"yes"};
  Ref<clsDocument> doc;
  const auto edits = [&] {
    doc = parser->ParseString(page);
    Ref<clsElement> body = doc->GetElementsByTagName(u"BODY")->Item(0);
    Ref<clsElement> div = doc->CreateElement(u"div");
    div->SetAttribute(u"class", u"made");
    for (const std::u16string& name : names) div->SetAttribute(name, u"v");
    body->InsertBefore(div, body->FirstChild());
    div->TextContent(u"made text");
    div->AppendChild(doc->CreateComment(u"c"));
    body->AppendChild(div->CloneNode(true));
    body->RemoveChild(body->LastChild());
    Ref<clsNamedNodeMap> attributes = div->Attributes();
    attributes->RemoveNamedItem(u"a3");
    div->SetAttributeNode(doc->CreateAttribute(u"new"));
    doc->GetElementsByTagName(u"li")->Item(1)->SwapChildren(doc->GetElementsByTagName(u"li")->Item(2));
    doc->RenameNode(div, u"section");
    doc->Title(u"new title");
    CallByName(div, u"SetAttribute", CallKind::Method, byName);
  };
  const int failures = EveryFailure(edits, [&] {
    if (!doc) return;
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
    EXPECT_FALSE(doc->DocumentElement()->OuterHTML().empty());
  });
  EXPECT_GT(failures, 50);
}

// The node indexes of a list's items, in order.
std::vector<int32_t> IndexesOf(const Ref<clsNodeList>& list) {
  std::vector<int32_t> out;
  for (Ref<clsElement> e : list) out.push_back(e->NodeIndex());
  return out;
}

TEST(OutOfMemory, SelectorQueries) {
  // The texts and arguments handed to the library are made beforehand: only the library's own allocations fail.
  const std::u16string text = u"li, td, b";
  const std::u16string bad = u"li,";
  const Selector compiled(text);
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(FromUtf8(kPage));
  Ref<clsElement> b = doc->GetElementsByTagName(u"b")->Item(0);
  Ref<clsElement> td = doc->GetElementsByTagName(u"td")->Item(1);
  const std::vector<int32_t> all = IndexesOf(doc->QuerySelectorAll(compiled));
  ASSERT_EQ(all.size(), 6u);  // three items, two cells, one b
  const int32_t table = doc->GetElementsByTagName(u"table")->Item(0)->NodeIndex();
  const std::u16string markup = doc->DocumentElement()->OuterHTML();
  const auto unchanged = [&] {
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
    EXPECT_EQ(doc->DocumentElement()->OuterHTML(), markup);
    EXPECT_EQ(IndexesOf(doc->QuerySelectorAll(compiled)), all);
  };
  Ref<clsNodeList> found;
  Ref<clsElement> nearest;
  // From the text: the member compiles the selector, then matches it.
  int failures = EveryFailure([&] { found = nullptr, found = doc->QuerySelectorAll(text); }, unchanged);
  EXPECT_GT(failures, 1);
  EXPECT_EQ(IndexesOf(found), all);
  // A selector that does not parse gives error 5, or 7 when there is no memory for its description.
  EveryFailure(
      [&] {
        try {
          doc->QuerySelectorAll(bad);
        } catch (const Error& e) {
          if (e.Number() != 5) throw;
        }
      },
      unchanged);
  // With the selector compiled before: only the matching and the list take memory.
  EveryFailure([&] { found = nullptr, found = doc->QuerySelectorAll(compiled); }, unchanged);
  EXPECT_EQ(IndexesOf(found), all);
  const Selector tables(u"table");
  EveryFailure([&] { nearest = nullptr, nearest = td->Closest(tables); }, unchanged);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->NodeIndex(), table);
  const std::u16string body = u"body";
  failures = EveryFailure([&] { nearest = nullptr, nearest = b->Closest(body); }, unchanged);
  EXPECT_GT(failures, 0);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->NodeName(), u"body");
  // By name, as script clients call them.
  std::vector<Variant> closestArgs{u"table"}, queryArgs{text};
  EveryFailure([&] { CallByName(td, u"Closest", CallKind::Method, closestArgs); }, unchanged);
  EveryFailure([&] { CallByName(doc, u"QuerySelectorAll", CallKind::Method, queryArgs); }, unchanged);
}

// Disabled until brindle/select/Selector.cpp turns memory that runs out into error 7 (its constructor wants the
// function-try-block with BRINDLE_OUT_OF_MEMORY_IS_ERROR_7 that the members have): today the first allocation
// that fails escapes the constructor as std::bad_alloc. The members that take a selector's text convert it (see
// SelectorQueries). Run it with --gtest_also_run_disabled_tests.
TEST(OutOfMemory, SelectorCompile) {
  const std::u16string text = u"li, td, b";
  const std::u16string bad = u"li,";
  std::optional<Selector> compiled;
  // A compile gives the selector or error 7.
  const int failures = EveryFailure([&] { compiled.reset(), compiled.emplace(text); }, [&] {});
  EXPECT_GT(failures, 0);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->Text(), text);
  // A selector that does not parse gives error 5, or 7 when there is no memory for its description.
  EveryFailure(
      [&] {
        try {
          Selector{bad};
        } catch (const Error& e) {
          if (e.Number() != 5) throw;
        }
      },
      [&] {});
  const Ref<clsDocument> doc = MakeRef<clsParser>()->ParseString(FromUtf8(kPage));
  EXPECT_EQ(IndexesOf(doc->QuerySelectorAll(*compiled)).size(), 6u);
}

TEST(OutOfMemory, ARealPage) {
  // A page of the corpus when there is one, else the bundled sample: a parse and a write of it. The library takes
  // its memory in large blocks, so even a real page's every allocation point is soon tried.
  std::filesystem::path page = CorpusDir() / "dir" / "postgresql-15" / "sql-select.html";
  if (!std::filesystem::exists(page)) page = std::filesystem::path(BRINDLE_SOURCE_DIR) / "examples" / "sample.html";
  const std::string bytes = ReadFile(page);
  ASSERT_FALSE(bytes.empty());
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc;
  const int failures = EveryFailure(
      [&] {
        doc = nullptr;
        doc = parser->ParseBytes(bytes);
        doc->DocumentElement()->OuterHTMLUtf8(WriteOptions{true});
      },
      [&] {
        if (doc) {
          EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
        }
      });
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace brindle::test
