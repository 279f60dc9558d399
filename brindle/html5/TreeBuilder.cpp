/*
 * Builds a DOM tree in a NodeTable from the tokens of the HTML5 tokenizer it owns. The tokenizer
 * calls back into it as its sink, and each token passes through Dispatch, which sends it to
 * foreign-content rules or to the rules of the current insertion mode. A mode returns false when
 * the token must be run again in the mode it just switched to. Shared state sits in the builder
 * for one parse: the stack of open elements, whose entries carry links that answer scope questions
 * without a walk; the list of active formatting elements, with dead entries, per-marker segments
 * and an optional signature index; and a buffer for text that grows after its node is made. Each
 * public entry point makes a fresh builder and calls RunDocument or RunFragment once; Finish then
 * writes the buffered text and sorts the new errors.
 */
#include <brindle/html5/Tokenizer.h>
#include <brindle/html5/TreeBuilder.h>
#include <brindle/table/NodeType.h>
#include <brindle/text/DocumentType.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace brindle::html5 {

namespace {

// ---- tag names ----

// Every name the builder dispatches on, HTML and foreign; the builder works on these ids, never on strings.
// clang-format off
#define BRINDLE_HTML5_TAGS(X) \
  X(A, "a") X(Address, "address") X(AnnotationXml, "annotation-xml") X(Applet, "applet") \
  X(Area, "area") X(Article, "article") X(Aside, "aside") X(B, "b") X(Base, "base") \
  X(Basefont, "basefont") X(Bgsound, "bgsound") X(Big, "big") X(Blockquote, "blockquote") \
  X(Body, "body") X(Br, "br") X(Button, "button") X(Caption, "caption") X(Center, "center") \
  X(Code, "code") X(Col, "col") X(Colgroup, "colgroup") X(Dd, "dd") X(Desc, "desc") \
  X(Details, "details") X(Dialog, "dialog") X(Dir, "dir") X(Div, "div") X(Dl, "dl") X(Dt, "dt") \
  X(Em, "em") X(Embed, "embed") X(Fieldset, "fieldset") X(Figcaption, "figcaption") \
  X(Figure, "figure") X(Font, "font") X(Footer, "footer") X(ForeignObject, "foreignobject") \
  X(Form, "form") X(Frame, "frame") X(Frameset, "frameset") X(H1, "h1") X(H2, "h2") X(H3, "h3") \
  X(H4, "h4") X(H5, "h5") X(H6, "h6") X(Head, "head") X(Header, "header") X(Hgroup, "hgroup") \
  X(Hr, "hr") X(Html, "html") X(I, "i") X(Iframe, "iframe") X(Image, "image") X(Img, "img") \
  X(Input, "input") X(Keygen, "keygen") X(Label, "label") X(Legend, "legend") X(Li, "li") \
  X(Link, "link") X(Listing, "listing") X(Main, "main") X(Malignmark, "malignmark") \
  X(Marquee, "marquee") X(Math, "math") X(Menu, "menu") X(Meta, "meta") X(Mglyph, "mglyph") \
  X(Mi, "mi") X(Mn, "mn") X(Mo, "mo") X(Ms, "ms") X(Mtext, "mtext") X(Nav, "nav") X(Nobr, "nobr") \
  X(Noembed, "noembed") X(Noframes, "noframes") X(Noscript, "noscript") X(Object, "object") \
  X(Ol, "ol") X(Optgroup, "optgroup") X(Option, "option") X(P, "p") X(Param, "param") \
  X(Plaintext, "plaintext") X(Pre, "pre") X(Rb, "rb") X(Rp, "rp") X(Rt, "rt") X(Rtc, "rtc") \
  X(Ruby, "ruby") X(S, "s") X(Script, "script") X(Search, "search") X(Section, "section") \
  X(Select, "select") X(Small, "small") X(Source, "source") X(Span, "span") X(Strike, "strike") \
  X(Strong, "strong") X(Style, "style") X(Sub, "sub") X(Summary, "summary") X(Sup, "sup") \
  X(Svg, "svg") X(Table, "table") X(Tbody, "tbody") X(Td, "td") X(Template, "template") \
  X(Textarea, "textarea") X(Tfoot, "tfoot") X(Th, "th") X(Thead, "thead") X(Title, "title") \
  X(Tr, "tr") X(Track, "track") X(Tt, "tt") X(U, "u") X(Ul, "ul") X(Var, "var") X(Wbr, "wbr") \
  X(Xmp, "xmp")
// clang-format on

enum class Tag : uint16_t {
  // Id 0 stands for every name outside the list. It is also the empty mark of TagLookup's slots,
  // so no real tag may take this value.
  Unknown,
// Each list entry becomes one enumerator in list order, which keeps every Tag id equal to the
// index of its text in kTagNames.
#define BRINDLE_X(id, text) id,
  BRINDLE_HTML5_TAGS(BRINDLE_X)
#undef BRINDLE_X
      Count
};
// Includes Unknown, so arrays of this size can be indexed by any Tag but Count.
constexpr size_t kTagCount = static_cast<size_t>(Tag::Count);

// Index 0 is Unknown's empty text. Pasting u"" in front of each narrow literal makes it a char16_t
// literal.
constexpr std::u16string_view kTagNames[] = {u"",
#define BRINDLE_X(id, text) u"" text,
                                             BRINDLE_HTML5_TAGS(BRINDLE_X)
#undef BRINDLE_X
};

// A hash table of the names, built once: the length and the first and last units pick a slot.
class TagLookup {
 public:
  // Puts each real name, from id 1 up, into its home slot or the next free one after it. There are
  // far fewer names than the 512 slots, so every probe run stays short.
  TagLookup() {
    for (size_t i = 1; i < kTagCount; ++i) {
      size_t s = Slot(kTagNames[i]);
      while (slots_[s] != 0) s = (s + 1) & kMask;
      slots_[s] = static_cast<uint16_t>(i);
    }
  }
  Tag Find(std::u16string_view name) const noexcept {
    // The longest name in the list, "annotation-xml", has 14 units, so longer names cannot match
    // and are turned away without hashing. The empty name is also excluded because Slot reads its
    // first unit. A longer tag added to the list needs this limit raised.
    if (name.empty() || name.size() > 14) return Tag::Unknown;
    // Probes from the home slot until an empty slot (0); every name was placed on such a run.
    for (size_t s = Slot(name); slots_[s] != 0; s = (s + 1) & kMask) {
      if (kTagNames[slots_[s]] == name) return static_cast<Tag>(slots_[s]);
    }
    return Tag::Unknown;
  }

 private:
  static constexpr size_t kMask = 511;
  // Mixes the length with the first, second and last units. For "p": 1*131 + 112*31 + 112*7 =
  // 4387, and 4387 & 511 = 291.
  static size_t Slot(std::u16string_view n) noexcept {
    return (n.size() * 131 + n[0] * 31 + n[n.size() - 1] * 7 + (n.size() > 1 ? n[1] * 3 : 0)) & kMask;
  }
  std::array<uint16_t, kMask + 1> slots_{};
};

// Built on the first call, once per process; C++ makes the initialization of a function-local
// static run only once even under threads.
const TagLookup& Tags() {
  static const TagLookup lookup;
  return lookup;
}

// Properties of HTML elements by tag.
enum : uint32_t {
  // Flags of each HTML tag, combined by bit. kSpecial marks the elements that stop an end tag of
  // another name and that can be the adoption agency's furthest block.
  kSpecial = 1,
  kFormatting = 2,
  kImplied = 4,          // closed by "generate implied end tags"
  kImpliedThorough = 8,  // closed by the thorough variant as well
  kScope = 16,           // bounds the default scope (and all but the table scope)
  // Set together with kScope for the common bounds; ol and ul add only this one.
  kListScope = 32,
  kButtonScope = 64,
  kTableScope = 128,
  // Set for h1 to h6, so an end tag of any heading can close any other heading.
  kHeading = 256,
};

// Runs once, during static initialization. A tag may belong to several groups, and each group ORs
// in its flags.
std::array<uint32_t, kTagCount> MakeProperties() {
  std::array<uint32_t, kTagCount> p{};
  for (Tag t :
       {Tag::Address, Tag::Applet,     Tag::Area,     Tag::Article,    Tag::Aside,     Tag::Base,     Tag::Basefont,
        Tag::Bgsound, Tag::Blockquote, Tag::Body,     Tag::Br,         Tag::Button,    Tag::Caption,  Tag::Center,
        Tag::Col,     Tag::Colgroup,   Tag::Dd,       Tag::Details,    Tag::Dir,       Tag::Div,      Tag::Dl,
        Tag::Dt,      Tag::Embed,      Tag::Fieldset, Tag::Figcaption, Tag::Figure,    Tag::Footer,   Tag::Form,
        Tag::Frame,   Tag::Frameset,   Tag::H1,       Tag::H2,         Tag::H3,        Tag::H4,       Tag::H5,
        Tag::H6,      Tag::Head,       Tag::Header,   Tag::Hgroup,     Tag::Hr,        Tag::Html,     Tag::Iframe,
        Tag::Img,     Tag::Input,      Tag::Keygen,   Tag::Li,         Tag::Link,      Tag::Listing,  Tag::Main,
        Tag::Marquee, Tag::Menu,       Tag::Meta,     Tag::Nav,        Tag::Noembed,   Tag::Noframes, Tag::Noscript,
        Tag::Object,  Tag::Ol,         Tag::P,        Tag::Param,      Tag::Plaintext, Tag::Pre,      Tag::Script,
        Tag::Search,  Tag::Section,    Tag::Select,   Tag::Source,     Tag::Style,     Tag::Summary,  Tag::Table,
        Tag::Tbody,   Tag::Td,         Tag::Template, Tag::Textarea,   Tag::Tfoot,     Tag::Th,       Tag::Thead,
        Tag::Title,   Tag::Tr,         Tag::Track,    Tag::Ul,         Tag::Wbr,       Tag::Xmp})
    p[static_cast<size_t>(t)] |= kSpecial;
  for (Tag t : {Tag::A, Tag::B, Tag::Big, Tag::Code, Tag::Em, Tag::Font, Tag::I, Tag::Nobr, Tag::S, Tag::Small,
                Tag::Strike, Tag::Strong, Tag::Tt, Tag::U})
    p[static_cast<size_t>(t)] |= kFormatting;
  // These get both flags, since the thorough closing closes everything the plain one does and
  // more.
  for (Tag t : {Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option, Tag::P, Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc})
    p[static_cast<size_t>(t)] |= kImplied | kImpliedThorough;
  // Table parts are closed only by the thorough variant.
  for (Tag t : {Tag::Caption, Tag::Colgroup, Tag::Tbody, Tag::Td, Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr})
    p[static_cast<size_t>(t)] |= kImpliedThorough;
  // select is a bound since the standard's customizable select: what is opened outside a select is not closed from
  // inside it (<p><select><div>, <div><select></div>).
  for (Tag t : {Tag::Applet, Tag::Caption, Tag::Html, Tag::Table, Tag::Td, Tag::Th, Tag::Marquee, Tag::Object,
                Tag::Select, Tag::Template})
    p[static_cast<size_t>(t)] |= kScope | kListScope | kButtonScope;
  // ol and ul bound the list scope alone, which is how an li outside a nested list is kept from
  // being closed.
  for (Tag t : {Tag::Ol, Tag::Ul}) p[static_cast<size_t>(t)] |= kListScope;
  // Only the button scope stops at a button, as a <p> inside a button shows.
  p[static_cast<size_t>(Tag::Button)] |= kButtonScope;
  // The table scope is narrower than the others: only html, table and template bound it.
  for (Tag t : {Tag::Html, Tag::Table, Tag::Template}) p[static_cast<size_t>(t)] |= kTableScope;
  for (Tag t : {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6}) p[static_cast<size_t>(t)] |= kHeading;
  return p;
}

// Defined before kBoundMasks in this file, so it is filled before MakeBoundMasks reads it.
const std::array<uint32_t, kTagCount> kProperties = MakeProperties();

uint32_t Props(Tag t) noexcept { return kProperties[static_cast<size_t>(t)]; }

// The namespace codes stored in each node. RunFragment casts ElementNamespace straight to these,
// so the two must agree in value.
constexpr uint8_t kHtml = 0, kSvg = 1, kMathMl = 2;

// SVG element names that the tokenizer has lowercased.
constexpr std::pair<std::u16string_view, std::u16string_view> kSvgTagNames[] = {
    {u"altglyph", u"altGlyph"},
    {u"altglyphdef", u"altGlyphDef"},
    {u"altglyphitem", u"altGlyphItem"},
    {u"animatecolor", u"animateColor"},
    {u"animatemotion", u"animateMotion"},
    {u"animatetransform", u"animateTransform"},
    {u"clippath", u"clipPath"},
    {u"feblend", u"feBlend"},
    {u"fecolormatrix", u"feColorMatrix"},
    {u"fecomponenttransfer", u"feComponentTransfer"},
    {u"fecomposite", u"feComposite"},
    {u"feconvolvematrix", u"feConvolveMatrix"},
    {u"fediffuselighting", u"feDiffuseLighting"},
    {u"fedisplacementmap", u"feDisplacementMap"},
    {u"fedistantlight", u"feDistantLight"},
    {u"fedropshadow", u"feDropShadow"},
    {u"feflood", u"feFlood"},
    {u"fefunca", u"feFuncA"},
    {u"fefuncb", u"feFuncB"},
    {u"fefuncg", u"feFuncG"},
    {u"fefuncr", u"feFuncR"},
    {u"fegaussianblur", u"feGaussianBlur"},
    {u"feimage", u"feImage"},
    {u"femerge", u"feMerge"},
    {u"femergenode", u"feMergeNode"},
    {u"femorphology", u"feMorphology"},
    {u"feoffset", u"feOffset"},
    {u"fepointlight", u"fePointLight"},
    {u"fespecularlighting", u"feSpecularLighting"},
    {u"fespotlight", u"feSpotLight"},
    {u"fetile", u"feTile"},
    {u"feturbulence", u"feTurbulence"},
    {u"foreignobject", u"foreignObject"},
    {u"glyphref", u"glyphRef"},
    {u"lineargradient", u"linearGradient"},
    {u"radialgradient", u"radialGradient"},
    {u"textpath", u"textPath"},
};

// The mixed-case SVG attribute names, keyed by the lowercase names the tokenizer gives; FindPair
// searches them in order.
constexpr std::pair<std::u16string_view, std::u16string_view> kSvgAttributeNames[] = {
    {u"attributename", u"attributeName"},
    {u"attributetype", u"attributeType"},
    {u"basefrequency", u"baseFrequency"},
    {u"baseprofile", u"baseProfile"},
    {u"calcmode", u"calcMode"},
    {u"clippathunits", u"clipPathUnits"},
    {u"diffuseconstant", u"diffuseConstant"},
    {u"edgemode", u"edgeMode"},
    {u"filterunits", u"filterUnits"},
    {u"glyphref", u"glyphRef"},
    {u"gradienttransform", u"gradientTransform"},
    {u"gradientunits", u"gradientUnits"},
    {u"kernelmatrix", u"kernelMatrix"},
    {u"kernelunitlength", u"kernelUnitLength"},
    {u"keypoints", u"keyPoints"},
    {u"keysplines", u"keySplines"},
    {u"keytimes", u"keyTimes"},
    {u"lengthadjust", u"lengthAdjust"},
    {u"limitingconeangle", u"limitingConeAngle"},
    {u"markerheight", u"markerHeight"},
    {u"markerunits", u"markerUnits"},
    {u"markerwidth", u"markerWidth"},
    {u"maskcontentunits", u"maskContentUnits"},
    {u"maskunits", u"maskUnits"},
    {u"numoctaves", u"numOctaves"},
    {u"pathlength", u"pathLength"},
    {u"patterncontentunits", u"patternContentUnits"},
    {u"patterntransform", u"patternTransform"},
    {u"patternunits", u"patternUnits"},
    {u"pointsatx", u"pointsAtX"},
    {u"pointsaty", u"pointsAtY"},
    {u"pointsatz", u"pointsAtZ"},
    {u"preservealpha", u"preserveAlpha"},
    {u"preserveaspectratio", u"preserveAspectRatio"},
    {u"primitiveunits", u"primitiveUnits"},
    {u"refx", u"refX"},
    {u"refy", u"refY"},
    {u"repeatcount", u"repeatCount"},
    {u"repeatdur", u"repeatDur"},
    {u"requiredextensions", u"requiredExtensions"},
    {u"requiredfeatures", u"requiredFeatures"},
    {u"specularconstant", u"specularConstant"},
    {u"specularexponent", u"specularExponent"},
    {u"spreadmethod", u"spreadMethod"},
    {u"startoffset", u"startOffset"},
    {u"stddeviation", u"stdDeviation"},
    {u"stitchtiles", u"stitchTiles"},
    {u"surfacescale", u"surfaceScale"},
    {u"systemlanguage", u"systemLanguage"},
    {u"tablevalues", u"tableValues"},
    {u"targetx", u"targetX"},
    {u"targety", u"targetY"},
    {u"textlength", u"textLength"},
    {u"viewbox", u"viewBox"},
    {u"viewtarget", u"viewTarget"},
    {u"xchannelselector", u"xChannelSelector"},
    {u"ychannelselector", u"yChannelSelector"},
    {u"zoomandpan", u"zoomAndPan"},
};

// The only attribute names that get a namespace, and only on foreign elements. AddAttributes looks
// here only for names that start with "xlink:" or "xml", which also covers "xmlns".
constexpr std::pair<std::u16string_view, AttributeNamespace> kForeignAttributes[] = {
    {u"xlink:actuate", AttributeNamespace::XLink}, {u"xlink:arcrole", AttributeNamespace::XLink},
    {u"xlink:href", AttributeNamespace::XLink},    {u"xlink:role", AttributeNamespace::XLink},
    {u"xlink:show", AttributeNamespace::XLink},    {u"xlink:title", AttributeNamespace::XLink},
    {u"xlink:type", AttributeNamespace::XLink},    {u"xml:lang", AttributeNamespace::Xml},
    {u"xml:space", AttributeNamespace::Xml},       {u"xmlns", AttributeNamespace::Xmlns},
    {u"xmlns:xlink", AttributeNamespace::Xmlns},
};

// A linear search over a small table. It returns an empty view when the name is absent, and
// callers read that as "no adjustment".
template <size_t N>
std::u16string_view FindPair(const std::pair<std::u16string_view, std::u16string_view> (&table)[N],
                             std::u16string_view name) noexcept {
  for (const auto& [from, to] : table) {
    if (from == name) return to;
  }
  return {};
}

// HTML white space: space, LF, tab, FF and CR, without vertical tab.
bool IsSpace(char16_t c) noexcept { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\f' || c == u'\r'; }

// The subtraction wraps for units below 'A', so one unsigned test checks the range A to Z. '@'
// (0x40) gives 0xFFFF, which is not below 26 and is left unchanged.
char16_t Lower(char16_t c) noexcept {
  return static_cast<char16_t>(c - u'A') < 26u ? static_cast<char16_t>(c + 32) : c;
}

// Folds ASCII letters only, which is enough for the encodings and type values it compares.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The insertion modes; Step picks the rules of one by this value.
enum class Mode : uint8_t {
  Initial,
  BeforeHtml,
  BeforeHead,
  InHead,
  InHeadNoscript,
  AfterHead,
  InBody,
  Text,
  InTable,
  InTableText,
  InCaption,
  InColumnGroup,
  InTableBody,
  InRow,
  InCell,
  InTemplate,
  AfterBody,
  InFrameset,
  AfterFrameset,
  AfterAfterBody,
  AfterAfterFrameset,
};

// The token kinds the builder handles. Eof is the default, so a Token left unset falls through the
// modes' end-of-file rules.
enum class Kind : uint8_t { Characters, StartTag, EndTag, Comment, Doctype, Eof };

// The parse errors of tree construction, one for each kind of fault; kTreeErrorNames holds their names.
enum class TreeError : uint8_t {
  // Their order must match kTreeErrorNames, which is indexed by this value.
  MissingDoctype,
  NonConformingDoctype,
  UnexpectedDoctype,
  UnexpectedStartTag,
  UnexpectedEndTag,
  UnexpectedText,
  IgnoredNullCharacter,
  StartTagClosesOpenElement,
  EndTagClosesOpenElements,
  MisnestedFormattingElement,
  FosterParenting,
  HtmlTagInForeignContent,
  NonVoidSelfClosingTag,
  EofWithOpenElements,
};

// The static_assert below checks only the count, so a reordering of either list goes unnoticed.
constexpr const char* kTreeErrorNames[] = {
    "missing-doctype",
    "non-conforming-doctype",
    "unexpected-doctype",
    "unexpected-start-tag",
    "unexpected-end-tag",
    "unexpected-text",
    "ignored-null-character",
    "start-tag-closes-open-element",
    "end-tag-closes-open-elements",
    "misnested-formatting-element",
    "foster-parenting",
    "html-tag-in-foreign-content",
    "non-void-html-element-start-tag-with-trailing-solidus",
    "eof-with-open-elements",
};
static_assert(std::size(kTreeErrorNames) == static_cast<size_t>(TreeError::EofWithOpenElements) + 1);

// The token being processed, with its tag interned.
struct Token {
  // Tokens made inside the builder (a synthetic head, body, tbody and so on) carry no TagToken, so
  // they have no attributes and are never self-closing.
  Kind kind = Kind::Eof;
  Tag tag = Tag::Unknown;
  // Null for text, comments, doctypes, end of file and synthetic tags; code that reads attributes
  // through it runs only for real start tags.
  const TagToken* t = nullptr;
  std::u16string_view text;  // characters, comment text, or the tag's name
  const DoctypeToken* doctype = nullptr;
  bool SelfClosing() const noexcept { return t && t->SelfClosing(); }
};

// The kinds of element that end a search down the stack of open elements: the four scopes, the special
// elements (an end tag of another name stops at them), those that stop the search for an open li, dd or dt (the
// special ones but address, div and p), and the HTML elements (where the search for a foreign end tag's element
// ends).
enum Bound : uint8_t { kBoundScope, kBoundList, kBoundButton, kBoundTable, kBoundSpecial, kBoundItem, kBoundHtml };
// Sizes Open::bound and the loops over kinds, so it must equal the number of Bound enumerators.
constexpr size_t kBoundCount = 7;

// For each HTML tag, one bit per kind of bound it is. Every HTML tag gets kBoundHtml. Table sets
// all seven bits; div is special but not an item bound, so it gets only kBoundSpecial and
// kBoundHtml.
std::array<uint32_t, kTagCount> MakeBoundMasks() {
  std::array<uint32_t, kTagCount> masks{};
  for (size_t t = 0; t < kTagCount; ++t) {
    const uint32_t p = kProperties[t];
    const Tag tag = static_cast<Tag>(t);
    // address, div and p are special yet do not stop the search for an open li, dd or dt.
    const bool item = (p & kSpecial) && tag != Tag::Address && tag != Tag::Div && tag != Tag::P;
    masks[t] = ((p & kScope) ? 1u << kBoundScope : 0u) | ((p & kListScope) ? 1u << kBoundList : 0u) |
               ((p & kButtonScope) ? 1u << kBoundButton : 0u) | ((p & kTableScope) ? 1u << kBoundTable : 0u) |
               ((p & kSpecial) ? 1u << kBoundSpecial : 0u) | (item ? 1u << kBoundItem : 0u) | 1u << kBoundHtml;
  }
  return masks;
}

// The kinds of bound each HTML element is, by tag.
const std::array<uint32_t, kTagCount> kBoundMasks = MakeBoundMasks();

// One entry of the stack of open elements. The links below and in bound are kept up to date by
// Push, Pop and Relink, never by hand.
struct Open {
  int32_t node;
  Tag tag;
  uint8_t ns;
  bool integration;  // an HTML integration point (annotation-xml with an HTML encoding, or SVG's three)
  // Where children of this entry are appended: a template's contents node, so markup inside a
  // template never lands in the template element itself.
  int32_t content;   // a template's contents record, else the node itself
  // The interned name that links the entries of one name, for elements the tag does not tell apart (HTML
  // elements of unknown names; foreign elements, by their name as the tokenizer gives it, in lowercase).
  const char16_t* key = nullptr;
  // Together with TopOf, this forms a chain of all entries of one tag or name, from the top down.
  int32_t below = 0;  // 1 + the index of the next entry down of the same tag or name; 0: none
  // For each kind of bound, 1 + the index of the nearest entry at or below this one that is one; 0: none.
  std::array<int32_t, kBoundCount> bound{};
};

// Both are negative, so they never equal a real node index.
constexpr int32_t kMarker = -1;
constexpr int32_t kGone = -2;  // a stack entry the adoption agency takes out

// Signature stays 0 while the segment the entry lies in is not indexed; IndexSegment computes it
// when indexing starts.
struct Formatting {
  int32_t node;  // kMarker for a marker
  Tag tag;
  uint64_t signature = 0;  // the hash of the element's tag and attributes
};

// The formatting tags, numbered for the counts of each after a marker.
constexpr Tag kFormattingTags[] = {Tag::A,    Tag::B, Tag::Big,   Tag::Code,   Tag::Em,     Tag::Font, Tag::I,
                                   Tag::Nobr, Tag::S, Tag::Small, Tag::Strike, Tag::Strong, Tag::Tt,   Tag::U};
// Fourteen tags; each segment keeps a count array of this size.
constexpr size_t kFormattingCount = std::size(kFormattingTags);

// A linear search giving the tag's place in kFormattingTags, the index into a segment's counts.
size_t FormattingSlot(Tag t) noexcept {
  for (size_t i = 0; i < kFormattingCount; ++i) {
    if (kFormattingTags[i] == t) return i;
  }
  return 0;
}

// std::hash of a string view. Its values differ between library implementations, so signatures are
// only compared within one parse.
uint64_t HashText(std::u16string_view s) noexcept { return std::hash<std::u16string_view>{}(s); }

// A list entry's key among those like it: the segment after a marker it lies in and its signature.
struct LikeKey {
  // The segment number keeps entries that look alike but lie after different markers apart, so
  // clearing one marker's entries never touches another's.
  uint64_t segment, signature;
  bool operator==(const LikeKey&) const = default;
};

// The living entries alike, in list order. Three fit in place, since no more than three alike stay in the list;
// more meet only where two signatures clash.
class Alike {
 public:
  // The three in-place slots are used until a fourth entry arrives; from then on `more_` holds all
  // of them and `n_` is 0, so begin and end choose by whether `more_` is empty.
  const int32_t* begin() const noexcept { return more_.empty() ? in_.data() : more_.data(); }
  const int32_t* end() const noexcept { return begin() + (more_.empty() ? n_ : more_.size()); }
  bool Empty() const noexcept { return begin() == end(); }
  // Inserts `node` before `before`, or last when `before` is not among them.
  void Insert(int32_t node, int32_t before) {
    // The in-place path. With in_ = {5, 9}, n_ = 2, Insert(7, 9) finds 9 at 1, shifts it to 2 and
    // gives {5, 7, 9}.
    if (more_.empty() && n_ < in_.size()) {
      size_t at = static_cast<size_t>(std::find(in_.begin(), in_.begin() + n_, before) - in_.begin());
      for (size_t i = n_; i > at; --i) in_[i] = in_[i - 1];
      in_[at] = node;
      ++n_;
      return;
    }
    // Spills the in-place entries into the vector once, and clears the in-place count so the two
    // stores never both hold entries.
    if (more_.empty()) {
      more_.assign(in_.begin(), in_.begin() + n_);
      n_ = 0;
    }
    // std::find returns end when `before` is absent (as -1 always is), so the node goes last.
    more_.insert(std::find(more_.begin(), more_.end(), before), node);
  }
  // Removes one node from the list of like entries, keeping the others in order.
  void Erase(int32_t node) {
    if (!more_.empty()) {
      more_.erase(std::find(more_.begin(), more_.end(), node));
      return;
    }
    const size_t at = static_cast<size_t>(std::find(in_.begin(), in_.begin() + n_, node) - in_.begin());
    // In the in-place store an absent node is ignored.
    if (at == n_) return;
    for (size_t i = at + 1; i < n_; ++i) in_[i - 1] = in_[i];
    --n_;
  }
  // Writes the copy into the place of `old`, keeping list order; `old` must be among the entries.
  void Replace(int32_t old, int32_t made) {
    int32_t* const b = more_.empty() ? in_.data() : more_.data();
    int32_t* const e = b + (more_.empty() ? n_ : more_.size());
    *std::find(b, e, old) = made;
  }

 private:
  std::array<int32_t, 3> in_{};
  uint8_t n_ = 0;
  std::vector<int32_t> more_;
};

// The living list entries alike, by key: open addressing with linear probing, at most half full, each slot
// holding its key and its entries. A lookup reads one slot, where a map of nodes reads a bucket and a chain of
// nodes that lie far apart once the list is long.
class LikeIndex {
 public:
  // The entries of `k`, or null.
  Alike* Find(const LikeKey& k) noexcept {
    // Nothing has been added yet: no slots to probe.
    if (slots_.empty()) return nullptr;
    // Ends at the first unused slot. The table is never more than half full, so such a slot always
    // exists.
    for (size_t i = Home(k);; i = (i + 1) & Mask()) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == k) return &s.alike;
    }
  }
  // The entries of `k`, none at first.
  Alike& operator[](const LikeKey& k) {
    // Grows before placing a new key whenever that key would make the table more than half full.
    // The first call grows the table from empty to 64 slots.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(k);
    for (; slots_[i].used; i = (i + 1) & Mask()) {
      if (slots_[i].key == k) return slots_[i].alike;
    }
    slots_[i].used = true;
    slots_[i].key = k;
    ++count_;
    return slots_[i].alike;
  }
  // Forgets `k` and its entries. The later slots of its run move back, so no lookup meets a gap.
  void Erase(const LikeKey& k) noexcept {
    // An empty table holds no key to forget.
    if (slots_.empty()) return;
    size_t hole = Home(k);
    for (; slots_[hole].used; hole = (hole + 1) & Mask()) {
      if (slots_[hole].key == k) break;
    }
    // The key was not present.
    if (!slots_[hole].used) return;
    slots_[hole] = Slot{};
    --count_;
    // Moves later members of the run back into the hole. With mask 63 and a hole at 10, an entry
    // at 12 whose home is 11 stays, since 1 < 2. One whose home is 9 moves into 10, since 3 >= 2,
    // and its old slot becomes the new hole.
    for (size_t j = (hole + 1) & Mask(); slots_[j].used; j = (j + 1) & Mask()) {
      // The slot at j may fill the hole when the hole lies on its way from its home.
      if (((j - Home(slots_[j].key)) & Mask()) >= ((j - hole) & Mask())) {
        slots_[hole] = std::move(slots_[j]);
        slots_[j] = Slot{};
        hole = j;
      }
    }
  }

