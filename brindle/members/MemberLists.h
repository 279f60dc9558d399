// Made by tools/make_object_model.py from brindle/component/ObjectModel.txt; do not edit by hand.
#pragma once
// The rows of each class's member table, in the order of its interface: BRINDLE_MEMBERS_<class> lists them
// for brindle/members/ClassTables.cpp, which puts them in the class's table inside namespace brindle. A
// member marked custom in the description takes the adapter k<member>Adapter that ClassTables.cpp defines
// beside the class's table; the others call the C++ member of their name as their entries say: Method,
// Getter (a property that is only read), Letter (one that is only assigned) or BRINDLE_PROPERTY with the
// kinds of its entries. The defaults of optional arguments are the IDL's default values.

#include <brindle/members/MemberIds.h>
#include <brindle/object/Members.h>

// The generator writes one row per line, whatever its length.
// clang-format off

#define BRINDLE_MEMBERS_clsStringBuilder \
  Row(u"Length", DISPID_clsStringBuilder_Length, Getter<&clsStringBuilder::Length>), \
  Row(u"Capacity", DISPID_clsStringBuilder_Capacity, Getter<&clsStringBuilder::Capacity>), \
  Row(u"ChunkSize", DISPID_clsStringBuilder_ChunkSize, BRINDLE_PROPERTY(clsStringBuilder, ChunkSize, kGet | kLet)), \
  Row(u"ToString", DISPID_clsStringBuilder_ToString, Getter<&clsStringBuilder::ToString>), \
  Row(u"TheString", DISPID_clsStringBuilder_TheString, Letter<&clsStringBuilder::TheString>), \
  Row(u"Append", DISPID_clsStringBuilder_Append, kAppendAdapter), \
  Row(u"AppendByVal", DISPID_clsStringBuilder_AppendByVal, Method<&clsStringBuilder::AppendByVal>), \
  Row(u"Insert", DISPID_clsStringBuilder_Insert, Method<&clsStringBuilder::Insert>), \
  Row(u"InsertByVal", DISPID_clsStringBuilder_InsertByVal, Method<&clsStringBuilder::InsertByVal>), \
  Row(u"Remove", DISPID_clsStringBuilder_Remove, Method<&clsStringBuilder::Remove>), \
  Row(u"Find", DISPID_clsStringBuilder_Find, Method<&clsStringBuilder::Find, 1, 1>), \
  Row(u"HeapMinimize", DISPID_clsStringBuilder_HeapMinimize, Method<&clsStringBuilder::HeapMinimize>),

#define BRINDLE_MEMBERS_clsParser \
  Row(u"Busy", DISPID_clsParser_Busy, BRINDLE_PROPERTY(clsParser, Busy, kGet | kLet)), \
  Row(u"Filter", DISPID_clsParser_Filter, BRINDLE_PROPERTY(clsParser, Filter, kGet | kSet)), \
  Row(u"Async", DISPID_clsParser_Async, BRINDLE_PROPERTY(clsParser, Async, kGet | kLet)), \
  Row(u"Parse", DISPID_clsParser_Parse, Method<&clsParser::Parse>), \
  Row(u"ParseURI", DISPID_clsParser_ParseURI, Method<&clsParser::ParseURI>), \
  Row(u"ParseWithContext", DISPID_clsParser_ParseWithContext, Method<&clsParser::ParseWithContext>), \
  Row(u"Abort", DISPID_clsParser_Abort, Method<&clsParser::Abort>), \
  Row(u"Mode", DISPID_clsParser_Mode, BRINDLE_PROPERTY(clsParser, Mode, kGet | kLet)), \
  Row(u"Scripting", DISPID_clsParser_Scripting, BRINDLE_PROPERTY(clsParser, Scripting, kGet | kLet)), \
  Row(u"CollectErrors", DISPID_clsParser_CollectErrors, BRINDLE_PROPERTY(clsParser, CollectErrors, kGet | kLet)), \
  Row(u"DetectEncoding", DISPID_clsParser_DetectEncoding, BRINDLE_PROPERTY(clsParser, DetectEncoding, kGet | kLet)), \
  Row(u"CallerEncoding", DISPID_clsParser_CallerEncoding, BRINDLE_PROPERTY(clsParser, CallerEncoding, kGet | kLet)),

