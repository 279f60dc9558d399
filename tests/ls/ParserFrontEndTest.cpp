// The parser's public face: Parse, ParseURI, ParseWithContext with every action and context, Busy, Abort, the
// filter protocol as a parse meets it.

#include "TestSupport.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

namespace brindle::test {
namespace {

// A filter that logs every question ("S:name" for StartElement, "A" for AcceptNode) and answers through the
// given functions; a member whose function is empty is missing.
struct FilterScript {
  // Empty by default, so the filter has no WhatToShow member, and the parse then shows it every
  // kind of node, as the EveryNodeIsShownWhenWhatToShowIsMissingOrFails cases expect.
  std::function<Variant()> whatToShow;
  // Answers 1, which these tests treat as acceptance, so a script that sets nothing keeps every
  // element and only logs the question.
  std::function<Variant(const Ref<clsElement>&)> startElement = [](const Ref<clsElement>&) { return Variant(1); };
  std::function<Variant()> acceptNode = [] { return Variant(1); };
};

// Each question the parse asks is logged before it is answered, so a test can check both the
// answers' effect on the tree and the order in which the parse asks.
class LoggingFilter : public Scripted {
 public:
  // One entry per question in call order, for example "S:a", "A", "A" for "<a>x</a>"; Joined turns
  // it into the single string the tests compare.
  std::vector<std::string> log;
  // The script is moved into script_ before the body runs, and every handler captures this and
  // reads script_ when called, never the moved-from parameter.
  explicit LoggingFilter(FilterScript script) : script_(std::move(script)) {
    if (script_.whatToShow) On(u"WhatToShow", [this](std::vector<Variant>&) { return script_.whatToShow(); });
    if (script_.startElement)
      On(u"StartElement", [this](std::vector<Variant>& a) {
        // The first argument is cast to an element; when the cast fails the log gets "S:?" and the
        // script still receives the null view.
        Ref<clsElement> view = RefCast<clsElement>(a.at(0).ToObject());
        log.push_back("S:" + (view ? S(view->NodeName()) : std::string("?")));
        return script_.startElement(view);
      });
    if (script_.acceptNode)
      On(u"AcceptNode", [this](std::vector<Variant>& a) {
        // AcceptNode is expected with no arguments; any call with arguments logs a different word,
        // so the joined-log checks would fail and show it.
        log.push_back(a.empty() ? "A" : "A with arguments");
        return script_.acceptNode();
      });
  }

 private:
  // Held by value in the filter, so the handlers read it for as long as the filter lives.
  FilterScript script_;
};

// Joins with one space between parts and none at either end; {"S:a", "A"} gives "S:a A", and an
// empty log gives "".
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// The markup is given as string data only; no encoding or address is set on the input.
Ref<clsLSInput> Input(std::string_view markup) {
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  input->StringData(U(markup));
  return input;
}

// The answers a filter gives to AcceptNode, one per call in order; acceptance after the last.
std::function<Variant()> AcceptAnswers(std::vector<int32_t> answers) {
  // std::function copies its callable, and FilterScript is copied into each LoggingFilter, so the
  // position lives behind a shared pointer that every copy advances together.
  auto at = std::make_shared<size_t>(0);
  return [answers = std::move(answers), at]() -> Variant {
    // With answers {0, 99} the first call gives 0, the second 99, and every later call 1.
    return *at < answers.size() ? Variant(answers[(*at)++]) : Variant(1);
  };
}

// A fresh parser per call, so the filter is the only state a case carries; the tree's invariants
// are checked before its top level is described.
std::string ParseWith(const Ref<Object>& filter, std::string_view markup) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Filter(filter);
  Ref<clsDocument> doc = parser->Parse(Input(markup));
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "") << markup;
  return DescribeTop(*doc);
}

// ---- Parse ----

TEST(Parse, MakesANewDocumentForEachInput) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // An input with no data still yields a document: ElementCount counts nodes other than the
  // document node, so 0 means the document node alone.
  Ref<clsDocument> empty = parser->Parse(MakeRef<clsLSInput>());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ElementCount(), 0) << "only the document node";
  // With no element in the tree, DocumentElement gives the document node itself.
  EXPECT_EQ(empty->DocumentElement()->NodeType(), DOMDocument);
  EXPECT_FALSE(parser->Busy());
  EXPECT_TRUE(empty->Implementation());

  Ref<clsLSInput> input = Input("<a>x &amp; y</a>");
  // An unknown encoding name does not stop the parse, so string data is read without consulting
  // it.
  input->Encoding(u"no-such-encoding");  // not consulted
  Ref<clsDocument> first = parser->Parse(input);
  Ref<clsDocument> second = parser->Parse(input);
  EXPECT_EQ(DescribeTop(*first), "a(\"x & y\")");
  EXPECT_NE(first.get(), second.get());
  // Each parse gets its own factory as well as its own document, so the two documents share no
  // implementation object.
  EXPECT_NE(first->Implementation().get(), second->Implementation().get()) << "a new factory per parse";
  EXPECT_EQ(first->DocumentURI(), u"");
  EXPECT_EQ(input->StringData(), u"<a>x &amp; y</a>") << "the input is not changed";

  // The same parse reached through name lookup, with the input boxed in a Variant, must give an
  // equal tree.
  Ref<Object> byName = CallByName(parser, u"Parse", CallKind::Method, {Variant(input)}).ToObject();
  ASSERT_TRUE(RefCast<clsDocument>(byName));
  EXPECT_EQ(DescribeTop(*RefCast<clsDocument>(byName)), "a(\"x & y\")");
}

TEST(Parse, NullInputFailsAndLeavesBusyUntilTheNextParse) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // 91 is the error for a null input; the parse raises it after Busy has been set, so Busy stays
  // true.
  EXPECT_EQ(ErrorOf([&] { parser->Parse(nullptr); }), 91);
  EXPECT_TRUE(parser->Busy()) << "an operation that ends with an error leaves Busy set";
  // The next parse proceeds despite the Busy left over, and clears it when it ends.
  Ref<clsDocument> doc = parser->Parse(Input("<p>ok</p>"));
  EXPECT_EQ(DescribeTop(*doc), "p(\"ok\")") << "a failed parse does not block the next one";
  EXPECT_FALSE(parser->Busy());
}