 private:
  struct Slot {
    LikeKey key{};
    bool used = false;
    Alike alike;
  };
  size_t Mask() const noexcept { return slots_.size() - 1; }
  size_t Home(const LikeKey& k) const noexcept {
    // Mixes the segment into the signature by multiplication, then folds the high half into the
    // low before masking, so the low bits depend on all of them.
    uint64_t h = (k.signature ^ (k.segment * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
    return static_cast<size_t>(h ^ (h >> 32)) & Mask();
  }
  void Grow() {
    // Doubles the table (64 slots at least) and puts each used slot at its new home. Keys are
    // unique, so no comparison is needed while placing them.
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(64, slots_.size() * 2)));
    for (Slot& s : old) {
      if (!s.used) continue;
      size_t i = Home(s.key);
      while (slots_[i].used) i = (i + 1) & Mask();
      slots_[i] = std::move(s);
    }
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// The names a parse meets beyond the known tags (attribute names, unknown tags), each kept once in the arena:
// open addressing by a hash of their units, at most half full.
class InternedNames {
 public:
  // A multiplicative hash over the units, with a final shift-xor; Find, Add and Place all use it,
  // so it must not change during a parse.
  static uint32_t Hash(std::u16string_view name) noexcept {
    uint32_t h = 2166136261u;
    for (char16_t c : name) h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
  }
  size_t Size() const noexcept { return count_; }
  // The kept text of `name` (hash `h`), or null.
  const RecordText* Find(std::u16string_view name, uint32_t h) const noexcept {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask; slots_[i].used; i = (i + 1) & mask) {
      if (slots_[i].hash == h && slots_[i].text.View() == name) return &slots_[i].text;
    }
    return nullptr;
  }
  const RecordText* Find(std::u16string_view name) const noexcept { return Find(name, Hash(name)); }
  // Keeps `text`, whose hash is `h` and which Find does not hold yet.
  void Add(RecordText text, uint32_t h) {
    // Rehashes into a table of twice the size (64 at least) before this name would make it more
    // than half full.
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<Slot> grown(std::max<size_t>(64, slots_.size() * 2));
      for (const Slot& s : slots_) {
        if (s.used) Place(grown, s);
      }
      slots_.swap(grown);
    }
    Place(slots_, Slot{text, h, true});
    ++count_;
  }