#define BRINDLE_MEMBERS_clsElement \
  Row(u"NodeIndex", DISPID_clsElement_NodeIndex, BRINDLE_PROPERTY(clsElement, NodeIndex, kGet | kLet)), \
  Row(u"AppendChild", DISPID_clsElement_AppendChild, Method<&clsElement::AppendChild>), \
  Row(u"InsertBefore", DISPID_clsElement_InsertBefore, Method<&clsElement::InsertBefore>), \
  Row(u"RemoveAllChildren", DISPID_clsElement_RemoveAllChildren, Method<&clsElement::RemoveAllChildren>), \
  Row(u"RemoveChild", DISPID_clsElement_RemoveChild, Method<&clsElement::RemoveChild>), \
  Row(u"ReplaceChild", DISPID_clsElement_ReplaceChild, Method<&clsElement::ReplaceChild>), \
  Row(u"ChildNodes", DISPID_clsElement_ChildNodes, Getter<&clsElement::ChildNodes>), \
  Row(u"ParentNode", DISPID_clsElement_ParentNode, Getter<&clsElement::ParentNode>), \
  Row(u"PreviousSibling", DISPID_clsElement_PreviousSibling, Getter<&clsElement::PreviousSibling>), \
  Row(u"NextSibling", DISPID_clsElement_NextSibling, Getter<&clsElement::NextSibling>), \
  Row(u"FirstChild", DISPID_clsElement_FirstChild, Getter<&clsElement::FirstChild>), \
  Row(u"LastChild", DISPID_clsElement_LastChild, Getter<&clsElement::LastChild>), \
  Row(u"IsSameNode", DISPID_clsElement_IsSameNode, Method<&clsElement::IsSameNode>), \
  Row(u"HasChildNodes", DISPID_clsElement_HasChildNodes, Getter<&clsElement::HasChildNodes>), \
  Row(u"HasAttributes", DISPID_clsElement_HasAttributes, Getter<&clsElement::HasAttributes>), \
  Row(u"NodeType", DISPID_clsElement_NodeType, BRINDLE_PROPERTY(clsElement, NodeType, kGet | kLet)), \
  Row(u"NodeName", DISPID_clsElement_NodeName, BRINDLE_PROPERTY(clsElement, NodeName, kGet | kLet)), \
  Row(u"NodeValue", DISPID_clsElement_NodeValue, BRINDLE_PROPERTY(clsElement, NodeValue, kGet | kLet)), \
  Row(u"OwnerDocument", DISPID_clsElement_OwnerDocument, Getter<&clsElement::OwnerDocument>), \
  Row(u"Attributes", DISPID_clsElement_Attributes, Getter<&clsElement::Attributes>), \
  Row(u"CloneNode", DISPID_clsElement_CloneNode, Method<&clsElement::CloneNode>), \
  Row(u"CompareDocumentPosition", DISPID_clsElement_CompareDocumentPosition, Method<&clsElement::CompareDocumentPosition>), \
  Row(u"TextContent", DISPID_clsElement_TextContent, BRINDLE_PROPERTY(clsElement, TextContent, kGet | kLet)), \
  Row(u"IsEqualNode", DISPID_clsElement_IsEqualNode, Method<&clsElement::IsEqualNode>), \
  Row(u"SetUserData", DISPID_clsElement_SetUserData, Method<&clsElement::SetUserData>), \
  Row(u"GetUserData", DISPID_clsElement_GetUserData, Method<&clsElement::GetUserData>), \
  Row(u"GetAttributeNode", DISPID_clsElement_GetAttributeNode, Method<&clsElement::GetAttributeNode>), \
  Row(u"SetAttributeNode", DISPID_clsElement_SetAttributeNode, Method<&clsElement::SetAttributeNode>), \
  Row(u"RemoveAttributeNode", DISPID_clsElement_RemoveAttributeNode, Method<&clsElement::RemoveAttributeNode>), \
  Row(u"SetIdAttribute", DISPID_clsElement_SetIdAttribute, Method<&clsElement::SetIdAttribute>), \
  Row(u"SetIdAttributeNode", DISPID_clsElement_SetIdAttributeNode, Method<&clsElement::SetIdAttributeNode>), \
  Row(u"GetElementsByTagName", DISPID_clsElement_GetElementsByTagName, Method<&clsElement::GetElementsByTagName>), \
  Row(u"HasAttribute", DISPID_clsElement_HasAttribute, Getter<&clsElement::HasAttribute>), \
  Row(u"GetAttribute", DISPID_clsElement_GetAttribute, Method<&clsElement::GetAttribute>), \
  Row(u"SetAttribute", DISPID_clsElement_SetAttribute, Method<&clsElement::SetAttribute>), \
  Row(u"SwapChildren", DISPID_clsElement_SwapChildren, Method<&clsElement::SwapChildren>), \
  Row(u"OuterHTML", DISPID_clsElement_OuterHTML, kOuterHTMLAdapter), \
  Row(u"InnerHTML", DISPID_clsElement_InnerHTML, kInnerHTMLAdapter), \
  Row(u"Target", DISPID_clsElement_Target, Getter<&clsElement::Target>), \
  Row(u"Data", DISPID_clsElement_Data, BRINDLE_PROPERTY(clsElement, Data, kGet | kLet)), \
  Row(u"Length", DISPID_clsElement_Length, Getter<&clsElement::Length>), \
  Row(u"SubstringData", DISPID_clsElement_SubstringData, Method<&clsElement::SubstringData>), \
  Row(u"AppendData", DISPID_clsElement_AppendData, Method<&clsElement::AppendData>), \
  Row(u"InsertData", DISPID_clsElement_InsertData, Method<&clsElement::InsertData>), \
  Row(u"DeleteData", DISPID_clsElement_DeleteData, Method<&clsElement::DeleteData>), \
  Row(u"ReplaceData", DISPID_clsElement_ReplaceData, Method<&clsElement::ReplaceData>), \
  Row(u"QuerySelector", DISPID_clsElement_QuerySelector, kQuerySelectorAdapter), \
  Row(u"QuerySelectorAll", DISPID_clsElement_QuerySelectorAll, kQuerySelectorAllAdapter), \
  Row(u"Matches", DISPID_clsElement_Matches, kMatchesAdapter), \
  Row(u"Closest", DISPID_clsElement_Closest, kClosestAdapter),