TEST(Parse, AsyncIsStoredOnlyAndEveryParseIsSynchronous) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  EXPECT_FALSE(parser->Async());
  // Async can be set, by name here, but the parse below still returns its finished document before
  // the call returns.
  CallByName(parser, u"Async", CallKind::Let, {true});
  EXPECT_TRUE(parser->Async());
  EXPECT_TRUE(CallByName(parser, u"Async").ToBool());
  Ref<clsDocument> doc = parser->Parse(Input("<b>now</b>"));
  EXPECT_EQ(DescribeTop(*doc), "b(\"now\")");
  EXPECT_FALSE(CallByName(parser, u"Busy").ToBool());
  // Busy is writable through name lookup, and setting it does not run or block anything in this
  // test.
  CallByName(parser, u"Busy", CallKind::Let, {true});
  EXPECT_TRUE(parser->Busy()) << "Busy is a plain field for the caller too";
}

TEST(Parse, DocumentKeepsItsParserAlive) {
  Ref<clsDocument> doc;
  {
    Ref<clsParser> parser = MakeRef<clsParser>();
    // The parser goes out of scope here, so only the document can keep alive whatever the writer
    // needs to write &copy; back as an entity.
    doc = parser->Parse(Input("<p>&copy;</p>"));
  }
  EXPECT_EQ(doc->GetElementByIndex(1)->OuterHTML(), u"<p>&copy;</p>")
      << "the entity table the writer reads outlives the caller's reference to the parser";
}

// ---- ParseURI ----

class ParseURITest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two draws from random_device name the folder, so runs at the same time do not share or
    // remove each other's files.
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("brindle-parse-uri-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // remove_all with an error_code never throws, so a failed clean-up cannot turn into a test
    // failure in TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Written in binary, so the bytes reach the file exactly; the stream closes when the function
  // returns, so the file is complete before any parse reads it.
  std::filesystem::path Write(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The plain path string is the address ParseURI takes; no scheme is added.
  static std::u16string Uri(const std::filesystem::path& path) { return U(path.string()); }

  std::filesystem::path dir_;
};

TEST_F(ParseURITest, ReadsTheWholeFile) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseURI(Uri(Write("page.html", "<a>x</a>")));
  ASSERT_TRUE(doc);
  EXPECT_EQ(DescribeTop(*doc), "a(\"x\")");
  EXPECT_EQ(doc->DocumentURI(), u"") << "the document's address is not set";
  EXPECT_FALSE(parser->Busy());

  // An empty file reads as an empty document, not as an error.
  Ref<clsDocument> empty = parser->ParseURI(Uri(Write("empty.html", "")));
  EXPECT_EQ(empty->ElementCount(), 0);

  // By name, with the path boxed as a Variant string, the same file gives the same tree.
  Ref<Object> byName = CallByName(parser, u"ParseURI", CallKind::Method, {Variant(Uri(dir_ / "page.html"))}).ToObject();
  ASSERT_TRUE(RefCast<clsDocument>(byName));
  EXPECT_EQ(DescribeTop(*RefCast<clsDocument>(byName)), "a(\"x\")");
}

// Valid UTF-8 is decoded; a byte that does not begin a valid sequence becomes the character of the
// same value, so 0xE9 reads as U+00E9 and a stray 0xFF after a euro sign as U+00FF.
TEST_F(ParseURITest, DecodesUtf8AndKeepsStrayBytes) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"utf8.txt", "<p>caf\xC3\xA9</p>", u"caf\u00E9"},
      {"latin1.txt", "<p>caf\xE9</p>", u"caf\u00E9"},
      {"mixed.txt", "<p>\xE2\x82\xAC\xFF</p>", u"\u20AC\u00FF"},
  };
  Ref<clsParser> parser = MakeRef<clsParser>();
  for (const auto& c : cases) {
    Ref<clsDocument> doc = parser->ParseURI(Uri(Write(c.name, c.bytes)));
    // Two nodes after the document node, the p and its text, so the text is node 2.
    ASSERT_EQ(doc->ElementCount(), 2) << c.name;
    EXPECT_EQ(Nodes(*doc)[2].Value.View(), c.text) << c.name;
  }
}

TEST_F(ParseURITest, UnreadablePathsFailAndCreateNothing) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  const std::filesystem::path missing = dir_ / "missing.html";
  const struct {
    const char* what;
    std::u16string uri;
    int32_t error;
    // The description is the standard text for the error number, then ": ", the address, and this
    // reason; for the folder case it ends in " (Is a directory)".
    const char* reason = "";  // the system's, which the description gives after the file's name
  } cases[] = {
      {"a missing file", Uri(missing), 53},
      {"a file in a missing folder", Uri(dir_ / "nowhere" / "page.html"), 76},
      {"a folder", Uri(dir_), 75, " (Is a directory)"},
      {"an empty name", u"", 52},
  };
  for (const auto& c : cases) {
    // Each error number must be the same whether ParseURI is called directly or by name.
    EXPECT_EQ(ErrorOf([&] { parser->ParseURI(c.uri); }), c.error) << c.what;
    EXPECT_EQ(ErrorOf([&] { CallByName(parser, u"ParseURI", CallKind::Method, {Variant(c.uri)}); }), c.error) << c.what;
    EXPECT_EQ(DescriptionOf([&] { parser->ParseURI(c.uri); }),
              S(Error::StandardDescription(c.error)) + ": " + S(c.uri) + c.reason)
        << "the description names the file";
  }
  // Reading must create neither the missing file nor the missing folder.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));

  EXPECT_EQ(DescribeTop(*parser->ParseURI(Uri(Write("after.html", "<i>ok</i>")))), "i(\"ok\")")
      << "the parser still works";
}

// ---- ParseWithContext ----

// <r><a>1</a><b>2</b><c>3</c></r>: r=1, a=2, "1"=3, b=4, "2"=5, c=6, "3"=7
constexpr const char* kSiblings = "<r><a>1</a><b>2</b><c>3</c></r>";

// One placement to check: the action, the context found by name, the expected top level, and the
// names of nodes that must end up detached but still in the table.
struct ContextCase {
  int32_t action;
  std::u16string context;                // name of the context element
  const char* tree;                      // DescribeTop afterwards
  std::vector<std::u16string> detached;  // names of former children now without parent
};

// Lets googletest print a case as its action and context name instead of raw bytes.
void PrintTo(const ContextCase& c, std::ostream* os) { *os << "action " << c.action << " at " << S(c.context); }