 private:
  struct Slot {
    RecordText text;
    uint32_t hash = 0;
    bool used = false;
  };
  // Linear probing from the hash's home slot; the caller keeps free slots in the table.
  static void Place(std::vector<Slot>& slots, const Slot& s) noexcept {
    const size_t mask = slots.size() - 1;
    size_t i = s.hash & mask;
    while (slots[i].used) i = (i + 1) & mask;
    slots[i] = s;
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

class TreeBuilder {
 public:
  // Takes whether errors are collected once from the options, and notes how many errors the
  // caller's vector already held, so that Finish sorts only the ones this parse adds.
  TreeBuilder(NodeTable& nodes, const Html5Options& options)
      : nodes_(nodes), options_(options), tokenizer_(*this), arena_(nodes.Arena()) {
    textName_ = NodeTable::StaticText(u"#text");
    commentName_ = NodeTable::StaticText(u"#comment");
    errors_ = options.Errors != nullptr;
    if (errors_) errorsFrom_ = options.Errors->size();
    tokenizer_.ReportErrors(errors_);
    nodes_.Namespaced(true);  // what it makes has namespaces
  }

  Html5Result RunDocument(std::u16string_view text, int32_t document) {
    // Nodes numbered below base_ existed before the parse. The per-node marks in inStack_ and
    // inList_ are indexed by node - base_, so only nodes made here take room there.
    base_ = nodes_.ElementCount() + 1;
    // A guess at the node count: 800 units of text reserve 116 records.
    nodes_.ReserveRecords(static_cast<int64_t>(text.size() / 8 + 16));
    // A negative document asks for a new document node. Otherwise the tree is built under the
    // given one.
    document_ = document >= 0 ? document
                              : nodes_.AddNode(OwnedText::Share(NodeTable::StaticText(u"#document")), 0, -1,
                                               DOMDocument, true, OwnedText());
    // Every token reaches the builder through the callbacks below before Run returns.
    tokenizer_.Run(text);
    Finish();
    return {document_, quirks_};
  }

  std::vector<int32_t> RunFragment(int32_t parent, std::u16string_view text, const Html5Context& context) {
    base_ = nodes_.ElementCount() + 1;
    // Children the parent already had are left out of the result.
    const int32_t before = nodes_[parent].ChildCount();
    fragment_ = true;
    // HTML and MathML context names are looked up as given. SVG names are lowercased first,
    // because the tag list holds foreignobject in lowercase: a "foreignObject" context finds
    // Tag::ForeignObject.
    contextTag_ = context.Namespace == ElementNamespace::Html || context.Namespace == ElementNamespace::MathMl
                      ? Tags().Find(context.LocalName)
                      : Tags().Find(LowerCopy(context.LocalName));
    contextNs_ = static_cast<uint8_t>(context.Namespace);
    // Only the three SVG names are integration points as a context. A MathML annotation-xml
    // context is not treated as one here.
    contextIntegration_ = contextNs_ == kSvg &&
                          (contextTag_ == Tag::ForeignObject || contextTag_ == Tag::Desc || contextTag_ == Tag::Title);
    // Sets the tokenizer state the context element would have set had its start tag just been
    // read.
    if (contextNs_ == kHtml) {
      switch (contextTag_) {
        case Tag::Title:
        case Tag::Textarea: tokenizer_.SetState(State::Rcdata); break;
        case Tag::Style:
        case Tag::Xmp:
        case Tag::Iframe:
        case Tag::Noembed:
        case Tag::Noframes: tokenizer_.SetState(State::Rawtext); break;
        case Tag::Script: tokenizer_.SetState(State::ScriptData); break;
        case Tag::Noscript:
          // With scripting off, noscript content is read as markup.
          if (options_.Scripting) tokenizer_.SetState(State::Rawtext);
          break;
        case Tag::Plaintext: tokenizer_.SetState(State::Plaintext); break;
        default: break;
      }
    }
    // -1: no document node. Text is never placed at the document level, and Finish records no
    // change.
    document_ = -1;
    // The parent becomes the stack's root entry under the html tag, so scope checks,
    // ResetInsertionMode and the stack-clearing loops treat it as the root. AdjustedCurrent puts
    // the real context back where it matters.
    Push(parent, Tag::Html, kHtml);
    if (contextNs_ == kHtml && contextTag_ == Tag::Template) templateModes_.push_back(Mode::InTemplate);
    // kContextForm is not a node, but it makes form_ differ from -1, so a <form> start tag in a
    // form context is ignored as in a form.
    if (contextNs_ == kHtml && contextTag_ == Tag::Form) form_ = kContextForm;
    // Picks the first mode from the context, through the root entry.
    ResetInsertionMode();
    UpdateForeign();
    tokenizer_.Run(text);
    Finish();
    // std::min guards against the parent having fewer children than before; the rest are the nodes
    // this parse put there.
    const auto kids = nodes_[parent].Children();
    return std::vector<int32_t>(kids.begin() + std::min<int32_t>(before, static_cast<int32_t>(kids.size())),
                                kids.end());
  }

  // ---- the tokenizer's sink ----

  void Characters(std::u16string_view text) {
    // The LF right after <pre>, <listing> and <textarea> is dropped.
    if (skipNewline_) {
      // Cleared at the first token of any kind, so only a LF that comes first after the tag is
      // dropped.
      skipNewline_ = false;
      if (text[0] == u'\n') text.remove_prefix(1);
      if (text.empty()) return;
    }
    Token tok;
    tok.kind = Kind::Characters;
    tok.text = text;
    Dispatch(tok);
  }
  void StartTag(const TagToken& tag) {
    skipNewline_ = false;
    Token tok;
    tok.kind = Kind::StartTag;
    tok.t = &tag;
    tok.text = tag.Name();
    tok.tag = Tags().Find(tok.text);
    // Reset before each start tag. Foreign rules set it when they close the element because of
    // "/>", which stops the error below.
    acknowledged_ = false;
    Dispatch(tok);
    // Each tag can change the adjusted current node, which tells the tokenizer whether "<![CDATA["
    // opens a CDATA section.
    UpdateForeign();
    // A "/>" that no rule used, on an element that is not void, is an error; the element stays
    // open.
    if (tag.SelfClosing() && !acknowledged_ && !IsVoid(tok.tag)) Error(TreeError::NonVoidSelfClosingTag);
  }
  void EndTag(const TagToken& tag) {
    skipNewline_ = false;
    Token tok;
    tok.kind = Kind::EndTag;
    tok.t = &tag;
    tok.text = tag.Name();
    tok.tag = Tags().Find(tok.text);
    Dispatch(tok);
    UpdateForeign();
  }
  void Comment(std::u16string_view text) {
    skipNewline_ = false;
    Token tok;
    tok.kind = Kind::Comment;
    tok.text = text;
    Dispatch(tok);
  }
  void Doctype(const DoctypeToken& doctype) {
    skipNewline_ = false;
    Token tok;
    tok.kind = Kind::Doctype;
    tok.doctype = &doctype;
    Dispatch(tok);
  }
  void EndOfFile() {
    skipNewline_ = false;
    Token tok;
    tok.kind = Kind::Eof;
    Dispatch(tok);
  }
  // Tokenizer errors carry their own position and are appended as they come, even when errors_ is
  // off at the builder's level; Finish sorts them with the builder's own.
  void ParseError(ErrorCode code, uint32_t line, uint32_t column) {
    if (options_.Errors) options_.Errors->push_back({ErrorName(code), line, column});
  }

 private:
  // A parse error of tree construction, at the token being processed (at `at` when that is a unit of the input,
  // e.g. inside a text token). Off, it costs one predictable branch.
  void Error(TreeError error, const char16_t* at = nullptr) {
    // errors_ is fixed at construction, so collecting no errors costs only this test.
    if (errors_) [[unlikely]]
      ReportError(error, at);
  }
  // Where a text token's remaining units start, for its errors; other tokens are placed by the tokenizer.
  static const char16_t* TextAt(const Token& tok) noexcept {
    // Text tokens point into the input, so an error can be placed at the unit it concerns. Other
    // tokens pass null and take the tokenizer's position.
    return tok.kind == Kind::Characters ? tok.text.data() : nullptr;
  }
  // A token out of place, ignored or taken for another.
  void Unexpected(const Token& tok) {
    Error(tok.kind == Kind::StartTag ? TreeError::UnexpectedStartTag : TreeError::UnexpectedEndTag);
  }
  // A token that closes elements still open inside the one it closes.
  void ClosesOpen(const Token& tok) {
    Error(tok.kind == Kind::StartTag ? TreeError::StartTagClosesOpenElement : TreeError::EndTagClosesOpenElements);
  }
  // Whether an element is open that must be closed before the end of the body: any but dd, dt, li, optgroup,
  // option, p, rb, rp, rt, rtc, tbody, td, tfoot, th, thead, tr, body and html. Counted, not searched.
  bool MustCloseOpen() const noexcept {
    // Sums the counts of open HTML elements that may stay open. A stack larger than the sum holds
    // another element, foreign ones included, since open_ counts only HTML. For html, body, p, div
    // the sum is 3, the size 4, so it is true.
    size_t mayStay = 0;
    for (Tag t : {Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option, Tag::P, Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc,
                  Tag::Tbody, Tag::Td, Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr, Tag::Body, Tag::Html})
      mayStay += open_[static_cast<size_t>(t)];
    return stack_.size() > mayStay;
  }
  // Kept out of line so the rarely taken reporting path does not enlarge the paths of the token
  // handlers.
  [[gnu::noinline]] void ReportError(TreeError error, const char16_t* at) {
    uint32_t line = 0, column = 0;
    tokenizer_.LocateToken(at, line, column);
    options_.Errors->push_back({kTreeErrorNames[static_cast<size_t>(error)], line, column});
  }

  // Any negative value other than -1 would work; InBodyEnd treats a negative form_ as no form
  // node.
  static constexpr int32_t kContextForm = -2;

  // The elements that never have content, whose start tag may end in "/>".
  static bool IsVoid(Tag t) noexcept {
    switch (t) {
      case Tag::Area:
      case Tag::Base:
      case Tag::Basefont:
      case Tag::Bgsound:
      case Tag::Br:
      case Tag::Col:
      case Tag::Embed:
      case Tag::Frame:
      case Tag::Hr:
      case Tag::Image:
      case Tag::Img:
      case Tag::Input:
      case Tag::Keygen:
      case Tag::Link:
      case Tag::Meta:
      case Tag::Param:
      case Tag::Source:
      case Tag::Track:
      case Tag::Wbr: return true;
      default: return false;
    }
  }

  static std::u16string LowerCopy(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = Lower(c);
    return out;
  }

  void Finish() {
    // Written first, so the last text node that grew gets its value before the caller sees the
    // tree.
    FlushText();
    if (errors_) {
      // A text's errors come when the tokenizer hands the text over, after those it found in the tag that ends
      // it: put them back in the order of the input.
      std::stable_sort(options_.Errors->begin() + static_cast<std::ptrdiff_t>(errorsFrom_), options_.Errors->end(),
                       [](const Html5Error& a, const Html5Error& b) {
                         // Sorts by line, then column. Stable, so errors at the same place keep
                         // the order they were raised in.
                         return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
                       });
    }
    // Tells the table that the document changed; a fragment parse has no document node to record.
    if (document_ >= 0) nodes_.RecordChanged(document_);
  }

  // ---- the stack of open elements ----

  Open& Current() noexcept { return stack_.back(); }
  // Only an HTML element matches; a foreign element of the same local name does not.
  bool CurrentIs(Tag t) const noexcept { return stack_.back().ns == kHtml && stack_.back().tag == t; }
  bool IsHtml(const Open& e, Tag t) const noexcept { return e.ns == kHtml && e.tag == t; }

  // Valid only for node >= base_; callers check that first.
  size_t Slot(int32_t node) const noexcept { return static_cast<size_t>(node - base_); }
  // Counts, not flags: Join and Leave add and take one. The vector grows to twice its size plus 64
  // so that nodes made in order do not resize it each time. Nodes from before the parse are
  // skipped.
  void Mark(std::vector<uint32_t>& marks, int32_t node, int delta) {
    if (node < base_) return;
    const size_t s = Slot(node);
    if (s >= marks.size()) marks.resize(std::max(s + 1, marks.size() * 2 + 64), 0);
    marks[s] = static_cast<uint32_t>(static_cast<int64_t>(marks[s]) + delta);
  }
  bool Marked(const std::vector<uint32_t>& marks, int32_t node) const noexcept {
    // A node from before the parse counts as in the stack only when it is the root entry (a
    // fragment's parent), and is never in the list.
    if (node < base_) return node == stack_.front().node && &marks == &inStack_;
    const size_t s = Slot(node);
    return s < marks.size() && marks[s] != 0;
  }
  bool InStack(int32_t node) const noexcept { return Marked(inStack_, node); }
  bool InList(int32_t node) const noexcept { return Marked(inList_, node); }

  // The stack keeps, for each entry, where the next one of its tag or name lies below it and where the nearest
  // bound of each kind lies, and for each tag and name its topmost entry: asking whether an element is in scope,
  // where the element an end tag closes is, or where a node stands costs no walk down the stack. Entries change
  // in the middle only through Unlink and Relink, which cost what the change of the vector costs.
  // The kinds of bound an entry is, one bit each.
  uint32_t BoundsOf(const Open& e) const noexcept {
    // HTML entries use the precomputed mask; foreign ones are worked out kind by kind, since only
    // a few foreign names are bounds.
    if (e.ns == kHtml) return kBoundMasks[static_cast<size_t>(e.tag)];
    uint32_t mask = 0;
    for (size_t k = 0; k < kBoundCount; ++k) mask |= IsBound(static_cast<Bound>(k), e) ? 1u << k : 0u;
    return mask;
  }
  bool IsBound(Bound kind, const Open& e) const noexcept {
    const bool html = e.ns == kHtml;
    const uint32_t p = html ? Props(e.tag) : 0;
    switch (kind) {
      case kBoundScope: return html ? (p & kScope) != 0 : IsForeignScopeBound(e);
      case kBoundList: return html ? (p & kListScope) != 0 : IsForeignScopeBound(e);
      case kBoundButton: return html ? (p & kButtonScope) != 0 : IsForeignScopeBound(e);
      case kBoundTable: return html && (p & kTableScope) != 0;
      case kBoundSpecial: return IsSpecial(e);
      case kBoundItem:
        return IsSpecial(e) && !(html && (e.tag == Tag::Address || e.tag == Tag::Div || e.tag == Tag::P));
      case kBoundHtml: return html;
    }
    return false;
  }
  // 1 + the index of the topmost entry of e's tag or name (0: none).
  int32_t& TopOf(const Open& e) {
    // Known HTML tags are linked through top_. Keyed entries go through a map by the pointer to
    // their interned text, which works because InternName gives one text per distinct name, so
    // equal names share a pointer.
    if (e.key == nullptr) return top_[static_cast<size_t>(e.tag)];
    return (e.ns == kHtml ? topByName_ : topForeign_)[e.key];
  }
  int32_t TopOfName(const std::unordered_map<const char16_t*, int32_t>& tops, std::u16string_view name) const {
    // A name that was never interned was never given to an element, so no entry can have it.
    const RecordText* interned = names_.Find(name);
    if (!interned) return 0;
    const auto top = tops.find(interned->View().data());
    return top == tops.end() ? 0 : top->second;
  }
  // 1 + the index of the nearest bound of `kind` at or below the current node.
  int32_t BoundAtTop(Bound kind) const noexcept { return stack_.back().bound[kind]; }
  // Stores 1 + index so that 0 means "not on the stack".
  void SetIndex(int32_t node, size_t i) {
    if (node < base_) return;
    const size_t s = Slot(node);
    if (s >= inStack_.size()) inStack_.resize(std::max(s + 1, inStack_.size() * 2 + 64), 0);
    inStack_[s] = static_cast<uint32_t>(i + 1);
  }
  // Takes the entries from `from` up out of the links, before they change.
  void Unlink(size_t from) {
    // Undoes the entries from the top down: each one hands the top of its chain back to the entry
    // below it, leaving the chains as they were before `from`.
    for (size_t i = stack_.size(); i-- > from;) TopOf(stack_[i]) = stack_[i].below;
  }
  // Links the entries from `from` up again, after a change.
  void Relink(size_t from) {
    // Rebuilds each entry's links from the one below it. Bounds are copied and then the entry's
    // own kinds set to itself. For html, body, table, td, the td copies table's kBoundTable of 3
    // and sets kBoundScope to 4, since td bounds the default scope.
    for (size_t i = from; i < stack_.size(); ++i) {
      Open& e = stack_[i];
      int32_t& top = TopOf(e);
      e.below = top;
      top = static_cast<int32_t>(i + 1);
      if (i > 0) {
        e.bound = stack_[i - 1].bound;
      } else {
        e.bound.fill(0);
      }
      // Walks the set bits: countr_zero gives each kind, and bounds &= bounds - 1 clears it.
      for (uint32_t bounds = BoundsOf(e); bounds != 0; bounds &= bounds - 1)
        e.bound[static_cast<size_t>(std::countr_zero(bounds))] = static_cast<int32_t>(i + 1);
      SetIndex(e.node, i);
    }
  }

  void Push(int32_t node, Tag tag, uint8_t ns, bool integration = false, int32_t content = -1,
            const char16_t* key = nullptr) {
    // An HTML element of a name the builder does not know is chained by its node's name text,
    // which MakeElement interned.
    if (key == nullptr && ns == kHtml && tag == Tag::Unknown) key = nodes_[node].Name.View().data();
    // Without template contents, children go into the element itself.
    stack_.push_back({node, tag, ns, integration, content < 0 ? node : content, key});
    if (ns == kHtml) ++open_[static_cast<size_t>(tag)];
    Relink(stack_.size() - 1);
  }
  // Takes an entry's counts and mark away; its links are the caller's (Pop, or Unlink and Relink).
  void Forget(const Open& e) {
    // Once an option closes, its contents are complete; OptionClosed copies them again into the
    // select's <selectedcontent>.
    if (e.ns == kHtml && e.tag == Tag::Option && !selectedOptions_.empty()) OptionClosed(e.node);
    if (e.ns == kHtml) --open_[static_cast<size_t>(e.tag)];
    // Clears the stack mark; the entry's chains are left to the caller.
    if (e.node >= base_ && Slot(e.node) < inStack_.size()) inStack_[Slot(e.node)] = 0;
  }
  void Pop() {
    // Only the top entry goes, so handing the top of its chain back to the entry below is all the
    // relinking needed.
    TopOf(stack_.back()) = stack_.back().below;
    Forget(stack_.back());
    stack_.pop_back();
  }
  // Costs a relink of the entries above i, which all move down by one.
  void RemoveAt(size_t i) {
    Unlink(i);
    Forget(stack_[i]);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
    Relink(i);
  }
  // Never pops the root entry: when no element of the tag is open, everything above the root goes.
  void PopUntil(Tag t) {  // pops up to and including the last HTML element of the tag
    while (stack_.size() > 1) {
      const bool last = IsHtml(stack_.back(), t);
      Pop();
      if (last) return;
    }
  }
  // Stops after the topmost HTML heading of any level, as an end tag of one level closes another.
  void PopUntilHeading() {
    while (stack_.size() > 1) {
      const bool last = stack_.back().ns == kHtml && (Props(stack_.back().tag) & kHeading);
      Pop();
      if (last) return;
    }
  }
  // Used when the element is known by node rather than by tag.
  void PopUntilNode(int32_t node) {
    while (stack_.size() > 1) {
      const bool last = stack_.back().node == node;
      Pop();
      if (last) return;
    }
  }
  // A node not on the stack is left alone.
  void RemoveFromStack(int32_t node) {
    const size_t i = StackIndex(node);
    if (i != SIZE_MAX) RemoveAt(i);
  }
  // Finds the node's place through its mark in inStack_, with no walk; a node from before the
  // parse can only be at 0.
  size_t StackIndex(int32_t node) const noexcept {
    if (node < base_) return !stack_.empty() && stack_.front().node == node ? 0 : SIZE_MAX;
    const size_t s = Slot(node);
    return s < inStack_.size() && inStack_[s] != 0 ? inStack_[s] - 1 : SIZE_MAX;
  }

  // Whether an HTML element of tag `t` is in the scope bounded by `bound` (kScope, kListScope, kButtonScope,
  // kTableScope): its topmost entry lies at or above the nearest bound.
  bool InScope(Tag t, uint32_t bound) const noexcept {
    // Maps the property bit to its kind of bound.
    const Bound kind = bound == kScope         ? kBoundScope
                       : bound == kListScope   ? kBoundList
                       : bound == kButtonScope ? kBoundButton
                                               : kBoundTable;
    const int32_t top = top_[static_cast<size_t>(t)];
    // Example: for html, body, div, button, p, the nearest button bound is 4 and the top p is 5,
    // so p is in button scope. For html, body, p, button, span, the p at 3 lies below the bound at
    // 4, so it is not.
    return top != 0 && top >= BoundAtTop(kind);
  }
  // The MathML text integration points and annotation-xml, and the three SVG integration points,
  // bound the scopes; no other foreign element does.
  static bool IsForeignScopeBound(const Open& e) noexcept {
    if (e.ns == kMathMl)
      return e.tag == Tag::Mi || e.tag == Tag::Mo || e.tag == Tag::Mn || e.tag == Tag::Ms || e.tag == Tag::Mtext ||
             e.tag == Tag::AnnotationXml;
    return e.tag == Tag::ForeignObject || e.tag == Tag::Desc || e.tag == Tag::Title;
  }
  // Takes the highest of the six tags' topmost entries; the check is then the one InScope makes.
  bool HeadingInScope() const noexcept {
    int32_t top = 0;
    for (Tag t : {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6})
      top = std::max(top, top_[static_cast<size_t>(t)]);
    return top != 0 && top >= BoundAtTop(kBoundScope);
  }
  // The same test as InScope, for a node rather than a tag.
  bool NodeInScope(int32_t node) const noexcept {
    const size_t i = StackIndex(node);
    return i != SIZE_MAX && static_cast<int32_t>(i + 1) >= BoundAtTop(kBoundScope);
  }
  // Foreign elements count as special exactly when they bound the scopes.
  bool IsSpecial(const Open& e) const noexcept {
    return e.ns == kHtml ? (Props(e.tag) & kSpecial) != 0 : IsForeignScopeBound(e);
  }

  // `except` stays open. The default Unknown never carries kImplied, so by default nothing is
  // spared.
  void GenerateImpliedEndTags(Tag except = Tag::Unknown) {
    while (stack_.size() > 1 && Current().ns == kHtml && (Props(Current().tag) & kImplied) && Current().tag != except)
      Pop();
  }
  // Also closes open table parts, for the ends of templates, captions and cells.
  void GenerateAllImpliedEndTags() {
    while (stack_.size() > 1 && Current().ns == kHtml && (Props(Current().tag) & kImpliedThorough)) Pop();
  }
  // Reports an error when another element still stood above the p.
  void ClosePElement(const Token& tok) {
    GenerateImpliedEndTags(Tag::P);
    if (!CurrentIs(Tag::P)) ClosesOpen(tok);
    PopUntil(Tag::P);
  }
  // Called before most block starts: a p open within button scope closes first.
  void CloseP(const Token& tok) {
    if (InScope(Tag::P, kButtonScope)) ClosePElement(tok);
  }

  // The node the tree-construction dispatcher and the tokenizer's CDATA check look at.
  Open AdjustedCurrent() const noexcept {
    // In a fragment the root entry stands in for the context element, so its tag, namespace and
    // integration flag come from the context.
    if (fragment_ && stack_.size() == 1)
      return {stack_[0].node, contextTag_, contextNs_, contextIntegration_, stack_[0].node};
    return stack_.back();
  }
  // Reports whether the tokenizer is in foreign content, so it decides whether "<![CDATA[" starts
  // a CDATA section.
  void UpdateForeign() {
    if (stack_.empty()) {
      tokenizer_.SetForeignContent(false);
      return;
    }
    tokenizer_.SetForeignContent(AdjustedCurrent().ns != kHtml);
  }

  // ---- the list of active formatting elements ----

  // An entry taken out of the list stays in the vector, dead (its node no longer marked as in the list), until it
  // is at the end or the dead outnumber the living: taking one out costs no search and no shift. For the entries
  // after each marker the builder keeps how many of each formatting tag are alive, so that looking for the last
  // one of a tag walks no further than it; and once the entries after a marker are too many to search for those
  // like a new one, it indexes them by signature (a hash of tag and attributes) until that marker goes.
  static constexpr size_t kSearchLimit = 32;
  // A marker is never dead. Any other entry is dead once its node has lost its mark in inList_.
  bool Dead(const Formatting& f) const noexcept { return f.node != kMarker && !InList(f.node); }
  // Likes are always looked up in the newest segment, the one after the last marker.
  LikeKey KeyOf(uint64_t signature) const noexcept { return {segments_.back(), signature}; }
  // A tag outside the formatting tags maps to slot 0.
  uint32_t& CountOf(Tag t) noexcept { return counts_.back()[FormattingSlot(t)]; }

  // Segment numbers grow for the whole parse, so a new segment never shares keys with an earlier
  // one. The new segment starts unindexed with zero counts.
  void PushMarker() {
    list_.push_back({kMarker, Tag::Unknown});
    segments_.push_back(++segmentCount_);
    counts_.emplace_back();
    indexed_.push_back(false);
  }
  void ClearToMarker() {
    // Pops living and dead entries alike until the marker. Living ones leave the current segment's
    // counts and index, which must happen before that segment is popped below.
    while (!list_.empty()) {
      const Formatting f = list_.back();
      list_.pop_back();
      if (f.node == kMarker) break;
      if (Dead(f)) {
        --dead_;
      } else {
        Leave(f.node, f.tag, f.signature);
      }
    }
    // The base segment, from before any marker, is never popped, even when the list empties with
    // no marker in it.
    if (segments_.size() > 1) {
      segments_.pop_back();
      counts_.pop_back();
      indexed_.pop_back();
    }
  }
  // Marks a node as in the list, among those like it (which are in list order; `before` places it ahead of
  // another, else it goes last).
  void Join(int32_t node, Tag tag, uint64_t signature, int32_t before = -1) {
    // The index holds nodes only once the segment is indexed; before that, signatures are 0 and
    // unused.
    if (indexed_.back()) like_[KeyOf(signature)].Insert(node, before);
    ++CountOf(tag);
    Mark(inList_, node, 1);
  }
  // Drops a key once its last entry goes, so the index holds only keys with living entries.
  void Leave(int32_t node, Tag tag, uint64_t signature) {
    if (indexed_.back()) {
      const LikeKey key = KeyOf(signature);
      if (Alike* alike = like_.Find(key)) {
        alike->Erase(node);
        if (alike->Empty()) like_.Erase(key);
      }
    }
    --CountOf(tag);
    Mark(inList_, node, -1);
  }
  // Takes a living node out of the list, leaving its entry dead.
  void Kill(int32_t node, Tag tag, uint64_t signature) {
    Leave(node, tag, signature);
    ++dead_;
    while (!list_.empty() && Dead(list_.back())) {
      list_.pop_back();
      --dead_;
    }
  }
  // A node among the last eight entries has its tag and signature taken from its entry. Otherwise
  // the tag is found again from its name, and the signature too, but only when the segment is
  // indexed, which is when it matters.
  void RemoveFromList(int32_t node) {
    // Mostly one of the last entries: its own tag and signature; else they are worked out again.
    for (size_t i = list_.size(), seen = 0; i-- > 0 && seen < 8; ++seen) {
      if (list_[i].node == node) return Kill(node, list_[i].tag, list_[i].signature);
    }
    const Tag tag = Tags().Find(nodes_[node].Name.View());
    Kill(node, tag, indexed_.back() ? Signature(node, tag) : 0);
  }
  // Drops the dead entries once they outnumber the living.
  void Compact() {
    // Waits until the dead entries outnumber the living by more than 32: with 100 entries, 66 dead
    // do not compact (132 <= 132) and 67 do.
    if (dead_ * 2 <= list_.size() + 32) return;
    std::erase_if(list_, [&](const Formatting& f) { return Dead(f); });
    dead_ = 0;
  }
  // Adds up a hash of each attribute, so the result does not depend on attribute order. The tag
  // and the attribute count are mixed in at the end. Different elements can share a signature,
  // which is why SameAttributes confirms each match.
  uint64_t Signature(int32_t node, Tag tag) const noexcept {
    uint64_t sum = 0;
    for (const AttributeRecord& a : nodes_[node].Attributes())
      sum += (HashText(a.Name.View()) * 31 + HashText(a.Value.View())) * 1099511628211ull + a.Namespace;
    return (sum ^ static_cast<uint64_t>(tag)) * 0x9E3779B97F4A7C15ull + nodes_[node].Attributes().size();
  }
  // Compares as sets of name, value and namespace. Past eight attributes it builds a map by name
  // so the cost grows linearly rather than as the square.
  bool SameAttributes(int32_t a, int32_t b) const {
    const auto x = nodes_[a].Attributes(), y = nodes_[b].Attributes();
    if (x.size() != y.size()) return false;
    if (x.size() > 8) {
      std::unordered_map<std::u16string_view, const AttributeRecord*> byName;
      for (const AttributeRecord& s : y) byName.emplace(s.Name.View(), &s);
      for (const AttributeRecord& r : x) {
        const auto it = byName.find(r.Name.View());
        if (it == byName.end() || it->second->Value.View() != r.Value.View() || it->second->Namespace != r.Namespace)
          return false;
      }
      return true;
    }
    for (const AttributeRecord& r : x) {
      bool found = false;
      for (const AttributeRecord& s : y) {
        if (s.Name.View() == r.Name.View()) {
          found = s.Value.View() == r.Value.View() && s.Namespace == r.Namespace;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  // The entries after the last marker, indexed by signature from now on.
  void IndexSegment() {
    // Finds where the segment after the last marker starts.
    size_t from = list_.size();
    while (from > 0 && list_[from - 1].node != kMarker) --from;
    // Signatures are computed only now: entries pushed while the segment was unindexed carry 0.
    for (size_t i = from; i < list_.size(); ++i) {
      Formatting& f = list_[i];
      if (Dead(f)) continue;
      f.signature = Signature(f.node, f.tag);
      like_[KeyOf(f.signature)].Insert(f.node, -1);
    }
    // From here on, Join, Leave and Replace keep this segment's index up to date.
    indexed_.back() = true;
  }
  void PushFormatting(int32_t node, Tag tag) {
    // Dead entries are dropped, when there are enough of them, before the search below counts
    // entries.
    Compact();
    // At most three like elements after the last marker: the earliest of them goes.
    if (!indexed_.back()) {
      // No more than three like elements may follow the last marker; a fourth pushes the earliest
      // one out.
      int like = 0;
      size_t earliest = SIZE_MAX, searched = 0, i = list_.size();
      // Walks back over the segment, stopping at the marker, after 32 entries, or at the third
      // like entry.
      for (; i-- > 0 && list_[i].node != kMarker && searched < kSearchLimit; ++searched) {
        const Formatting& f = list_[i];
        if (f.tag != tag || Dead(f) || !SameAttributes(f.node, node)) continue;
        earliest = i;
        if (++like == 3) break;
      }
      // The search covered enough: three like entries found, or the start of the list or a marker
      // reached. Otherwise it stopped at the limit of 32 with the segment unfinished, and the
      // segment is indexed so later pushes look up likes by signature.
      if (like == 3 || i == SIZE_MAX || list_[i].node == kMarker) {
        // Signatures in an unindexed segment are 0.
        if (like == 3) Kill(list_[earliest].node, tag, 0);
        list_.push_back({node, tag, 0});
        Join(node, tag, 0);
        return;
      }
      IndexSegment();
    }
    // In an indexed segment the like entries are looked up by key. Names and attributes are
    // checked again because signatures may clash.
    const uint64_t signature = Signature(node, tag);
    const LikeKey key = KeyOf(signature);
    if (const Alike* alike = like_.Find(key)) {
      int like = 0;
      int32_t earliest = -1;
      // Entries are held in list order, so the first confirmed one is the earliest.
      for (int32_t other : *alike) {
        if (nodes_[other].Name.View() == nodes_[node].Name.View() && SameAttributes(other, node) && like++ == 0)
          earliest = other;
      }
      if (like >= 3) Kill(earliest, tag, signature);
    }
    // Places the new entry last in the list and last among its likes, and counts and marks it, as
    // Join does.
    list_.push_back({node, tag, signature});
    like_[key].Insert(node, -1);
    ++CountOf(tag);
    Mark(inList_, node, 1);
  }
  // Whether a living entry of the tag lies after the last marker; the last one's index, else SIZE_MAX.
  size_t LastOf(Tag t) {
    // A zero count answers at once, with no walk over the list.
    if (CountOf(t) == 0) return SIZE_MAX;
    for (size_t i = list_.size(); i-- > 0;) {
      const Formatting& f = list_[i];
      // The search never passes the last marker.
      if (f.node == kMarker) break;
      if (f.tag == t && !Dead(f)) return i;
    }
    return SIZE_MAX;
  }
  // Reopens the formatting elements that are in the list but no longer open. It walks back from
  // the last entry to just after the nearest marker or open element, passing over dead entries. It
  // then clones each living entry from there on, inserts the clone, pushes it on the stack and
  // puts it in the entry's place.
  void Reconstruct() {
    if (list_.empty()) return;
    // Nothing to reopen when the last entry is a marker or is still open.
    if (list_.back().node == kMarker || InStack(list_.back().node)) return;
    size_t i = list_.size() - 1;
    while (i > 0) {
      const Formatting& f = list_[i - 1];
      if (!Dead(f) && (f.node == kMarker || InStack(f.node))) break;
      --i;
    }
    for (; i < list_.size(); ++i) {
      Formatting& f = list_[i];
      if (Dead(f)) continue;
      const int32_t old = f.node;
      const int32_t made = CloneElement(old);
      Insert(made, AppropriatePlace());
      // Only HTML formatting elements are ever in the list.
      Push(made, f.tag, kHtml);
      Replace(f, made);
    }
  }
  // Puts a copy in an entry's place, among those like it too.
  void Replace(Formatting& f, int32_t made) {
    // The copy keeps the entry's signature, since it has the same tag and attributes.
    if (indexed_.back()) like_[KeyOf(f.signature)].Replace(f.node, made);
    Mark(inList_, f.node, -1);
    Mark(inList_, made, 1);
    f.node = made;
  }

  // ---- making and placing nodes ----

  struct Place {
    // Where a node goes: appended to `parent` when `before` is negative, else in front of
    // `before`.
    int32_t parent;
    int32_t before;  // -1: append
  };

  Place AppropriatePlace() { return PlaceFor(stack_.back()); }
  // With foster parenting on and the target a table, tbody, tfoot, thead or tr, nodes go beside
  // the table. They go into the last template's contents when that template is above the last
  // table, to the root when there is no table, before the table when it has a parent, and
  // otherwise into the element below it on the stack.
  Place PlaceFor(const Open& target) {
    if (fosterParenting_ && target.ns == kHtml &&
        (target.tag == Tag::Table || target.tag == Tag::Tbody || target.tag == Tag::Tfoot || target.tag == Tag::Thead ||
         target.tag == Tag::Tr)) {
      // A top of 0 (none) gives SIZE_MAX after the subtraction, which the tests below read as
      // "none".
      size_t table = static_cast<size_t>(top_[static_cast<size_t>(Tag::Table)]) - 1;
      size_t tmpl = static_cast<size_t>(top_[static_cast<size_t>(Tag::Template)]) - 1;
      // While the adoption agency holds entries out of the links, top_ is stale, so the stack is
      // searched from the top instead.
      if (unlinked_) {  // inside the adoption agency's changes the links are out of date: look
        table = tmpl = SIZE_MAX;
        for (size_t i = stack_.size(); i-- > 0;) {
          if (stack_[i].ns != kHtml) continue;
          if (stack_[i].tag == Tag::Table && table == SIZE_MAX) table = i;
          if (stack_[i].tag == Tag::Template && tmpl == SIZE_MAX) tmpl = i;
          if (table != SIZE_MAX && tmpl != SIZE_MAX) break;
        }
      }
      if (tmpl != SIZE_MAX && (table == SIZE_MAX || tmpl > table)) return {stack_[tmpl].content, -1};
      if (table == SIZE_MAX) return {stack_[0].content, -1};
      const int32_t t = stack_[table].node;
      if (nodes_[t].ParentIndex >= 0) return {nodes_[t].ParentIndex, t};
      return {stack_[table - 1].content, -1};
    }
    return {target.content, -1};
  }

  // Searches from the end, where nodes are most often inserted; -1 when `child` is not there.
  int32_t PositionOf(int32_t parent, int32_t child) const noexcept {
    const auto kids = nodes_[parent].Children();
    for (size_t i = kids.size(); i-- > 0;) {
      if (kids[i] == child) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void Insert(int32_t node, Place at) {
    if (at.before < 0) {
      nodes_.InsertChild(at.parent, node, -1);
    } else {
      // `before` must be a child of `parent`.
      nodes_.InsertChild(at.parent, node, PositionOf(at.parent, at.before));
    }
  }
  // Clears the node's parent link after taking it out of the children, so the node can be inserted
  // elsewhere.
  void Detach(int32_t node) {
    const int32_t parent = nodes_[node].ParentIndex;
    if (parent < 0) return;
    const int32_t at = PositionOf(parent, node);
    if (at >= 0) nodes_.RemoveChildAt(parent, at);
    nodes_.SetParentIndex(node, -1);
  }

  // Each known tag's text is copied into the arena on first use and shared after that.
  RecordText NameText(Tag tag) {
    RecordText& t = tagText_[static_cast<size_t>(tag)];
    if (t.Empty()) t = arena_.Copy(kTagNames[static_cast<size_t>(tag)]);
    return t;
  }
  // Equal names get the same RecordText, which is what makes the name links by pointer work.
  RecordText InternName(std::u16string_view name) {
    const uint32_t h = InternedNames::Hash(name);
    if (const RecordText* kept = names_.Find(name, h)) return *kept;
    const RecordText t = arena_.Copy(name);
    names_.Add(t, h);
    return t;
  }

  // Attribute names are shared through the same table while it is small; past that (a tag with thousands of
  // distinct names) each is copied, so the table stays small enough to be fast.
  RecordText AttributeName(std::u16string_view name) {
    // Up to 4096 names share one copy each. After that a name already kept is still shared, but a
    // new one gets its own copy and is not kept.
    if (names_.Size() < 4096) return InternName(name);
    const RecordText* kept = names_.Find(name);
    return kept ? *kept : arena_.Copy(name);
  }

  // Makes an element for a start tag, placed at `at` (parent -1: none yet).
  int32_t MakeElement(const Token& tok, uint8_t ns, Place at) {
    // SVG elements take the mixed-case name from the table, interned. Known HTML tags share the
    // tag's text. Every other name is interned from the tokenizer's lowercase name.
    RecordText name;
    if (ns == kSvg) {
      const std::u16string_view adjusted = FindPair(kSvgTagNames, tok.text);
      name = InternName(adjusted.empty() ? tok.text : adjusted);
    } else {
      name = tok.tag != Tag::Unknown && ns == kHtml ? NameText(tok.tag) : InternName(tok.text);
    }
    int32_t x;
    // Appended straight to its parent when possible; otherwise made without a parent and inserted
    // before `at.before`.
    if (at.parent >= 0 && at.before < 0) {
      x = nodes_.AddParsedNode(name, 0, at.parent, DOMElement, false, RecordText());
    } else {
      x = nodes_.AddParsedNode(name, 0, -1, DOMElement, false, RecordText());
      if (at.parent >= 0) Insert(x, at);
    }
    nodes_[x].Namespace = ns;
    // Synthetic tokens have no TagToken, so they get no attributes.
    if (tok.t) AddAttributes(x, *tok.t, ns);
    return x;
  }
  void AddAttributes(int32_t x, const TagToken& t, uint8_t ns) {
    const auto n = static_cast<int32_t>(t.AttributeCount());
    if (n == 0) return;
    // Reserves room for n records, fills them, and makes them part of the node with
    // CommitAttributes.
    AttributeRecord* out = nodes_.AttributeRoom(x, n);
    for (int32_t i = 0; i < n; ++i) {
      std::u16string_view name = t.AttributeName(static_cast<size_t>(i));
      AttributeRecord& a = out[i];
      a.Namespace = 0;
      // MathML's one mixed-case attribute; SVG ones come from the table.
      if (ns == kMathMl && name == u"definitionurl") {
        name = u"definitionURL";
      } else if (ns == kSvg) {
        const std::u16string_view adjusted = FindPair(kSvgAttributeNames, name);
        if (!adjusted.empty()) name = adjusted;
      }
      // Tested on the adjusted name. A foreign attribute whose name is not in the table keeps
      // namespace 0.
      if (ns != kHtml && (name.starts_with(u"xlink:") || name.starts_with(u"xml"))) {
        for (const auto& [foreign, space] : kForeignAttributes) {
          if (foreign == name) a.Namespace = static_cast<uint8_t>(space);
        }
      }
      a.Name = AttributeName(name);
      a.Value = arena_.Copy(t.AttributeValue(static_cast<size_t>(i)));
      a.IsID = name == u"id" ? -1 : 0;
    }
    nodes_.CommitAttributes(x, n);
  }
  // Adds the attributes of `t` that `node` lacks (a second <html> or <body> tag), in one append.
  void MergeAttributes(int32_t node, const TagToken& t) {
    // Names are compared as given. Attributes the element already has keep their values, and only
    // the new ones are added.
    if (t.AttributeCount() == 0) return;
    std::unordered_set<std::u16string_view> has;
    for (const AttributeRecord& a : nodes_[node].Attributes()) has.insert(a.Name.View());
    std::vector<size_t> missing;
    for (size_t i = 0; i < t.AttributeCount(); ++i) {
      if (!has.count(t.AttributeName(i))) missing.push_back(i);
    }
    if (missing.empty()) return;
    AttributeRecord* out = nodes_.AttributeRoom(node, static_cast<int32_t>(missing.size()));
    for (size_t k = 0; k < missing.size(); ++k) {
      const std::u16string_view name = t.AttributeName(missing[k]);
      out[k].Name = AttributeName(name);
      out[k].Value = arena_.Copy(t.AttributeValue(missing[k]));
      out[k].IsID = name == u"id" ? -1 : 0;
      out[k].Namespace = 0;
    }
    nodes_.CommitAttributes(node, static_cast<int32_t>(missing.size()));
  }
  // Copies the element's record with no parent; the caller places the copy.
  int32_t CloneElement(int32_t node) { return nodes_.CopyRecord(node, -1); }

  // SVG foreignObject, desc and title always are. MathML annotation-xml is one only when its first
  // encoding attribute is text/html or application/xhtml+xml, compared without case.
  bool IsHtmlIntegration(const Token& tok, uint8_t ns) const {
    if (ns == kSvg) return tok.tag == Tag::ForeignObject || tok.tag == Tag::Desc || tok.tag == Tag::Title;
    if (ns == kMathMl && tok.tag == Tag::AnnotationXml && tok.t) {
      for (size_t i = 0; i < tok.t->AttributeCount(); ++i) {
        if (tok.t->AttributeName(i) == u"encoding") {
          const std::u16string_view v = tok.t->AttributeValue(i);
          return EqualsIgnoringCase(v, u"text/html") || EqualsIgnoringCase(v, u"application/xhtml+xml");
        }
      }
    }
    return false;
  }

  int32_t InsertElement(const Token& tok, uint8_t ns = kHtml) {
    const int32_t x = MakeElement(tok, ns, AppropriatePlace());
    int32_t content = -1;
    // The template's contents node is made now, and children go there from the start.
    if (ns == kHtml && tok.tag == Tag::Template) content = MakeTemplateContent(x);
    // A foreign element is linked by the name its end tag will carry: the tokenizer's, in lowercase.
    const char16_t* key = nullptr;
    // Where the node's name equals the token's, that text is already interned and serves as the
    // key. For an adjusted SVG name the lowercase token name is interned as well: a <clipPath>
    // element named "clipPath" is keyed by "clippath", which is what its end tag carries.
    if (ns != kHtml) {
      const std::u16string_view name = nodes_[x].Name.View();
      key = name == tok.text ? name.data() : InternName(tok.text).View().data();
    }
    Push(x, tok.tag, ns, ns != kHtml && IsHtmlIntegration(tok, ns), content, key);
    return x;
  }
  int32_t MakeTemplateContent(int32_t element) {
    // A document fragment node with no parent, tied to the template through SetTemplateContent.
    const int32_t c =
        nodes_.AddParsedNode(arena_.Copy(u"#document-fragment"), 0, -1, DOMDocumentFragment, true, RecordText());
    nodes_.SetTemplateContent(element, c);
    return c;
  }
  void InsertComment(std::u16string_view text, Place at) {
    // An empty comment takes no arena room.
    const RecordText value = text.empty() ? RecordText() : arena_.Copy(text);
    if (at.before < 0) {
      nodes_.AddParsedNode(commentName_, 0, at.parent, DOMComment, true, value);
    } else {
      const int32_t x = nodes_.AddParsedNode(commentName_, 0, -1, DOMComment, true, value);
      Insert(x, at);
    }
  }

  // Text: a text node that grows after it is made keeps its units in `pending_` until the end.
  void InsertText(std::u16string_view text) {
    if (text.empty()) return;
    const Place at = AppropriatePlace();
    // Text is never placed directly under the document node.
    if (at.parent == document_) return;
    const auto kids = nodes_[at.parent].Children();
    int32_t prev = -1;
    if (at.before < 0) {
      if (!kids.empty()) prev = kids.back();
    } else {
      const int32_t pos = PositionOf(at.parent, at.before);
      if (pos > 0) prev = kids[static_cast<size_t>(pos - 1)];
    }
    // Text next to a text node of this parse joins it. The joined units build up in pending_, so
    // repeated appends do not copy the arena text each time; moving on to another node writes the
    // previous one first.
    if (prev >= base_ && nodes_[prev].NodeType == DOMText) {  // text from before the parse is left alone
      if (prev != pendingNode_) {
        FlushText();
        pendingNode_ = prev;
        pending_.assign(nodes_[prev].Value.View());
      }
      pending_.append(text);
      return;
    }
    // Otherwise the text becomes a new node with its own arena copy.
    const RecordText value = arena_.Copy(text);
    if (at.before < 0) {
      nodes_.AddParsedNode(textName_, 0, at.parent, DOMText, true, value);
    } else {
      const int32_t x = nodes_.AddParsedNode(textName_, 0, -1, DOMText, true, value);
      Insert(x, at);
    }
  }
  // Writes the pending units into their node in one arena copy.
  void FlushText() {
    if (pendingNode_ < 0) return;
    nodes_.SetValue(pendingNode_, OwnedText::Share(arena_.Copy(pending_)));
    pendingNode_ = -1;
    pending_.clear();
  }

  // ---- a select's selected option and its <selectedcontent> ----

  // The parser follows which option of each select is selected, as the select's selectedness setting does while
  // the options are put in: the last with a "selected" attribute, else the first that is not disabled when the
  // select shows one option (no "multiple", a display size of 1). The select's first <selectedcontent> holds a copy
  // of the selected option's contents, made when it is put in and again when that option is popped off the stack.
  // A select with "multiple" has none, and a disabled <selectedcontent> (in an option, say, where it would copy
  // itself) is left alone.
  struct SelectState {
    // -1 until an option is selected; OptionMade sets it.
    int32_t selected = -1;  // the selected option
    int32_t content = -1;   // the <selectedcontent> that copies it
    bool multiple = false;
    // With `single`, the first option that is not disabled is selected when none has "selected".
    bool single = true;  // no "multiple", and a display size of 1: the first option is selected by default
  };

  // First match by exact name; the tokenizer has already lowercased and deduplicated names.
  const AttributeRecord* FindAttribute(int32_t node, std::u16string_view name) const noexcept {
    for (const AttributeRecord& a : nodes_[node].Attributes()) {
      if (a.Name.View() == name) return &a;
    }
    return nullptr;
  }
  // The display size a size attribute gives (the rules for parsing non-negative integers), 0 when it gives none.
  static uint32_t DisplaySize(std::u16string_view v) noexcept {
    // Skips leading white space and one '+', then reads digits until a non-digit, clamped at
    // 1,000,000. " +12px" gives 12, "abc" gives 0, and 0 counts as a display size of 1 or less.
    size_t i = 0;
    while (i < v.size() && IsSpace(v[i])) ++i;
    if (i < v.size() && v[i] == u'+') ++i;
    uint32_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = std::min<uint32_t>(n * 10 + (v[i] - u'0'), 1000000);
    return n;
  }
  // The state of the select an option or <selectedcontent> was just put in (the topmost on the stack), or null
  // when the element is in a template's contents, which no select holds, or the select has "multiple".
  SelectState* SelectOf(int32_t top) {
    // A template above the select means the element lies in template contents; `top` is 1 + the
    // select's index.
    if (top_[static_cast<size_t>(Tag::Template)] > top) return nullptr;
    const int32_t select = stack_[static_cast<size_t>(top - 1)].node;
    // The select's state is made on first sight, reading "multiple" and "size" from its attributes
    // then.
    auto [it, made] = selects_.try_emplace(select);
    SelectState& state = it->second;
    if (made) {
      state.multiple = FindAttribute(select, u"multiple") != nullptr;
      const AttributeRecord* size = FindAttribute(select, u"size");
      state.single = !state.multiple && (size == nullptr || DisplaySize(size->Value.View()) <= 1);
    }
    return state.multiple ? nullptr : &state;
  }
  // An option just put in (and pushed) while a select is open. This and the two below are kept out of line, so that
  // the paths every element takes stay as they were.
  [[gnu::noinline]] void OptionMade(int32_t option) {
    // The option belongs to the topmost select.
    const int32_t top = top_[static_cast<size_t>(Tag::Select)];
    SelectState* state = SelectOf(top);
    if (!state) return;
    if (FindAttribute(option, u"selected") == nullptr) {
      // Without "selected", the option is chosen only when nothing is selected yet, the select
      // shows one option, and the option is not disabled.
      if (state->selected >= 0 || !state->single || FindAttribute(option, u"disabled") != nullptr) return;
      // An option is disabled in a disabled optgroup too.
      const int32_t group = top_[static_cast<size_t>(Tag::Optgroup)];
      // The optgroup counts only when it lies above the select on the stack.
      if (group > top && FindAttribute(stack_[static_cast<size_t>(group - 1)].node, u"disabled") != nullptr) return;
    }
    // selectedOptions_ keeps one selected option per select, so a later choice replaces the
    // earlier one's entry.
    if (state->selected >= 0) selectedOptions_.erase(state->selected);
    state->selected = option;
    selectedOptions_[option] = stack_[static_cast<size_t>(top - 1)].node;
  }
  // An element of a name the builder does not know just put in (and pushed) while a select is open: a
  // <selectedcontent>, unless it is disabled (in an option, in another <selectedcontent>, in two selects), becomes the
  // select's if it has none, and copies the option selected so far.
  [[gnu::noinline]] void UnknownMadeInSelect(const Token& tok, int32_t x) {
    // Only <selectedcontent> is handled; other unknown names return at once.
    if (tok.text != u"selectedcontent") return;
    const int32_t top = top_[static_cast<size_t>(Tag::Select)];
    SelectState* state = SelectOf(top);
    if (!state || state->content >= 0) return;
    // The template above which these tests look. An option open above it means the element is
    // inside an option. A second select below this one means two selects are open. Another
    // <selectedcontent> below the new one, found through its name chain, means they nest. Each of
    // these makes the element disabled.
    const int32_t bound = top_[static_cast<size_t>(Tag::Template)];
    if (top_[static_cast<size_t>(Tag::Option)] > bound || stack_[static_cast<size_t>(top - 1)].below > bound ||
        stack_.back().below > bound)
      return;
    state->content = x;
    // Copies the option already chosen; OptionClosed copies it again when that option closes.
    if (state->selected >= 0) CopyOption(state->selected, x);
  }
  // A selected option popped off the stack: its contents, complete now, are copied again.
  [[gnu::noinline]] void OptionClosed(int32_t option) {
    // Only selected options are in the map, so most options return here.
    const auto it = selectedOptions_.find(option);
    if (it == selectedOptions_.end()) return;
    const SelectState& state = selects_[it->second];
    if (state.selected == option && state.content >= 0) CopyOption(option, state.content);
  }
  // Replaces the contents of `target` with a deep copy of the option's (template contents included), made without
  // recursion. The subtree is listed before anything changes, so a target inside the option cannot grow it.
  void CopyOption(int32_t option, int32_t target) {
    // Pending text is written first, so the copy sees the option's complete text.
    FlushText();
    struct Item {
      int32_t from;
      int32_t parent;  // the item whose copy holds this one's copy; -1: the target
      bool content;    // the item is a template's contents, whose copy is made for the template's copy
    };
    std::vector<Item> items;
    std::vector<Item> todo;
    const auto push = [&](int32_t node, int32_t parent) {
      const auto kids = nodes_[node].Children();
      for (size_t i = kids.size(); i-- > 0;) todo.push_back({kids[i], parent, false});
    };
    push(option, -1);
    while (!todo.empty()) {
      const Item item = todo.back();
      todo.pop_back();
      const auto at = static_cast<int32_t>(items.size());
      items.push_back(item);
      // A template's contents item: its children go under the contents' copy, and the copy itself
      // is made from the template's copy.
      if (item.content) {
        push(item.from, at);
        continue;
      }
      push(item.from, at);
      const int32_t content = nodes_[item.from].NodeType == DOMElement ? nodes_.TemplateContent(item.from) : -1;
      // Pushed after the template's children, so the contents come off first and are listed right
      // after the template.
      if (content >= 0) todo.push_back({content, at, true});
    }
    // The old children are unparented before the list is cleared, so none keeps a parent link to
    // the target.
    for (int32_t c : std::vector<int32_t>(nodes_[target].Children().begin(), nodes_[target].Children().end()))
      nodes_.SetParentIndex(c, -1);
    nodes_.ClearChildren(target);
    std::vector<int32_t> copies(items.size());
    // Items are in preorder, so each parent's copy exists before its children are copied.
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      const int32_t parent = item.parent < 0 ? target : copies[static_cast<size_t>(item.parent)];
      if (item.content) {
        copies[i] = MakeTemplateContent(parent);
      } else {
        copies[i] = nodes_.CopyRecord(item.from, parent);
      }
    }
  }

  // ---- the dispatcher ----

  void Dispatch(Token& tok) {
    // Before the first element, and at end of file, the insertion mode alone decides.
    if (stack_.empty() || tok.kind == Kind::Eof) return Process(tok);
    // An HTML current node, outside a fragment's root, needs no adjusted current node.
    if (stack_.back().ns == kHtml && !(fragment_ && stack_.size() == 1)) return Process(tok);  // most tokens
    const Open a = AdjustedCurrent();
    if (a.ns == kHtml) return Process(tok);
    // MathML text integration points take HTML start tags (except mglyph and malignmark) and text.
    const bool mathText = a.ns == kMathMl && (a.tag == Tag::Mi || a.tag == Tag::Mo || a.tag == Tag::Mn ||
                                              a.tag == Tag::Ms || a.tag == Tag::Mtext);
    if (mathText && tok.kind == Kind::StartTag && tok.tag != Tag::Mglyph && tok.tag != Tag::Malignmark)
      return Process(tok);
    if (mathText && tok.kind == Kind::Characters) return Process(tok);
    // An annotation-xml opens an <svg> start tag in the HTML rules, which then make the element in
    // the SVG namespace.
    if (a.ns == kMathMl && a.tag == Tag::AnnotationXml && tok.kind == Kind::StartTag && tok.tag == Tag::Svg)
      return Process(tok);
    // HTML integration points take start tags and text as HTML.
    if (a.integration && (tok.kind == Kind::StartTag || tok.kind == Kind::Characters)) return Process(tok);
    ForeignContent(tok);
  }

  void ForeignContent(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters: {
        std::u16string_view s = tok.text;
        size_t from = 0;
        for (size_t i = 0; i < s.size(); ++i) {
          // A NUL is reported and replaced by U+FFFD; the text around it goes in unchanged.
          if (s[i] == 0) {
            Error(TreeError::IgnoredNullCharacter, s.data() + i);
            InsertText(s.substr(from, i - from));
            InsertText(u"\uFFFD");
            from = i + 1;
          } else if (!IsSpace(s[i])) {
            framesetOk_ = false;
          }
        }
        InsertText(s.substr(from));
        return;
      }
      case Kind::Comment: return InsertComment(tok.text, AppropriatePlace());
      case Kind::Doctype: return Error(TreeError::UnexpectedDoctype);
      case Kind::StartTag: {
        bool breakout = false;
        // HTML start tags that end foreign content.
        switch (tok.tag) {
          case Tag::B:
          case Tag::Big:
          case Tag::Blockquote:
          case Tag::Body:
          case Tag::Br:
          case Tag::Center:
          case Tag::Code:
          case Tag::Dd:
          case Tag::Div:
          case Tag::Dl:
          case Tag::Dt:
          case Tag::Em:
          case Tag::Embed:
          case Tag::H1:
          case Tag::H2:
          case Tag::H3:
          case Tag::H4:
          case Tag::H5:
          case Tag::H6:
          case Tag::Head:
          case Tag::Hr:
          case Tag::I:
          case Tag::Img:
          case Tag::Li:
          case Tag::Listing:
          case Tag::Menu:
          case Tag::Meta:
          case Tag::Nobr:
          case Tag::Ol:
          case Tag::P:
          case Tag::Pre:
          case Tag::Ruby:
          case Tag::S:
          case Tag::Small:
          case Tag::Span:
          case Tag::Strong:
          case Tag::Strike:
          case Tag::Sub:
          case Tag::Sup:
          case Tag::Table:
          case Tag::Tt:
          case Tag::U:
          case Tag::Ul:
          case Tag::Var: breakout = true; break;
          // A <font> ends foreign content only with a color, face or size attribute.
          case Tag::Font:
            for (size_t i = 0; i < tok.t->AttributeCount(); ++i) {
              const std::u16string_view n = tok.t->AttributeName(i);
              if (n == u"color" || n == u"face" || n == u"size") breakout = true;
            }
            break;
          default: break;
        }
        if (breakout) {
          Error(TreeError::HtmlTagInForeignContent);
          // Pops foreign elements until an HTML element or an integration point is current. The
          // root is never popped.
          while (stack_.size() > 1) {
            const Open& c = Current();
            if (c.ns == kHtml || c.integration ||
                (c.ns == kMathMl &&
                 (c.tag == Tag::Mi || c.tag == Tag::Mo || c.tag == Tag::Mn || c.tag == Tag::Ms || c.tag == Tag::Mtext)))
              break;
            Pop();
          }
          // The tag is then handled by the current insertion mode.
          return Process(tok);
        }
        // A new element takes the namespace of the adjusted current node.
        const uint8_t ns = AdjustedCurrent().ns;
        InsertElement(tok, ns);
        // A "/>" closes the element at once and is counted as used, so StartTag raises no error
        // for it.
        if (tok.SelfClosing()) {
          acknowledged_ = true;
          Pop();
        }
        return;
      }
      case Kind::EndTag: {
        // </br> and </p> end foreign content just as the start tags above do.
        if (tok.tag == Tag::Br || tok.tag == Tag::P) {
          Error(TreeError::HtmlTagInForeignContent);
          while (stack_.size() > 1) {
            const Open& c = Current();
            if (c.ns == kHtml || c.integration ||
                (c.ns == kMathMl &&
                 (c.tag == Tag::Mi || c.tag == Tag::Mo || c.tag == Tag::Mn || c.tag == Tag::Ms || c.tag == Tag::Mtext)))
              break;
            Pop();
          }
          return Process(tok);
        }
        // An SVG script closes on its end tag alone.
        if (tok.tag == Tag::Script && Current().ns == kSvg && Current().tag == Tag::Script) {
          Pop();
          return;
        }
        // The name test only decides whether there is an error; what closes is found below.
        if (!EqualsIgnoringCase(nodes_[Current().node].Name.View(), tok.text))
          Error(TreeError::EndTagClosesOpenElements);
        // On the root alone there is nothing to close.
        if (stack_.size() == 1) return;
        // The topmost foreign element of the name closes, when no HTML element lies above it; else the tag is
        // read as HTML.
        const int32_t top = TopOfName(topForeign_, tok.text);
        // The element closes when it is above the root and above the nearest HTML element. For
        // html, body, svg, g, a </svg> finds svg at 3 above body's bound at 2, and pops g and svg.
        if (top > 1 && top > BoundAtTop(kBoundHtml)) {
          PopUntilNode(stack_[static_cast<size_t>(top - 1)].node);
          return;
        }
        // An end tag of a name no open foreign element has, or one below an HTML element, goes to
        // the insertion mode's rules.
        return Process(tok);
      }
      case Kind::Eof: return Process(tok);
    }
  }

  // Runs the token through the insertion modes until one takes it.
  void Process(Token& tok) {
    // A mode that returns false must have changed mode_ or the token, or the loop would never end.
    for (;;) {
      if (Step(tok)) return;
    }
  }

  // The rules of the current insertion mode; false when the token must be processed again (the mode changed).
  bool Step(Token& tok) {
    // Every mode returns true when it took the token, false when the token must be run again.
    switch (mode_) {
      case Mode::Initial: return Initial(tok);
      case Mode::BeforeHtml: return BeforeHtml(tok);
      case Mode::BeforeHead: return BeforeHead(tok);
      case Mode::InHead: return InHead(tok);
      case Mode::InHeadNoscript: return InHeadNoscript(tok);
      case Mode::AfterHead: return AfterHead(tok);
      case Mode::InBody: return InBody(tok);
      case Mode::Text: return TextMode(tok);
      case Mode::InTable: return InTable(tok);
      case Mode::InTableText: return InTableText(tok);
      case Mode::InCaption: return InCaption(tok);
      case Mode::InColumnGroup: return InColumnGroup(tok);
      case Mode::InTableBody: return InTableBody(tok);
      case Mode::InRow: return InRow(tok);
      case Mode::InCell: return InCell(tok);
      case Mode::InTemplate: return InTemplate(tok);
      case Mode::AfterBody: return AfterBody(tok);
      case Mode::InFrameset: return InFrameset(tok);
      case Mode::AfterFrameset: return AfterFrameset(tok);
      case Mode::AfterAfterBody: return AfterAfterBody(tok);
      case Mode::AfterAfterFrameset: return AfterAfterFrameset(tok);
    }
    return true;
  }

  // Takes the leading white space off a character token, inserting it when `insert`; true when nothing is left.
  bool TakeSpace(Token& tok, bool insert) {
    size_t i = 0;
    while (i < tok.text.size() && IsSpace(tok.text[i])) ++i;
    if (insert && i > 0) InsertText(tok.text.substr(0, i));
    tok.text.remove_prefix(i);
    return tok.text.empty();
  }

  bool Initial(Token& tok) {
    // Leading white space is dropped, and the rest of the text goes on to the missing-doctype
    // rule.
    if (tok.kind == Kind::Characters && TakeSpace(tok, false)) return true;
    if (tok.kind == Kind::Comment) {
      InsertComment(tok.text, {document_, -1});
      return true;
    }
    if (tok.kind == Kind::Doctype) {
      const DoctypeToken& d = *tok.doctype;
      // Conforming means named html, with no public id and either no system id or
      // about:legacy-compat.
      if (!d.HasName() || d.Name() != u"html" || d.HasPublicId() ||
          (d.HasSystemId() && d.SystemId() != u"about:legacy-compat"))
        Error(TreeError::NonConformingDoctype);
      // The doctype's public and system ids are stored as attributes named PUBLIC and SYSTEM, in
      // that order when both are present.
      const int32_t x = nodes_.AddParsedNode(d.HasName() ? arena_.Copy(d.Name()) : RecordText(), 0, document_,
                                             DOMDocumentType, true, RecordText());
      const int32_t count = (d.HasPublicId() ? 1 : 0) + (d.HasSystemId() ? 1 : 0);
      if (count > 0) {
        AttributeRecord* out = nodes_.AttributeRoom(x, count);
        int32_t k = 0;
        if (d.HasPublicId()) {
          out[k].Name = arena_.Copy(u"PUBLIC");
          out[k].Value = arena_.Copy(d.PublicId());
          out[k].IsID = 0;
          out[k++].Namespace = 0;
        }
        if (d.HasSystemId()) {
          out[k].Name = arena_.Copy(u"SYSTEM");
          out[k].Value = arena_.Copy(d.SystemId());
          out[k].IsID = 0;
          out[k++].Namespace = 0;
        }
        nodes_.CommitAttributes(x, count);
      }
      // The quirks mode comes from ModeOfDocumentType, from the name, the ids and the force-quirks
      // flag.
      quirks_ = DoctypeQuirks(d);
      mode_ = Mode::BeforeHtml;
      return true;
    }
    // A document with no doctype is in quirks mode; the token runs again in BeforeHtml.
    Error(TreeError::MissingDoctype, TextAt(tok));
    quirks_ = QuirksMode::Quirks;
    mode_ = Mode::BeforeHtml;
    return false;
  }
  // Maps DocumentMode onto this parser's QuirksMode.
  static QuirksMode DoctypeQuirks(const DoctypeToken& d) {
    using Id = std::optional<std::u16string_view>;
    const DocumentMode mode =
        ModeOfDocumentType(d.HasName() ? Id(d.Name()) : Id(), d.HasPublicId() ? Id(d.PublicId()) : Id(),
                           d.HasSystemId() ? Id(d.SystemId()) : Id(), d.ForceQuirks());
    return mode == DocumentMode::Quirks          ? QuirksMode::Quirks
           : mode == DocumentMode::LimitedQuirks ? QuirksMode::LimitedQuirks
                                                 : QuirksMode::NoQuirks;
  }

  bool BeforeHtml(Token& tok) {
    switch (tok.kind) {
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::Comment: InsertComment(tok.text, {document_, -1}); return true;
      case Kind::Characters:
        if (TakeSpace(tok, false)) return true;
        break;
      case Kind::StartTag:
        if (tok.tag == Tag::Html) {
          // The html element is appended to the document node and becomes the stack's root.
          const int32_t x = MakeElement(tok, kHtml, {document_, -1});
          Push(x, Tag::Html, kHtml);
          mode_ = Mode::BeforeHead;
          return true;
        }
        break;
      case Kind::EndTag:
        if (tok.tag != Tag::Head && tok.tag != Tag::Body && tok.tag != Tag::Html && tok.tag != Tag::Br) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        break;
      default: break;
    }
    // Anything else gets an html element with no attributes and runs again.
    Token html;
    html.kind = Kind::StartTag;
    html.tag = Tag::Html;
    html.text = u"html";
    const int32_t x = MakeElement(html, kHtml, {document_, -1});
    Push(x, Tag::Html, kHtml);
    mode_ = Mode::BeforeHead;
    return false;
  }

  // A token with no TagToken, named by the tag's text.
  static Token Synthetic(Kind kind, Tag tag) {
    Token t;
    t.kind = kind;
    t.tag = tag;
    t.text = kTagNames[static_cast<size_t>(tag)];
    return t;
  }

  bool BeforeHead(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
        if (TakeSpace(tok, false)) return true;
        break;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        if (tok.tag == Tag::Head) {
          // head_ keeps the head node for AfterHead's head elements and for ResetInsertionMode.
          head_ = InsertElement(tok);
          mode_ = Mode::InHead;
          return true;
        }
        break;
      case Kind::EndTag:
        if (tok.tag != Tag::Head && tok.tag != Tag::Body && tok.tag != Tag::Html && tok.tag != Tag::Br) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        break;
      default: break;
    }
    // An implied head, after which the token runs again in InHead.
    head_ = InsertElement(Synthetic(Kind::StartTag, Tag::Head));
    mode_ = Mode::InHead;
    return false;
  }

  // The element's content is read by the tokenizer in `state`; TextMode puts originalMode_ back on
  // the end tag.
  void GenericText(const Token& tok, State state) {
    InsertElement(tok);
    tokenizer_.SetState(state);
    originalMode_ = mode_;
    mode_ = Mode::Text;
  }

  bool InHead(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
        // White space goes into the head; other text closes the head and runs again.
        if (TakeSpace(tok, true)) return true;
        break;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        switch (tok.tag) {
          case Tag::Html: return InBody(tok);
          case Tag::Base:
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
            InsertElement(tok);
            Pop();
            return true;
          case Tag::Title: GenericText(tok, State::Rcdata); return true;
          case Tag::Noscript:
            // With scripting off, noscript content is read as markup in InHeadNoscript.
            if (!options_.Scripting) {
              InsertElement(tok);
              mode_ = Mode::InHeadNoscript;
              return true;
            }
            GenericText(tok, State::Rawtext);
            return true;
          case Tag::Noframes:
          case Tag::Style: GenericText(tok, State::Rawtext); return true;
          case Tag::Script: GenericText(tok, State::ScriptData); return true;
          case Tag::Template:
            InsertElement(tok);
            // The marker keeps formatting elements outside the template out of its contents.
            PushMarker();
            framesetOk_ = false;
            mode_ = Mode::InTemplate;
            templateModes_.push_back(Mode::InTemplate);
            return true;
          case Tag::Head: Error(TreeError::UnexpectedStartTag); return true;
          default: break;
        }
        break;
      case Kind::EndTag:
        switch (tok.tag) {
          case Tag::Head:
            Pop();
            mode_ = Mode::AfterHead;
            return true;
          case Tag::Body:
          case Tag::Html:
          case Tag::Br: break;
          case Tag::Template:
            // open_ counts HTML templates; with none open, the end tag is ignored.
            if (open_[static_cast<size_t>(Tag::Template)] == 0) {
              Error(TreeError::UnexpectedEndTag);
              return true;
            }
            GenerateAllImpliedEndTags();
            if (!CurrentIs(Tag::Template)) Error(TreeError::EndTagClosesOpenElements);
            PopUntil(Tag::Template);
            ClearToMarker();
            templateModes_.pop_back();
            ResetInsertionMode();
            return true;
          default: Error(TreeError::UnexpectedEndTag); return true;
        }
        break;
      default: break;
    }
    // Anything else closes the head, and the token runs again in AfterHead.
    Pop();  // the head
    mode_ = Mode::AfterHead;
    return false;
  }

  bool InHeadNoscript(Token& tok) {
    switch (tok.kind) {
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        switch (tok.tag) {
          case Tag::Html: return InBody(tok);
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
          case Tag::Noframes:
          case Tag::Style: return InHead(tok);
          case Tag::Head:
          case Tag::Noscript: Error(TreeError::UnexpectedStartTag); return true;
          default: break;
        }
        Error(TreeError::UnexpectedStartTag);
        break;
      case Kind::EndTag:
        if (tok.tag == Tag::Noscript) {
          Pop();
          mode_ = Mode::InHead;
          return true;
        }
        Error(TreeError::UnexpectedEndTag);
        if (tok.tag != Tag::Br) return true;
        break;
      case Kind::Comment: return InHead(tok);
      case Kind::Characters: {
        size_t i = 0;
        while (i < tok.text.size() && IsSpace(tok.text[i])) ++i;
        if (i > 0) {
          InsertText(tok.text.substr(0, i));
          tok.text.remove_prefix(i);
        }
        if (tok.text.empty()) return true;
        Error(TreeError::UnexpectedText, tok.text.data());
        break;
      }
      // The remaining kind here is end of file.
      default: Error(TreeError::EofWithOpenElements); break;
    }
    // Closes the noscript; the token runs again in InHead.
    Pop();
    mode_ = Mode::InHead;
    return false;
  }

  bool AfterHead(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
        if (TakeSpace(tok, true)) return true;
        break;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        switch (tok.tag) {
          case Tag::Html: return InBody(tok);
          case Tag::Body:
            InsertElement(tok);
            framesetOk_ = false;
            mode_ = Mode::InBody;
            return true;
          case Tag::Frameset:
            InsertElement(tok);
            mode_ = Mode::InFrameset;
            return true;
          case Tag::Base:
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
          case Tag::Noframes:
          case Tag::Script:
          case Tag::Style:
          case Tag::Template:
          case Tag::Title: {
            Error(TreeError::UnexpectedStartTag);
            // The head goes back on the stack while InHead handles the element. It may no longer
            // be on top afterwards (a script or title is pushed above it), so it is taken out by
            // node.
            Push(head_, Tag::Head, kHtml);
            InHead(tok);
            RemoveFromStack(head_);
            return true;
          }
          case Tag::Head: Error(TreeError::UnexpectedStartTag); return true;
          default: break;
        }
        break;
      case Kind::EndTag:
        if (tok.tag == Tag::Template) return InHead(tok);
        if (tok.tag != Tag::Body && tok.tag != Tag::Html && tok.tag != Tag::Br) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        break;
      default: break;
    }
    // An implied body, after which the token runs again in InBody.
    InsertElement(Synthetic(Kind::StartTag, Tag::Body));
    mode_ = Mode::InBody;
    return false;
  }

  void BodyText(std::u16string_view s) {
    // NUL is dropped; anything but white space ends frameset-ok.
    // Runs between NULs are found eight units at a time; frameset-ok looks only as far as the first non-space.
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    if (framesetOk_) {
      // Stops at the first unit that is neither NUL nor white space, which ends frameset-ok.
      for (const char16_t* q = p; q != end && framesetOk_; ++q) framesetOk_ = *q == 0 || IsSpace(*q);
    }
    bool reconstructed = false;
    for (;;) {
      // `nul` points at the next NUL, or at end when there is none.
      const char16_t* nul = scan::FindAny<0, 0, 0, 0>(p, end);
      if (nul != end) Error(TreeError::IgnoredNullCharacter, nul);
      if (nul > p) {
        // Reconstructs once, before the first run that is not empty; text made only of NULs
        // reopens nothing.
        if (!reconstructed) {
          Reconstruct();
          reconstructed = true;
        }
        InsertText(std::u16string_view(p, static_cast<size_t>(nul - p)));
      }
      if (nul == end) return;
      p = nul + 1;
    }
  }

  // Pops all but the root entry.
  void StopParsing() {
    while (stack_.size() > 1) Pop();
  }

  bool InBody(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters: BodyText(tok.text); return true;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::Eof:
        // Open templates take end of file first.
        if (!templateModes_.empty()) return InTemplate(tok);
        if (MustCloseOpen()) Error(TreeError::EofWithOpenElements);
        StopParsing();
        return true;
      case Kind::StartTag: return InBodyStart(tok);
      case Kind::EndTag: return InBodyEnd(tok);
    }
    return true;
  }

  bool InBodyStart(Token& tok) {
    const Tag t = tok.tag;
    switch (t) {
      case Tag::Html:
        Error(TreeError::UnexpectedStartTag);
        // Attributes of a second <html> go to the root, except inside a template or in a fragment.
        if (open_[static_cast<size_t>(Tag::Template)] != 0 || fragment_) return true;
        MergeAttributes(stack_[0].node, *tok.t);
        return true;
      case Tag::Base:
      case Tag::Basefont:
      case Tag::Bgsound:
      case Tag::Link:
      case Tag::Meta:
      case Tag::Noframes:
      case Tag::Script:
      case Tag::Style:
      case Tag::Template:
      case Tag::Title: return InHead(tok);
      case Tag::Body:
        Error(TreeError::UnexpectedStartTag);
        // Merges only when the second entry is the body and no template is open.
        if (stack_.size() < 2 || !IsHtml(stack_[1], Tag::Body) || open_[static_cast<size_t>(Tag::Template)] != 0)
          return true;
        framesetOk_ = false;
        MergeAttributes(stack_[1].node, *tok.t);
        return true;
      case Tag::Frameset:
        Error(TreeError::UnexpectedStartTag);
        // A frameset replaces the body only while frameset-ok holds. The body is taken out of the
        // tree, and everything above the root is popped.
        if (stack_.size() < 2 || !IsHtml(stack_[1], Tag::Body) || !framesetOk_) return true;
        Detach(stack_[1].node);
        while (stack_.size() > 1) Pop();
        InsertElement(tok);
        mode_ = Mode::InFrameset;
        return true;
      case Tag::Address:
      case Tag::Article:
      case Tag::Aside:
      case Tag::Blockquote:
      case Tag::Center:
      case Tag::Details:
      case Tag::Dialog:
      case Tag::Dir:
      case Tag::Div:
      case Tag::Dl:
      case Tag::Fieldset:
      case Tag::Figcaption:
      case Tag::Figure:
      case Tag::Footer:
      case Tag::Header:
      case Tag::Hgroup:
      case Tag::Main:
      case Tag::Menu:
      case Tag::Nav:
      case Tag::Ol:
      case Tag::P:
      case Tag::Search:
      case Tag::Section:
      case Tag::Summary:
      case Tag::Ul:
        CloseP(tok);
        InsertElement(tok);
        return true;
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        CloseP(tok);
        // A heading directly inside another heading closes it.
        if (Current().ns == kHtml && (Props(Current().tag) & kHeading)) {
          Error(TreeError::StartTagClosesOpenElement);
          Pop();
        }
        InsertElement(tok);
        return true;
      case Tag::Pre:
      case Tag::Listing:
        CloseP(tok);
        InsertElement(tok);
        // A LF right after the tag is dropped by Characters.
        skipNewline_ = true;
        framesetOk_ = false;
        return true;
      case Tag::Form: {
        const bool inTemplate = open_[static_cast<size_t>(Tag::Template)] != 0;
        // In a template form_ is neither checked nor set, so forms nest there.
        if (form_ != -1 && !inTemplate) {
          Error(TreeError::UnexpectedStartTag);
          return true;
        }
        CloseP(tok);
        const int32_t x = InsertElement(tok);
        if (!inTemplate) form_ = x;
        return true;
      }
      case Tag::Li:
      case Tag::Dd:
      case Tag::Dt: {
        framesetOk_ = false;
        // The nearest li (dd or dt) closes unless a special element other than address, div and p lies above it.
        const int32_t item = t == Tag::Li
                                 ? top_[static_cast<size_t>(Tag::Li)]
                                 : std::max(top_[static_cast<size_t>(Tag::Dd)], top_[static_cast<size_t>(Tag::Dt)]);
        // The nearest li (or dd or dt) closes when no special element other than address, div and
        // p stands above it. For html, body, ul, li, div, the item bound is ul at 3, li at 4 is
        // above it, so the li closes; with a nested ul above the li it would not.
        if (item != 0 && item >= BoundAtTop(kBoundItem)) {
          const Tag close = stack_[static_cast<size_t>(item - 1)].tag;
          GenerateImpliedEndTags(close);
          if (!CurrentIs(close)) Error(TreeError::StartTagClosesOpenElement);
          PopUntil(close);
        }
        CloseP(tok);
        InsertElement(tok);
        return true;
      }
      case Tag::Plaintext:
        CloseP(tok);
        InsertElement(tok);
        tokenizer_.SetState(State::Plaintext);
        return true;
      case Tag::Button:
        if (InScope(Tag::Button, kScope)) {
          Error(TreeError::StartTagClosesOpenElement);
          GenerateImpliedEndTags();
          PopUntil(Tag::Button);
        }
        Reconstruct();
        InsertElement(tok);
        framesetOk_ = false;
        return true;
      case Tag::A: {
        // An <a> inside an open <a> first closes the old one through the adoption agency, then
        // takes it out of the list and the stack if it is still in them.
        const size_t open = LastOf(Tag::A);
        if (open != SIZE_MAX) {
          Error(TreeError::MisnestedFormattingElement);
          const int32_t a = list_[open].node;
          Token end = Synthetic(Kind::EndTag, Tag::A);
          AdoptionAgency(end);
          if (InList(a)) RemoveFromList(a);
          RemoveFromStack(a);
        }
        Reconstruct();
        const int32_t x = InsertElement(tok);
        PushFormatting(x, t);
        return true;
      }
      case Tag::B:
      case Tag::Big:
      case Tag::Code:
      case Tag::Em:
      case Tag::Font:
      case Tag::I:
      case Tag::S:
      case Tag::Small:
      case Tag::Strike:
      case Tag::Strong:
      case Tag::Tt:
      case Tag::U: {
        Reconstruct();
        const int32_t x = InsertElement(tok);
        PushFormatting(x, t);
        return true;
      }
      case Tag::Nobr: {
        Reconstruct();
        // An open nobr in scope is closed through the adoption agency before a new one opens.
        if (InScope(Tag::Nobr, kScope)) {
          Error(TreeError::MisnestedFormattingElement);
          Token end = Synthetic(Kind::EndTag, Tag::Nobr);
          AdoptionAgency(end);
          Reconstruct();
        }
        const int32_t x = InsertElement(tok);
        PushFormatting(x, t);
        return true;
      }
      case Tag::Applet:
      case Tag::Marquee:
      case Tag::Object:
        Reconstruct();
        InsertElement(tok);
        PushMarker();
        framesetOk_ = false;
        return true;
      case Tag::Table:
        // In quirks mode a table opens inside an open p.
        if (quirks_ != QuirksMode::Quirks) CloseP(tok);
        InsertElement(tok);
        framesetOk_ = false;
        mode_ = Mode::InTable;
        return true;
      case Tag::Area:
      case Tag::Br:
      case Tag::Embed:
      case Tag::Img:
      case Tag::Keygen:
      case Tag::Wbr:
        Reconstruct();
        InsertElement(tok);
        Pop();
        framesetOk_ = false;
        return true;
      case Tag::Input: {
        // In a select context an input is ignored.
        if (fragment_ && contextNs_ == kHtml && contextTag_ == Tag::Select) {
          Error(TreeError::UnexpectedStartTag);
          return true;
        }
        // An input closes the select it is in.
        if (InScope(Tag::Select, kScope)) {  // an input closes the select it is in
          Error(TreeError::StartTagClosesOpenElement);
          PopUntil(Tag::Select);
        }
        Reconstruct();
        InsertElement(tok);
        Pop();
        bool hidden = false;
        // An input of type hidden leaves frameset-ok as it is.
        for (size_t i = 0; i < tok.t->AttributeCount(); ++i) {
          if (tok.t->AttributeName(i) == u"type" && EqualsIgnoringCase(tok.t->AttributeValue(i), u"hidden"))
            hidden = true;
        }
        if (!hidden) framesetOk_ = false;
        return true;
      }
      case Tag::Param:
      case Tag::Source:
      case Tag::Track:
        InsertElement(tok);
        Pop();
        return true;
      case Tag::Hr:
        CloseP(tok);
        // In a select, an hr closes open options and optgroups by the implied end tags.
        if (InScope(Tag::Select, kScope)) {
          GenerateImpliedEndTags();
          if (InScope(Tag::Option, kScope) || InScope(Tag::Optgroup, kScope)) Error(TreeError::UnexpectedStartTag);
        }
        InsertElement(tok);
        Pop();
        framesetOk_ = false;
        return true;
      case Tag::Image: {
        Error(TreeError::UnexpectedStartTag);
        // <image> is treated as <img>.
        Token img = tok;
        img.tag = Tag::Img;
        img.text = u"img";
        return InBodyStart(img);
      }
      case Tag::Textarea:
        InsertElement(tok);
        skipNewline_ = true;
        tokenizer_.SetState(State::Rcdata);
        originalMode_ = mode_;
        framesetOk_ = false;
        mode_ = Mode::Text;
        return true;
      case Tag::Xmp:
        CloseP(tok);
        Reconstruct();
        framesetOk_ = false;
        GenericText(tok, State::Rawtext);
        return true;
      case Tag::Iframe:
        framesetOk_ = false;
        GenericText(tok, State::Rawtext);
        return true;
      case Tag::Noembed: GenericText(tok, State::Rawtext); return true;
      case Tag::Noscript:
        if (options_.Scripting) {
          GenericText(tok, State::Rawtext);
          return true;
        }
        break;
      case Tag::Select:
        if (fragment_ && contextNs_ == kHtml && contextTag_ == Tag::Select) {
          Error(TreeError::UnexpectedStartTag);
          return true;
        }
        // A select opened inside a select closes the open one and opens none.
        if (InScope(Tag::Select, kScope)) {  // closes the open select, and opens none
          Error(TreeError::UnexpectedStartTag);
          PopUntil(Tag::Select);
          return true;
        }
        // No marker: a select bounds the scopes instead, so formatting elements outside it are neither closed nor
        // adopted from inside it, and those opened in it are reopened after it.
        Reconstruct();
        InsertElement(tok);
        framesetOk_ = false;
        return true;
      // In a select, an option, optgroup or hr closes the open option (and optgroup) by the implied end tags; one
      // those cannot close, since another element stands in it, takes the new element in, as a parse error.
      case Tag::Option:
        if (InScope(Tag::Select, kScope)) {
          GenerateImpliedEndTags(Tag::Optgroup);
          if (InScope(Tag::Option, kScope)) Error(TreeError::UnexpectedStartTag);
        } else if (CurrentIs(Tag::Option)) {
          Pop();
        }
        Reconstruct();
        // The option-selection bookkeeping runs only while a select is open.
        if (const int32_t x = InsertElement(tok); open_[static_cast<size_t>(Tag::Select)] != 0) OptionMade(x);
        return true;
      case Tag::Optgroup:
        if (InScope(Tag::Select, kScope)) {
          GenerateImpliedEndTags();
          if (InScope(Tag::Option, kScope) || InScope(Tag::Optgroup, kScope)) Error(TreeError::UnexpectedStartTag);
        } else if (CurrentIs(Tag::Option)) {
          Pop();
        }
        Reconstruct();
        InsertElement(tok);
        return true;
      case Tag::Rb:
      case Tag::Rtc:
        // rb and rtc close everything down to the ruby, when one is in scope.
        if (InScope(Tag::Ruby, kScope)) GenerateImpliedEndTags();
        if (!CurrentIs(Tag::Ruby)) Error(TreeError::UnexpectedStartTag);
        InsertElement(tok);
        return true;
      case Tag::Rp:
      case Tag::Rt:
        // rp and rt close everything down to the ruby, sparing an rtc.
        if (InScope(Tag::Ruby, kScope)) GenerateImpliedEndTags(Tag::Rtc);
        if (!CurrentIs(Tag::Ruby) && !CurrentIs(Tag::Rtc)) Error(TreeError::UnexpectedStartTag);
        InsertElement(tok);
        return true;
      case Tag::Math:
      case Tag::Svg:
        Reconstruct();
        // A self-closing math or svg closes at once and counts as acknowledged.
        InsertElement(tok, t == Tag::Math ? kMathMl : kSvg);
        if (tok.SelfClosing()) {
          acknowledged_ = true;
          Pop();
        }
        return true;
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Frame:
      case Tag::Head:
      case Tag::Tbody:
      case Tag::Td:
      case Tag::Tfoot:
      case Tag::Th:
      case Tag::Thead:
      case Tag::Tr: Error(TreeError::UnexpectedStartTag); return true;
      default: break;
    }
    Reconstruct();
    const int32_t x = InsertElement(tok);
    // An unknown element inside a select may be a <selectedcontent>.
    if (t == Tag::Unknown && open_[static_cast<size_t>(Tag::Select)] != 0) [[unlikely]]
      UnknownMadeInSelect(tok, x);
    return true;
  }

  bool InBodyEnd(Token& tok) {
    const Tag t = tok.tag;
    switch (t) {
      case Tag::Template: return InHead(tok);
      case Tag::Body:
      case Tag::Html:
        if (!InScope(Tag::Body, kScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        if (MustCloseOpen()) Error(TreeError::EndTagClosesOpenElements);
        mode_ = Mode::AfterBody;
        // </body> is taken here. </html> returns false, to run again in AfterBody and go on to
        // AfterAfterBody.
        return t == Tag::Body;
      case Tag::Address:
      case Tag::Article:
      case Tag::Aside:
      case Tag::Blockquote:
      case Tag::Button:
      case Tag::Center:
      case Tag::Details:
      case Tag::Dialog:
      case Tag::Dir:
      case Tag::Div:
      case Tag::Dl:
      case Tag::Fieldset:
      case Tag::Figcaption:
      case Tag::Figure:
      case Tag::Footer:
      case Tag::Header:
      case Tag::Hgroup:
      case Tag::Listing:
      case Tag::Main:
      case Tag::Menu:
      case Tag::Nav:
      case Tag::Ol:
      case Tag::Pre:
      case Tag::Search:
      case Tag::Section:
      case Tag::Select:
      case Tag::Summary:
      case Tag::Ul:
        if (!InScope(t, kScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags();
        if (!CurrentIs(t)) Error(TreeError::EndTagClosesOpenElements);
        PopUntil(t);
        return true;
      case Tag::Form: {
        if (open_[static_cast<size_t>(Tag::Template)] == 0) {
          // form_ is cleared before the checks, so even a failed </form> forgets the form.
          const int32_t node = form_;
          form_ = -1;
          if (node < 0 || !NodeInScope(node)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          GenerateImpliedEndTags();
          if (Current().node != node) Error(TreeError::EndTagClosesOpenElements);
          // Only the form element is taken out; elements above it stay open.
          RemoveFromStack(node);
          return true;
        }
        if (!InScope(Tag::Form, kScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags();
        if (!CurrentIs(Tag::Form)) Error(TreeError::EndTagClosesOpenElements);
        PopUntil(Tag::Form);
        return true;
      }
      case Tag::P:
        if (!InScope(Tag::P, kButtonScope)) {
          Error(TreeError::UnexpectedEndTag);
          // A </p> with no p in button scope makes an empty p and closes it.
          InsertElement(Synthetic(Kind::StartTag, Tag::P));
        }
        ClosePElement(tok);
        return true;
      case Tag::Li:
        if (!InScope(Tag::Li, kListScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags(Tag::Li);
        if (!CurrentIs(Tag::Li)) Error(TreeError::EndTagClosesOpenElements);
        PopUntil(Tag::Li);
        return true;
      case Tag::Dd:
      case Tag::Dt:
        if (!InScope(t, kScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags(t);
        if (!CurrentIs(t)) Error(TreeError::EndTagClosesOpenElements);
        PopUntil(t);
        return true;
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        if (!HeadingInScope()) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags();
        if (!CurrentIs(t)) Error(TreeError::EndTagClosesOpenElements);
        PopUntilHeading();
        return true;
      case Tag::A:
      case Tag::B:
      case Tag::Big:
      case Tag::Code:
      case Tag::Em:
      case Tag::Font:
      case Tag::I:
      case Tag::Nobr:
      case Tag::S:
      case Tag::Small:
      case Tag::Strike:
      case Tag::Strong:
      case Tag::Tt:
      // Formatting end tags go through the adoption agency.
      case Tag::U: AdoptionAgency(tok); return true;
      case Tag::Applet:
      case Tag::Marquee:
      case Tag::Object:
        if (!InScope(t, kScope)) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        GenerateImpliedEndTags();
        if (!CurrentIs(t)) Error(TreeError::EndTagClosesOpenElements);
        PopUntil(t);
        // The marker that the applet, marquee or object pushed goes with it.
        ClearToMarker();
        return true;
      case Tag::Br: {
        Error(TreeError::UnexpectedEndTag);
        Token br = Synthetic(Kind::StartTag, Tag::Br);
        // </br> is treated as <br>.
        return InBodyStart(br);
      }
      default: break;
    }
    AnyOtherEndTag(tok);
    return true;
  }

  bool Matches(const Open& e, const Token& tok) const noexcept {
    if (e.ns != kHtml) return false;
    if (tok.tag != Tag::Unknown) return e.tag == tok.tag;
    return e.tag == Tag::Unknown && nodes_[e.node].Name.View() == tok.text;
  }

  // The topmost element of the end tag's name closes, with all above it, unless a special element lies above it.
  void AnyOtherEndTag(const Token& tok) {
    // Elements of names the builder does not know are linked by their interned name.
    const int32_t top = tok.tag != Tag::Unknown ? top_[static_cast<size_t>(tok.tag)] : TopOfName(topByName_, tok.text);
    // top < 2 means no such element, or only the root. An element below the nearest special
    // element cannot close. For html, body, span, div, a </span> finds the span at 3 below div's
    // special bound at 4, and is ignored.
    if (top < 2 || top < BoundAtTop(kBoundSpecial)) return Error(TreeError::UnexpectedEndTag);
    const int32_t node = stack_[static_cast<size_t>(top - 1)].node;
    // For an unknown name the exception is Tag::Count, which no open element carries.
    GenerateImpliedEndTags(tok.tag == Tag::Unknown ? Tag::Count : tok.tag);
    if (Current().node != node) Error(TreeError::EndTagClosesOpenElements);
    PopUntilNode(node);
  }

  void AdoptionAgency(Token& tok) {
    const Tag subject = tok.tag;
    // A formatting end tag whose element is current and not in the list just pops it.
    if (CurrentIs(subject) && !InList(Current().node)) {
      Pop();
      return;
    }
    // At most eight rounds; each round moves one formatting element.
    for (int outer = 0; outer < 8; ++outer) {
      const size_t fi = LastOf(subject);
      if (fi == SIZE_MAX) return AnyOtherEndTag(tok);
      const int32_t fe = list_[fi].node;
      // An element in the list but no longer open is taken out of the list.
      if (!InStack(fe)) {
        Error(TreeError::MisnestedFormattingElement);
        RemoveFromList(fe);
        return;
      }
      // Out of scope: an error, and nothing changes.
      if (!NodeInScope(fe)) return Error(TreeError::MisnestedFormattingElement);
      if (Current().node != fe) Error(TreeError::MisnestedFormattingElement);
      const size_t feIndex = StackIndex(fe);
      // The furthest block is the first special element above the formatting element.
      size_t fbIndex = SIZE_MAX;
      for (size_t i = feIndex + 1; i < stack_.size(); ++i) {
        if (IsSpecial(stack_[i])) {
          fbIndex = i;
          break;
        }
      }
      // With no furthest block, the formatting element and all above it close.
      if (fbIndex == SIZE_MAX) {
        PopUntilNode(fe);
        RemoveFromList(fe);
        return;
      }
      // The element below the formatting element is where the furthest block chain will be placed.
      const Open common = stack_[feIndex - 1];
      const int32_t furthest = stack_[fbIndex].node;
      // The entries from the formatting element up change in the middle: out of the links until the end.
      Unlink(feIndex);
      unlinked_ = true;
      size_t removed = 0;
      size_t bookmark = fi;
      int32_t node = furthest;
      int32_t last = furthest;
      size_t ni = fbIndex;
      // Walks down from just below the furthest block to the formatting element, carrying `last`,
      // the node that goes under the next one found.
      for (int inner = 1;; ++inner) {
        --ni;
        node = stack_[ni].node;
        if (node == fe) break;
        size_t li = SIZE_MAX;
        if (InList(node)) {
          for (size_t i = list_.size(); i-- > 0;) {
            if (list_[i].node == node) {
              li = i;
              break;
            }
          }
        }
        // After the third step, an element still in the list is taken out of it, and is then
        // treated like one not in the list.
        if (inner > 3 && li != SIZE_MAX) {
          Kill(node, list_[li].tag, list_[li].signature);
          li = SIZE_MAX;
        }
        // Marked gone rather than erased, so the indexes of the walk stay valid.
        if (li == SIZE_MAX) {
          // Taken out of the stack once the walk is done, in one pass.
          Forget(stack_[ni]);
          stack_[ni].node = kGone;
          ++removed;
          continue;
        }
        // A listed element is replaced by a clone, both in the list and on the stack, and the
        // chain is moved under the clone.
        const int32_t made = CloneElement(node);
        Replace(list_[li], made);
        if (node >= base_) inStack_[Slot(node)] = 0;
        stack_[ni].node = made;
        stack_[ni].content = made;
        node = made;
        // The bookmark is moved after the entry of the first element the walk meets.
        if (last == furthest) bookmark = li + 1;
        Detach(last);
        nodes_.InsertChild(node, last, -1);
        last = node;
      }
      // Erases the gone entries between the formatting element and the furthest block in one pass.
      if (removed != 0) {
        const auto from = stack_.begin() + static_cast<std::ptrdiff_t>(feIndex + 1);
        const auto to = stack_.begin() + static_cast<std::ptrdiff_t>(fbIndex);
        stack_.erase(std::remove_if(from, to, [](const Open& e) { return e.node == kGone; }), to);
      }
      // The chain's top goes where the common ancestor takes children, which may be beside a table
      // when foster parenting is on.
      Detach(last);
      Insert(last, PlaceFor(common));
      // The new formatting element takes all of the furthest block's children and becomes its only
      // child.
      const int32_t made = CloneElement(fe);
      // The furthest block's children move to the new element.
      const auto kids = nodes_[furthest].Children();
      const std::vector<int32_t> moved(kids.begin(), kids.end());
      nodes_.ClearChildren(furthest);
      nodes_.InsertChildren(made, -1, moved);
      nodes_.InsertChild(furthest, made, -1);
      // The new element takes the formatting element's place in the list, at the bookmark, and among those like
      // it, before the first that lies after the bookmark.
      const Formatting feEntry = list_[fi];
      Kill(fe, feEntry.tag, feEntry.signature);
      // Kill may have popped trailing dead entries, so the bookmark is kept within the list.
      bookmark = std::min(bookmark, list_.size());
      int32_t before = -1;
      if (const Alike* like = like_.Find(KeyOf(feEntry.signature))) {
        // The new element is placed among its likes before the first of them that lies after the
        // bookmark, keeping them in list order.
        for (size_t i = bookmark; i < list_.size() && before < 0; ++i) {
          if (std::find(like->begin(), like->end(), list_[i].node) != like->end()) before = list_[i].node;
        }
      }
      list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(bookmark), {made, feEntry.tag, feEntry.signature});
      Join(made, feEntry.tag, feEntry.signature, before);
      // And in the stack it goes right below the furthest block, which the removals moved down.
      const Tag stackTag = stack_[feIndex].tag;
      Forget(stack_[feIndex]);
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(feIndex));
      // The furthest block moved down by the removed entries and by the formatting element's
      // entry. With feIndex 2, fbIndex 6 and 2 removed, it is at 3, and the new element goes at 4.
      const size_t fb = fbIndex - removed - 1;
      stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(fb + 1), {made, stackTag, kHtml, false, made});
      ++open_[static_cast<size_t>(stackTag)];
      // Links every entry from the formatting element's old place up again.
      Relink(feIndex);
      unlinked_ = false;
    }
  }

  bool TextMode(Token& tok) {
    if (tok.kind == Kind::Characters) {
      InsertText(tok.text);
      return true;
    }
    if (tok.kind == Kind::Eof) {
      Error(TreeError::EofWithOpenElements);
      // End of file inside text closes its element, and the token runs again in the mode from
      // before.
      Pop();
      mode_ = originalMode_;
      return false;
    }
    if (tok.kind == Kind::EndTag) {
      Pop();
      mode_ = originalMode_;
    }
    return true;
  }

  // Stops at the root at the latest, which is tagged html in a fragment too.
  void ClearToTableContext() {
    while (!(CurrentIs(Tag::Table) || CurrentIs(Tag::Template) || CurrentIs(Tag::Html))) Pop();
  }
  void ClearToTableBodyContext() {
    while (!(CurrentIs(Tag::Tbody) || CurrentIs(Tag::Tfoot) || CurrentIs(Tag::Thead) || CurrentIs(Tag::Template) ||
             CurrentIs(Tag::Html)))
      Pop();
  }
  void ClearToRowContext() {
    while (!(CurrentIs(Tag::Tr) || CurrentIs(Tag::Template) || CurrentIs(Tag::Html))) Pop();
  }

  bool InTable(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
        // Text directly in table structure is collected in InTableText, which runs after this
        // mode.
        if (CurrentIs(Tag::Table) || CurrentIs(Tag::Tbody) || CurrentIs(Tag::Template) || CurrentIs(Tag::Tfoot) ||
            CurrentIs(Tag::Thead) || CurrentIs(Tag::Tr)) {
          tableText_.clear();
          tableTextSpaceOnly_ = true;
          originalMode_ = mode_;
          mode_ = Mode::InTableText;
          return false;
        }
        break;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        switch (tok.tag) {
          case Tag::Caption:
            ClearToTableContext();
            PushMarker();
            InsertElement(tok);
            mode_ = Mode::InCaption;
            return true;
          case Tag::Colgroup:
            ClearToTableContext();
            InsertElement(tok);
            mode_ = Mode::InColumnGroup;
            return true;
          case Tag::Col:
            ClearToTableContext();
            InsertElement(Synthetic(Kind::StartTag, Tag::Colgroup));
            mode_ = Mode::InColumnGroup;
            return false;
          case Tag::Tbody:
          case Tag::Tfoot:
          case Tag::Thead:
            ClearToTableContext();
            InsertElement(tok);
            mode_ = Mode::InTableBody;
            return true;
          case Tag::Td:
          case Tag::Th:
          case Tag::Tr:
            ClearToTableContext();
            InsertElement(Synthetic(Kind::StartTag, Tag::Tbody));
            mode_ = Mode::InTableBody;
            return false;
          case Tag::Table:
            Error(TreeError::StartTagClosesOpenElement);
            // With no table in table scope, a <table> is ignored.
            if (!InScope(Tag::Table, kTableScope)) return true;
            PopUntil(Tag::Table);
            ResetInsertionMode();
            return false;
          case Tag::Style:
          case Tag::Script:
          case Tag::Template: return InHead(tok);
          case Tag::Input: {
            bool hidden = false;
            for (size_t i = 0; i < tok.t->AttributeCount(); ++i) {
              if (tok.t->AttributeName(i) == u"type" && EqualsIgnoringCase(tok.t->AttributeValue(i), u"hidden"))
                hidden = true;
            }
            // A non-hidden input falls through to foster parenting.
            if (!hidden) break;
            Error(TreeError::UnexpectedStartTag);
            InsertElement(tok);
            Pop();
            return true;
          }
          case Tag::Form:
            Error(TreeError::UnexpectedStartTag);
            // A form in a table is made only when no form and no template is open, and is closed
            // at once.
            if (open_[static_cast<size_t>(Tag::Template)] != 0 || form_ != -1) return true;
            form_ = InsertElement(tok);
            Pop();
            return true;
          default: break;
        }
        break;
      case Kind::EndTag:
        switch (tok.tag) {
          case Tag::Table:
            if (!InScope(Tag::Table, kTableScope)) {
              Error(TreeError::UnexpectedEndTag);
              return true;
            }
            PopUntil(Tag::Table);
            ResetInsertionMode();
            return true;
          case Tag::Body:
          case Tag::Caption:
          case Tag::Col:
          case Tag::Colgroup:
          case Tag::Html:
          case Tag::Tbody:
          case Tag::Td:
          case Tag::Tfoot:
          case Tag::Th:
          case Tag::Thead:
          case Tag::Tr: Error(TreeError::UnexpectedEndTag); return true;
          case Tag::Template: return InHead(tok);
          default: break;
        }
        break;
      case Kind::Eof: return InBody(tok);
    }
    // Everything else is run through InBody with foster parenting on, so nodes go beside the
    // table.
    Error(TreeError::FosterParenting, TextAt(tok));
    fosterParenting_ = true;
    InBody(tok);
    fosterParenting_ = false;
    return true;
  }

  bool InTableText(Token& tok) {
    if (tok.kind == Kind::Characters) {
      // Collects the text, dropping NULs. The first character that is not white space is reported
      // once.
      for (const char16_t& c : tok.text) {
        if (c == 0) {
          Error(TreeError::IgnoredNullCharacter, &c);
          continue;
        }
        if (!IsSpace(c) && tableTextSpaceOnly_) {
          Error(TreeError::FosterParenting, &c);
          tableTextSpaceOnly_ = false;
        }
        tableText_.push_back(c);
      }
      return true;
    }
    // Any token but text ends the collection. White space goes in place, and other text is
    // fostered through BodyText.
    if (!tableText_.empty()) {
      if (!tableTextSpaceOnly_) {
        fosterParenting_ = true;
        BodyText(tableText_);
        fosterParenting_ = false;
      } else {
        InsertText(tableText_);
      }
    }
    tableText_.clear();
    // The ending token then runs again in the mode from before.
    mode_ = originalMode_;
    return false;
  }

  bool InCaption(Token& tok) {
    const bool endCaption = tok.kind == Kind::EndTag && tok.tag == Tag::Caption;
    bool closes = false;
    if (tok.kind == Kind::StartTag) {
      switch (tok.tag) {
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Td:
        case Tag::Tfoot:
        case Tag::Th:
        case Tag::Thead:
        case Tag::Tr: closes = true; break;
        default: break;
      }
    } else if (tok.kind == Kind::EndTag) {
      switch (tok.tag) {
        case Tag::Table: closes = true; break;
        case Tag::Body:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Html:
        case Tag::Tbody:
        case Tag::Td:
        case Tag::Tfoot:
        case Tag::Th:
        case Tag::Thead:
        case Tag::Tr: Error(TreeError::UnexpectedEndTag); return true;
        default: break;
      }
    }
    if (endCaption || closes) {
      // Without a caption in table scope, the token is ignored.
      if (!InScope(Tag::Caption, kTableScope)) {
        Unexpected(tok);
        return true;
      }
      GenerateImpliedEndTags();
      if (!CurrentIs(Tag::Caption)) ClosesOpen(tok);
      PopUntil(Tag::Caption);
      ClearToMarker();
      mode_ = Mode::InTable;
      // </caption> is taken here; the tags that close the caption implicitly run again in InTable.
      return endCaption;
    }
    return InBody(tok);
  }

  bool InColumnGroup(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
        if (TakeSpace(tok, true)) return true;
        break;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        if (tok.tag == Tag::Col) {
          InsertElement(tok);
          Pop();
          return true;
        }
        if (tok.tag == Tag::Template) return InHead(tok);
        break;
      case Kind::EndTag:
        if (tok.tag == Tag::Colgroup) {
          if (!CurrentIs(Tag::Colgroup)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          Pop();
          mode_ = Mode::InTable;
          return true;
        }
        if (tok.tag == Tag::Col) {
          Error(TreeError::UnexpectedEndTag);
          return true;
        }
        if (tok.tag == Tag::Template) return InHead(tok);
        break;
      case Kind::Eof: return InBody(tok);
    }
    // In a template the current node may not be a colgroup; the token is then ignored.
    if (!CurrentIs(Tag::Colgroup)) {
      if (tok.kind == Kind::Characters) {
        Error(TreeError::UnexpectedText, tok.text.data());
      } else {
        Unexpected(tok);
      }
      return true;
    }
    // Closes the colgroup, and the token runs again in InTable.
    Pop();
    mode_ = Mode::InTable;
    return false;
  }

  bool InTableBody(Token& tok) {
    if (tok.kind == Kind::StartTag) {
      switch (tok.tag) {
        // A tr directly in a table body opens a row.
        case Tag::Tr:
          ClearToTableBodyContext();
          InsertElement(tok);
          mode_ = Mode::InRow;
          return true;
        case Tag::Th:
        case Tag::Td:
          Error(TreeError::UnexpectedStartTag);
          ClearToTableBodyContext();
          // A cell without a row gets an implied tr and runs again.
          InsertElement(Synthetic(Kind::StartTag, Tag::Tr));
          mode_ = Mode::InRow;
          return false;
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
          if (!InScope(Tag::Tbody, kTableScope) && !InScope(Tag::Thead, kTableScope) &&
              !InScope(Tag::Tfoot, kTableScope)) {
            Error(TreeError::UnexpectedStartTag);
            return true;
          }
          ClearToTableBodyContext();
          Pop();
          mode_ = Mode::InTable;
          return false;
        default: break;
      }
    } else if (tok.kind == Kind::EndTag) {
      switch (tok.tag) {
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
          if (!InScope(tok.tag, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          ClearToTableBodyContext();
          Pop();
          mode_ = Mode::InTable;
          return true;
        case Tag::Table:
          if (!InScope(Tag::Tbody, kTableScope) && !InScope(Tag::Thead, kTableScope) &&
              !InScope(Tag::Tfoot, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          ClearToTableBodyContext();
          Pop();
          mode_ = Mode::InTable;
          return false;
        case Tag::Body:
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Html:
        case Tag::Td:
        case Tag::Th:
        case Tag::Tr: Error(TreeError::UnexpectedEndTag); return true;
        default: break;
      }
    }
    // Anything else is handled as in InTable.
    return InTable(tok);
  }

  bool InRow(Token& tok) {
    if (tok.kind == Kind::StartTag) {
      switch (tok.tag) {
        case Tag::Th:
        case Tag::Td:
          ClearToRowContext();
          InsertElement(tok);
          mode_ = Mode::InCell;
          PushMarker();
          return true;
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
        case Tag::Tr:
          if (!InScope(Tag::Tr, kTableScope)) {
            Error(TreeError::UnexpectedStartTag);
            return true;
          }
          ClearToRowContext();
          Pop();
          mode_ = Mode::InTableBody;
          return false;
        default: break;
      }
    } else if (tok.kind == Kind::EndTag) {
      switch (tok.tag) {
        case Tag::Tr:
          if (!InScope(Tag::Tr, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          ClearToRowContext();
          Pop();
          mode_ = Mode::InTableBody;
          return true;
        case Tag::Table:
          if (!InScope(Tag::Tr, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          ClearToRowContext();
          Pop();
          mode_ = Mode::InTableBody;
          return false;
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
          if (!InScope(tok.tag, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          // With the section in scope but no row, the tag is ignored.
          if (!InScope(Tag::Tr, kTableScope)) return true;
          ClearToRowContext();
          Pop();
          mode_ = Mode::InTableBody;
          return false;
        case Tag::Body:
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Html:
        case Tag::Td:
        case Tag::Th: Error(TreeError::UnexpectedEndTag); return true;
        default: break;
      }
    }
    return InTable(tok);
  }

  // Closes the open cell with all above it, down to the next td or th, and the marker its row
  // pushed.
  void CloseCell(const Token& tok) {
    GenerateImpliedEndTags();
    if (!CurrentIs(Tag::Td) && !CurrentIs(Tag::Th)) ClosesOpen(tok);
    while (stack_.size() > 1) {
      const bool cell = CurrentIs(Tag::Td) || CurrentIs(Tag::Th);
      Pop();
      if (cell) break;
    }
    ClearToMarker();
    mode_ = Mode::InRow;
  }

  bool InCell(Token& tok) {
    if (tok.kind == Kind::EndTag) {
      switch (tok.tag) {
        case Tag::Td:
        case Tag::Th:
          // A cell end tag with no such cell in table scope is ignored.
          if (!InScope(tok.tag, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          GenerateImpliedEndTags();
          if (!CurrentIs(tok.tag)) Error(TreeError::EndTagClosesOpenElements);
          PopUntil(tok.tag);
          ClearToMarker();
          mode_ = Mode::InRow;
          return true;
        case Tag::Body:
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Html: Error(TreeError::UnexpectedEndTag); return true;
        case Tag::Table:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
        case Tag::Tr:
          if (!InScope(tok.tag, kTableScope)) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          // The cell closes, and the end tag runs again in InRow.
          CloseCell(tok);
          return false;
        default: break;
      }
    } else if (tok.kind == Kind::StartTag) {
      switch (tok.tag) {
        case Tag::Caption:
        case Tag::Col:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Td:
        case Tag::Tfoot:
        case Tag::Th:
        case Tag::Thead:
        case Tag::Tr:
          // These start tags close the open cell, if there is one in table scope.
          if (!InScope(Tag::Td, kTableScope) && !InScope(Tag::Th, kTableScope)) {
            Error(TreeError::UnexpectedStartTag);
            return true;
          }
          // The start tag then runs again in InRow.
          CloseCell(tok);
          return false;
        default: break;
      }
    }
    return InBody(tok);
  }

  // Picks the mode of a template's contents from its first start tag and stores it on
  // templateModes_, so ResetInsertionMode returns to it.
  bool InTemplate(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters:
      case Kind::Comment:
      case Kind::Doctype: return InBody(tok);
      case Kind::StartTag: {
        Mode next;
        switch (tok.tag) {
          case Tag::Base:
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
          case Tag::Noframes:
          case Tag::Script:
          case Tag::Style:
          case Tag::Template:
          case Tag::Title: return InHead(tok);
          case Tag::Caption:
          case Tag::Colgroup:
          case Tag::Tbody:
          case Tag::Tfoot:
          case Tag::Thead: next = Mode::InTable; break;
          case Tag::Col: next = Mode::InColumnGroup; break;
          case Tag::Tr: next = Mode::InTableBody; break;
          case Tag::Td:
          case Tag::Th: next = Mode::InRow; break;
          default: next = Mode::InBody; break;
        }
        // Both the template's stored mode and the current mode change; the token runs again.
        templateModes_.back() = next;
        mode_ = next;
        return false;
      }
      case Kind::EndTag:
        if (tok.tag == Tag::Template) return InHead(tok);
        Error(TreeError::UnexpectedEndTag);
        return true;
      case Kind::Eof:
        // With no template open, end of file just stops.
        if (open_[static_cast<size_t>(Tag::Template)] == 0) {
          StopParsing();
          return true;
        }
        Error(TreeError::EofWithOpenElements);
        // Closes the template and its marker, then runs end of file again in the reset mode.
        PopUntil(Tag::Template);
        ClearToMarker();
        templateModes_.pop_back();
        ResetInsertionMode();
        return false;
    }
    return true;
  }

  bool AfterBody(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters: {
        size_t i = 0;
        while (i < tok.text.size() && IsSpace(tok.text[i])) ++i;
        // White space alone is handled as in the body.
        if (i == tok.text.size()) return InBody(tok);
        Error(TreeError::UnexpectedText, tok.text.data() + i);
        break;
      }
      // Comments go into the root element (html), not the document.
      case Kind::Comment: InsertComment(tok.text, {stack_[0].node, -1}); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        Error(TreeError::UnexpectedStartTag);
        break;
      case Kind::EndTag:
        if (tok.tag == Tag::Html) {
          // A fragment never leaves AfterBody by </html>.
          if (fragment_) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          mode_ = Mode::AfterAfterBody;
          return true;
        }
        Error(TreeError::UnexpectedEndTag);
        break;
      case Kind::Eof: StopParsing(); return true;
    }
    // Anything else takes the parser back to InBody and runs again.
    mode_ = Mode::InBody;
    return false;
  }

  // The white space of a text in or after a frameset, which is kept; the rest is reported once, at its first
  // character, and dropped.
  std::u16string FramesetSpaces(const Token& tok) {
    // Keeps the white space units wherever they lie in the text. "a \n b" keeps " \n ".
    std::u16string spaces;
    const char16_t* other = nullptr;
    for (const char16_t& c : tok.text) {
      if (IsSpace(c)) {
        spaces.push_back(c);
      } else if (!other) {
        other = &c;
      }
    }
    if (other) Error(TreeError::UnexpectedText, other);
    return spaces;
  }

  bool InFrameset(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters: InsertText(FramesetSpaces(tok)); return true;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
      case Kind::StartTag:
        switch (tok.tag) {
          case Tag::Html: return InBody(tok);
          case Tag::Frameset: InsertElement(tok); return true;
          case Tag::Frame:
            InsertElement(tok);
            Pop();
            return true;
          case Tag::Noframes: return InHead(tok);
          default: Error(TreeError::UnexpectedStartTag); return true;
        }
      case Kind::EndTag:
        if (tok.tag == Tag::Frameset) {
          if (stack_.size() == 1) {
            Error(TreeError::UnexpectedEndTag);
            return true;
          }
          Pop();
          // In a fragment the mode stays InFrameset, and after the last nested frameset closes it
          // goes to AfterFrameset.
          if (!fragment_ && !CurrentIs(Tag::Frameset)) mode_ = Mode::AfterFrameset;
          return true;
        }
        Error(TreeError::UnexpectedEndTag);
        return true;
      case Kind::Eof:
        // The root alone is the normal end.
        if (stack_.size() > 1) Error(TreeError::EofWithOpenElements);
        StopParsing();
        return true;
    }
    return true;
  }

  bool AfterFrameset(Token& tok) {
    switch (tok.kind) {
      case Kind::Characters: InsertText(FramesetSpaces(tok)); return true;
      case Kind::Comment: InsertComment(tok.text, AppropriatePlace()); return true;
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        if (tok.tag == Tag::Noframes) return InHead(tok);
        Error(TreeError::UnexpectedStartTag);
        return true;
      case Kind::EndTag:
        if (tok.tag == Tag::Html) {
          // Only </html> moves on; other end tags are ignored.
          mode_ = Mode::AfterAfterFrameset;
        } else {
          Error(TreeError::UnexpectedEndTag);
        }
        return true;
      case Kind::Eof: StopParsing(); return true;
      case Kind::Doctype: Error(TreeError::UnexpectedDoctype); return true;
    }
    return true;
  }

  bool AfterAfterBody(Token& tok) {
    switch (tok.kind) {
      case Kind::Comment: InsertComment(tok.text, {document_, -1}); return true;
      // A doctype here is handled by InBody, which reports it.
      case Kind::Doctype: return InBody(tok);
      case Kind::Characters: {
        size_t i = 0;
        while (i < tok.text.size() && IsSpace(tok.text[i])) ++i;
        if (i == tok.text.size()) return InBody(tok);
        Error(TreeError::UnexpectedText, tok.text.data() + i);
        break;
      }
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        Error(TreeError::UnexpectedStartTag);
        break;
      case Kind::Eof: StopParsing(); return true;
      default: Error(TreeError::UnexpectedEndTag); break;
    }
    // Any other token takes the parser back to InBody and runs again.
    mode_ = Mode::InBody;
    return false;
  }

  bool AfterAfterFrameset(Token& tok) {
    switch (tok.kind) {
      case Kind::Comment: InsertComment(tok.text, {document_, -1}); return true;
      case Kind::Doctype: return InBody(tok);
      case Kind::Characters: {
        const std::u16string spaces = FramesetSpaces(tok);  // the token's text views it
        Token t = tok;
        t.text = spaces;
        return InBody(t);
      }
      case Kind::StartTag:
        if (tok.tag == Tag::Html) return InBody(tok);
        if (tok.tag == Tag::Noframes) return InHead(tok);
        Error(TreeError::UnexpectedStartTag);
        return true;
      case Kind::Eof: StopParsing(); return true;
      default: Error(TreeError::UnexpectedEndTag); return true;
    }
  }

  // Walks down from the current node and picks the mode of the first element that decides one. In
  // a fragment the root stands for the context element. Foreign elements are passed over, and a
  // foreign root gives InBody.
  void ResetInsertionMode() {
    for (size_t i = stack_.size(); i-- > 0;) {
      const bool last = i == 0;
      Tag tag = stack_[i].tag;
      uint8_t ns = stack_[i].ns;
      if (last && fragment_) {
        tag = contextTag_;
        ns = contextNs_;
      }
      if (ns != kHtml) {
        if (last) {
          mode_ = Mode::InBody;
          return;
        }
        continue;
      }
      switch (tag) {
        case Tag::Td:
        case Tag::Th:
          // A td or th and a head decide a mode only when they are not the root, so a cell or head
          // context gives InBody.
          if (!last) {
            mode_ = Mode::InCell;
            return;
          }
          break;
        case Tag::Tr: mode_ = Mode::InRow; return;
        case Tag::Tbody:
        case Tag::Thead:
        case Tag::Tfoot: mode_ = Mode::InTableBody; return;
        case Tag::Caption: mode_ = Mode::InCaption; return;
        case Tag::Colgroup: mode_ = Mode::InColumnGroup; return;
        case Tag::Table: mode_ = Mode::InTable; return;
        case Tag::Template: mode_ = templateModes_.empty() ? Mode::InBody : templateModes_.back(); return;
        case Tag::Head:
          if (!last) {
            mode_ = Mode::InHead;
            return;
          }
          break;
        case Tag::Body: mode_ = Mode::InBody; return;
        case Tag::Frameset: mode_ = Mode::InFrameset; return;
        // The root html gives BeforeHead when no head was made yet, else AfterHead.
        case Tag::Html: mode_ = head_ < 0 ? Mode::BeforeHead : Mode::AfterHead; return;
        default: break;
      }
      if (last) {
        mode_ = Mode::InBody;
        return;
      }
    }
  }

  NodeTable& nodes_;
  const Html5Options& options_;
  Tokenizer<TreeBuilder> tokenizer_;
  TextArena& arena_;
  RecordText textName_, commentName_;
  // Filled lazily by NameText; an empty entry means not copied yet.
  std::array<RecordText, kTagCount> tagText_{};
  InternedNames names_;

  Mode mode_ = Mode::Initial;
  Mode originalMode_ = Mode::Initial;
  // One entry per open template: the mode of its contents.
  std::vector<Mode> templateModes_;
  std::vector<Open> stack_;
  std::vector<Formatting> list_;
  // How many HTML elements of each tag are open; MustCloseOpen and the template checks read it.
  std::array<uint32_t, kTagCount> open_{};
  std::array<int32_t, kTagCount> top_{};  // 1 + the index of the topmost HTML element of each tag; 0: none
  // The same by Open::key, by the units of the interned name.
  std::unordered_map<const char16_t*, int32_t> topByName_, topForeign_;
  std::unordered_map<int32_t, SelectState> selects_;      // by the select's node
  // Keyed by option node, whose value is its select node; OptionClosed looks up the select from
  // here.
  std::unordered_map<int32_t, int32_t> selectedOptions_;  // each select's selected option: its select
  // inStack_ holds 1 + stack index per node, and inList_ a count per node, both indexed by node -
  // base_.
  std::vector<uint32_t> inStack_, inList_;
  LikeIndex like_;                     // living list entries alike, in list order
  // Begins with the base segment 0; PushMarker numbers from 1, so no later segment is 0.
  std::vector<uint64_t> segments_{0};  // the segments after each marker: the current one last
  std::vector<bool> indexed_{false};   // whether each segment's entries are in like_
  std::vector<std::array<uint32_t, kFormattingCount>> counts_ =
      std::vector<std::array<uint32_t, kFormattingCount>>(1);  // living entries of each tag, by segment
  uint64_t segmentCount_ = 0;
  size_t dead_ = 0;  // dead entries in list_
  // Set by RunDocument or RunFragment before any node is marked.
  int32_t base_ = 0;
  int32_t document_ = -1;
  int32_t head_ = -1;
  // -1: no form. kContextForm in a form context. Otherwise the form node.
  int32_t form_ = -1;
  bool errors_ = false;
  bool unlinked_ = false;      // the adoption agency is changing the stack's entries
  size_t errorsFrom_ = 0;      // the caller's errors before this parse
  bool acknowledged_ = false;  // the start tag's "/>" was taken (a foreign element closed by it)
  bool framesetOk_ = true;
  bool fosterParenting_ = false;
  bool skipNewline_ = false;
  bool fragment_ = false;
  Tag contextTag_ = Tag::Unknown;
  uint8_t contextNs_ = kHtml;
  bool contextIntegration_ = false;
  QuirksMode quirks_ = QuirksMode::NoQuirks;
  std::u16string tableText_;
  bool tableTextSpaceOnly_ = true;
  // -1 when no text is pending; otherwise pending_ holds the whole value of this node.
  int32_t pendingNode_ = -1;
  std::u16string pending_;
};

}  // namespace

namespace {

// The table remembers the mode its document was read in, so that the writer can write markup that reads back in it.
Html5Result Recorded(NodeTable& nodes, Html5Result result) {
  using Mode = NodeTable::ReadMode;
  // Records the quirks mode of the parse in the table.
  nodes.DocumentReadMode(result.Quirks == QuirksMode::Quirks          ? Mode::Html5Quirks
                         : result.Quirks == QuirksMode::LimitedQuirks ? Mode::Html5LimitedQuirks
                                                                      : Mode::Html5NoQuirks);
  return result;
}

}  // namespace

Html5Result ParseHtml5(NodeTable& nodes, std::u16string_view text, const Html5Options& options) {
  // A builder serves one parse.
  TreeBuilder builder(nodes, options);
  return Recorded(nodes, builder.RunDocument(text, -1));
}

Html5Result ParseHtml5Into(NodeTable& nodes, int32_t document, std::u16string_view text, const Html5Options& options) {
  // An invalid document node yields a default result and no parse.
  if (!nodes.IsValid(document)) return {};
  TreeBuilder builder(nodes, options);
  return Recorded(nodes, builder.RunDocument(text, document));
}

std::vector<int32_t> ParseHtml5Fragment(NodeTable& nodes, int32_t parent, std::u16string_view text,
                                        const Html5Context& context, const Html5Options& options) {
  // An invalid parent yields no nodes and no parse.
  if (!nodes.IsValid(parent)) return {};
  TreeBuilder builder(nodes, options);
  return builder.RunFragment(parent, text, context);
}

}  // namespace brindle::html5