#define BRINDLE_MEMBERS_clsNodeList \
  Row(u"IsEqual", DISPID_clsNodeList_IsEqual, Method<&clsNodeList::IsEqual>), \
  Row(u"Item", DISPID_clsNodeList_Item, Method<&clsNodeList::Item>), \
  Row(u"Lenght", DISPID_clsNodeList_Lenght, Getter<&clsNodeList::Lenght>), \
  Row(u"NewEnum", DISPID_clsNodeList_NewEnum, kNewEnumAdapter, true), \
  Row(u"DecrementEnumCounter", DISPID_clsNodeList_DecrementEnumCounter, Method<&clsNodeList::DecrementEnumCounter>, true),

#define BRINDLE_MEMBERS_clsDocument \
  Row(u"ElementCount", DISPID_clsDocument_ElementCount, BRINDLE_PROPERTY(clsDocument, ElementCount, kGet | kLet)), \
  Row(u"InputEncoding", DISPID_clsDocument_InputEncoding, BRINDLE_PROPERTY(clsDocument, InputEncoding, kGet | kLet)), \
  Row(u"XMLEncoding", DISPID_clsDocument_XMLEncoding, BRINDLE_PROPERTY(clsDocument, XMLEncoding, kGet | kLet)), \
  Row(u"XMLVersion", DISPID_clsDocument_XMLVersion, BRINDLE_PROPERTY(clsDocument, XMLVersion, kGet | kLet)), \
  Row(u"Implementation", DISPID_clsDocument_Implementation, BRINDLE_PROPERTY(clsDocument, Implementation, kGet | kSet)), \
  Row(u"DocumentURI", DISPID_clsDocument_DocumentURI, BRINDLE_PROPERTY(clsDocument, DocumentURI, kGet | kLet)), \
  Row(u"Title", DISPID_clsDocument_Title, BRINDLE_PROPERTY(clsDocument, Title, kGet | kLet)), \
  Row(u"DocType", DISPID_clsDocument_DocType, kDocTypeAdapter), \
  Row(u"CreateNodeList", DISPID_clsDocument_CreateNodeList, Method<&clsDocument::CreateNodeList>), \
  Row(u"CreateProcessingInstruction", DISPID_clsDocument_CreateProcessingInstruction, Method<&clsDocument::CreateProcessingInstruction>), \
  Row(u"CreateElement", DISPID_clsDocument_CreateElement, Method<&clsDocument::CreateElement, true>), \
  Row(u"CreateComment", DISPID_clsDocument_CreateComment, Method<&clsDocument::CreateComment>), \
  Row(u"CreateAttribute", DISPID_clsDocument_CreateAttribute, Method<&clsDocument::CreateAttribute>), \
  Row(u"CreateTextNode", DISPID_clsDocument_CreateTextNode, Method<&clsDocument::CreateTextNode>), \
  Row(u"CreateCDATASection", DISPID_clsDocument_CreateCDATASection, Method<&clsDocument::CreateCDATASection>), \
  Row(u"GetElementByIndex", DISPID_clsDocument_GetElementByIndex, Method<&clsDocument::GetElementByIndex>), \
  Row(u"GetElementsByTagName", DISPID_clsDocument_GetElementsByTagName, Method<&clsDocument::GetElementsByTagName, 0>), \
  Row(u"GetElementByID", DISPID_clsDocument_GetElementByID, Method<&clsDocument::GetElementByID>), \
  Row(u"DocumentElement", DISPID_clsDocument_DocumentElement, Getter<&clsDocument::DocumentElement>), \
  Row(u"RenameNode", DISPID_clsDocument_RenameNode, Method<&clsDocument::RenameNode>), \
  Row(u"ParseErrorCount", DISPID_clsDocument_ParseErrorCount, Getter<&clsDocument::ParseErrorCount>), \
  Row(u"ParseErrorText", DISPID_clsDocument_ParseErrorText, Getter<&clsDocument::ParseErrorText>), \
  Row(u"DetectedEncoding", DISPID_clsDocument_DetectedEncoding, Getter<&clsDocument::DetectedEncoding>), \
  Row(u"EncodingSource", DISPID_clsDocument_EncodingSource, Getter<&clsDocument::EncodingSource>), \
  Row(u"UndecodableBytes", DISPID_clsDocument_UndecodableBytes, Getter<&clsDocument::UndecodableBytes>), \
  Row(u"CompatMode", DISPID_clsDocument_CompatMode, Getter<&clsDocument::CompatMode>), \
  Row(u"QuerySelector", DISPID_clsDocument_QuerySelector, kQuerySelectorAdapter), \
  Row(u"QuerySelectorAll", DISPID_clsDocument_QuerySelectorAll, kQuerySelectorAllAdapter),

