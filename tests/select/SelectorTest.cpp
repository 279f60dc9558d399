// CSS selector queries: every kind of selector against one page read by the HTML5 reader, letter case under
// both readers, the members' scopes, refused selectors with their positions, and pages deep and wide enough to
// show a matcher that recurses or rescans.

#include "TestSupport.h"

#include <chrono>

namespace brindle::test {
namespace {

Ref<clsDocument> Html5(std::u16string_view markup) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Mode(ParserMode_Html5);
  return parser->ParseString(std::u16string(markup));
}

// The id attributes (or names, for elements without one) of the matches, space-separated.
std::string Ids(const Ref<clsNodeList>& list) {
  std::string out;
  for (int32_t i = 0; i <= list->Lenght(); ++i) {
    Ref<clsElement> e = list->Item(i);
    std::u16string id = e->GetAttribute(u"id");
    if (!out.empty()) out += ' ';
    out += S(id.empty() ? e->NodeName() : id);
  }
  return out;
}

constexpr std::u16string_view kPage =
    u"<!DOCTYPE html><html lang=en-GB><head><title id=t>T</title></head><body id=b>"
    u"<div id=d1 class='a b' title='Hello World' data-x=1>"
    u"<p id=p1 class=a lang=fr>one</p><p id=p2 class='b c'></p><span id=s1></span><p id=p3><!-- c --></p>"
    u"</div>"
    u"<div id=d2 class=B dir=RTL><ul id=u><li id=l1>a</li><li id=l2 class=x>b</li><li id=l3>c</li>"
    u"<li id=l4 class=x>d</li><li id=l5>e</li></ul>"
    u"<a id=a1 href=x.html hreflang=en-US>x</a><a id=a2 name=n>y</a><area id=r1 href=y>"
    u"</div>"
    u"<form id=f><input id=i1 type=checkbox checked><input id=i2 required placeholder=p>"
    u"<input id=i3 readonly value=v placeholder=q><textarea id=x1></textarea>"
    u"<select id=sel><option id=o1 selected>1</option><optgroup id=g disabled><option id=o2>2</option></optgroup>"
    u"</select>"
    u"<fieldset id=fs disabled><legend id=lg><input id=i4></legend><legend><input id=i5></legend>"
    u"<button id=bt>b</button></fieldset><div id=ce contenteditable><b id=ceb></b><i id=cef contenteditable=false>"
    u"</i></div><input id=i6 type=hidden required><input id=i7 type=date placeholder=d><input id=i8 placeholder=''>"
    u"</form>"
    u"<svg id=sv><foreignObject id=fo><p id=p4></p></foreignObject><rect id=re viewBox='0 0 1 1'/></svg>"
    u"</body></html>";

TEST(Selectors, EveryKindMatchesTheElementsBrowsersMatch) {
  Ref<clsDocument> doc = Html5(kPage);
  const struct {
    const char* selector;
    const char* ids;
  } cases[] = {
      // type, universal, id, class, lists (document order, once each)
      {"p", "p1 p2 p3 p4"},
      {"P", "p1 p2 p3 p4"},
      {"#p2", "p2"},
      {"#P2", ""},
      {".a", "d1 p1"},
      {".b.a", "d1"},
      {".B", "d2"},
      {"li, #p1, li.x", "p1 l1 l2 l3 l4 l5"},
      {"*|p", "p1 p2 p3 p4"},
      // attributes: operators, flags, values HTML compares without regard to case
      {"[title]", "d1"},
      {"[title='Hello World']", "d1"},
      {"[title='hello world']", ""},
      {"[title='hello world' i]", "d1"},
      {"[title~=World]", "d1"},
      {"[title~='']", ""},
      {"[hreflang|=en]", "a1"},
      {"[title^=Hell]", "d1"},
      {"[title$=rld]", "d1"},
      {"[title*='o W']", "d1"},
      {"[title^='']", ""},
      {"[dir=rtl]", "d2"},
      {"[dir=rtl s]", ""},
      {"[DATA-X]", "d1"},
      {"[data-x=\"1\"]", "d1"},
      // combinators
      {"div p", "p1 p2 p3"},
      {"body > div > p", "p1 p2 p3"},
      {"#p1 + p", "p2"},
      {"#p1 ~ p", "p2 p3"},
      {"#p1 ~ *", "p2 s1 p3"},
      {"li + li + li", "l3 l4 l5"},
      {"div ~ form input", "i1 i2 i3 i4 i5 i6 i7 i8"},
      {"html body div#d2 ul > li.x ~ li", "l3 l4 l5"},
      // structure and positions
      {":root", "html"},
      {"p:empty", "p2 p3 p4"},
      {"li:first-child", "l1"},
      {"li:last-child", "l5"},
      {"span:only-child", ""},
      {"title:only-child", "t"},
      {"li:nth-child(2n+1)", "l1 l3 l5"},
      {"li:nth-child(odd)", "l1 l3 l5"},
      {"li:nth-child(even)", "l2 l4"},
      {"li:nth-child(-n+2)", "l1 l2"},
      {"li:nth-child( 3 )", "l3"},
      {"li:nth-child(n+4)", "l4 l5"},
      {"li:nth-last-child(2)", "l4"},
      {"li:nth-child(2 of .x)", "l4"},
      {"li:nth-last-child(1 of :not(.x))", "l5"},
      {"#d1 > :first-of-type", "p1 s1"},
      {"#d1 > :last-of-type", "s1 p3"},
      {"#d1 > :only-of-type", "s1"},
      {"#d1 > p:nth-of-type(2)", "p2"},
      {"#d1 > p:nth-last-of-type(3)", "p1"},
      // logic
      {"li:not(.x)", "l1 l3 l5"},
      {"li:not(.x, #l1)", "l3 l5"},
      {"#d1 > :is(p, span):not(:empty)", "p1"},
      {":where(#u) > li:nth-child(1)", "l1"},
      {"div:has(> ul)", "d2"},
      {"div:has(li.x)", "d2"},
      {"li:has(+ li.x)", "l1 l3"},
      {"li:has(~ .x)", "l1 l2 l3"},
      {"div:has(p, a)", "d1 d2"},
      {"body > :has(> p:empty)", "d1"},
      {":is(div:has(.x)) a", "a1 a2"},
      {":has(+ span, > ul)", "p2 d2"},
      // :is() and :where() drop the items that do not parse and keep the others; :not() and :has() refuse them
      {":is(li.x, ::before, 1a, :frobnicate)", "l2 l4"},
      {":where(), :is(::before)", ""},
      {":is(p:has(:has(b)), span)", "s1"},
      {"div:has(:is(:has(p), .x))", "d2"},
      // the end of the text closes what is open
      {"li:not(.x", "l1 l3 l5"},
      {"[title='Hello World", "d1"},
      {"[hreflang|=en", "a1"},
      {"#d1 > :is(p, span", "p1 p2 s1 p3"},
      {"div:has(> ul", "d2"},
      {"p:lang(fr", "p1"},
      {"li:nth-child(2n+1 of :not(.x", "l1 l5"},
      // the attribute-based pseudo-classes
      {":link", "a1 r1"},
      {":any-link", "a1 r1"},
      {":checked", "i1 o1"},
      {":disabled", "g o2 fs i5 bt"},
      {"#f :enabled", "i1 i2 i3 x1 sel o1 i4 i6 i7 i8"},
      {":required", "i2"},
      {"input:optional", "i1 i3 i4 i5 i7 i8"},   // required never applies to hidden inputs
      {":read-write", "i2 x1 i4 ce ceb i7 i8"},  // an editing host and what it holds
      {"input:read-only", "i1 i3 i5 i6"},
      {"svg:read-only, svg :read-write", ""},  // neither applies outside HTML
      {":placeholder-shown", "i2"},            // not on dates, nor an empty placeholder
      {":hover, :focus, :visited", ""},
      {"p:lang(fr)", "p1"},
      {"a:lang(en)", "a1 a2"},
      {":lang(en-gb) > title", "t"},
      {"title:lang(fr)", ""},
      // foreign elements keep their letter case; HTML elements inside them are HTML again
      {"foreignObject", "fo"},
      {"foreignobject", ""},
      {"[viewBox]", "re"},
      {"[viewbox]", ""},
      {"foreignObject > P", "p4"},
      {"svg *", "fo p4 re"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(Ids(doc->QuerySelectorAll(U(c.selector))), c.ids);
  }
}

// Foreign content, languages and options: what a browser's HTML reader makes of them. The page has no language
// of its own above its elements but the one its metas give: each sets it in turn, and one that gives none (a
// list, white space alone) leaves it.
constexpr std::u16string_view kForeignPage =
    u"<!DOCTYPE html><html><head><meta http-equiv=content-language content=fr>"
    u"<meta http-equiv=Content-Language content=' de '><meta http-equiv=content-language content='en, fr'>"
    u"<meta http-equiv=content-language content='  '></head><body><p id=p0>x</p>"
    u"<div id=dx xml:lang=it><span id=sx lang=es-MX></span></div>"
    u"<svg id=sv><a id=sa xlink:href=#x><text id=st xml:lang=fr>t</text></a><a id=sb href=#y></a><a id=sc></a>"
    u"<g id=sg lang=es></g></svg><math id=ma lang=pt><mi id=mi></mi></math>"
    u"<select id=s1><option id=a1 selected>1<option id=a2 selected>2<option id=a3></select>"
    u"<select id=s2><option id=b1 disabled><optgroup disabled><option id=b2></optgroup><option id=b3><option id=b4>"
    u"</select><select id=s3 size=2><option id=c1></select><select id=s4 size=0><option id=d1></select>"
    u"<select id=s5 multiple><option id=e1 selected><option id=e2 selected><option id=e3></select>"
    u"<select id=s6><div><option id=f1></div><hr><datalist><option id=f2 selected></datalist></select>"
    u"</body></html>";

TEST(Selectors, NamespacesLanguagesLinksAndOptionsAnswerAsTheStandardsSay) {
  Ref<clsDocument> doc = Html5(kForeignPage);
  const struct {
    const char* selector;
    const char* ids;
  } cases[] = {
      // xml:lang in the XML namespace, lang on HTML and SVG elements; an HTML element's xml:lang is a plain
      // attribute and MathML's lang says nothing; the metas' language below all that
      {"#p0:lang(de), #dx:lang(de), #ma:lang(de), #mi:lang(de)", "p0 dx ma mi"},
      {":lang(it), :lang(pt), :lang(en)", ""},
      {":lang(es)", "sx sg"},
      {":lang(fr)", "st"},
      // attribute selectors without a namespace take attributes in none; *| takes any, | none
      {"[xml\\:lang]", "dx"},
      {"[*|lang]", "sx st sg ma"},
      {"[lang]", "sx sg ma"},
      {"[*|href]", "sa sb"},
      {"[xlink\\:href], [*|xlink\\:href]", ""},
      {"[href], [|href]", "sb"},
      // every element of this reader is in a namespace
      {"|a, |*", ""},
      {"*|a", "sa sb sc"},
      // SVG links
      {":link", "sa sb"},
      {"svg :any-link", "sa sb"},
      // a select without multiple keeps its last selected option, or selects its first one that is not
      // disabled when it shows one line; its list leaves out what lies in a datalist
      {"option:checked", "a2 b3 e1 e2 f1 f2"},
      {"option:disabled", "b1 b2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(Ids(doc->QuerySelectorAll(U(c.selector))), c.ids);
  }
}

TEST(Selectors, TheShortcutsOfHasAgreeWithTheAnswerFromBelow) {
  // :has() of later siblings only, and of one compound below, are answered for a whole level or table at once;
  // the same question put so that it is answered from below for the whole tree must get the same elements.
  std::u16string page(kPage);
  for (int i = 0; i < 30; ++i) page += i % 3 ? u"<p class=x><b></b></p>" : u"<div><p class=x></p><i></i></div>";
  Ref<clsDocument> doc = Html5(page);
  const struct {
    const char* shortcut;
    const char* general;
  } cases[] = {
      {"li:has(+ li)", "li:has(+ li, > :not(*))"},
      {"li:has(~ .x)", "li:has(~ .x, > :not(*))"},
      {"*:has(+ p + p ~ div)", "*:has(+ p + p ~ div, > :not(*))"},
      {"p:has(~ div + p)", "p:has(~ div + p, > :not(*))"},
      {":has(~ :is(p, span):empty)", ":has(~ :is(p, span):empty, > :not(*))"},
      {"div:has(p)", "div:has(:is(p))"},
      {"div:has(.x, b)", "div:has(:is(.x), :is(b))"},
      {":has([href])", ":has(:is([href]))"},
      {"body :has(:empty)", "body :has(:is(:empty))"},
      {"body:has(:checked) :has(:required)", "body:has(:is(:checked)) :has(:is(:required))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortcut);
    const std::string found = Ids(doc->QuerySelectorAll(U(c.shortcut)));
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found, Ids(doc->QuerySelectorAll(U(c.general))));
  }
}

TEST(Selectors, TheForgivingReadersNamesMatchWithoutRegardToCase) {
  Ref<clsDocument> doc = Parse("<HTML><Body><DIV Class=K ID=x><P>a</P><p>b</p></DIV></Body></HTML>");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"div > p")), "P p");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"[class=K] > P:last-of-type")), "p");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"#x")), "x");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u":root > body")), "Body");
  // Nothing is in a namespace: a prefixed name is a plain name, and an attribute named xml:lang gives a language.
  Ref<clsDocument> svg = Parse("<svg id=s xml:lang=fr lang=de><a id=l xlink:href=x></a></svg>");
  EXPECT_EQ(Ids(svg->QuerySelectorAll(u"|svg, |a")), "s l");
  EXPECT_EQ(Ids(svg->QuerySelectorAll(u"[xlink\\:href]")), "l");
  EXPECT_EQ(Ids(svg->QuerySelectorAll(u"[*|xlink\\:href]")), "l");
  EXPECT_EQ(Ids(svg->QuerySelectorAll(u"[*|href], :link")), "");
  EXPECT_EQ(Ids(svg->QuerySelectorAll(u":lang(fr)")), "s l");
}

