// The document object: its stored fields, node creation, lookups by index, tag name and ID, the title, the
// document type, renaming, subtree copies, user data notification; the factories and the document type holder.

#include "TestSupport.h"

#include <brindle/members/MemberIds.h>

#include <climits>
#include <functional>
#include <utility>

namespace brindle::test {
namespace {

// One call of a user data handler's "Handle".
struct HandleCall {
  // The operation code passed first to "Handle", such as Node_Renamed or Node_Cloned.
  int32_t operation;
  std::u16string key;
  // The last three arguments of the call, each converted to an object.
  Ref<Object> data, source, destination;
};

// Makes a scripted object whose "Handle" member appends its five arguments, in order, to calls;
// the lambda holds calls by reference, so the vector must outlive every notification the handler
// receives.
Ref<Scripted> RecordingHandler(std::vector<HandleCall>& calls) {
  Ref<Scripted> h = MakeRef<Scripted>();
  h->On(u"Handle", [&calls](std::vector<Variant>& a) -> Variant {
    calls.push_back(
        {a.at(0).ToInt32(), a.at(1).ToString(), a.at(2).ToObject(), a.at(3).ToObject(), a.at(4).ToObject()});
    return {};
  });
  return h;
}

// Writes the entry straight into the node's user data list in the table, so no handler is told of
// the addition and entries keep the order of these calls, the order in which notifications then
// reach them.
void AddUserData(clsDocument& doc, int32_t node, std::u16string key, Ref<Object> data, Ref<Object> handler) {
  UserDataEntries(Nodes(doc), node).push_back(UserDataRecord{std::move(key), std::move(data), std::move(handler)});
}

// Lenght gives the highest item position, not the count: -1 for an empty list and 2 for three
// items, hence the <= bound that visits every item.
std::vector<int32_t> IndexesOf(const Ref<clsNodeList>& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i <= list->Lenght(); ++i) out.push_back(list->Item(i)->NodeIndex());
  return out;
}

// Scans records 0 to the table's ElementCount, which is the highest index in use; gives the first
// index whose name matches exactly, or -1 when none does.
int32_t IndexNamed(clsDocument& doc, std::u16string_view name) {
  const NodeTable& nodes = Nodes(doc);
  for (int32_t i = 0; i <= nodes.ElementCount(); ++i)
    if (nodes[i].Name.View() == name) return i;
  return -1;
}

// ---- documents made by the factory and by clients ----

TEST(Document, FactoryDocumentHoldsOnlyItsDocumentNode) {
  Ref<clsImplementation> factory = MakeRef<clsImplementation>();
  // An empty and a real qualified name both give a table holding node 0 alone.
  for (const char16_t* qualifiedName : {u"", u"html"}) {
    Ref<clsDocument> doc = factory->CreateDocument(u"", qualifiedName, nullptr);
    EXPECT_EQ(doc->ElementCount(), 0) << "no document element is made, whatever the name";
    const NodeRecord& root = Nodes(*doc)[0];
    EXPECT_EQ(root.Name.View(), u"#document");
    EXPECT_EQ(root.NodeType, DOMDocument);
    EXPECT_EQ(root.ParentIndex, -1);
    // The document node's record has its EndTag flag set.
    EXPECT_NE(root.EndTag, 0);
    EXPECT_EQ(doc->Implementation().get(), factory.get());
    // With no element made, DocumentElement gives a view of node 0 itself, which is why its type
    // is DOMDocument and its index 0.
    Ref<clsElement> top = doc->DocumentElement();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->NodeIndex(), 0);
    EXPECT_EQ(top->NodeType(), DOMDocument);
    // With nullptr passed as the type, a read gives an empty document type, and that same object
    // is kept for later reads.
    Ref<clsDocumentType> type = doc->DocType();
    ASSERT_TRUE(type);
    EXPECT_EQ(type->Name(), u"");
    EXPECT_EQ(doc->DocType().get(), type.get()) << "the empty document type is kept";
  }
}

TEST(Document, FactoryDocumentKeepsTheGivenDocumentType) {
  Ref<clsImplementation> factory = MakeRef<clsImplementation>();
  Ref<clsDocumentType> type = factory->CreateDocumentType(u"html", u"p", u"s");
  Ref<clsDocument> doc = factory->CreateDocument(u"", u"", type);
  EXPECT_EQ(doc->DocType().get(), type.get());
  EXPECT_EQ(doc->ElementCount(), 0);
}

TEST(Document, ClientCreatedDocumentStartsWithoutNodes) {
  // A document made by its registered name holds no records at all, not even node 0, so
  // ElementCount is -1 and every lookup below gives null, an empty list or an empty title.
  Ref<Object> made = CreateObject(u"Brindle.clsDocument");
  Ref<clsDocument> doc = RefCast<clsDocument>(made);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->ElementCount(), -1);
  EXPECT_FALSE(doc->DocumentElement());
  EXPECT_FALSE(doc->Implementation());
  EXPECT_FALSE(doc->GetElementByIndex(0));
  EXPECT_EQ(doc->GetElementsByTagName(u"#document")->Lenght(), -1);
  EXPECT_FALSE(CallByName(made, u"DocumentElement").ToObject());
  EXPECT_FALSE(doc->GetElementByID(1));
  EXPECT_EQ(doc->Title(), u"");
}

TEST(Document, StoresItsTextFieldsForTheCaller) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  // Each text field starts empty and is set by a Let call by name; the typed getters below show
  // the values were stored.
  const std::u16string_view names[] = {u"InputEncoding", u"XMLEncoding", u"XMLVersion", u"DocumentURI"};
  for (std::u16string_view name : names) {
    EXPECT_EQ(CallByName(doc, name, CallKind::Get).ToString(), u"") << S(name);
    CallByName(doc, name, CallKind::Let, {Variant(std::u16string(name) + u"!")});
  }
  EXPECT_EQ(doc->InputEncoding(), u"InputEncoding!");
  EXPECT_EQ(doc->XMLEncoding(), u"XMLEncoding!");
  EXPECT_EQ(doc->XMLVersion(), u"XMLVersion!");
  EXPECT_EQ(doc->DocumentURI(), u"DocumentURI!");
  // A typed set read back by a name in lower case shows member names resolve regardless of case.
  doc->XMLVersion(u"1.0");
  EXPECT_EQ(CallByName(doc, u"xmlversion").ToString(), u"1.0");

  Ref<clsImplementation> factory = MakeRef<clsImplementation>();
  // The implementation is an object, so it is assigned with a Set call rather than a Let.
  CallByName(doc, u"Implementation", CallKind::Set, {Variant(factory)});
  EXPECT_EQ(doc->Implementation().get(), factory.get());
  EXPECT_EQ(CallByName(doc, u"Implementation").ToObject().get(), factory.get());
}