#define BRINDLE_MEMBERS_clsNamedNodeMap \
  Row(u"Lenght", DISPID_clsNamedNodeMap_Lenght, Getter<&clsNamedNodeMap::Lenght>), \
  Row(u"SetNamedItem", DISPID_clsNamedNodeMap_SetNamedItem, Method<&clsNamedNodeMap::SetNamedItem>), \
  Row(u"IsEqual", DISPID_clsNamedNodeMap_IsEqual, Method<&clsNamedNodeMap::IsEqual>), \
  Row(u"GetNamedItem", DISPID_clsNamedNodeMap_GetNamedItem, Method<&clsNamedNodeMap::GetNamedItem>), \
  Row(u"RemoveNamedItem", DISPID_clsNamedNodeMap_RemoveNamedItem, Method<&clsNamedNodeMap::RemoveNamedItem>), \
  Row(u"Item", DISPID_clsNamedNodeMap_Item, Getter<&clsNamedNodeMap::Item>), \
  Row(u"NewEnum", DISPID_clsNamedNodeMap_NewEnum, kNewEnumAdapter, true), \
  Row(u"DecrementEnumCounter", DISPID_clsNamedNodeMap_DecrementEnumCounter, Method<&clsNamedNodeMap::DecrementEnumCounter>, true),