TEST(Selectors, ElementMembersAnswerWithinTheElementAndAboutIt) {
  Ref<clsDocument> doc = Html5(kPage);
  Ref<clsElement> d2 = doc->QuerySelector(u"#d2");
  ASSERT_TRUE(d2);
  // Selectors see the whole document: "body li" matches below d2 though body is above it.
  EXPECT_EQ(Ids(d2->QuerySelectorAll(u"body li:first-child, a")), "l1 a1 a2");
  EXPECT_EQ(Ids(d2->QuerySelectorAll(u"div")), "");  // never the element itself
  EXPECT_EQ(Ids(d2->QuerySelectorAll(u":scope > *")), "u a1 a2 r1");
  EXPECT_EQ(S(d2->QuerySelector(u"li.x")->GetAttribute(u"id")), "l2");
  EXPECT_FALSE(d2->QuerySelector(u"p"));
  EXPECT_FALSE(doc->QuerySelector(u"blink"));
  Ref<clsElement> l4 = doc->QuerySelector(u"#l4");
  EXPECT_TRUE(l4->Matches(u"ul > li.x:nth-child(4)"));
  EXPECT_TRUE(l4->Matches(u":scope"));
  EXPECT_FALSE(l4->Matches(u"li:first-child"));
  EXPECT_EQ(S(l4->Closest(u"div")->GetAttribute(u"id")), "d2");
  EXPECT_EQ(S(l4->Closest(u"li")->GetAttribute(u"id")), "l4");
  EXPECT_EQ(S(l4->Closest(u":has(> a)")->GetAttribute(u"id")), "d2");
  EXPECT_FALSE(l4->Closest(u"p"));
  EXPECT_FALSE(doc->GetElementByIndex(0)->Matches(u"*"));  // the document node is no element
  // A text node answers too.
  EXPECT_EQ(S(doc->QuerySelector(u"#l1")->FirstChild()->Closest(u"ul")->GetAttribute(u"id")), "u");
  // A compiled selector is kept and matched against other documents.
  const Selector items(u"li:nth-child(odd)");
  EXPECT_EQ(doc->QuerySelectorAll(items)->Lenght(), 2);
  EXPECT_EQ(Html5(u"<li><li>")->QuerySelectorAll(items)->Lenght(), 0);
  EXPECT_EQ(items.Text(), u"li:nth-child(odd)");
}