TEST(Document, ElementCountAcceptsMinusOneToTheCapacity) {
  // #document=0, p=1, "a"=2, p=3, "b"=4, so ElementCount is 4, the highest index.
  Ref<clsDocument> doc = Parse("<p>a</p><p>b</p>");  // nodes 0 to 4
  const int32_t capacity = Nodes(*doc).NodeCapacity();
  ASSERT_GE(capacity, 4);
  // Every value below -1 or above NodeCapacity raises error 9, both from the typed member and by
  // name, and leaves the count at 4.
  for (int32_t bad : {-2, capacity + 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(ErrorOf([&] { doc->ElementCount(bad); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { CallByName(doc, u"ElementCount", CallKind::Let, {bad}); }), 9) << bad;
    EXPECT_EQ(doc->ElementCount(), 4) << "a refused count changes nothing";
  }
  // Lowering the count to 2 releases records 3 and 4, so a lookup of index 3 then finds nothing.
  doc->ElementCount(2);
  EXPECT_EQ(doc->ElementCount(), 2);
  EXPECT_FALSE(doc->GetElementByIndex(3)) << "nodes above the count are absent";
  // The capacity itself is accepted, raising the count to the last index the storage holds.
  CallByName(doc, u"ElementCount", CallKind::Let, {capacity});
  EXPECT_EQ(doc->ElementCount(), capacity);
  // -1 releases even node 0, so no document element remains.
  doc->ElementCount(-1);
  EXPECT_EQ(doc->ElementCount(), -1);
  EXPECT_FALSE(doc->DocumentElement());
}

TEST(Document, NodesAddedOneByOneMakeRoomInGrowingSteps) {
  // A caller sees the storage through ElementCount, which may be set anywhere within it: a document of one node
  // has room for indexes to 48, and the node that fills that room makes room to 146, so adding nodes one by one
  // moves the table only now and then.
  Ref<clsDocument> doc = MakeRef<clsImplementation>()->CreateDocument(u"", u"", nullptr);
  // The one-node document holds records 0 to 48, 49 in all, so a count of 49 is refused.
  EXPECT_EQ(ErrorOf([&] { doc->ElementCount(49); }), 9);
  doc->ElementCount(48);
  // Back to 0 so the elements made below take indexes 1 upward.
  doc->ElementCount(0);
  // 48 elements take indexes 1 to 48, filling every record the storage had room for.
  for (int i = 1; i < 49; ++i) doc->CreateElement(u"a");
  EXPECT_EQ(ErrorOf([&] { doc->ElementCount(49); }), 9);
  // Index 49 needs more room; afterwards 146 is accepted and 147 refused, so the storage holds
  // records 0 to 146, 147 in all.
  EXPECT_EQ(doc->CreateElement(u"a")->NodeIndex(), 49);
  doc->ElementCount(146);
  EXPECT_EQ(ErrorOf([&] { doc->ElementCount(147); }), 9);
  EXPECT_EQ(doc->ElementCount(), 146);
}

TEST(Document, LoweringElementCountLeavesNoListNamingAReleasedNode) {
  // Each new node takes the index of a released one; were it still listed by its old parent it would be listed
  // twice, and the markup would double with every node.
  Ref<clsDocument> doc = Parse("<a><b></b><c></c></a>");  // 0 #document, 1 a, 2 b, 3 c
  // Releases b and c; DescribeTop showing "a" alone shows they were also taken out of a's child
  // list.
  doc->ElementCount(1);
  EXPECT_EQ(DescribeTop(*doc), "a");
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  Ref<clsElement> a = doc->GetElementByIndex(1);
  Ref<clsElement> last = a;
  // The 40 new elements take indexes 2 to 41, reusing the released 2 and 3; each is appended under
  // the previous one, forming a chain 40 deep below a.
  for (int i = 0; i < 40; ++i) {
    Ref<clsElement> e = doc->CreateElement(u"e");
    last->AppendChild(e);
    last = e;
  }
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  std::u16string expected = u"<a>";
  for (int i = 0; i < 39; ++i) expected += u"<e>";
  // The innermost e has no children, so it is written in the short empty form.
  expected += u"<e />";
  for (int i = 0; i < 39; ++i) expected += u"</e>";
  EXPECT_EQ(doc->DocumentElement()->OuterHTML(), expected + u"</a>");
  // a node released while it held children leaves them parentless
  doc = Parse("<p>x</p>");                       // 0, 1 p, 2 "x"
  Ref<clsElement> q = doc->CreateElement(u"q");  // 3
  // q at index 3 becomes p's parent, so releasing index 3 below leaves p with no parent.
  q->AppendChild(doc->GetElementByIndex(1));
  doc->ElementCount(2);
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
  EXPECT_FALSE(doc->GetElementByIndex(1)->ParentNode());
  // p keeps its own text child after losing its parent.
  EXPECT_EQ(S(doc->GetElementByIndex(1)->OuterHTML()), "<p>x</p>");
}

// ---- creation members ----

struct CreationCase {
  // Label printed when a case fails.
  const char* member;
  // Calls the creation member under test on the given document.
  std::function<Ref<clsElement>(clsDocument&)> create;
  std::u16string name;
  int32_t kind;
  // Expected state of the record's EndTag flag.
  bool endTag;
  // Expected record Value; empty for elements.
  std::u16string value;
};

TEST(Document, CreationMembersAddOneDetachedNode) {
  const CreationCase cases[] = {
      {"CreateElement", [](clsDocument& d) { return d.CreateElement(u"div"); }, u"div", DOMElement, true, u""},
      {"CreateElement without end tag", [](clsDocument& d) { return d.CreateElement(u"br", false); }, u"br", DOMElement,
       false, u""},
      {"CreateElement with an empty name", [](clsDocument& d) { return d.CreateElement(u""); }, u"", DOMElement, true,
       u""},
      {"CreateTextNode", [](clsDocument& d) { return d.CreateTextNode(u"a < b"); }, u"#text", DOMText, true, u"a < b"},
      {"CreateCDATASection", [](clsDocument& d) { return d.CreateCDATASection(u"x]]y"); }, u"#cdata-section",
       DOMCDataSection, true, u"x]]y"},
      {"CreateProcessingInstruction",
       [](clsDocument& d) { return d.CreateProcessingInstruction(u"xml-stylesheet", u"href=\"a.css\""); },
       u"xml-stylesheet", DOMProcessingInstruction, true, u"href=\"a.css\""},
      {"CreateComment", [](clsDocument& d) { return d.CreateComment(u" note "); }, u"#comment", DOMComment, true,
       u" note "},
  };
  for (const CreationCase& c : cases) {
    // A fresh document per case: nodes 0 to 2, so the new node takes index 3, one above the old
    // count.
    Ref<clsDocument> doc = Parse("<p>x</p>");
    const std::string before = DescribeTop(*doc);
    const int32_t count = doc->ElementCount();
    Ref<clsElement> view = c.create(*doc);
    ASSERT_TRUE(view) << c.member;
    EXPECT_EQ(doc->ElementCount(), count + 1) << c.member;
    EXPECT_EQ(view->NodeIndex(), count + 1) << c.member;
    EXPECT_EQ(view->OwnerDocument().get(), doc.get()) << c.member;
    // The record is read from the table to check name, type, flag, value and links beyond what the
    // view shows.
    const NodeRecord& r = Nodes(*doc)[count + 1];
    EXPECT_EQ(r.Name.View(), c.name) << c.member;
    EXPECT_EQ(r.NodeType, c.kind) << c.member;
    EXPECT_EQ(r.EndTag != 0, c.endTag) << c.member;
    EXPECT_EQ(r.Value.View(), c.value) << c.member;
    EXPECT_EQ(r.ParentIndex, -1) << c.member;
    EXPECT_EQ(r.ChildCount(), 0) << c.member;
    // An unchanged tree description shows the node was appended to no parent.
    EXPECT_EQ(DescribeTop(*doc), before) << c.member << ": the new node is in no child list";
  }
}

TEST(Document, CreationMembersByNameTakeTheirDefaults) {
  Ref<clsDocument> doc = Parse("");
  // By name, EndTag may be left out; its default is checked on the record whose index the returned
  // view gives.
  Ref<Object> div = CallByName(doc, u"CreateElement", CallKind::Method, {u"div"}).ToObject();
  Ref<Object> br = CallByName(doc, u"CreateElement", CallKind::Method, {u"br", false}).ToObject();
  Ref<Object> pi = CallByName(doc, u"CreateProcessingInstruction", CallKind::Method, {u"t", u"d"}).ToObject();
  ASSERT_TRUE(div && br && pi);
  EXPECT_NE(Nodes(*doc)[CallByName(div, u"NodeIndex").ToInt32()].EndTag, 0) << "EndTag is true when omitted";
  EXPECT_EQ(Nodes(*doc)[CallByName(br, u"NodeIndex").ToInt32()].EndTag, 0);
  EXPECT_EQ(CallByName(pi, u"NodeType").ToInt32(), DOMProcessingInstruction);
  EXPECT_EQ(CallByName(pi, u"NodeValue").ToString(), u"d");
  // CreateElement with no argument at all raises error 450.
  EXPECT_EQ(ErrorOf([&] { CallByName(doc, u"CreateElement"); }), 450);
}

TEST(Document, CreateAttributeMakesAnUnattachedAttribute) {
  Ref<clsDocument> doc = Parse("<p id=1>x</p>");
  // The attribute object stands alone: no table record, no owner, both positions 0 and Specified
  // false.
  Ref<clsAttr> attr = doc->CreateAttribute(u"title");
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->Name(), u"title");
  EXPECT_EQ(attr->Value(), u"");
  EXPECT_FALSE(attr->IsID());
  EXPECT_FALSE(attr->Specified());
  EXPECT_FALSE(attr->OwnerElement());
  EXPECT_EQ(attr->NodeIndex(), 0);
  EXPECT_EQ(attr->AttrIndex(), 0);
  // "<p id=1>x</p>" gives nodes 0 to 2, so the count stays 2 and p keeps its single attribute.
  EXPECT_EQ(doc->ElementCount(), 2) << "no record is added";
  EXPECT_EQ(Nodes(*doc)[1].AttributeCount(), 1) << "no element gains the attribute";
}

TEST(Document, CreateNodeListCopiesTheArray) {
  Ref<clsDocument> doc = Parse("<a>1</a><b>2</b>");  // a=1, "1"=2, b=3, "2"=4
  // Indexes are kept in the order given, not sorted into document order.
  Variant indexes = Variant::Int32Array(0, {3, 1, 4});
  Ref<clsNodeList> list = doc->CreateNodeList(indexes);
  // Reassigning the source variant after the call leaves the list as it was, showing the array was
  // copied.
  indexes = Variant::Int32Array(0, {0});
  // Three items, so Lenght is 2.
  EXPECT_EQ(list->Lenght(), 2);
  EXPECT_EQ(IndexesOf(list), (std::vector<int32_t>{3, 1, 4}));
  // Items count from 0: Item(0) is node 3, the b element.
  EXPECT_EQ(list->Item(0)->NodeName(), u"b");
  // Position 3 lies past the last item.
  EXPECT_FALSE(list->Item(3));
  Ref<Object> byName = CallByName(doc, u"CreateNodeList", CallKind::Method, {Variant::Int32Array(0, {2})}).ToObject();
  EXPECT_EQ(CallByName(byName, u"Lenght").ToInt32(), 0);

  // Loading a list again replaces its contents, also with nothing.
  NodeListAccess::LoadIndexes(*list, Variant(), doc);
  EXPECT_EQ(list->Lenght(), -1);
  EXPECT_FALSE(list->Item(0));
}

// ---- lookups ----

TEST(Document, GetElementByIndexAnswersNullOutsideTheTable) {
  Ref<clsDocument> doc = Parse("<p>x</p>");  // nodes 0 to 2
  const struct {
    int32_t index;
    bool found;
  } cases[] = {{INT_MIN, false}, {-1, false}, {0, true}, {1, true}, {2, true}, {3, false}, {INT_MAX, false}};
  for (const auto& c : cases) {
    Ref<clsElement> view = doc->GetElementByIndex(c.index);
    EXPECT_EQ(static_cast<bool>(view), c.found) << c.index;
    if (view) {
      EXPECT_EQ(view->NodeIndex(), c.index);
    }
    // The call by name gives the same answer for each index.
    EXPECT_EQ(CallByName(doc, u"GetElementByIndex", CallKind::Method, {c.index}).ToObject() != nullptr, c.found)
        << c.index;
  }
  EXPECT_EQ(doc->GetElementByIndex(2)->NodeType(), DOMText) << "any kind of node is reached";
  // Two lookups of the same index give two distinct view objects.
  EXPECT_NE(doc->GetElementByIndex(1).get(), doc->GetElementByIndex(1).get()) << "each call makes a new view";
}

struct TagNameCase {
  const char* markup;
  std::u16string tag;
  // Index of the node whose descendants are searched.
  int32_t start;
  // Expected node indexes, in the order listed.
  std::vector<int32_t> found;
};

TEST(Document, GetElementsByTagNameListsMatchingDescendantsInDocumentOrder) {
  // Names match regardless of case, as "P" and "#TEXT" show; "*" lists nothing, and a start node
  // without descendants, such as the p at 7, gives an empty list.
  const TagNameCase cases[] = {
      // p=1 "a"=2 div=3 p=4 "b"=5 span=6 p=7
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"P", 0, {1, 4, 7}},
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"p", 3, {4, 7}},
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"#TEXT", 0, {2, 5}},
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"nowhere", 0, {}},
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"*", 0, {}},
      {"<p>a</p><div><p>b</p><span><p></p></span></div>", u"p", 7, {}},
      // a node comes before its descendants: div=1 div=2 div=3
      {"<div><div><div></div></div></div>", u"div", 0, {1, 2, 3}},
      // the start node itself is never listed
      {"<div><div><div></div></div></div>", u"div", 1, {2, 3}},
      {"<!--c--><p>x</p>", u"#comment", 0, {1}},
      // a start that denotes no node gives an empty list
      {"<p>x</p>", u"p", -1, {}},
      {"<p>x</p>", u"p", 3, {}},
      {"<p>x</p>", u"p", INT_MAX, {}},
  };
  for (const TagNameCase& c : cases) {
    Ref<clsDocument> doc = Parse(c.markup);
    Ref<clsNodeList> list = doc->GetElementsByTagName(c.tag, c.start);
    ASSERT_TRUE(list);
    EXPECT_EQ(IndexesOf(list), c.found) << c.markup << " " << S(c.tag) << " from " << c.start;
    // Lenght is one below the number of matches, -1 when none.
    EXPECT_EQ(list->Lenght(), static_cast<int32_t>(c.found.size()) - 1);
  }
}