class ParseWithContextOnElement : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ParseWithContextOnElement, PlacesTheParsedNodes) {
  const ContextCase& c = GetParam();
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(U(kSiblings));
  // Index 0 is the document node and ElementCount counts the rest, so the search runs up to and
  // including ElementCount; -1 means no node of that name.
  const int32_t index = [&] {
    for (int32_t i = 0; i <= doc->ElementCount(); ++i)
      if (Nodes(*doc)[i].Name.View() == c.context) return i;
    return -1;
  }();
  ASSERT_GE(index, 0);
  // Views taken before the parse still denote the same nodes after it.
  std::vector<Ref<clsElement>> views;
  std::vector<std::u16string> names;
  for (int32_t i = 0; i <= doc->ElementCount(); ++i) {
    views.push_back(doc->GetElementByIndex(i));
    names.push_back(views.back()->NodeName());
  }
  Ref<Object> context = doc->GetElementByIndex(index);
  const Ref<Object> passed = context;
  // An element context gives a null document; the parsed nodes go into the context's document.
  Ref<clsDocument> result = parser->ParseWithContext(Input("<n>N</n>"), context, c.action);
  EXPECT_FALSE(result) << "a parse around an element gives null";
  EXPECT_EQ(context.get(), passed.get()) << "the caller's context is kept";
  EXPECT_EQ(DescribeTop(*doc), c.tree) << "action " << c.action << " at " << S(c.context);
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_FALSE(parser->Busy());
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->NodeName(), names[i]) << "view of node " << i;
  // Each listed name must still be found in the node table, with no parent; no case here lists
  // one.
  for (const std::u16string& name : c.detached) {
    bool found = false;
    for (int32_t i = 0; i <= doc->ElementCount(); ++i) {
      if (Nodes(*doc)[i].Name.View() != name) continue;
      found = true;
      EXPECT_EQ(Nodes(*doc)[i].ParentIndex, -1) << S(name) << " is detached";
    }
    EXPECT_TRUE(found) << S(name) << " stays in the table";
  }
}

// Action_InsertAfter puts the parsed nodes at the end of the parent's children: after a they still
// follow c. Actions 0, 6 and -1 leave the tree as it was.
INSTANTIATE_TEST_SUITE_P(
    Actions, ParseWithContextOnElement,
    ::testing::Values(ContextCase{Action_AppendAsChildren, u"b", "r(a(\"1\") b(\"2\" n(\"N\")) c(\"3\"))", {}},
                      ContextCase{Action_ReplaceChildren, u"b", "r(a(\"1\") b(n(\"N\")) c(\"3\"))", {}},
                      ContextCase{Action_InsertBefore, u"a", "r(n(\"N\") a(\"1\") b(\"2\") c(\"3\"))", {}},
                      ContextCase{Action_InsertBefore, u"b", "r(a(\"1\") n(\"N\") b(\"2\") c(\"3\"))", {}},
                      ContextCase{Action_InsertBefore, u"c", "r(a(\"1\") b(\"2\") n(\"N\") c(\"3\"))", {}},
                      ContextCase{Action_InsertAfter, u"a", "r(a(\"1\") b(\"2\") c(\"3\") n(\"N\"))", {}},
                      ContextCase{Action_InsertAfter, u"c", "r(a(\"1\") b(\"2\") c(\"3\") n(\"N\"))", {}},
                      ContextCase{0, u"b", "r(a(\"1\") b(\"2\") c(\"3\"))", {}},
                      ContextCase{6, u"b", "r(a(\"1\") b(\"2\") c(\"3\"))", {}},
                      ContextCase{-1, u"b", "r(a(\"1\") b(\"2\") c(\"3\"))", {}}),
    [](const ::testing::TestParamInfo<ContextCase>& info) {
      // Test names may hold only letters, digits and underscores, so a negative action is spelled
      // out: index 9, action -1 at b gives "9_action_minus1_at_b".
      const int32_t action = info.param.action;
      return std::to_string(info.index) + "_action_" +
             (action < 0 ? "minus" + std::to_string(-action) : std::to_string(action)) + "_at_" + S(info.param.context);
    });

TEST(ParseWithContext, ReplacingChildrenDetachesTheOldOnes) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // The index comment gives the nodes the parse numbers, which the checks below read by index.
  Ref<clsDocument> doc = parser->ParseString(u"<div><i>old</i>text</div>");  // div=1 i=2 "old"=3 "text"=4
  Ref<Object> context = doc->GetElementByIndex(1);
  parser->ParseWithContext(Input("new"), context, Action_ReplaceChildren);
  EXPECT_EQ(DescribeTop(*doc), "div(\"new\")");
  // The old children stay in the table with ParentIndex -1 rather than being freed.
  EXPECT_EQ(Nodes(*doc)[2].ParentIndex, -1);
  EXPECT_EQ(Nodes(*doc)[4].ParentIndex, -1);
  // A detached node keeps its own children, so i still holds "old".
  EXPECT_EQ(Describe(Nodes(*doc), 2), "i(\"old\")") << "detached nodes keep their own subtree";
}

TEST(ParseWithContext, ReplaceWithSiblingsLeavesOnlyTheParsedNodes) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(U(kSiblings));
  Ref<Object> context = doc->GetElementByIndex(4);  // b
  // ErrorOf gives 0 when no error is raised: replacing b leaves r with the parsed nodes alone, and
  // a, b and c (2, 4, 6) all lose their parent.
  EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(Input("<n>N</n>"), context, Action_Replace); }), 0);
  EXPECT_EQ(DescribeTop(*doc), "r(n(\"N\"))");
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_FALSE(parser->Busy());
  for (int32_t former : {2, 4, 6}) EXPECT_EQ(Nodes(*doc)[former].ParentIndex, -1) << former;
}

// An end tag naming the context closes the fragment, and everything after it is dropped, while the
// context's existing sibling "after" is untouched.
TEST(ParseWithContext, EndTagOfTheContextEndsTheFragment) {
  const struct {
    const char* fragment;
    const char* tree;
  } cases[] = {
      {"</div>rest", "div(\"x\") \"after\""},
      {"y</div>rest", "div(\"x\" \"y\") \"after\""},
      {"<i>y</div>rest", "div(\"x\" i \"y\") \"after\""},  // the open i is emptied into the div
      {"</body>z", "div(\"x\" \"</body>z\") \"after\""},   // an end tag that matches nothing stays text
  };
  for (const auto& c : cases) {
    Ref<clsParser> parser = MakeRef<clsParser>();
    Ref<clsDocument> doc = parser->ParseString(u"<div>x</div>after");
    Ref<Object> context = doc->GetElementByIndex(1);
    parser->ParseWithContext(Input(c.fragment), context, Action_AppendAsChildren);
    EXPECT_EQ(DescribeTop(*doc), c.tree) << c.fragment;
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "") << c.fragment;
  }
}