TEST(Selectors, ParentlessElementsAndTemplatesAreQueriedAsBrowsersDo) {
  Ref<clsDocument> doc = Html5(u"<template><p id=in></p></template><p id=out></p>");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"p")), "out");  // template contents are not entered
  Ref<clsElement> loose = doc->CreateElement(u"div");
  Ref<clsElement> child = doc->CreateElement(u"b");
  loose->AppendChild(child);
  EXPECT_EQ(Ids(loose->QuerySelectorAll(u"div > b")), "b");
  EXPECT_FALSE(loose->Matches(u":root"));
  EXPECT_TRUE(child->Matches(u"div b:only-child"));
}

TEST(Selectors, TextThatIsNoSelectorIsRefusedWithWhereAndWhat) {
  Ref<clsDocument> doc = Html5(u"<p>");
  const struct {
    const char* selector;
    const char* description;
  } cases[] = {
      {"", "Selector: at 1, expected a selector"},
      {"p,", "Selector: at 3, expected a selector"},
      {"p..a", "Selector: at 3, expected a name after '.'"},
      {"#", "Selector: at 2, expected a name after '#'"},
      {"p q r)", "Selector: at 6, expected ',' or the end of the selector"},
      {"[a=]", "Selector: at 4, expected a name or a quoted string as the attribute value"},
      {"[a=b c]", "Selector: at 6, expected ']' or the flag i or s after the value"},
      {"[a!=b]", "Selector: at 3, expected ']' or an operator (=, ~=, |=, ^=, $=, *=) after the attribute name"},
      {"[a=", "Selector: at 4, expected a name or a quoted string as the attribute value"},
      {"a >", "Selector: at 4, expected a selector"},
      {"a > > b", "Selector: at 5, expected a selector"},
      {":nth-child(2n+)", "Selector: at 15, expected a number after the sign in An+B"},
      {":nth-child(foo)", "Selector: at 12, expected An+B, odd or even"},
      {":nth-of-type(1 of p)", "Selector: at 16, expected ')' after An+B"},
      {":is(p))", "Selector: at 7, expected ',' or the end of the selector"},
      {":not(p,)", "Selector: at 8, expected a selector"},
      {":has(p, ::before)", "Selector: at 10, pseudo-elements select no element"},
      {":frobnicate", "Selector: at 2, expected a known pseudo-class, not :frobnicate"},
      {"p::before", "Selector: at 3, pseudo-elements select no element"},
      {"p:after", "Selector: at 3, pseudo-elements select no element"},
      {":has(:has(p))", "Selector: at 7, :has() may not be nested in :has()"},
      {"svg|rect", "Selector: at 4, namespace prefixes are not declared here (only *| and | may be used)"},
      {"[xlink|href]", "Selector: at 7, namespace prefixes are not declared here (only *| and | may be used)"},
      {"[a='x\ny']", "Selector: at 6, expected the string's closing quote before the line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(ErrorOf([&] { doc->QuerySelectorAll(U(c.selector)); }), 5);
    EXPECT_EQ(DescriptionOf([&] { Selector s(U(c.selector)); }), c.description);
  }
  std::u16string deep;
  for (int i = 0; i < 100; ++i) deep += u":is(";
  EXPECT_EQ(ErrorOf([&] { Selector s(deep + u"p"); }), 5);
}

TEST(Selectors, EscapesAndCommentsReadAsCssReadsThem) {
  Ref<clsDocument> doc = Html5(u"<p id=1a class='x.y'></p><p id='a b' class=\u00e9t\u00e9></p>");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"#\\31 a")), "1a");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u".x\\.y")), "1a");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"#a\\ b")), "a b");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u".\\E9t\\E9")), "a b");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"p/* any */[class='\\x.y' ]")), "1a");
  EXPECT_EQ(Ids(doc->QuerySelectorAll(u"p:NTH-CHILD(2N+0)")), "a b");
}