TEST(Document, GetElementsByTagNameFromTheDocumentNodeByDefault) {
  Ref<clsDocument> doc = Parse("<p>a</p><p>b</p>");
  // The new p takes index 5 and has no parent.
  doc->CreateElement(u"p");  // detached: not below node 0
  // p=1, "a"=2, p=3, "b"=4; the detached p at 5 is not listed.
  EXPECT_EQ(IndexesOf(doc->GetElementsByTagName(u"p")), (std::vector<int32_t>{1, 3}));
  Ref<Object> byName = CallByName(doc, u"GetElementsByTagName", CallKind::Method, {u"P"}).ToObject();
  // Lenght 1 means two matches, again without the detached p.
  EXPECT_EQ(CallByName(byName, u"Lenght").ToInt32(), 1);
  // From node 3, the second p, only its text at 4 is listed, so Lenght is 0.
  Ref<Object> fromThree = CallByName(doc, u"GetElementsByTagName", CallKind::Method, {u"#text", 3}).ToObject();
  EXPECT_EQ(CallByName(fromThree, u"Lenght").ToInt32(), 0);
}

TEST(Document, SelectorMembersByNameTakeTheSelectorsText) {
  // ul=1, li=2, "one"=3, li=4, "two"=5, p=6, "x"=7; the detached li takes 8.
  Ref<clsDocument> doc = Parse("<ul><li>one</li><li>two</li></ul><p>x</p>");
  doc->CreateElement(u"li");  // detached: not below node 0
  // GetIDOfName finds the selector members regardless of the case of the name.
  EXPECT_EQ(doc->GetIDOfName(u"queryselector"), DISPID_clsDocument_QuerySelector);
  EXPECT_EQ(doc->GetIDOfName(u"QUERYSELECTORALL"), DISPID_clsDocument_QuerySelectorAll);
  Ref<Object> all = CallByName(doc, u"querySelectorAll", CallKind::Method, {u"LI, p"}).ToObject();
  // Matches come in document order, not selector order, and the detached li at 8 is left out.
  EXPECT_EQ(IndexesOf(RefCast<clsNodeList>(all)), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(CallByName(all, u"Lenght").ToInt32(), 2);
  // QuerySelector gives the first match in document order, the li at 2, though p is named first in
  // the selector.
  EXPECT_EQ(
      CallByName(CallByName(doc, u"QuerySelector", CallKind::Method, {u"p, li"}).ToObject(), u"NodeIndex").ToInt32(),
      2);
  EXPECT_FALSE(CallByName(doc, u"QuerySelector", CallKind::Method, {u"table"}).ToObject());
  // A selector that does not parse: error 5 with the description the library gives it.
  const std::string description = DescriptionOf([] { Selector compiled(u"li,"); });
  EXPECT_EQ(description.rfind("Selector: at ", 0), 0u) << description;
  // Both members raise error 5 on the bad selector and pass on the same description.
  for (const char16_t* member : {u"QuerySelector", u"QuerySelectorAll"}) {
    const auto bad = [&] { CallByName(doc, member, CallKind::Method, {u"li,"}); };
    EXPECT_EQ(ErrorOf(bad), 5) << S(member);
    EXPECT_EQ(DescriptionOf(bad), description) << S(member);
  }
  // QuerySelectorAll without its argument raises error 450.
  EXPECT_EQ(ErrorOf([&] { CallByName(doc, u"QuerySelectorAll"); }), 450);
}

TEST(Document, GetElementByIDMatchesNumericIDValues) {
  // p=1, "a"=2, p=3, "b"=4, p=5, "c"=6; the second ID attribute is written in upper case and still
  // matched.
  Ref<clsDocument> doc = Parse("<p class=x id=7>a</p><p ID=\"12\">b</p><p>c</p>");
  Ref<clsElement> seven = doc->GetElementByID(7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->NodeIndex(), 1) << "an attribute that is no ID is passed by without conversion";
  ASSERT_TRUE(doc->GetElementByID(12));
  EXPECT_EQ(doc->GetElementByID(12)->NodeIndex(), 3);
  // No element has ID 8, so the answer is null.
  EXPECT_FALSE(doc->GetElementByID(8));
  // By name the ID may be passed as text; "12" finds node 3.
  Ref<Object> byName = CallByName(doc, u"GetElementByID", CallKind::Method, {u"12"}).ToObject();
  ASSERT_TRUE(byName);
  EXPECT_EQ(CallByName(byName, u"NodeIndex").ToInt32(), 3);
}

TEST(Document, GetElementByIDSearchesDetachedNodesToo) {
  Ref<clsDocument> doc = Parse("<p>a</p>");
  Ref<clsElement> loose = doc->CreateElement(u"span");
  // An ID attribute of value 5 is added directly to the detached span's record; the search still
  // reaches it though it has no parent.
  Nodes(*doc).AddAttribute(loose->NodeIndex(), u"id", u"5", true);
  ASSERT_TRUE(doc->GetElementByID(5));
  EXPECT_EQ(doc->GetElementByID(5)->NodeIndex(), loose->NodeIndex());
}

TEST(Document, GetElementByIDFailsOnAnIDThatIsNoNumberBeforeAMatch) {
  const struct {
    const char* markup;
    int32_t id;
    // Expected error number, 0 when the call succeeds.
    int32_t error;  // 0: found
  } cases[] = {
      {"<a name=top>x</a><p id=7>y</p>", 7, 13},  // a name attribute counts as an ID
      {"<a id=\"\">x</a><p id=7>y</p>", 7, 13},   // so does an empty value
      {"<p id=7>y</p><a name=top>x</a>", 7, 0},   // met only after the match
      {"<a name=top>x</a>", 1, 13},
  };
  // The search stops at the first match, so an ID value that is no number raises error 13 only
  // when it comes before the match.
  for (const auto& c : cases) {
    Ref<clsDocument> doc = Parse(c.markup);
    const int32_t count = doc->ElementCount();
    EXPECT_EQ(ErrorOf([&] { doc->GetElementByID(c.id); }), c.error) << c.markup;
    // A failed search adds or removes no records.
    EXPECT_EQ(doc->ElementCount(), count);
  }
}

// ---- title ----

TEST(Document, TitleReadsTheTitleMarkup) {
  const struct {
    const char* markup;
    const char* title;
  } cases[] = {
      {"<html><head><title>A &amp; B</title></head><body></body></html>", "A &amp; B"},
      {"<HTML><HEAD><TITLE>Upper</TITLE></HEAD></HTML>", "Upper"},
      {"<html><head><meta x=1><title><b>bold</b></title></head></html>", "<b>bold</b>"},
      {"<html><head><title>one</title><title>two</title></head></html>", "one"},
      // only elements count: the declaration named html does not hide the page's title
      {"<!DOCTYPE html><html><head><title>T</title></head></html>", "T"},
      {"<html><head><title></title></head></html>", ""},
      {"<head><title>no html</title></head>", ""},
      {"<html><title>no head</title></html>", ""},
      {"<p>plain</p>", ""},
  };
  // The title is taken only from a title element inside head inside html; its content comes back
  // as markup, so entities stay escaped and child elements are written out, and only the first
  // title counts.
  for (const auto& c : cases) {
    Ref<clsDocument> doc = Parse(c.markup);
    EXPECT_EQ(S(doc->Title()), c.title) << c.markup;
    EXPECT_EQ(S(CallByName(doc, u"Title").ToString()), c.title) << c.markup;
  }
}

TEST(Document, TitleLetReplacesTheTitleChildrenByOneText) {
  Ref<clsDocument> doc = Parse("<html><head><title>old <b>x</b></title></head></html>");
  // The value is stored as given, with its ampersand unescaped.
  doc->Title(u"New & improved");
  const int32_t title = IndexNamed(*doc, u"title");
  ASSERT_GE(title, 0);
  const NodeRecord& r = Nodes(*doc)[title];
  // The old text and the b element are both gone, replaced by a single text child.
  ASSERT_EQ(r.ChildCount(), 1);
  EXPECT_EQ(Nodes(*doc)[r.Children()[0]].NodeType, DOMText);
  EXPECT_EQ(Nodes(*doc)[r.Children()[0]].Value.View(), u"New & improved");
  // Reading the title back writes the stored text as markup, escaping the ampersand.
  EXPECT_EQ(doc->Title(), u"New &amp; improved") << "the text is escaped on output";
  CallByName(doc, u"Title", CallKind::Let, {u"Third"});
  EXPECT_EQ(doc->Title(), u"Third");
  // The table invariants hold after the replaced children were released.
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
}

TEST(Document, TitleLetWithoutATitleElementChangesNothing) {
  // None of these has a title element: setting changes neither count nor tree, and Title stays
  // empty.
  for (const char* markup : {"<p>x</p>", "<html><head></head></html>", ""}) {
    Ref<clsDocument> doc = Parse(markup);
    const std::string before = DescribeTop(*doc);
    const int32_t count = doc->ElementCount();
    doc->Title(u"ignored");
    EXPECT_EQ(doc->ElementCount(), count) << markup;
    EXPECT_EQ(DescribeTop(*doc), before) << markup;
    EXPECT_EQ(doc->Title(), u"") << markup;
  }
  // Setting the title of a document with no records creates no node 0.
  Ref<clsDocument> empty = MakeRef<clsDocument>();
  empty->Title(u"ignored");
  EXPECT_EQ(empty->ElementCount(), -1);
}

// ---- document type ----

TEST(Document, ParsedDeclarationBecomesTheDocumentType) {
  // Tokens after the name are taken by position: the first becomes PublicId, the second SystemId
  // and any others notation names, so the keyword SYSTEM lands in PublicId.
  const struct {
    const char* markup;
    const char* name;
    const char* publicId;
    const char* systemId;
    std::vector<std::u16string> notations;
  } cases[] = {
      {"<!DOCTYPE note SYSTEM \"note.dtd\"><note/>", "note", "SYSTEM", "note.dtd", {}},
      {"<!DOCTYPE html>", "html", "", "", {}},
      {"<!DOCTYPE doc PUBLIC sys n1 n2>", "doc", "PUBLIC", "sys", {u"n1", u"n2"}},
      // only the first declaration counts
      {"<!DOCTYPE first a b><!DOCTYPE second c d>", "first", "a", "b", {}},
      {"<!doctype html><p>x</p>", "html", "", "", {}},
      // no declaration of the document type kind: the empty document type
      {"<!ENTITY html><p>x</p>", "", "", "", {}},
  };
  for (const auto& c : cases) {
    Ref<clsDocument> doc = Parse(c.markup);
    Ref<clsDocumentType> type = doc->DocType();
    ASSERT_TRUE(type) << c.markup;
    EXPECT_EQ(S(type->Name()), c.name) << c.markup;
    EXPECT_EQ(S(type->PublicId()), c.publicId) << c.markup;
    EXPECT_EQ(S(type->SystemId()), c.systemId) << c.markup;
    Ref<clsNamedNodeMap> notations = type->Notations();
    ASSERT_TRUE(notations);
    // Lenght is one below the number of notations.
    ASSERT_EQ(notations->Lenght(), static_cast<int32_t>(c.notations.size()) - 1) << c.markup;
    for (size_t k = 0; k < c.notations.size(); ++k)
      EXPECT_EQ(notations->Items().Item(static_cast<int32_t>(k) + 1).ToString(), c.notations[k]) << c.markup;
    EXPECT_EQ(doc->DocType().get(), type.get()) << "the same object on every read";
  }
}

TEST(Document, ParseReplacesAStoredDocumentTypeOnlyWhenItFindsADeclaration) {
  // div=1.
  Ref<clsDocument> doc = Parse("<div></div>");
  Ref<clsDocumentType> mine = MakeRef<clsImplementation>()->CreateDocumentType(u"mine", u"", u"");
  doc->DocType(mine);
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<clsLSInput> input = MakeRef<clsLSInput>();
  // New content is appended as children of the div.
  Ref<Object> context = doc->GetElementByIndex(1);
  input->StringData(u"<span>no declaration</span>");
  // This parse finds no declaration, so the stored type stays.
  parser->ParseWithContext(input, context, Action_AppendAsChildren);
  EXPECT_EQ(doc->DocType().get(), mine.get());
  input->StringData(u"<!DOCTYPE found p s>");
  parser->ParseWithContext(input, context, Action_AppendAsChildren);
  // This parse finds a declaration, which replaces the stored type.
  EXPECT_NE(doc->DocType().get(), mine.get());
  // The first declaration in the table counts, also when it stood there before the parse.
  Ref<clsDocument> typed = Parse("<!DOCTYPE first><div></div>");
  input->StringData(u"<!DOCTYPE second>");
  // typed holds its declaration at 1 and the div at 2.
  Ref<Object> typedContext = typed->GetElementByIndex(2);
  parser->ParseWithContext(input, typedContext, Action_AppendAsChildren);
  // The declaration at 1 still comes first, so the newly parsed one is not used.
  EXPECT_EQ(S(typed->DocType()->Name()), "first");
  EXPECT_EQ(doc->DocType()->Name(), u"found");
  EXPECT_EQ(doc->DocType()->SystemId(), u"s");
}

TEST(Document, EachParseFindsTheFirstDeclarationWhateverChangedSince) {
  // A parse into a document looks for the first declaration again only where the table changed since the last
  // parse; the answers are those of a search of every record.
  Ref<clsDocument> doc = Parse("<div></div><p></p>");  // div=1 p=2
  Ref<clsParser> parser = MakeRef<clsParser>();
  Ref<Object> div = doc->GetElementByIndex(1);
  // Parses the markup as children of the context node and gives the name of the resulting document
  // type.
  const auto parseInto = [&](const Ref<Object>& context, std::string_view markup) {
    Ref<Object> at = context;
    Ref<clsLSInput> input = MakeRef<clsLSInput>();
    input->StringData(U(markup));
    parser->ParseWithContext(input, at, Action_AppendAsChildren);
    return S(doc->DocType()->Name());
  };
  // The new i takes index 3; there is no declaration yet, so the name is empty.
  EXPECT_EQ(parseInto(div, "<i></i>"), "");
  // The declaration named later takes index 4.
  EXPECT_EQ(parseInto(div, "<!DOCTYPE later>"), "later");
  EXPECT_EQ(parseInto(div, "<i></i>"), "later");
  // Record 2 now comes before 4 as a declaration, so its name p is taken.
  doc->GetElementByIndex(2)->NodeType(DOMDocumentType);  // an earlier node becomes a declaration
  EXPECT_EQ(parseInto(div, "<i></i>"), "p");
  doc->GetElementByIndex(2)->NodeType(DOMElement);  // and stops being one
  EXPECT_EQ(parseInto(div, "<i></i>"), "later");
  // Records that move below the declaration are searched again.
  ASSERT_EQ(doc->GetElementByIndex(4)->NodeType(), DOMDocumentType);
  // The new element is made after every existing record, beyond index 4.
  Ref<clsElement> made = doc->CreateElement(u"x");
  made->NodeType(DOMDocumentType);
  made->NodeName(u"made");
  // Per the comment above, the made declaration takes index 2, ahead of 4, so the next parse must
  // find it there.
  doc->GetElementByIndex(2)->SwapChildren(made);  // the made declaration takes index 2
  EXPECT_EQ(parseInto(div, "<i></i>"), "made");
}

TEST(Document, DocTypeLetStoresTheValueWithoutADeclarationNode) {
  Ref<clsDocument> doc = Parse("<p>x</p>");
  const std::string before = DescribeTop(*doc);
  // Storing a type adds no declaration node: the tree and the count of 2 stay as they were.
  Ref<clsDocumentType> type = MakeRef<clsImplementation>()->CreateDocumentType(u"html", u"p", u"s");
  doc->DocType(type);
  EXPECT_EQ(doc->DocType().get(), type.get());
  EXPECT_EQ(DescribeTop(*doc), before);
  EXPECT_EQ(doc->ElementCount(), 2) << "no declaration node is made";
  Ref<clsDocumentType> other = MakeRef<clsDocumentType>();
  // By name the type is stored with a Set call.
  CallByName(doc, u"DocType", CallKind::Set, {Variant(other)});
  EXPECT_EQ(CallByName(doc, u"DocType").ToObject().get(), other.get());
}

// A notation item: an object whose default member gives its name.
Ref<Object> NotationItem(std::u16string name) {
  // The lambda keeps its own copy of name, so the item outlives the caller's string.
  Ref<Scripted> item = MakeRef<Scripted>();
  item->On(u"Value", [name](std::vector<Variant>&) -> Variant { return name; });
  return item;
}

TEST(Document, DocTypeLetRewritesTheDeclarationNode) {
  // The declaration is record 1, with tokens A, B, n1, n2, n3.
  Ref<clsDocument> doc = Parse("<!DOCTYPE old A B n1 n2 n3><p>x</p>");
  const int32_t node = IndexNamed(*doc, u"old");
  ASSERT_EQ(node, 1);
  Ref<clsDocumentType> type = MakeRef<clsImplementation>()->CreateDocumentType(u"new", u"-//P", u"s.dtd");
  Ref<KeyedCollection> items = MakeRef<KeyedCollection>();
  items->Add(Variant(NotationItem(u"gif")));
  items->Add(Variant(NotationItem(u"png")));
  Ref<clsNamedNodeMap> notations = MakeRef<clsNamedNodeMap>();
  // The notations map is backed by a collection holding the two items.
  NamedNodeMapAccess::SetCollection(*notations, items);
  type->Notations(notations);
  // With a declaration node present, storing the type rewrites it: its name from Name, its tokens
  // from PublicId, SystemId and each notation's name.
  doc->DocType(type);

  EXPECT_EQ(doc->DocType().get(), type.get());
  EXPECT_EQ(DescribeTop(*doc), "!DOCTYPE new[-//P= s.dtd= gif= png=] p(\"x\")")
      << "name, identifiers and notation names; the third old notation is dropped";

  // fewer tokens than needed: the missing ones are added
  doc->DocType(MakeRef<clsImplementation>()->CreateDocumentType(u"bare", u"", u"x"));
  EXPECT_EQ(DescribeTop(*doc), "!DOCTYPE bare[= x=] p(\"x\")");
  EXPECT_EQ(Nodes(*doc)[node].AttributeCount(), 2);
}

TEST(Document, DocTypeLetWithNullStopsAfterStoringIt) {
  Ref<clsDocument> doc = Parse("<!DOCTYPE keep P S N><p>x</p>");
  const std::string before = DescribeTop(*doc);
  ASSERT_EQ(doc->DocType()->Name(), u"keep");
  // Null is stored; the declaration node keeps its name and tokens.
  doc->DocType(nullptr);
  EXPECT_EQ(DescribeTop(*doc), before) << "the declaration node is left as it was";
  // The next read makes a new empty type and keeps it for later reads.
  Ref<clsDocumentType> fresh = doc->DocType();
  ASSERT_TRUE(fresh) << "reading never gives null";
  EXPECT_EQ(fresh->Name(), u"");
  EXPECT_EQ(doc->DocType().get(), fresh.get());
  CallByName(doc, u"DocType", CallKind::Set, {Variant(nullptr)});
  EXPECT_EQ(DescribeTop(*doc), before);
}

TEST(Document, DocTypeLetSkipsNotationsThatGiveNoText) {
  // Plain-string notation names (as a parse makes them) are no objects: the map gives null for each, so their
  // tokens keep what they held.
  Ref<clsDocument> doc = Parse("<!DOCTYPE d P S n1 n2>");
  Ref<clsDocumentType> parsed = doc->DocType();
  // The name is changed on the parsed type, then the type is stored back.
  parsed->Name(u"renamed");
  doc->DocType(parsed);
  EXPECT_EQ(DescribeTop(*doc), "!DOCTYPE renamed[P= S= n1= n2=]");
}

// ---- renaming ----

TEST(Document, RenameNodeRenamesAnElementAndTellsItsHandlers) {
  // p=1, "x"=2, q=3, "y"=4.
  Ref<clsDocument> doc = Parse("<p>x</p><q>y</q>");
  std::vector<HandleCall> calls;
  Ref<Object> data = MakeRef<Scripted>();
  AddUserData(*doc, 1, u"k1", data, RecordingHandler(calls));
  AddUserData(*doc, 1, u"k2", nullptr, MakeRef<Scripted>());  // no "Handle": its failure is ignored
  AddUserData(*doc, 1, u"k3", nullptr, RecordingHandler(calls));
  // This handler belongs to node 3 and must not be called.
  AddUserData(*doc, 3, u"other", nullptr, RecordingHandler(calls));

  Ref<Object> view = doc->GetElementByIndex(1);
  // RenameNode gives a new view object, not the one passed in.
  Ref<Object> renamed = doc->RenameNode(view, u"section");
  ASSERT_TRUE(renamed);
  EXPECT_NE(renamed.get(), view.get());
  Ref<clsElement> result = RefCast<clsElement>(renamed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->NodeIndex(), 1);
  EXPECT_EQ(result->NodeName(), u"section");
  EXPECT_EQ(DescribeTop(*doc), "section(\"x\") q(\"y\")");

  // k1 and k3 are told in entry order; k2's handler lacks "Handle" and is passed over.
  ASSERT_EQ(calls.size(), 2u) << "every handler of the node, once; none of other nodes";
  EXPECT_EQ(calls[0].operation, Node_Renamed);
  EXPECT_EQ(calls[0].key, u"k1");
  EXPECT_EQ(calls[0].data.get(), data.get());
  // Source is the view passed in and destination the object returned.
  EXPECT_EQ(calls[0].source.get(), view.get());
  EXPECT_EQ(calls[0].destination.get(), renamed.get());
  EXPECT_EQ(calls[1].key, u"k3");
}

TEST(Document, RenameNodeRenamesAnAttribute) {
  Ref<clsDocument> doc = Parse("<a href=x id=3>t</a>");
  std::vector<HandleCall> calls;
  AddUserData(*doc, 1, u"k", nullptr, RecordingHandler(calls));
  // A view of attribute 1 (id, after href at 0) of node 1.
  Ref<clsAttr> attr = DocumentAccess::MakeAttrObject(*doc, doc->GetElementByIndex(1), 1, 1);
  Ref<Object> renamed = doc->RenameNode(attr, u"data-x");
  Ref<clsAttr> result = RefCast<clsAttr>(renamed);
  ASSERT_TRUE(result);
  EXPECT_NE(result.get(), attr.get());
  EXPECT_EQ(result->Name(), u"data-x");
  // The renamed attribute keeps its value, its ID flag and both positions.
  EXPECT_EQ(result->Value(), u"3");
  EXPECT_TRUE(result->IsID());
  EXPECT_EQ(result->NodeIndex(), 1);
  EXPECT_EQ(result->AttrIndex(), 1);
  ASSERT_TRUE(result->OwnerElement());
  EXPECT_EQ(result->OwnerElement()->NodeIndex(), 1);
  EXPECT_EQ(DescribeTop(*doc), "a[href=x data-x=3](\"t\")");
  // The one handler on the owner node is told.
  ASSERT_EQ(calls.size(), 1u) << "the owner element's handlers are told";
  EXPECT_EQ(calls[0].operation, Node_Renamed);
  EXPECT_EQ(calls[0].source.get(), attr.get());
  EXPECT_EQ(calls[0].destination.get(), renamed.get());

  // the new name is stored unchanged, even when the element has an attribute of that name
  doc->RenameNode(result, u"HREF");
  EXPECT_EQ(DescribeTop(*doc), "a[href=x HREF=3](\"t\")");
}

TEST(Document, RenameNodeByName) {
  Ref<clsDocument> doc = Parse("<p>x</p>");
  Ref<Object> view = CallByName(doc, u"GetElementByIndex", CallKind::Method, {1}).ToObject();
  Ref<Object> renamed = CallByName(doc, u"RenameNode", CallKind::Method, {Variant(view), u"h1"}).ToObject();
  ASSERT_TRUE(renamed);
  EXPECT_EQ(CallByName(renamed, u"NodeName").ToString(), u"h1");
  EXPECT_EQ(DescribeTop(*doc), "h1(\"x\")");
}

TEST(Document, RenameNodeGivesNullForWhatDenotesNothing) {
  Ref<clsDocument> doc = Parse("<a href=x>t</a>");  // nodes 0 to 2; node 1 has one attribute
  std::vector<HandleCall> calls;
  AddUserData(*doc, 1, u"k", nullptr, RecordingHandler(calls));
  const auto elementAt = [&](int32_t index) {
    // A view of node 0 retargeted through NodeIndex, giving views of indexes outside the table.
    Ref<clsElement> v = doc->GetElementByIndex(0);
    v->NodeIndex(index);
    return Ref<Object>(v);
  };
  const auto attrAt = [&](int32_t node, int32_t position) {
    // A loose attribute object naming a node and an attribute position.
    Ref<clsAttr> a = MakeRef<clsAttr>();
    a->Name(u"href");
    a->NodeIndex(node);
    a->AttrIndex(position);
    return Ref<Object>(a);
  };
  const struct {
    const char* what;
    Ref<Object> node;
  } cases[] = {
      {"an object of another class", MakeRef<Scripted>()},
      {"a document", Ref<Object>(doc)},
      {"null", nullptr},
      {"an element view past the table", elementAt(3)},
      {"an element view below the table", elementAt(-1)},
      {"an attribute of a missing node", attrAt(7, 0)},
      {"an attribute past the element's attributes", attrAt(1, 1)},
      {"an attribute at a negative position", attrAt(1, -1)},
      {"an attribute of a node without attributes", attrAt(2, 0)},
  };
  const std::string before = DescribeTop(*doc);
  for (const auto& c : cases) {
    // Each case gives null and leaves tree and count alone.
    EXPECT_FALSE(doc->RenameNode(c.node, u"renamed")) << c.what;
    EXPECT_EQ(DescribeTop(*doc), before) << c.what;
    EXPECT_EQ(doc->ElementCount(), 2) << c.what;
  }
  EXPECT_TRUE(calls.empty()) << "no handler is told";
}

// ---- copies, attribute objects, user data ----

TEST(Document, CopySubtreeCopiesRecordsInDocumentOrder) {
  // body=1.
  Ref<clsDocument> doc = Parse("<body></body>");
  NodeTable& nodes = Nodes(*doc);
  // p takes index 2 and stays detached; its two texts take 3 and 4.
  const int32_t p = doc->CreateElement(u"p")->NodeIndex();
  nodes.AddAttribute(p, u"class", u"c", false);
  nodes.InsertChild(p, doc->CreateTextNode(u"one")->NodeIndex(), -1);
  nodes.InsertChild(p, doc->CreateTextNode(u"two")->NodeIndex(), -1);
  std::vector<HandleCall> calls;
  Ref<Object> handler = RecordingHandler(calls);
  AddUserData(*doc, p, u"k", nullptr, handler);
  // The handler's reference count before copying, to see whether a copy holds the handler.
  const uint32_t handlerRefs = handler->RefCount();
  const int32_t last = doc->ElementCount();
  const std::string top = DescribeTop(*doc);

  // A deep copy with parent -1: p at 5 and its texts at 6 and 7, after the last record.
  const int32_t deep = DocumentAccess::CopySubtree(*doc, p, -1, true);
  EXPECT_EQ(deep, last + 1);
  EXPECT_EQ(doc->ElementCount(), last + 3) << "one new record per copied node";
  EXPECT_EQ(Describe(nodes, deep), "p[class=c](\"one\" \"two\")");
  EXPECT_EQ(std::vector<int32_t>(nodes[deep].Children().begin(), nodes[deep].Children().end()),
            (std::vector<int32_t>{deep + 1, deep + 2}));
  EXPECT_EQ(nodes[deep].ParentIndex, -1);
  EXPECT_EQ(UserDataCount(nodes, deep), 1);
  EXPECT_EQ(handler->RefCount(), handlerRefs + 1) << "the copy holds the same handler";
  EXPECT_EQ(Describe(nodes, p), "p[class=c](\"one\" \"two\")") << "the source is unchanged";

  // A shallow copy: p alone at 8, with its attribute but without children.
  const int32_t shallow = DocumentAccess::CopySubtree(*doc, p, -1, false);
  EXPECT_EQ(shallow, last + 4);
  EXPECT_EQ(doc->ElementCount(), last + 4);
  EXPECT_EQ(Describe(nodes, shallow), "p[class=c]");
  EXPECT_EQ(DescribeTop(*doc), top) << "neither copy is a child of node 0";

  // Parent 1 attaches the copy as body's child.
  const int32_t under = DocumentAccess::CopySubtree(*doc, p, 1, true);
  EXPECT_EQ(nodes[under].ParentIndex, 1);
  EXPECT_EQ(DescribeTop(*doc), "body(p[class=c](\"one\" \"two\"))");
  EXPECT_EQ(CheckInvariants(nodes), "");
  // Copying tells no handler.
  EXPECT_TRUE(calls.empty());
}

TEST(Document, MakeAttrObjectIsASnapshotOfTheRecord) {
  Ref<clsDocument> doc = Parse("<a href=x id=3>t</a>");
  Ref<clsElement> owner = doc->GetElementByIndex(1);
  // Reads attribute 1 of node 1 into a new object.
  Ref<clsAttr> attr = DocumentAccess::MakeAttrObject(*doc, owner, 1, 1);
  EXPECT_EQ(attr->OwnerElement().get(), owner.get());
  EXPECT_EQ(attr->NodeIndex(), 1);
  EXPECT_EQ(attr->AttrIndex(), 1);
  EXPECT_EQ(attr->Name(), u"id");
  EXPECT_EQ(attr->Value(), u"3");
  EXPECT_TRUE(attr->IsID());
  EXPECT_FALSE(attr->Specified());
  // The record's attribute name is changed after the object was made.
  Nodes(*doc).SetAttributeName(1, 1, OwnedText(u"changed"));
  EXPECT_EQ(attr->Name(), u"id") << "later changes of the record are not seen";
}

TEST(Document, NotifyUserDataHandlersServesEveryEntryWhateverFails) {
  Ref<clsDocument> doc = Parse("<p>x</p>");
  std::vector<HandleCall> calls;
  Ref<Scripted> failing = MakeRef<Scripted>();
  // This handler raises an error from "Handle".
  failing->On(u"Handle", [](std::vector<Variant>&) -> Variant { Raise(ErrorNumber::InvalidCall); });
  AddUserData(*doc, 1, u"a", nullptr, RecordingHandler(calls));
  AddUserData(*doc, 1, u"b", nullptr, failing);
  AddUserData(*doc, 1, u"c", nullptr, nullptr);
  AddUserData(*doc, 1, u"d", nullptr, RecordingHandler(calls));
  Ref<Object> src = MakeRef<Scripted>(), dst = MakeRef<Scripted>();
  // Entries are served in order; the raising handler and the null one are passed over and the
  // later entry still served.
  EXPECT_NO_THROW(DocumentAccess::NotifyUserDataHandlers(*doc, 1, Node_Cloned, Variant(src), Variant(dst)));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].key, u"a");
  EXPECT_EQ(calls[1].key, u"d");
  EXPECT_EQ(calls[1].operation, Node_Cloned);
  EXPECT_EQ(calls[1].source.get(), src.get());
  EXPECT_EQ(calls[1].destination.get(), dst.get());
  // Node 99 lies outside the table: nothing is done and nothing is raised.
  EXPECT_NO_THROW(DocumentAccess::NotifyUserDataHandlers(*doc, 99, Node_Cloned, Variant(), Variant()));
}

