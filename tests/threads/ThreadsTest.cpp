// Documents on several threads at once. Every object lives on the thread that made it (a document, its views
// and its parser are used by one thread at a time), but different threads may each parse, change and write
// their own documents at the same time, as a batch tool or a server does. This suite runs such work on several
// threads, and queries with a selector compiled once that the threads share; the ThreadSanitizer lane of .ci/run
// builds and runs it to find any state the threads share.

#include <brindle/brindle.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace brindle::test {
namespace {

namespace fs = std::filesystem;

// A page with a bit of everything the reader and the writer handle.
std::u16string SamplePage(int seed) {
  std::u16string page = u"<!DOCTYPE html><html><head><title>Page &amp; more</title></head><body>";
  for (int i = 0; i < 200; ++i) {
    page += u"<div class=\"c" + FromUtf8(std::to_string((seed + i) % 7)) + u"\" id=d" + FromUtf8(std::to_string(i)) +
            u"><p>text &lt;" + FromUtf8(std::to_string(i)) + u"&gt; caf\u00e9<br>line<!-- note --></p></div>";
  }
  return page + u"<ul><li>one<li>two</ul></body></html>";
}

// One thread's work on documents of its own: parse, change, parse into, write to a string and a file, walk and
// enumerate; returns the markup it ends with.
std::string Work(int seed, const fs::path& file) {
  Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  std::string last;
  for (int round = 0; round < 20; ++round) {
    Ref<clsDocument> doc = parser->ParseString(SamplePage(seed));
    Ref<clsDocument> fromBytes = parser->ParseBytes(ToUtf8(SamplePage(seed)));
    EXPECT_EQ(fromBytes->ElementCount(), doc->ElementCount());
    Ref<clsElement> body = doc->GetElementsByTagName(u"body")->Item(0);
    Ref<clsElement> made = doc->CreateElement(u"section");
    made->SetAttribute(u"data-round", FromUtf8(std::to_string(round)));
    made->TextContent(u"made");
    body->AppendChild(made);
    body->RemoveChild(body->FirstChild());
    body->AppendChild(made->CloneNode(true));
    Ref<Object> context = body;
    Ref<clsLSInput> input = clsImplementationLS::Global().CreateLSInput();
    input->StringData(u"<p>fragment</p>");
    parser->ParseWithContext(input, context, Action_AppendAsChildren);
    // Collections register themselves with the thread's registry; enumeration by name goes through it.
    Ref<clsNodeList> paragraphs = doc->GetElementsByTagName(u"p");
    Ref<Object> enumerator = CallByName(paragraphs, u"NewEnum", CallKind::Get).ToObject();
    Variant item, fetched;
    std::vector<Variant> args{Variant(1), item, fetched};
    int32_t count = 0;
    while (CallByName(enumerator, u"Next", CallKind::Method, args).ToInt32() == 0) ++count;
    EXPECT_EQ(count, paragraphs->Lenght() + 1);
    Ref<Object> byName = CreateObject(u"Brindle.clsDocument");
    EXPECT_TRUE(byName);
    serializer->WriteToURI(doc, FromUtf8(file.string()));
    last = doc->DocumentElement()->OuterHTMLUtf8();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), last);
  }
  return last;
}

TEST(Threads, EachThreadParsesChangesAndWritesItsOwnDocuments) {
  constexpr int kThreads = 6;
  const fs::path dir = fs::temp_directory_path() / ("brindle-threads-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // What each thread's work gives when it runs alone.
  std::vector<std::string> expected(kThreads), got(kThreads);
  for (int t = 0; t < kThreads; ++t) expected[static_cast<size_t>(t)] = Work(t, dir / "alone.html");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { got[static_cast<size_t>(t)] = Work(t, dir / ("t" + std::to_string(t) + ".html")); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[static_cast<size_t>(t)], expected[static_cast<size_t>(t)]) << t;
  fs::remove_all(dir);
}

// One thread's queries of documents of its own with selectors compiled once for all threads: `shared` itself, and
// copies of it made and dropped on this thread (copies share the compiled form). Returns what the queries found.
std::string Queries(int seed, const Selector& shared, const Selector& divisions) {
  Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();
  std::string found;
  for (int round = 0; round < 20; ++round) {
    const Selector copy = shared;
    Ref<clsDocument> doc = parser->ParseString(SamplePage(seed + round));
    Ref<clsNodeList> all = doc->QuerySelectorAll(shared);
    EXPECT_EQ(all->Lenght(), doc->QuerySelectorAll(copy)->Lenght());
    Ref<clsElement> body = doc->GetElementsByTagName(u"body")->Item(0);
    Ref<clsElement> line = body->QuerySelectorAll(Selector(copy))->Item((seed * 37 + round) % 200);
    Ref<clsElement> division = line->Closest(divisions);
    EXPECT_TRUE(line->Matches(shared));
    EXPECT_TRUE(division && division->Matches(divisions) && !division->Matches(copy));
    Ref<clsElement> first = doc->QuerySelector(copy);
    found += std::to_string(all->Lenght() + 1) + " " + (division ? ToUtf8(division->GetAttribute(u"id")) : "-") + " " +
             (first ? ToUtf8(first->NodeName()) : "-") + ";";
  }
  return found;
}

TEST(Threads, EachThreadQueriesItsOwnDocumentsWithOneCompiledSelector) {
  constexpr int kThreads = 6;
  const Selector shared(u"p, br, li");
  const Selector divisions(u"div");
  std::vector<std::string> expected(kThreads), got(kThreads);
  for (int t = 0; t < kThreads; ++t) expected[static_cast<size_t>(t)] = Queries(t, shared, divisions);
  EXPECT_EQ(expected[0].substr(0, expected[0].find(';')), "402 d0 p");  // 200 p, 200 br, 2 li; line 0 is in d0
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { got[static_cast<size_t>(t)] = Queries(t, shared, divisions); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[static_cast<size_t>(t)], expected[static_cast<size_t>(t)]) << t;
}

}  // namespace
}  // namespace brindle::test
