// The type library description (brindle/component/win32/Brindle.idl) and the member tables of the classes agree:
// the same members in the same order, with the identifiers of members/MemberIds.h, the same kinds, argument
// counts and hidden flags, and the same enumeration values. Both are made from brindle/component/ObjectModel.txt,
// but the argument counts of a row come from the C++ member it calls and the custom adapters from
// brindle/members/ClassTables.cpp, so this still catches a C++ signature or an adapter that the description does
// not match. Run on every platform.

#include "TestSupport.h"

#include <brindle/dom/clsEnumator.h>
#include <brindle/members/ClassList.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace brindle::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(BRINDLE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The identifiers of MemberIds.h by name, with names defined through other names resolved.
std::map<std::string, int32_t> Identifiers() {
  std::map<std::string, std::string> raw;
  const std::string text = ReadSource("brindle/members/MemberIds.h");
  const std::regex define(R"(#define (DISPID_\w+) \(?(-?\w+)\)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), define); it != std::sregex_iterator(); ++it)
    raw[(*it)[1]] = (*it)[2];
  std::map<std::string, int32_t> ids;
  for (const auto& [name, value] : raw) {
    std::string v = value;
    while (raw.count(v)) v = raw[v];
    ids[name] = static_cast<int32_t>(std::stoll(v, nullptr, 0));
  }
  return ids;
}

struct IdlEntry {
  std::string Macro, Name;
  uint8_t Kind;
  bool Hidden;
  int Params, Optional;
};

// The entries of every interface of the IDL, by class name, in entry-point order.
std::map<std::string, std::vector<IdlEntry>> Interfaces() {
  std::map<std::string, std::vector<IdlEntry>> out;
  std::istringstream in(ReadSource("brindle/component/win32/Brindle.idl"));
  const std::regex start(R"(^\s*interface _(\w+) : IDispatch \{)");
  const std::regex attrs(R"(^\s*\[id\((\w+)\)([^\]]*)\]\s*$)");
  const std::regex decl(R"(^\s*HRESULT (\w+)\((.*)\);\s*$)");
  std::string line, current;
  IdlEntry pending;
  bool havePending = false;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, start)) {
      current = m[1];
      continue;
    }
    if (current.empty()) continue;
    if (line.find("};") != std::string::npos) {
      current.clear();
      continue;
    }
    if (std::regex_match(line, m, attrs)) {
      const std::string flags = m[2];
      pending = IdlEntry{m[1], "", kMethod, flags.find("hidden") != std::string::npos, 0, 0};
      if (flags.find("propputref") != std::string::npos) {
        pending.Kind = kSet;
      } else if (flags.find("propput") != std::string::npos) {
        pending.Kind = kLet;
      } else if (flags.find("propget") != std::string::npos) {
        pending.Kind = kGet;
      }
      havePending = true;
      continue;
    }
    if (havePending && std::regex_match(line, m, decl)) {
      pending.Name = m[1];
      const std::string params = m[2];
      for (size_t at = params.find('['); at != std::string::npos; at = params.find('[', at + 1)) {
        const std::string flags = params.substr(at, params.find(']', at) - at);
        if (flags.find("retval") != std::string::npos) continue;
        ++pending.Params;
        if (flags.find("optional") != std::string::npos) ++pending.Optional;
      }
      if (pending.Kind == kLet || pending.Kind == kSet) --pending.Params;  // the new value
      out[current].push_back(pending);
      havePending = false;
    }
  }
  return out;
}

// The members the description marks dispatch (in the member table, not in the interface), by class name, in order.
std::map<std::string, std::vector<std::string>> DispatchMembers() {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(ReadSource("brindle/component/ObjectModel.txt"));
  const std::regex cls(R"(^class (\w+))");
  const std::regex member(R"(^  member (\w+) \S+ (?:\w+ )*dispatch(?: \w+)* ")");
  std::string line, current;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, cls)) current = m[1];
    else if (std::regex_search(line, m, member)) out[current].push_back(m[1]);
  }
  return out;
}

#define BRINDLE_CLASS_NAME(NAME, APPOBJECT) u"" #NAME,
constexpr std::u16string_view kClasses[] = {BRINDLE_PUBLIC_CLASSES(BRINDLE_CLASS_NAME)};
#undef BRINDLE_CLASS_NAME