// ---- factories and the document type holder ----

TEST(DocumentType, CreateDocumentTypeFillsNameAndIdentifiers) {
  Ref<clsDocumentType> type = MakeRef<clsImplementation>()->CreateDocumentType(u"html", u"p", u"s");
  EXPECT_EQ(type->Name(), u"html");
  EXPECT_EQ(type->PublicId(), u"p");
  EXPECT_EQ(type->SystemId(), u"s");
  EXPECT_EQ(type->InternalSubset(), u"");
  // The notations map is made on the first read and kept.
  Ref<clsNamedNodeMap> notations = type->Notations();
  ASSERT_TRUE(notations);
  EXPECT_EQ(notations->Lenght(), -1);
  EXPECT_EQ(type->Notations().get(), notations.get()) << "the map made on the first read is kept";
  // Entities is kept likewise, as a map apart from notations.
  Ref<clsNamedNodeMap> entities = type->Entities();
  ASSERT_TRUE(entities);
  EXPECT_EQ(type->Entities().get(), entities.get());
  EXPECT_NE(entities.get(), notations.get());
}

TEST(DocumentType, FieldsAnswerByName) {
  // Made by its registered name; its four text fields start empty.
  Ref<Object> type = CreateObject(u"Brindle.clsDocumentType");
  ASSERT_TRUE(RefCast<clsDocumentType>(type));
  for (std::u16string_view name : {u"Name", u"PublicId", u"SystemId", u"InternalSubset"}) {
    EXPECT_EQ(CallByName(type, name).ToString(), u"") << S(name);
    CallByName(type, name, CallKind::Let, {Variant(std::u16string(name) + u"=")});
    EXPECT_EQ(CallByName(type, name).ToString(), std::u16string(name) + u"=") << S(name);
  }
  Ref<clsNamedNodeMap> map = MakeRef<clsNamedNodeMap>();
  CallByName(type, u"Entities", CallKind::Set, {Variant(map)});
  EXPECT_EQ(CallByName(type, u"Entities").ToObject().get(), map.get());
  // Clearing Notations and reading again makes a new empty map.
  CallByName(type, u"Notations", CallKind::Set, {Variant(nullptr)});
  Ref<Object> made = CallByName(type, u"Notations").ToObject();
  ASSERT_TRUE(made) << "a read while no map is held makes an empty one";
  EXPECT_EQ(CallByName(made, u"Lenght").ToInt32(), -1);
}