// A page `depth` elements deep.
std::u16string Deep(size_t depth) {
  std::u16string page;
  for (size_t i = 0; i < depth; ++i) page += u"<div>";
  page += u"<p>x</p>";
  for (size_t i = 0; i < depth; ++i) page += u"</div>";
  return page;
}

TEST(Selectors, DeepAndWidePagesNeitherRecurseNorRescan) {
  // A chain deeper than any call stack could follow (select_bench goes to a million): descendant combinators cost
  // no walk up, and nothing recurses.
  constexpr int kDepth = 300000;
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsDocument> deep = parser->ParseString(Deep(kDepth));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(deep->QuerySelectorAll(u"div div")->Lenght(), kDepth - 2);
  EXPECT_EQ(deep->QuerySelectorAll(u"div:has(p)")->Lenght(), kDepth - 1);
  EXPECT_TRUE(deep->QuerySelector(u"p")->Matches(u"div > p:only-child"));
  EXPECT_EQ(S(deep->QuerySelector(u"p")->Closest(u"div:has(> p)")->NodeName()), "div");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30.0);

  // Wide: positions from the end and of a type come from one pass over the siblings.
  std::u16string wide = u"<ul>";
  for (int i = 0; i < 200000; ++i) wide += i % 2 ? u"<li></li>" : u"<b></b>";
  Ref<clsDocument> w = parser->ParseString(wide);
  EXPECT_EQ(w->QuerySelectorAll(u"li:nth-last-child(2n+1)")->Lenght(), 100000 - 1);
  EXPECT_EQ(w->QuerySelectorAll(u"b:nth-last-of-type(3)")->Lenght(), 0);
  EXPECT_EQ(w->QuerySelectorAll(u"li:nth-last-child(1 of b ~ li)")->Lenght(), 0);
  EXPECT_EQ(w->QuerySelectorAll(u"b + li ~ b:last-of-type")->Lenght(), 0);
}