#define BRINDLE_MEMBERS_clsAttr \
  Row(u"NodeIndex", DISPID_clsAttr_NodeIndex, BRINDLE_PROPERTY(clsAttr, NodeIndex, kGet | kLet)), \
  Row(u"AttrIndex", DISPID_clsAttr_AttrIndex, BRINDLE_PROPERTY(clsAttr, AttrIndex, kGet | kLet)), \
  Row(u"OwnerElement", DISPID_clsAttr_OwnerElement, BRINDLE_PROPERTY(clsAttr, OwnerElement, kGet | kSet)), \
  Row(u"Name", DISPID_clsAttr_Name, BRINDLE_PROPERTY(clsAttr, Name, kGet | kLet)), \
  Row(u"Specified", DISPID_clsAttr_Specified, BRINDLE_PROPERTY(clsAttr, Specified, kGet | kLet)), \
  Row(u"Value", DISPID_clsAttr_Value, BRINDLE_PROPERTY(clsAttr, Value, kGet | kLet)), \
  Row(u"IsID", DISPID_clsAttr_IsID, BRINDLE_PROPERTY(clsAttr, IsID, kGet | kLet)), \
  Row(u"NodeName", DISPID_clsAttr_NodeName, BRINDLE_PROPERTY(clsAttr, NodeName, kGet | kLet)), \
  Row(u"NodeValue", DISPID_clsAttr_NodeValue, BRINDLE_PROPERTY(clsAttr, NodeValue, kGet | kLet)),

#define BRINDLE_MEMBERS_clsDocumentType \
  Row(u"Name", DISPID_clsDocumentType_Name, BRINDLE_PROPERTY(clsDocumentType, Name, kGet | kLet)), \
  Row(u"Entities", DISPID_clsDocumentType_Entities, BRINDLE_PROPERTY(clsDocumentType, Entities, kGet | kSet)), \
  Row(u"Notations", DISPID_clsDocumentType_Notations, BRINDLE_PROPERTY(clsDocumentType, Notations, kGet | kSet)), \
  Row(u"PublicId", DISPID_clsDocumentType_PublicId, BRINDLE_PROPERTY(clsDocumentType, PublicId, kGet | kLet)), \
  Row(u"SystemId", DISPID_clsDocumentType_SystemId, BRINDLE_PROPERTY(clsDocumentType, SystemId, kGet | kLet)), \
  Row(u"InternalSubset", DISPID_clsDocumentType_InternalSubset, BRINDLE_PROPERTY(clsDocumentType, InternalSubset, kGet | kLet)),

#define BRINDLE_MEMBERS_clsImplementation \
  Row(u"CreateDocumentType", DISPID_clsImplementation_CreateDocumentType, Method<&clsImplementation::CreateDocumentType>), \
  Row(u"CreateDocument", DISPID_clsImplementation_CreateDocument, Method<&clsImplementation::CreateDocument>), \
  Row(u"GetFeature", DISPID_clsImplementation_GetFeature, Method<&clsImplementation::GetFeature>), \
  Row(u"HasFeature", DISPID_clsImplementation_HasFeature, Getter<&clsImplementation::HasFeature>),