TEST(ParseWithContext, DocumentContextReplacesItOnlyForReplaceChildren) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> original = parser->ParseString(u"<p>old</p>");
  // No action but Action_ReplaceChildren changes a document context: each returns null, keeps the
  // caller's reference and leaves the old tree and Busy as they were.
  for (int32_t action : {1, 3, 4, 5, 0, 7}) {
    Ref<Object> context = original;
    EXPECT_FALSE(parser->ParseWithContext(Input("<q>new</q>"), context, action)) << action;
    EXPECT_EQ(context.get(), original.get()) << action;
    EXPECT_EQ(DescribeTop(*original), "p(\"old\")") << action;
    EXPECT_FALSE(parser->Busy()) << action;
  }
  Ref<Object> context = original;
  // With Action_ReplaceChildren a document context yields a new document, and the reference passed
  // in is rewritten to point to it.
  Ref<clsDocument> made = parser->ParseWithContext(Input("<q>new</q>"), context, Action_ReplaceChildren);
  ASSERT_TRUE(made);
  EXPECT_NE(made.get(), original.get());
  EXPECT_EQ(context.get(), made.get()) << "the caller's variable now refers to the new document";
  EXPECT_EQ(DescribeTop(*made), "q(\"new\")");
  EXPECT_EQ(DescribeTop(*original), "p(\"old\")") << "the document passed in is unchanged";
  EXPECT_FALSE(parser->Busy());
}

TEST(ParseWithContext, ByNameWritesTheNewDocumentBack) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> original = parser->ParseString(u"<p>old</p>");
  // Arguments are passed by reference through name lookup, so after the call args[1] holds the new
  // document instead of the original.
  std::vector<Variant> args{Variant(Input("<q>new</q>")), Variant(original), Variant(Action_ReplaceChildren)};
  Ref<Object> made = CallByName(parser, u"ParseWithContext", CallKind::Method, args).ToObject();
  ASSERT_TRUE(made);
  EXPECT_EQ(args[1].ToObject().get(), made.get());
  EXPECT_EQ(DescribeTop(*original), "p(\"old\")");

  // Index 1 of the new document is its q element; inserting after it returns null, leaves
  // around[1] as it was, and adds s at the top level after q.
  Ref<Object> p = CallByName(made, u"GetElementByIndex", CallKind::Method, {1}).ToObject();
  std::vector<Variant> around{Variant(Input("<s/>")), Variant(p), Variant(Action_InsertAfter)};
  EXPECT_FALSE(CallByName(parser, u"ParseWithContext", CallKind::Method, around).ToObject());
  EXPECT_EQ(around[1].ToObject().get(), p.get());
  EXPECT_EQ(DescribeTop(*RefCast<clsDocument>(made)), "q(\"new\") s");
}

TEST(ParseWithContext, OtherContextsDoNothing) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // Null, an input, a plain scripted object, a parser and a factory are none of document or
  // element, so every action returns null without error and leaves Busy clear.
  const Ref<Object> others[] = {nullptr, MakeRef<clsLSInput>(), MakeRef<Scripted>(), MakeRef<clsParser>(),
                                MakeRef<clsImplementation>()};
  for (const Ref<Object>& other : others) {
    for (int32_t action = 0; action <= 6; ++action) {
      Ref<Object> context = other;
      EXPECT_FALSE(parser->ParseWithContext(Input("<p>x</p>"), context, action)) << action;
      EXPECT_EQ(context.get(), other.get());
      EXPECT_FALSE(parser->Busy());
    }
  }
}

TEST(ParseWithContext, ContextWithoutParentFailsForSiblingActions) {
  // Each sibling action needs the context's parent; a created but unattached element has none, so
  // 91 is raised before anything is parsed and Busy stays set.
  for (int32_t action : {Action_InsertBefore, Action_InsertAfter, Action_Replace}) {
    Ref<clsParser> parser = MakeRef<clsParser>();
    Ref<clsDocument> doc = parser->ParseString(u"<p>x</p>");
    Ref<Object> context = doc->CreateElement(u"loose");
    const int32_t count = doc->ElementCount();
    EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(Input("<n>N</n>"), context, action); }), 91) << action;
    EXPECT_EQ(doc->ElementCount(), count) << action << ": nothing was parsed";
    EXPECT_EQ(DescribeTop(*doc), "p(\"x\")") << action;
    EXPECT_TRUE(parser->Busy()) << action << ": Busy stays set after the error";
    EXPECT_EQ(DescribeTop(*parser->ParseString(u"<ok/>")), "ok") << action << ": the parser still works";
  }
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"");
  // The document node also has no parent, so Action_InsertAfter on it fails the same way.
  Ref<Object> root = doc->DocumentElement();  // the document node has no parent either
  EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(Input("x"), root, Action_InsertAfter); }), 91);
}

TEST(ParseWithContext, InsertBeforeAContextMissingFromItsParentsChildrenDoesNothing) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"<r><a>1</a></r>");
  Ref<clsElement> loose = doc->CreateElement(u"x");
  // The node names r as its parent without being in r's child list, so there is no place to insert
  // before it; the call then parses nothing and returns without error.
  Nodes(*doc).SetParentIndex(loose->NodeIndex(), 1);  // names r as its parent, but r does not list it
  const int32_t count = doc->ElementCount();
  Ref<Object> context = loose;
  EXPECT_FALSE(parser->ParseWithContext(Input("<n>N</n>"), context, Action_InsertBefore));
  EXPECT_EQ(doc->ElementCount(), count) << "nothing is parsed";
  EXPECT_EQ(DescribeTop(*doc), "r(a(\"1\"))");
  EXPECT_FALSE(parser->Busy());
}

