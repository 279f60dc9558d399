// The parser's HTML5 mode: every parse operation reads with the HTML5 reader when asked, fragments take their
// context from the element they go into, scripting and parse errors are honoured, and the forgiving reader stays
// the default.

#include "TestSupport.h"

#include <filesystem>
#include <fstream>

namespace brindle::test {
namespace {

using namespace std::string_view_literals;  // the sources hold NUL characters

Ref<clsParser> Html5Parser() {
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Mode(ParserMode_Html5);
  return parser;
}

Ref<clsLSInput> Input(std::u16string_view markup) {
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  input->StringData(std::u16string(markup));
  return input;
}

// The first element named `name` (letter case ignored) in document order.
Ref<clsElement> First(clsDocument& doc, std::u16string_view name) { return doc.GetElementsByTagName(name)->Item(0); }

constexpr std::u16string_view kSource = u"<title>t</title><p>a<table><td>b</table>c&amp;\u00e9";
constexpr std::u16string_view kDump =
    u"| <html>\n|   <head>\n|     <title>\n|       \"t\"\n|   <body>\n|     <p>\n|       \"a\"\n"
    u"|       <table>\n|         <tbody>\n|           <tr>\n|             <td>\n|               \"b\"\n"
    u"|       \"c&\u00e9\"\n";

TEST(Html5Mode, TheForgivingReaderStaysTheDefaultAndModeTakesOnlyItsValues) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  EXPECT_EQ(parser->Mode(), ParserMode_Forgiving);
  EXPECT_FALSE(parser->Scripting());
  EXPECT_FALSE(parser->CollectErrors());
  EXPECT_NE(parser->ParseString(kSource)->TreeDump(), kDump);
  EXPECT_EQ(ErrorOf([&] { parser->Mode(2); }), 5);
  EXPECT_EQ(ErrorOf([&] { parser->Mode(-1); }), 5);
  EXPECT_EQ(parser->Mode(), ParserMode_Forgiving);
}

TEST(Html5Mode, EveryWholeDocumentParseReadsTheStandardsTree) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("brindle-html5-mode-" + std::to_string(::getpid()) + ".html");
  std::ofstream(file, std::ios::binary) << S(kSource);
  Ref<clsParser> parser = Html5Parser();
  Ref<Object> documentContext = MakeRef<clsImplementation>()->CreateDocument({}, {}, nullptr);
  const struct {
    const char* how;
    std::function<Ref<clsDocument>()> parse;
  } cases[] = {
      {"ParseString", [&] { return parser->ParseString(kSource); }},
      {"ParseBytes", [&] { return parser->ParseBytes(S(kSource)); }},
      {"Parse", [&] { return parser->Parse(Input(kSource)); }},
      {"ParseURI", [&] { return parser->ParseURI(U(file.string())); }},
      {"ParseWithContext on a document",
       [&] { return parser->ParseWithContext(Input(kSource), documentContext, Action_ReplaceChildren); }},
  };
  for (const auto& c : cases) {
    Ref<clsDocument> doc = c.parse();
    ASSERT_TRUE(doc) << c.how;
    EXPECT_EQ(doc->TreeDump(), kDump) << c.how;
    EXPECT_FALSE(parser->Busy()) << c.how;
    // The tree is the document's own: views, queries and the writer see it.
    EXPECT_EQ(doc->Title(), u"t") << c.how;
    WriteOptions html5;
    html5.Html5 = true;
    EXPECT_EQ(doc->DocumentElement()->OuterHTML(html5),
              u"<html><head><title>t</title></head><body><p>a<table><tbody><tr><td>b</td></tr></tbody></table>"
              u"c&amp;\u00e9</p></body></html>")
        << c.how;
  }
  std::filesystem::remove(file);
}

TEST(Html5Mode, TheDocumentTypeHasTheDoctypesIdentifiers) {
  Ref<clsParser> parser = Html5Parser();
  const struct {
    std::u16string_view source, name, publicId, systemId;
  } cases[] = {
      {u"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01//EN' 'http://www.w3.org/TR/html4/strict.dtd'>", u"html",
       u"-//W3C//DTD HTML 4.01//EN", u"http://www.w3.org/TR/html4/strict.dtd"},
      {u"<!doctype HTML system \"about:legacy-compat\">", u"html", u"", u"about:legacy-compat"},
      {u"<!DOCTYPE html>", u"html", u"", u""},
  };
  for (const auto& c : cases) {
    const Ref<clsDocumentType> type = parser->ParseString(c.source)->DocType();
    EXPECT_EQ(type->Name(), c.name) << S(c.source);
    EXPECT_EQ(type->PublicId(), c.publicId) << S(c.source);
    EXPECT_EQ(type->SystemId(), c.systemId) << S(c.source);
  }
}

