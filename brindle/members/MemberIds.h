/* Made by tools/make_object_model.py from brindle/component/ObjectModel.txt; do not edit by hand. */
/* The member identifiers of every public interface, in one place: the rows of the member tables
   (brindle/members/MemberLists.h) and the type library (brindle/component/win32/Brindle.idl) both name them.
   Plain C preprocessor definitions, so the IDL compiler reads this file as it is. Identifiers never change:
   early-bound clients depend on them. Installed for programs that call members by identifier; brindle.h does
   not include it. */
#ifndef BRINDLE_MEMBERS_MEMBERIDS_H
#define BRINDLE_MEMBERS_MEMBERIDS_H

/* Identifiers with names of their own, which members use by name. */
#define DISPID_Default 0
#define DISPID_NewEnum (-4)

/* clsStringBuilder */
#define DISPID_clsStringBuilder_Length 0x68030004
#define DISPID_clsStringBuilder_Capacity 0x68030003
#define DISPID_clsStringBuilder_ChunkSize 0x68030002
#define DISPID_clsStringBuilder_ToString 0x68030001
#define DISPID_clsStringBuilder_TheString 0x68030000
#define DISPID_clsStringBuilder_Append 0x60030005
#define DISPID_clsStringBuilder_AppendByVal 0x60030006
#define DISPID_clsStringBuilder_Insert 0x60030007
#define DISPID_clsStringBuilder_InsertByVal 0x60030008
#define DISPID_clsStringBuilder_Remove 0x60030009
#define DISPID_clsStringBuilder_Find 0x6003000A
#define DISPID_clsStringBuilder_HeapMinimize 0x6003000B

/* clsParser */
#define DISPID_clsParser_Busy 0x40030004
#define DISPID_clsParser_Filter 0x40030005
#define DISPID_clsParser_Async 0x40030006
#define DISPID_clsParser_Parse 0x60030000
#define DISPID_clsParser_ParseURI 0x60030003
#define DISPID_clsParser_ParseWithContext 0x60030004
#define DISPID_clsParser_Abort 0x60030005
#define DISPID_clsParser_Mode 0x40030010
#define DISPID_clsParser_Scripting 0x40030011
#define DISPID_clsParser_CollectErrors 0x40030012
#define DISPID_clsParser_DetectEncoding 0x40030013
#define DISPID_clsParser_CallerEncoding 0x40030014

/* clsElement */
#define DISPID_clsElement_NodeIndex 0x40030001
#define DISPID_clsElement_AppendChild 0x60030013
#define DISPID_clsElement_InsertBefore 0x60030014
#define DISPID_clsElement_RemoveAllChildren 0x60030015
#define DISPID_clsElement_RemoveChild 0x60030016
#define DISPID_clsElement_ReplaceChild 0x60030017
#define DISPID_clsElement_ChildNodes DISPID_Default
#define DISPID_clsElement_ParentNode 0x68030012
#define DISPID_clsElement_PreviousSibling 0x68030011
#define DISPID_clsElement_NextSibling 0x68030010
#define DISPID_clsElement_FirstChild 0x6803000F
#define DISPID_clsElement_LastChild 0x6803000E
#define DISPID_clsElement_IsSameNode 0x60030018
#define DISPID_clsElement_HasChildNodes 0x6803000D
#define DISPID_clsElement_HasAttributes 0x6803000C
#define DISPID_clsElement_NodeType 0x6803000B
#define DISPID_clsElement_NodeName 0x6803000A
#define DISPID_clsElement_NodeValue 0x68030009
#define DISPID_clsElement_OwnerDocument 0x68030008
#define DISPID_clsElement_Attributes 0x68030007
#define DISPID_clsElement_CloneNode 0x60030019
#define DISPID_clsElement_CompareDocumentPosition 0x6003001A
#define DISPID_clsElement_TextContent 0x68030006
#define DISPID_clsElement_IsEqualNode 0x6003001B
#define DISPID_clsElement_SetUserData 0x6003001C
#define DISPID_clsElement_GetUserData 0x6003001D
#define DISPID_clsElement_GetAttributeNode 0x6003001E
#define DISPID_clsElement_SetAttributeNode 0x6003001F
#define DISPID_clsElement_RemoveAttributeNode 0x60030020
#define DISPID_clsElement_SetIdAttribute 0x60030021
#define DISPID_clsElement_SetIdAttributeNode 0x60030022
#define DISPID_clsElement_GetElementsByTagName 0x60030023
#define DISPID_clsElement_HasAttribute 0x68030005
#define DISPID_clsElement_GetAttribute 0x60030024
#define DISPID_clsElement_SetAttribute 0x60030025
#define DISPID_clsElement_SwapChildren 0x60030026
#define DISPID_clsElement_OuterHTML 0x68030004
#define DISPID_clsElement_InnerHTML 0x68030003
#define DISPID_clsElement_Target 0x68030002
#define DISPID_clsElement_Data 0x68030001
#define DISPID_clsElement_Length 0x68030000
#define DISPID_clsElement_SubstringData 0x6003002E
#define DISPID_clsElement_AppendData 0x6003002F
#define DISPID_clsElement_InsertData 0x60030030
#define DISPID_clsElement_DeleteData 0x60030031
#define DISPID_clsElement_ReplaceData 0x60030032
#define DISPID_clsElement_QuerySelector 0x60030040
#define DISPID_clsElement_QuerySelectorAll 0x60030041
#define DISPID_clsElement_Matches 0x60030042
#define DISPID_clsElement_Closest 0x60030043

/* clsNodeList */
#define DISPID_clsNodeList_IsEqual 0x60030002
#define DISPID_clsNodeList_Item 0x60030003
#define DISPID_clsNodeList_Lenght 0x68030000
#define DISPID_clsNodeList_NewEnum DISPID_NewEnum
#define DISPID_clsNodeList_DecrementEnumCounter 0x60030004