TEST(ParseWithContext, InsertBeforeKeepsTheTreeWholeWhateverTheFilterMoves) {
  // The context and its later siblings wait for the parsed nodes to be placed before them. A filter that moves
  // one of them elsewhere during the parse must leave a tree in which every node has one parent.
  enum class Move { IntoX, ToTheEndOfR, ToTheDocument };
  const struct {
    Move move;  // what StartElement(x) does with b, the context
    const char* tree;
  } cases[] = {
      {Move::IntoX, "r(a x(b) c)"},
      {Move::ToTheEndOfR, "r(a x c b)"},  // b stays where the filter put it; c follows the parsed nodes
      {Move::ToTheDocument, "r(a x c) b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.move));
    Ref<clsParser> parser = MakeRef<clsParser>();
    Ref<clsDocument> doc = parser->ParseString(u"<r><a></a><b></b><c></c></r>");
    const Ref<clsElement> r = doc->GetElementByIndex(1), b = doc->GetElementByIndex(3);
    // No WhatToShow; StartElement moves b, the context, while the parsed x is being placed;
    // AcceptNode keeps the default acceptance.
    parser->Filter(MakeRef<LoggingFilter>(FilterScript{nullptr, [&](const Ref<clsElement>& x) {
                                                         switch (c.move) {
                                                           case Move::IntoX: x->AppendChild(b); break;
                                                           case Move::ToTheEndOfR: r->AppendChild(b); break;
                                                           case Move::ToTheDocument:
                                                             doc->DocumentElement()->AppendChild(b);
                                                             break;
                                                         }
                                                         return Variant(Filter_Accept);
                                                       }}));
    // b is the context for Action_InsertBefore, so it and c are waiting to follow the parsed nodes
    // when the filter moves b.
    Ref<Object> context = b;
    parser->ParseWithContext(Input("<x></x>"), context, Action_InsertBefore);
    EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
    EXPECT_EQ(DescribeTop(*doc), c.tree);
  }
  // The case first seen from outside: once b has left x, it is parentless and written nowhere, and r may become
  // its child.
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"<r><a></a><b></b></r>");
  const Ref<clsElement> r = doc->GetElementByIndex(1), b = doc->GetElementByIndex(3);
  Ref<clsElement> x;
  parser->Filter(MakeRef<LoggingFilter>(FilterScript{nullptr, [&](const Ref<clsElement>& view) {
                                                       x = view;
                                                       view->AppendChild(b);
                                                       return Variant(Filter_Accept);
                                                     }}));
  Ref<Object> context = b;
  parser->ParseWithContext(Input("<x></x>"), context, Action_InsertBefore);
  // Taking b out of x leaves it parentless; r still holds a and x, as its markup shows.
  x->RemoveChild(b);
  EXPECT_EQ(S(r->OuterHTML()), "<r><a /><x /></r>");
  // Appending r under b lifts r out of the document, which is left with nothing to describe, while
  // b's markup shows r inside it.
  b->AppendChild(r);
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_EQ(DescribeTop(*doc), "");
  EXPECT_EQ(S(b->OuterHTML()), "<b><r><a /><x /></r></b>");
}

TEST(ParseWithContext, RepeatedParsesTakeMemoryOnlyForWhatTheyAdd) {
  // Each parse into a document used to close its text store's block and open a new one, however little it
  // stored: an empty fragment kept a block (and a mapping of the process) per call until memory ran out.
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"<r></r>");
  Ref<Object> context = doc->GetElementByIndex(1);
  const NodeTable& nodes = Nodes(*doc);
  const auto parse = [&](std::string_view markup, int times) {
    Ref<clsLSInput> input = Input(markup);
    for (int i = 0; i < times; ++i) parser->ParseWithContext(input, context, Action_AppendAsChildren);
  };
  parse("", 10);
  // The baseline is taken after ten empty parses, so any first-use growth is already counted.
  const size_t empty = nodes.Footprint(), emptyBlocks = nodes.Arena().Chunks();
  parse("", 20000);
  EXPECT_EQ(nodes.Footprint(), empty) << "an empty fragment leaves the document as it was";
  EXPECT_EQ(nodes.Arena().Chunks(), emptyBlocks);
  parse("<a>b</a>", 10);
  const size_t before = nodes.Footprint(), blocks = nodes.Arena().Chunks();
  parse("<a>b</a>", 20000);
  // r plus one a and one text for each of the 20010 parses.
  EXPECT_EQ(doc->ElementCount(), 1 + 2 * 20010);
  // Two records of 48 bytes, their texts and a place in r's list: about 130 bytes a parse, and chunks of text
  // that grow as they fill, not one per few dozen parses.
  EXPECT_LT((nodes.Footprint() - before) / 20000, 200u);
  // The number of text chunks must stay well below one per parse; 40 over 20000 parses.
  EXPECT_LT(nodes.Arena().Chunks() - blocks, 40u);
  EXPECT_EQ(CheckInvariants(nodes), "");
}

TEST(ParseWithContext, NamesOfMadeContextsAreBorrowedUntilANewNodeTakesThem) {
  // A context made by CreateElement holds a counted name: the parse names it without a copy, and copies the name
  // only for a new node that takes it, even when a filter renames the context meanwhile.
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"<r></r>");
  Ref<clsElement> made = doc->CreateElement(u"made");
  doc->GetElementByIndex(1)->AppendChild(made);
  Ref<Object> context = made;
  const NodeTable& nodes = Nodes(*doc);
  const auto parse = [&](std::string_view markup) {
    parser->ParseWithContext(Input(markup), context, Action_AppendAsChildren);
  };
  // The first empty parse sets the baseline; a thousand more must add nothing, so naming the made
  // context copies nothing each time.
  parse("");
  const size_t footprint = nodes.Footprint();
  for (int i = 0; i < 1000; ++i) parse("");
  EXPECT_EQ(nodes.Footprint(), footprint);
  // At each start element the filter renames the context, made by CreateElement, while the parse
  // is still using it.
  parser->Filter(MakeRef<LoggingFilter>(FilterScript{nullptr, [&](const Ref<clsElement>&) {
                                                       made->NodeName(u"renamed");
                                                       return Variant(Filter_Accept);
                                                     }}));
  parse("<made>1</made><made>2</made>");
  parser->Filter(nullptr);
  EXPECT_EQ(S(made->NodeName()), "renamed");
  // The renaming holds for the context, while the two new children keep the name they were parsed
  // with, "made".
  EXPECT_EQ(S(made->OuterHTML()), "<renamed><made>1</made><made>2</made></renamed>");
  EXPECT_EQ(CheckInvariants(nodes), "");
}