TEST(Html5Mode, ScriptingDecidesHowNoscriptIsRead) {
  Ref<clsParser> parser = Html5Parser();
  const std::u16string_view source = u"<body><noscript><b>x</b></noscript>";
  EXPECT_NE(parser->ParseString(source)->TreeDump().find(u"<b>"), std::u16string::npos);
  parser->Scripting(true);
  EXPECT_NE(parser->ParseString(source)->TreeDump().find(u"\"<b>x</b>\""), std::u16string::npos);
}

TEST(Html5Mode, ParseErrorsAreCollectedOnlyWhenAskedAndBelongToTheLastParse) {
  Ref<clsParser> parser = Html5Parser();
  const std::u16string_view source = u"<!DOCTYPE html>\n<p>\n  a\u0000</p>"sv;  // a NUL character in text
  Ref<clsDocument> quiet = parser->ParseString(source);
  EXPECT_TRUE(quiet->ParseErrors().empty());

  parser->CollectErrors(true);
  Ref<clsDocument> doc = parser->ParseString(source);
  // The tokenizer reports the character, and the tree builder that it drops it.
  ASSERT_EQ(doc->ParseErrorCount(), 2);
  EXPECT_EQ(doc->ParseErrors()[0].Name, u"unexpected-null-character");
  EXPECT_EQ(doc->ParseErrors()[0].Line, 3);
  EXPECT_EQ(doc->ParseErrors()[0].Column, 4);
  EXPECT_EQ(doc->ParseErrorText(), u"3:4: unexpected-null-character\n3:4: ignored-null-character\n");

  // A parse into the same document replaces the list; the forgiving reader collects none.
  Ref<Object> body = First(*doc, u"body");
  parser->ParseWithContext(Input(u"ok"), body, Action_AppendAsChildren);
  EXPECT_EQ(doc->ParseErrorCount(), 0);
  parser->ParseWithContext(Input(u"<p>\u0000"sv), body, Action_AppendAsChildren);
  EXPECT_EQ(doc->ParseErrorCount(), 2);
  parser->Mode(ParserMode_Forgiving);
  parser->ParseWithContext(Input(u"<p>\u0000"sv), body, Action_AppendAsChildren);
  EXPECT_EQ(doc->ParseErrorCount(), 0);
}

// A template's contents hang beside the tree; every form of the writer writes them, and InnerHTML gives them.
TEST(Html5Mode, TemplateContentsAreWrittenInEveryForm) {
  Ref<clsParser> parser = Html5Parser();
  Ref<clsDocument> doc = parser->ParseString(u"<template id=t><p>x</p><template>y</template></template>");
  Ref<clsElement> t = First(*doc, u"template");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->ChildNodes()->Lenght(), -1);  // the contents are no children
  WriteOptions html5;
  html5.Html5 = true;
  WriteOptions browser;
  browser.BrowserCompatible = true;
  EXPECT_EQ(t->OuterHTML(), u"<template id=\"t\"><p>x</p><template>y</template></template>");
  EXPECT_EQ(t->OuterHTML(browser), u"<template id=\"t\"><p>x</p><template>y</template></template>");
  EXPECT_EQ(t->OuterHTML(html5), u"<template id=\"t\"><p>x</p><template>y</template></template>");
  EXPECT_EQ(t->InnerHTML(), u"<p>x</p><template>y</template>");
  EXPECT_EQ(t->InnerHTML(html5), u"<p>x</p><template>y</template>");
  // Children given to the template element itself follow the contents in the library's forms; the HTML5 form
  // writes the contents alone, as browsers do.
  t->AppendChild(doc->CreateElement(u"b"));
  EXPECT_EQ(t->InnerHTML(), u"<p>x</p><template>y</template><b />");
  EXPECT_EQ(t->InnerHTML(html5), u"<p>x</p><template>y</template>");
  // Templates nested deep are written without recursion.
  const std::u16string deep = [] {
    std::u16string s;
    for (int i = 0; i < 20000; ++i) s += u"<template>";
    return s + u"z";
  }();
  Ref<clsDocument> nested = parser->ParseString(deep);
  const std::u16string written = nested->GetElementByIndex(0)->OuterHTML();
  EXPECT_NE(written.find(u"<template><template>z</template></template>"), std::u16string::npos);
}