#define BRINDLE_MEMBERS_clsLSInput \
  Row(u"StringData", DISPID_clsLSInput_StringData, BRINDLE_PROPERTY(clsLSInput, StringData, kGet | kLet)), \
  Row(u"SystemId", DISPID_clsLSInput_SystemId, BRINDLE_PROPERTY(clsLSInput, SystemId, kGet | kLet)), \
  Row(u"PublicId", DISPID_clsLSInput_PublicId, BRINDLE_PROPERTY(clsLSInput, PublicId, kGet | kLet)), \
  Row(u"BaseURI", DISPID_clsLSInput_BaseURI, BRINDLE_PROPERTY(clsLSInput, BaseURI, kGet | kLet)), \
  Row(u"Encoding", DISPID_clsLSInput_Encoding, BRINDLE_PROPERTY(clsLSInput, Encoding, kGet | kLet)), \
  Row(u"CertifiedText", DISPID_clsLSInput_CertifiedText, BRINDLE_PROPERTY(clsLSInput, CertifiedText, kGet | kLet)), \
  Row(u"LSInputStream", DISPID_clsLSInput_LSInputStream, Getter<&clsLSInput::LSInputStream>),

#define BRINDLE_MEMBERS_clsImplementationLS \
  Row(u"CreateLSParser", DISPID_clsImplementationLS_CreateLSParser, Method<&clsImplementationLS::CreateLSParser>), \
  Row(u"CreateLSSerializer", DISPID_clsImplementationLS_CreateLSSerializer, Method<&clsImplementationLS::CreateLSSerializer>), \
  Row(u"CreateLSInput", DISPID_clsImplementationLS_CreateLSInput, Method<&clsImplementationLS::CreateLSInput>), \
  Row(u"CreateLSOutput", DISPID_clsImplementationLS_CreateLSOutput, Method<&clsImplementationLS::CreateLSOutput>),

#define BRINDLE_MEMBERS_clsLSSerializer \
  Row(u"NewLine", DISPID_clsLSSerializer_NewLine, BRINDLE_PROPERTY(clsLSSerializer, NewLine, kGet | kLet)), \
  Row(u"WriteToURI", DISPID_clsLSSerializer_WriteToURI, Method<&clsLSSerializer::WriteToURI, false>), \
  Row(u"WriteToOutput", DISPID_clsLSSerializer_WriteToOutput, Method<&clsLSSerializer::WriteToOutput>), \
  Row(u"WriteToString", DISPID_clsLSSerializer_WriteToString, Method<&clsLSSerializer::WriteToString>), \
  Row(u"OutputEncoding", DISPID_clsLSSerializer_OutputEncoding, BRINDLE_PROPERTY(clsLSSerializer, OutputEncoding, kGet | kLet)),

#define BRINDLE_MEMBERS_clsLSOutput \
  Row(u"SystemId", DISPID_clsLSOutput_SystemId, BRINDLE_PROPERTY(clsLSOutput, SystemId, kGet | kLet)), \
  Row(u"Encoding", DISPID_clsLSOutput_Encoding, BRINDLE_PROPERTY(clsLSOutput, Encoding, kGet | kLet)), \
  Row(u"ByteStream", DISPID_clsLSOutput_ByteStream, BRINDLE_PROPERTY(clsLSOutput, ByteStream, kGet | kLet)),

#define BRINDLE_MEMBERS_clsEnumator \
  Row(u"Next", DISPID_clsEnumator_Next, kNextAdapter), \
  Row(u"Skip", DISPID_clsEnumator_Skip, kSkipAdapter), \
  Row(u"Reset", DISPID_clsEnumator_Reset, Method<&clsEnumator::Reset>), \
  Row(u"Clone", DISPID_clsEnumator_Clone, kCloneAdapter),
// clang-format on