TEST(Implementation, AnswersNoFeature) {
  Ref<clsImplementation> factory = MakeRef<clsImplementation>();
  // Empty, plain and prefixed feature names; none gets a yes or an object.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"", u""}, {u"Core", u"3.0"}, {u"LS", u""}, {u"XML", u"1.0"}, {u"+HTML", u"2.0"}};
  for (const auto& [feature, version] : cases) {
    EXPECT_FALSE(factory->HasFeature(feature, version)) << S(feature);
    EXPECT_FALSE(factory->GetFeature(feature, version)) << S(feature);
    EXPECT_FALSE(CallByName(factory, u"HasFeature", CallKind::Get, {Variant(feature), Variant(version)}).ToBool());
    EXPECT_FALSE(CallByName(factory, u"GetFeature", CallKind::Method, {Variant(feature), Variant(version)}).ToObject());
  }
}

TEST(Implementation, CreatesDocumentsByName) {
  Ref<Object> factory = CreateObject(u"Brindle.clsImplementation");
  ASSERT_TRUE(factory);
  Ref<Object> type = CallByName(factory, u"CreateDocumentType", CallKind::Method, {u"svg", u"pub", u"sys"}).ToObject();
  EXPECT_EQ(CallByName(type, u"SystemId").ToString(), u"sys");
  // By name the type passed becomes DocType and the factory becomes Implementation.
  Ref<Object> doc = CallByName(factory, u"CreateDocument", CallKind::Method, {u"", u"svg", Variant(type)}).ToObject();
  ASSERT_TRUE(RefCast<clsDocument>(doc));
  EXPECT_EQ(CallByName(doc, u"ElementCount").ToInt32(), 0);
  EXPECT_EQ(CallByName(doc, u"DocType").ToObject().get(), type.get());
  EXPECT_EQ(CallByName(doc, u"Implementation").ToObject().get(), factory.get());
  // A null type leads to an empty-name type on read.
  Ref<Object> plain = CallByName(factory, u"CreateDocument", CallKind::Method, {u"", u"", Variant(nullptr)}).ToObject();
  EXPECT_EQ(CallByName(CallByName(plain, u"DocType").ToObject(), u"Name").ToString(), u"");
}