TEST(Html5Mode, TheOptionsAndTheErrorsAreReachedByName) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  CallByName(parser, u"Mode", CallKind::Let, {Variant(int32_t{ParserMode_Html5})});
  CallByName(parser, u"CollectErrors", CallKind::Let, {Variant(true)});
  CallByName(parser, u"Scripting", CallKind::Let, {Variant(true)});
  EXPECT_EQ(CallByName(parser, u"Mode", CallKind::Get).ToInt32(), ParserMode_Html5);
  EXPECT_TRUE(parser->CollectErrors());
  EXPECT_TRUE(parser->Scripting());
  const Ref<Object> doc =
      CallByName(parser, u"Parse", CallKind::Method, {Variant(Ref<Object>(Input(u"<p>\u0000<p a=1 a=2>"sv)))})
          .ToObject();
  EXPECT_EQ(CallByName(doc, u"ParseErrorCount", CallKind::Get).ToInt32(), 4);
  EXPECT_EQ(S(CallByName(doc, u"ParseErrorText", CallKind::Get).ToString()),
            "1:1: missing-doctype\n1:4: unexpected-null-character\n1:4: ignored-null-character\n"
            "1:13: duplicate-attribute\n");
  EXPECT_EQ(ErrorOf([&] { CallByName(parser, u"Mode", CallKind::Let, {Variant(int32_t{7})}); }), 5);
}

// The fragment's context is the element the nodes go into: the context for appending and replacing children,
// its parent for the sibling actions; the nodes around them stay as the forgiving reader leaves them.
TEST(Html5Mode, FragmentsTakeTheirContextFromTheElementTheyGoInto) {
  const struct {
    const char* what;
    std::u16string_view page;  // read with the HTML5 reader; the context is its element with id "c"
    std::u16string_view fragment;
    int32_t action;
    std::u16string_view expected;  // the dump of the context's parent's children
  } cases[] = {
      {"cells in a row", u"<table><tr id=c><td>old</td></tr></table>", u"<td>a</td>b<tr>", Action_AppendAsChildren,
       u"| <tr>\n|   id=\"c\"\n|   <td>\n|     \"old\"\n|   <td>\n|     \"a\"\n|   \"b\"\n"},
      {"text of a textarea", u"<textarea id=c>x</textarea>", u"<b>&amp;</b>", Action_ReplaceChildren,
       u"| <textarea>\n|   id=\"c\"\n|   \"<b>&</b>\"\n"},
      {"svg under svg", u"<svg><g id=c></g></svg>", u"<path/><foreignobject><p>", Action_AppendAsChildren,
       u"| <svg g>\n|   id=\"c\"\n|   <svg path>\n|   <svg foreignObject>\n|     <p>\n"},
      {"a row before a row", u"<table><tr><td id=c>1</td></tr></table>", u"<td>0", Action_InsertBefore,
       u"| <td>\n|   \"0\"\n| <td>\n|   id=\"c\"\n|   \"1\"\n"},
      {"after, in a paragraph", u"<p><b id=c>1</b></p>", u"<i>2", Action_InsertAfter,
       u"| <b>\n|   id=\"c\"\n|   \"1\"\n| <i>\n|   \"2\"\n"},
      {"replacing, in a list", u"<ul><li id=c>1</li></ul>", u"<li>a<li>b", Action_Replace,
       u"| <li>\n|   \"a\"\n| <li>\n|   \"b\"\n"},
  };
  for (const auto& c : cases) {
    Ref<clsParser> parser = Html5Parser();
    Ref<clsDocument> doc = parser->ParseString(c.page);
    Ref<clsElement> context;
    for (int32_t i = 0; i <= doc->ElementCount() && !context; ++i) {
      Ref<clsElement> e = doc->GetElementByIndex(i);
      if (e->NodeType() == DOMElement && e->HasAttribute(u"id") && e->GetAttribute(u"id") == u"c") context = e;
    }
    ASSERT_TRUE(context) << c.what;
    const int32_t parent = context->ParentNode()->NodeIndex();
    Ref<Object> arg = context;
    EXPECT_FALSE(parser->ParseWithContext(Input(c.fragment), arg, c.action)) << c.what;
    EXPECT_EQ(S(doc->TreeDump(parent)), S(c.expected)) << c.what;
  }
}

}  // namespace
}  // namespace brindle::test