TEST(ParseWithContext, NullInputFailsAfterTheChildrenAreRemoved) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> doc = parser->ParseString(u"<div><i>a</i></div>");
  Ref<Object> context = doc->GetElementByIndex(1);
  // Action_ReplaceChildren removes div's children before the null input is found, so 91 is raised
  // and the div stays empty.
  EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(nullptr, context, Action_ReplaceChildren); }), 91);
  EXPECT_EQ(DescribeTop(*doc), "div") << "the work before the error stays done";
  EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(nullptr, context, Action_AppendAsChildren); }), 91);
  Ref<Object> asDocument = doc;
  // A null input with a document context also raises 91, and the caller's reference is left
  // pointing to the original document.
  EXPECT_EQ(ErrorOf([&] { parser->ParseWithContext(nullptr, asDocument, Action_ReplaceChildren); }), 91);
  EXPECT_EQ(asDocument.get(), doc.get());
}

TEST(ParseWithContext, ParsesIntoTheDocumentOfAnotherParser) {
  Ref<clsDocument> doc = MakeRef<clsParser>()->ParseString(u"<ul><li>1</li></ul>");
  Ref<clsParser> other = MakeRef<clsParser>();
  Ref<Object> context = doc->GetElementByIndex(1);
  // A parser can fill a document made by another parser; the parsed li joins the existing one.
  other->ParseWithContext(Input("<li>2</li>"), context, Action_AppendAsChildren);
  EXPECT_EQ(DescribeTop(*doc), "ul(li(\"1\") li(\"2\"))");
  // a client-built element in a document made by the factory
  Ref<clsDocument> built = MakeRef<clsImplementation>()->CreateDocument(u"", u"", nullptr);
  Ref<clsElement> div = built->CreateElement(u"div");
  // Makes div a child of node 0, the document node, so it is an attached element of a factory-made
  // document.
  Nodes(*built).InsertChild(0, div->NodeIndex(), -1);
  Ref<Object> at = div;
  other->ParseWithContext(Input("a<b>c</b>"), at, Action_AppendAsChildren);
  EXPECT_EQ(DescribeTop(*built), "div(\"a\" b(\"c\"))");
}

// ---- Abort ----

TEST(Abort, OutsideAParseHasNoEffect) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // Abort with no parse running, directly or by name, leaves nothing pending; the next parse reads
  // everything.
  parser->Abort();
  CallByName(parser, u"Abort");
  EXPECT_EQ(DescribeTop(*parser->Parse(Input("<a>1</a><b>2</b>"))), "a(\"1\") b(\"2\")");
}

TEST(Abort, FromAFilterStopsAtTheNextTag) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  FilterScript script;
  // A plain pointer is captured; the parser lives for the whole test, so it is valid when the
  // filter calls back.
  clsParser* raw = parser.get();
  script.startElement = [raw](const Ref<clsElement>& e) -> Variant {
    if (e->NodeName() == u"b") raw->Abort();
    return 1;
  };
  Ref<LoggingFilter> filter = MakeRef<LoggingFilter>(script);
  parser->Filter(filter);
  Ref<clsDocument> doc = parser->Parse(Input("<a>1</a><b>2<c>3</c></b><d>4</d>"));
  // Abort takes effect at the next tag after b's start: b is kept empty, and c, d and their texts
  // are never read.
  EXPECT_EQ(DescribeTop(*doc), "a(\"1\") b") << "b stays; its text before the next tag is not stored";
  EXPECT_FALSE(parser->Busy());
  parser->Filter(nullptr);
  EXPECT_EQ(DescribeTop(*parser->Parse(Input("<x>y</x>"))), "x(\"y\")") << "the next parse runs in full";
}

// ---- the filter protocol ----

TEST(Filter, IsAskedAboutEveryNodeInOrder) {
  Ref<LoggingFilter> filter = MakeRef<LoggingFilter>(FilterScript{});
  EXPECT_EQ(ParseWith(filter, "<a>x<!--c--><b>y</b></a>z<![CDATA[d]]>"),
            "a(\"x\" #comment\"c\" b(\"y\")) \"z\" #cdata\"d\"");
  // Start tags are asked about when read and everything else when complete: "x", the comment, then
  // y, b, a, "z" and the CDATA after S:b.
  EXPECT_EQ(Joined(filter->log), "S:a A A S:b A A A A A")
      << "start tags when read; text, comments and CDATA when added; elements after their content";
}

TEST(Filter, StartElementReceivesAViewOfTheNewElement) {
  std::vector<std::pair<int32_t, std::string>> seen;  // index and attribute markup
  FilterScript script;
  script.startElement = [&seen](const Ref<clsElement>& e) -> Variant {
    seen.emplace_back(e->NodeIndex(), S(e->OuterHTML()));
    return 1;
  };
  ParseWith(MakeRef<LoggingFilter>(script), "t<p class=\"k\">u</p>");
  ASSERT_EQ(seen.size(), 1u);
  // t is node 1, so the p asked about is node 2.
  EXPECT_EQ(seen[0].first, 2);
  EXPECT_EQ(seen[0].second, "<p class=\"k\" />") << "its attributes are stored; its content and end tag not yet";
}

TEST(Filter, WhatToShowSelectsTheKindsTheFilterSees) {
  const char* markup = "<!DOCTYPE d><a>x<!--c--><![CDATA[z]]></a><b>y</b>";
  const struct {
    // AcceptNode rejects every node it is shown, so the kinds a mask shows are the kinds removed;
    // Show_Element removes every element with its content, and kinds the parse never creates leave
    // the tree whole.
    int32_t show;
    const char* tree;  // every shown node rejected when complete
  } cases[] = {
      {0, "!DOCTYPE d a(\"x\" #comment\"c\" #cdata\"z\") b(\"y\")"},
      {Show_Text, "!DOCTYPE d a(#comment\"c\" #cdata\"z\") b"},
      {Show_Comment, "!DOCTYPE d a(\"x\" #cdata\"z\") b(\"y\")"},
      {Show_CData_Section, "!DOCTYPE d a(\"x\" #comment\"c\") b(\"y\")"},
      {Show_Text | Show_Comment, "!DOCTYPE d a(#cdata\"z\") b"},
      {Show_Element, "!DOCTYPE d"},
      {Show_Document_Type, "a(\"x\" #comment\"c\" #cdata\"z\") b(\"y\")"},
      {Show_Attribute | Show_Document | Show_Notation, "!DOCTYPE d a(\"x\" #comment\"c\" #cdata\"z\") b(\"y\")"},
      {Show_All, ""},
  };
  for (const auto& c : cases) {
    FilterScript script;
    script.whatToShow = [show = c.show] { return Variant(show); };
    script.acceptNode = [] { return Variant(Filter_Reject); };
    EXPECT_EQ(ParseWith(MakeRef<LoggingFilter>(script), markup), c.tree) << "WhatToShow " << c.show;
  }
}