TEST(Selectors, HasOfChainsAndOfNestedListsStaysLinearOnDeepPages) {
  // n nested <div>, at the bottom an empty <div> and a <span class=x>: a search below each <div> for these walks to
  // the bottom, so an answer that is not worked out from below shows as n squared. Times are compared at n and 8n,
  // each the best of a few runs, with room for a noisy machine (twice the linear ratio and 50 ms): a square costs
  // 64 times as much (34 times measured, on a busy machine).
  const auto page = [](size_t n) {
    std::string markup;
    for (size_t i = 0; i < n; ++i) markup += "<div>";
    markup += "<div></div><span class=x></span>";
    for (size_t i = 0; i < n; ++i) markup += "</div>";
    return markup;
  };
  constexpr int32_t kSmall = 2000, kFactor = 8;
  Ref<clsDocument> small = Parse(page(kSmall)), large = Parse(page(kSmall * kFactor));
  const auto best = [](const Ref<clsDocument>& doc, std::u16string_view selector, int32_t& found) {
    double seconds = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto started = std::chrono::steady_clock::now();
      found = doc->QuerySelectorAll(selector)->Lenght() + 1;
      seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    return seconds;
  };
  const struct {
    const char16_t* selector;
    int32_t missing;  // of the n <div> around the bottom, how many do not match (-1: none matches)
  } cases[] = {
      {u":has(.x:not(.y))", 0}, {u":has(:not(div))", 0}, {u":has(:where(.y))", -1},
      {u":has(div > span)", 1}, {u":has(div span)", 1},  {u":has(div + span)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.selector));
    int32_t foundSmall = 0, foundLarge = 0;
    const double tSmall = best(small, c.selector, foundSmall);
    const double tLarge = best(large, c.selector, foundLarge);
    EXPECT_EQ(foundSmall, c.missing < 0 ? 0 : kSmall - c.missing);
    EXPECT_EQ(foundLarge, c.missing < 0 ? 0 : kSmall * kFactor - c.missing);
    EXPECT_LT(tLarge, 2 * kFactor * tSmall + 0.05) << "n: " << tSmall << " s, " << kFactor << "n: " << tLarge << " s";
  }
}

}  // namespace
}  // namespace brindle::test
