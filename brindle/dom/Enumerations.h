// Made by tools/make_object_model.py from brindle/component/ObjectModel.txt; do not edit by hand.
#pragma once
// The public enumerations of the object model, with their fixed values, and the names of the node kinds. The
// node kinds themselves (NodeType) are in brindle/table/NodeType.h, where the records are.

#include <brindle/base/export.h>
#include <brindle/table/NodeType.h>

#include <cstdint>

namespace brindle {

/// Operations reported to user data handlers.
enum OperationTypes : int32_t {
  Node_Cloned = 1,
  Node_Imported = 2,
  Node_Deleted = 3,
  Node_Renamed = 4,
  Node_Adopted = 5,
};

/// Bits of a filter's WhatToShow.
enum FilterShow : int32_t {
  Show_All = -1,
  Show_Element = 1,
  Show_Attribute = 2,
  Show_Text = 4,
  Show_CData_Section = 8,
  Show_Entity_Reference = 16,
  Show_Entity = 32,
  Show_Processing_Instruction = 64,
  Show_Comment = 128,
  Show_Document = 256,
  Show_Document_Type = 512,
  Show_Document_Fragment = 1024,
  Show_Notation = 2048,
};

/// Parser modes.
enum ModeConst : int32_t {
  Mode_Synchronous = 1,
  Mode_Asynchronous = 2,
};

/// Answers of a filter.
enum Filter : int32_t {
  Filter_Accept = 1,
  Filter_Reject = 2,
  Filter_Skip = 3,
  Filter_Interrupt = 4,
};

/// Results of CompareDocumentPosition (sums of these bits).
enum DocumentPosition : int32_t {
  DocumentPosition_Disconnected = 1,
  DocumentPosition_Preceding = 2,
  DocumentPosition_Following = 4,
  DocumentPosition_Contains = 8,
  DocumentPosition_ContainedBy = 16,
  DocumentPosition_ImplementationSpecific = 32,
};

/// What ParseWithContext does with the parsed nodes.
enum ActionTypes : int32_t {
  Action_AppendAsChildren = 1,
  Action_ReplaceChildren = 2,
  Action_InsertBefore = 3,
  Action_InsertAfter = 4,
  Action_Replace = 5,
};

/// The reader a parser reads markup with: the forgiving one or the HTML5 one.
enum ParserMode : int32_t {
  ParserMode_Forgiving = 0,
  ParserMode_Html5 = 1,
};

/// The name of node kind `type` as the tools print it: "element", "attribute", "text", "cdata",
/// "entity-reference", "entity", "processing-instruction", "comment", "document", "doctype" or "notation";
/// `unknown` when `type` is none of the kinds of NodeType.
BRINDLE_API const char* NodeTypeName(int32_t type, const char* unknown) noexcept;

}  // namespace brindle