TEST(Filter, EveryNodeIsShownWhenWhatToShowIsMissingOrFails) {
  const struct {
    const char* what;
    std::function<Variant()> whatToShow;
  } cases[] = {
      {"missing", nullptr},
      {"failing", []() -> Variant { Raise(ErrorNumber::InvalidCall); }},
      {"not a number", [] { return Variant(u"all"); }},
  };
  for (const auto& c : cases) {
    FilterScript script;
    script.whatToShow = c.whatToShow;
    Ref<LoggingFilter> filter = MakeRef<LoggingFilter>(script);
    ParseWith(filter, "<a>x<!--c--></a>");
    // x, the comment and a are each shown as if every kind were asked for, after the start tag
    // S:a.
    EXPECT_EQ(Joined(filter->log), "S:a A A A") << c.what;
  }
}

TEST(Filter, AnswersRemoveOrKeepNodes) {
  const struct {
    const char* what;
    const char* markup;
    // Answers for the first calls; AcceptAnswers accepts every call after them.
    std::vector<int32_t> answers;  // to AcceptNode, in call order
    const char* tree;
  } cases[] = {
      {"accept", "<a>x</a>", {Filter_Accept, Filter_Accept}, "a(\"x\")"},
      {"reject a text", "a<b>c</b>d", {Filter_Accept, Filter_Reject}, "\"a\" b \"d\""},
      {"skip a text", "a<b>c</b>d", {Filter_Accept, Filter_Skip}, "\"a\" b \"d\""},
      {"skip a comment", "<p><!--c-->t</p>", {Filter_Skip}, "p(\"t\")"},
      {"skip elements without end tag", "<ul><li>a<li>b</ul>", {1, 1, Filter_Skip, Filter_Skip}, "ul(\"a\" \"b\")"},
      {"unknown answers accept", "<a>x</a>", {0, 99}, "a(\"x\")"},
  };
  for (const auto& c : cases) {
    FilterScript script;
    script.acceptNode = AcceptAnswers(c.answers);
    EXPECT_EQ(ParseWith(MakeRef<LoggingFilter>(script), c.markup), c.tree) << c.what;
  }
  FilterScript textAnswer;
  textAnswer.acceptNode = [] { return Variant(u"2"); };
  // A text answer reading "2" counts as Filter_Reject, so every node is removed.
  EXPECT_EQ(ParseWith(MakeRef<LoggingFilter>(textAnswer), "<a>x</a>y"), "") << "\"2\" is read as Filter_Reject";
}

TEST(Filter, InterruptKeepsWhatWasBuilt) {
  const struct {
    const char* what;
    FilterScript script;
    const char* markup;
    const char* tree;
  } cases[] = {
      // the text is completed at the '<' that follows it: the scan stops at the next one
      {"at a text", FilterScript{nullptr, nullptr, AcceptAnswers({Filter_Interrupt})}, "a<b>c</b><i>d</i>", "\"a\" b"},
      {"at an element's end", FilterScript{nullptr, nullptr, AcceptAnswers({1, Filter_Interrupt})}, "<a>1</a><b>2</b>",
       "a(\"1\")"},
  };
  for (const auto& c : cases) {
    Ref<clsParser> parser = MakeRef<clsParser>();
    parser->Filter(MakeRef<LoggingFilter>(c.script));
    EXPECT_EQ(DescribeTop(*parser->Parse(Input(c.markup))), c.tree) << c.what;
    EXPECT_FALSE(parser->Busy()) << c.what;
  }
}

TEST(Filter, FailuresNeverStopAParse) {
  const struct {
    const char* what;
    FilterScript script;
  } cases[] = {
      {"no members", FilterScript{nullptr, nullptr, nullptr}},
      {"raising members", FilterScript{[]() -> Variant { Raise(ErrorNumber::InvalidCall); },
                                       [](const Ref<clsElement>&) -> Variant { Raise(ErrorNumber::ObjectNotSet); },
                                       []() -> Variant { Raise(ErrorNumber::TypeMismatch); }}},
      {"text answers",
       FilterScript{[] { return Variant(u"x"); }, [](const Ref<clsElement>&) { return Variant(u"reject"); },
                    [] { return Variant(u"skip"); }}},
      {"object answers", FilterScript{nullptr, [](const Ref<clsElement>&) { return Variant(Ref<Object>()); },
                                      [] { return Variant::Null(); }}},
      {"foreign exceptions", FilterScript{nullptr, nullptr, []() -> Variant { throw std::runtime_error("x"); }}},
  };
  for (const auto& c : cases) {
    // Every case, whether missing members, raised errors, text, object or null answers, or a
    // foreign exception, must give the tree an unfiltered parse gives.
    EXPECT_EQ(ParseWith(MakeRef<LoggingFilter>(c.script), "<a>x<!--c--></a>y"), "a(\"x\" #comment\"c\") \"y\"")
        << c.what;
  }
}

TEST(Filter, SetAndReadByName) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  EXPECT_FALSE(parser->Filter());
  Ref<LoggingFilter> filter = MakeRef<LoggingFilter>(FilterScript{nullptr, nullptr, AcceptAnswers({Filter_Reject})});
  // CallKind::Set assigns the filter by name; both the property and the named read must then give
  // the same object.
  CallByName(parser, u"Filter", CallKind::Set, {Variant(filter)});
  EXPECT_EQ(parser->Filter().get(), filter.get());
  EXPECT_EQ(CallByName(parser, u"Filter").ToObject().get(), filter.get());
  // The first node completed, the text "gone", is rejected; the rest are accepted.
  EXPECT_EQ(DescribeTop(*parser->Parse(Input("gone<p>kept</p>"))), "p(\"kept\")");
  CallByName(parser, u"Filter", CallKind::Set, {Variant(nullptr)});
  EXPECT_FALSE(parser->Filter());
}