/* clsDocument */
#define DISPID_clsDocument_ElementCount 0x40030005
#define DISPID_clsDocument_InputEncoding 0x40030006
#define DISPID_clsDocument_XMLEncoding 0x40030007
#define DISPID_clsDocument_XMLVersion 0x40030008
#define DISPID_clsDocument_Implementation 0x40030009
#define DISPID_clsDocument_DocumentURI 0x4003000A
#define DISPID_clsDocument_Title 0x68030001
#define DISPID_clsDocument_DocType 0x68030000
#define DISPID_clsDocument_CreateNodeList 0x60030003
#define DISPID_clsDocument_CreateProcessingInstruction 0x60030004
#define DISPID_clsDocument_CreateElement 0x60030005
#define DISPID_clsDocument_CreateComment 0x60030006
#define DISPID_clsDocument_CreateAttribute 0x60030007
#define DISPID_clsDocument_CreateTextNode 0x60030008
#define DISPID_clsDocument_CreateCDATASection 0x60030009
#define DISPID_clsDocument_GetElementByIndex 0x6003000A
#define DISPID_clsDocument_GetElementsByTagName 0x6003000B
#define DISPID_clsDocument_GetElementByID 0x6003000D
#define DISPID_clsDocument_DocumentElement DISPID_Default
#define DISPID_clsDocument_RenameNode 0x6003000E
#define DISPID_clsDocument_ParseErrorCount 0x68030010
#define DISPID_clsDocument_ParseErrorText 0x68030011
#define DISPID_clsDocument_DetectedEncoding 0x68030012
#define DISPID_clsDocument_EncodingSource 0x68030013
#define DISPID_clsDocument_UndecodableBytes 0x68030014
#define DISPID_clsDocument_CompatMode 0x68030015
#define DISPID_clsDocument_QuerySelector 0x60030040
#define DISPID_clsDocument_QuerySelectorAll 0x60030041

/* clsNamedNodeMap */
#define DISPID_clsNamedNodeMap_Lenght 0x68030001
#define DISPID_clsNamedNodeMap_SetNamedItem 0x60030003
#define DISPID_clsNamedNodeMap_IsEqual 0x60030004
#define DISPID_clsNamedNodeMap_GetNamedItem 0x60030005
#define DISPID_clsNamedNodeMap_RemoveNamedItem 0x60030006
#define DISPID_clsNamedNodeMap_Item 0x68030000
#define DISPID_clsNamedNodeMap_NewEnum DISPID_NewEnum
#define DISPID_clsNamedNodeMap_DecrementEnumCounter 0x60030007

/* clsAttr */
#define DISPID_clsAttr_NodeIndex 0x40030000
#define DISPID_clsAttr_AttrIndex 0x40030001
#define DISPID_clsAttr_OwnerElement 0x40030002
#define DISPID_clsAttr_Name 0x40030003
#define DISPID_clsAttr_Specified 0x40030004
#define DISPID_clsAttr_Value 0x40030005
#define DISPID_clsAttr_IsID 0x40030006
#define DISPID_clsAttr_NodeName 0x68030001
#define DISPID_clsAttr_NodeValue 0x68030000

/* clsDocumentType */
#define DISPID_clsDocumentType_Name 0x40030000
#define DISPID_clsDocumentType_Entities 0x40030001
#define DISPID_clsDocumentType_Notations 0x40030002
#define DISPID_clsDocumentType_PublicId 0x40030003
#define DISPID_clsDocumentType_SystemId 0x40030004
#define DISPID_clsDocumentType_InternalSubset 0x40030005

/* clsImplementation */
#define DISPID_clsImplementation_CreateDocumentType 0x60030001
#define DISPID_clsImplementation_CreateDocument 0x60030002
#define DISPID_clsImplementation_GetFeature 0x60030003
#define DISPID_clsImplementation_HasFeature 0x68030000

/* clsLSInput */
#define DISPID_clsLSInput_StringData 0x40030000
#define DISPID_clsLSInput_SystemId 0x40030001
#define DISPID_clsLSInput_PublicId 0x40030002
#define DISPID_clsLSInput_BaseURI 0x40030003
#define DISPID_clsLSInput_Encoding 0x40030004
#define DISPID_clsLSInput_CertifiedText 0x40030005
#define DISPID_clsLSInput_LSInputStream 0x68030000

/* clsImplementationLS */
#define DISPID_clsImplementationLS_CreateLSParser 0x60030000
#define DISPID_clsImplementationLS_CreateLSSerializer 0x60030001
#define DISPID_clsImplementationLS_CreateLSInput 0x60030002
#define DISPID_clsImplementationLS_CreateLSOutput 0x60030003

/* clsLSSerializer */
#define DISPID_clsLSSerializer_NewLine 0x40030000
#define DISPID_clsLSSerializer_WriteToURI 0x60030000
#define DISPID_clsLSSerializer_WriteToOutput 0x60030001
#define DISPID_clsLSSerializer_WriteToString 0x60030002
#define DISPID_clsLSSerializer_OutputEncoding 0x40030010

/* clsLSOutput */
#define DISPID_clsLSOutput_SystemId 0x40030000
#define DISPID_clsLSOutput_Encoding 0x40030001
#define DISPID_clsLSOutput_ByteStream 0x40030002

/* clsEnumator: internal, not in the type library; its members are reachable by name for late-bound clients. */
#define DISPID_clsEnumator_Next 0x60030000
#define DISPID_clsEnumator_Skip 0x60030001
#define DISPID_clsEnumator_Reset 0x60030002
#define DISPID_clsEnumator_Clone 0x60030003

#endif