TEST(ImplementationLS, CreatesParsersSerializersInputsAndOutputs) {
  // Global gives the same instance on each call.
  clsImplementationLS& global = clsImplementationLS::Global();
  EXPECT_EQ(&global, &clsImplementationLS::Global()) << "one global factory";
  // Asynchronous mode is asked for, yet the parser reports Async false.
  Ref<clsParser> parser = global.CreateLSParser(Mode_Asynchronous, u"");
  ASSERT_TRUE(parser);
  EXPECT_FALSE(parser->Async()) << "the mode is not used";
  EXPECT_FALSE(parser->Busy());
  EXPECT_FALSE(parser->Filter());
  EXPECT_NE(global.CreateLSParser().get(), parser.get()) << "a new parser each time";

  Ref<clsLSInput> input = global.CreateLSInput();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->StringData(), u"");
  EXPECT_EQ(input->BaseURI(), u"");
  EXPECT_FALSE(input->CertifiedText());
  EXPECT_NE(global.CreateLSInput().get(), input.get());
  Ref<clsLSSerializer> serializer = global.CreateLSSerializer();
  ASSERT_TRUE(serializer);
  EXPECT_NE(global.CreateLSSerializer().get(), serializer.get());
  Ref<clsLSOutput> output = global.CreateLSOutput();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->SystemId(), u"");
  EXPECT_EQ(output->Encoding(), u"");
  EXPECT_NE(global.CreateLSOutput().get(), output.get());

  Ref<Object> byName = CreateObject(u"Brindle.clsImplementationLS");
  ASSERT_TRUE(byName);
  // The factory made by name creates each object kind as well.
  Ref<Object> made = CallByName(byName, u"CreateLSParser", CallKind::Method, {Mode_Synchronous, u"x"}).ToObject();
  ASSERT_TRUE(RefCast<clsParser>(made));
  EXPECT_FALSE(CallByName(made, u"Async").ToBool());
  EXPECT_TRUE(RefCast<clsLSInput>(CallByName(byName, u"CreateLSInput").ToObject()));
  EXPECT_TRUE(RefCast<clsLSSerializer>(CallByName(byName, u"CreateLSSerializer").ToObject()));
  EXPECT_TRUE(RefCast<clsLSOutput>(CallByName(byName, u"CreateLSOutput").ToObject()));
}

}  // namespace
}  // namespace brindle::test