TEST(Filter, SeesBusyAndCannotStartAnotherParse) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  clsParser* raw = parser.get();
  std::vector<bool> busy;
  std::vector<int32_t> errors;
  Ref<clsDocument> target = MakeRef<clsParser>()->ParseString(u"<t></t>");
  FilterScript script;
  script.startElement = [&](const Ref<clsElement>&) -> Variant {
    busy.push_back(raw->Busy());
    // Each start element tries four parses with the same parser while it runs; every one must be
    // refused with 5.
    errors.push_back(ErrorOf([&] { raw->Parse(Input("<inner/>")); }));
    errors.push_back(ErrorOf([&] { raw->ParseString(u"<inner/>"); }));
    errors.push_back(ErrorOf([&] { raw->ParseURI(u"no-such-file-is-read.html"); }));
    Ref<Object> context = target->GetElementByIndex(1);
    errors.push_back(ErrorOf([&] { raw->ParseWithContext(Input("<inner/>"), context, Action_AppendAsChildren); }));
    return 1;
  };
  parser->Filter(MakeRef<LoggingFilter>(script));
  Ref<clsDocument> doc = parser->Parse(Input("<a>1</a><b>2</b>"));
  EXPECT_EQ(DescribeTop(*doc), "a(\"1\") b(\"2\")") << "the running parse goes on";
  EXPECT_EQ(busy, (std::vector<bool>{true, true}));
  // Two start elements, a and b, each with four refused parses.
  EXPECT_EQ(errors, (std::vector<int32_t>{5, 5, 5, 5, 5, 5, 5, 5}));
  // The refused ParseWithContext must not have touched the target document.
  EXPECT_EQ(DescribeTop(*target), "t") << "the refused parse changed nothing";
  EXPECT_FALSE(parser->Busy());
  parser->Filter(nullptr);
  EXPECT_EQ(DescribeTop(*parser->Parse(Input("<c/>"))), "c");
}

TEST(Filter, AnotherParserCannotParseIntoTheDocumentBeingParsed) {
  // The outer parse keeps texts in the document's store; an inner parse into the same document would close and
  // move that store under it.
  Ref<clsParser> outer = MakeRef<clsParser>();
  Ref<clsParser> other = MakeRef<clsParser>();
  std::vector<int32_t> errors;
  FilterScript script;
  script.startElement = [&](const Ref<clsElement>& view) -> Variant {
    Ref<Object> context = view;
    // Each start element tries three actions with the other parser into the document the outer
    // parser is filling; each must be refused with 5.
    for (int32_t action : {Action_AppendAsChildren, Action_ReplaceChildren, Action_Replace})
      errors.push_back(ErrorOf([&] { other->ParseWithContext(Input("<x y='inner'>z</x>"), context, action); }));
    return 1;
  };
  outer->Filter(MakeRef<LoggingFilter>(script));
  Ref<clsDocument> doc = outer->Parse(Input("<a title='outer text that must stay'>1<b>2</b></a>"));
  EXPECT_EQ(errors, (std::vector<int32_t>{5, 5, 5, 5, 5, 5}));
  // Documents made afterwards reuse freed memory; the outer document's texts must not be among it.
  for (int i = 0; i < 20; ++i) other->ParseString(u"<q r='some other document with its own bytes'>s</q>");
  EXPECT_EQ(DescribeTop(*doc), "a[title=outer text that must stay](\"1\" b(\"2\"))");
  // BeingParsed is cleared when the outer parse ends, which lets the other parser use the document
  // below.
  EXPECT_FALSE(doc->BeingParsed());
  // the other parser and the document both work afterwards
  Ref<Object> context = doc->GetElementByIndex(3);
  other->ParseWithContext(Input("<i>3</i>"), context, Action_AppendAsChildren);
  EXPECT_EQ(DescribeTop(*doc), "a[title=outer text that must stay](\"1\" b(\"2\" i(\"3\")))");
}

TEST(Filter, ForeignExceptionsFromAFilterNeverStopAParse) {
  // Objects written in C++ may throw anything; a failed question counts as acceptance, whatever it threw.
  struct Thrower : Object {
    // WhatToShow throws an int; AcceptNode maps to id 1 and StartElement to id 2; any other name
    // is reported missing.
    int32_t GetIDOfName(std::u16string_view name) const override {
      if (name == u"WhatToShow") throw 7;
      return name == u"AcceptNode" ? 1 : name == u"StartElement" ? 2 : -1;
    }
    // AcceptNode throws a std::string and StartElement a double; neither is a library error, and
    // both count as acceptance.
    Variant Invoke(int32_t id, CallKind, std::vector<Variant>&) override {
      if (id == 1) throw std::string("not a library error");
      throw 3.5;
    }
  };
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Filter(MakeRef<Thrower>());
  Ref<clsDocument> doc = parser->Parse(Input("<p a='v'>x<br>y</p>"));
  EXPECT_EQ(DescribeTop(*doc), "p[a=v](\"x\" br \"y\")");
  // BeingParsed must be cleared even though every question ended in a foreign exception.
  EXPECT_FALSE(doc->BeingParsed());
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  // the document takes the next parse, and its first texts are still whole
  Ref<Object> context = doc->GetElementByIndex(1);
  parser->ParseWithContext(Input("<i>z</i>"), context, Action_AppendAsChildren);
  // Other documents parsed afterwards reuse freed memory; p's texts must still read whole.
  for (int i = 0; i < 20; ++i) SharedParser().ParseString(u"<q r='another document'>s</q>");
  EXPECT_EQ(DescribeTop(*doc), "p[a=v](\"x\" br \"y\" i(\"z\"))");
}

TEST(Filter, RejectionInAFragmentKeepsOldViewsInPlace) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // The index comment is what the views below are checked against after the fragment is placed.
  Ref<clsDocument> doc = parser->ParseString(u"<ul><li>1</li></ul><p>end</p>");  // ul=1 li=2 "1"=3 p=4 "end"=5
  std::vector<Ref<clsElement>> views;
  for (int32_t i = 0; i <= 5; ++i) views.push_back(doc->GetElementByIndex(i));
  parser->Filter(
      MakeRef<LoggingFilter>(FilterScript{nullptr, nullptr, AcceptAnswers({Filter_Reject, 1, 1, Filter_Skip})}));
  Ref<Object> context = views[2];
  // the text "a", rejected; li b kept; "c" skipped
  parser->ParseWithContext(Input("a<li>b</li>c"), context, Action_InsertAfter);
  // Action_InsertAfter places li b at the end of ul's children, after the context li.
  EXPECT_EQ(DescribeTop(*doc), "ul(li(\"1\") li(\"b\")) p(\"end\")");
  const char* names[] = {"#document", "ul", "li", "#text", "p", "#text"};
  // The fragment's new and removed nodes must not move the earlier nodes: every old view still
  // names the same node.
  for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(S(views[static_cast<size_t>(i)]->NodeName()), names[i]) << i;
  EXPECT_EQ(S(views[5]->NodeValue()), "end");
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
}

}  // namespace
}  // namespace brindle::test