TEST(TypeLibrary, DescribesEveryMemberOfEveryTableWithItsIdentifier) {
  const auto ids = Identifiers();
  const auto interfaces = Interfaces();
  auto dispatchOnly = DispatchMembers();
  EXPECT_EQ(dispatchOnly["clsParser"],
            (std::vector<std::string>{"Mode", "Scripting", "CollectErrors", "DetectEncoding", "CallerEncoding"}));
  EXPECT_EQ(dispatchOnly["clsDocument"],
            (std::vector<std::string>{"ParseErrorCount", "ParseErrorText", "DetectedEncoding", "EncodingSource",
                                      "UndecodableBytes", "CompatMode", "QuerySelector", "QuerySelectorAll"}));
  EXPECT_EQ(dispatchOnly["clsElement"],
            (std::vector<std::string>{"QuerySelector", "QuerySelectorAll", "Matches", "Closest"}));
  ASSERT_EQ(interfaces.size(), std::size(kClasses));
  for (std::u16string_view cls : kClasses) {
    const std::string name = S(cls);
    SCOPED_TRACE(name);
    const MemberTable* table = CreateObject(u"Brindle." + std::u16string(cls))->Members();
    ASSERT_TRUE(table);
    ASSERT_TRUE(interfaces.count(name));
    std::vector<std::string> idlOrder;
    for (const IdlEntry& e : interfaces.at(name)) {
      SCOPED_TRACE(e.Name);
      if (idlOrder.empty() || idlOrder.back() != e.Name) idlOrder.push_back(e.Name);
      EXPECT_EQ(e.Macro, "DISPID_" + name + "_" + e.Name);  // each entry uses its own member's identifier
      ASSERT_TRUE(ids.count(e.Macro));
      const MemberRow* row = table->FindName(U(e.Name));
      ASSERT_TRUE(row) << "no row in the member table";
      EXPECT_EQ(row->DispId, ids.at(e.Macro));
      EXPECT_TRUE(row->Kinds & e.Kind) << "kind " << int(e.Kind) << " not in the row";
      EXPECT_EQ(row->Hidden, e.Hidden);
      if (e.Kind == kMethod || e.Kind == kGet) {
        EXPECT_EQ(row->MaxArgs, e.Params);
        EXPECT_EQ(row->MaxArgs - row->MinArgs, e.Optional);
      }
    }
    // Members added after the interface was published follow its members in the table, each with its identifier,
    // and stay out of the interface, so its vtable is the one clients were compiled against.
    for (const std::string& added : dispatchOnly[name]) {
      SCOPED_TRACE(added);
      EXPECT_EQ(std::count(idlOrder.begin(), idlOrder.end(), added), 0) << "in the interface";
      const MemberRow* row = table->FindName(U(added));
      ASSERT_TRUE(row);
      ASSERT_TRUE(ids.count("DISPID_" + name + "_" + added));
      EXPECT_EQ(row->DispId, ids.at("DISPID_" + name + "_" + added));
      idlOrder.push_back(added);
    }
    std::vector<std::string> tableOrder;
    for (size_t i = 0; i < table->Count; ++i) tableOrder.push_back(S(table->Rows[i].Name));
    EXPECT_EQ(tableOrder, idlOrder);  // the same members, in entry-point order, then the dispatch members
  }
}

TEST(TypeLibrary, TheEnumeratorsMembersHaveIdentifiersButNoInterface) {
  const auto ids = Identifiers();
  const MemberTable* table = MakeRef<clsEnumator>()->Members();
  ASSERT_TRUE(table);
  for (const char* name : {"Next", "Skip", "Reset", "Clone"})
    EXPECT_EQ(table->FindName(U(name))->DispId, ids.at(std::string("DISPID_clsEnumator_") + name)) << name;
  EXPECT_EQ(Interfaces().count("clsEnumator"), 0u);
}

TEST(TypeLibrary, EnumerationsHaveTheLibrarysValues) {
  const std::map<std::string, int32_t> values = {{"DOMElement", DOMElement},
                                                 {"DOMAttribute", DOMAttribute},
                                                 {"DOMText", DOMText},
                                                 {"DOMCDataSection", DOMCDataSection},
                                                 {"DOMEntityReference", DOMEntityReference},
                                                 {"DOMEntity", DOMEntity},
                                                 {"DOMProcessingInstruction", DOMProcessingInstruction},
                                                 {"DOMComment", DOMComment},
                                                 {"DOMDocument", DOMDocument},
                                                 {"DOMDocumentType", DOMDocumentType},
                                                 {"DOMNotation", DOMNotation},
                                                 {"Node_Cloned", Node_Cloned},
                                                 {"Node_Renamed", Node_Renamed},
                                                 {"Show_All", Show_All},
                                                 {"Show_Comment", Show_Comment},
                                                 {"Show_Notation", Show_Notation},
                                                 {"Filter_Accept", Filter_Accept},
                                                 {"Filter_Interrupt", Filter_Interrupt},
                                                 {"DocumentPosition_ContainedBy", DocumentPosition_ContainedBy},
                                                 {"Action_Replace", Action_Replace},
                                                 {"Mode_Asynchronous", Mode_Asynchronous},
                                                 {"ParserMode_Forgiving", ParserMode_Forgiving},
                                                 {"ParserMode_Html5", ParserMode_Html5}};
  const std::string idl = ReadSource("brindle/component/win32/Brindle.idl");
  const std::regex member(R"(^\s*(\w+) = (-?\d+),?\s*$)");
  std::map<std::string, int32_t> described;
  std::istringstream in(idl);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, member)) described[m[1]] = std::stoi(m[2]);
  EXPECT_EQ(described.size(), 48u);  // the eight enumerations, every member
  for (const auto& [name, value] : values) {
    ASSERT_TRUE(described.count(name)) << name;
    EXPECT_EQ(described.at(name), value) << name;
  }
}

}  // namespace
}  // namespace brindle::test
