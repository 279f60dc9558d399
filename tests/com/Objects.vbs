' The component as a VBScript client sees it: creation by name, members by name, For Each, errors as Err.Number,
' script objects as filters and user data handlers, the by-reference context argument and files. The last line
' is the summary; a script error makes cscript print nothing, so a missing summary is a failure.
' Argument 0: a folder the script may write into.
Option Explicit
Dim passed, failed, outFolder
passed = 0
failed = 0
outFolder = WScript.Arguments(0)

Sub Ok(name, cond)
  If Err.Number = 0 And cond Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & name & " (error " & Err.Number & ": " & Err.Description & ")"
  End If
  Err.Clear
End Sub

Sub Fails(name, number)
  If Err.Number = number Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & name & ": expected error " & number & ", got " & Err.Number & " " & Err.Description
  End If
  Err.Clear
End Sub

' A filter that is shown comments only (Show_Comment) and rejects every one.
Class CommentDropper
  Public Calls
  Public Property Get WhatToShow
    WhatToShow = 128
  End Property
  Public Function AcceptNode()
    Calls = Calls + 1
    AcceptNode = 2
  End Function
  Public Function StartElement(node)
    StartElement = 1
  End Function
End Class

' A user data handler that records what it was told.
Class Recorder
  Public Log
  Public Sub Handle(operation, key, data, source, destination)
    Log = Log & operation & ":" & key & ";"
  End Sub
End Class

On Error Resume Next

' ---- Every public class is created by name; the load-and-save factory is one global object
Dim names, name, created
names = Array("clsStringBuilder", "clsParser", "clsElement", "clsNodeList", "clsDocument", "clsNamedNodeMap", _
              "clsAttr", "clsDocumentType", "clsImplementation", "clsLSInput", "clsImplementationLS", _
              "clsLSSerializer", "clsLSOutput")
For Each name In names
  Set created = Nothing
  Set created = CreateObject("Brindle." & name)
  Ok "create " & name, IsObject(created) And Not (created Is Nothing)
Next
Dim ls, ls2
Set ls = CreateObject("Brindle.clsImplementationLS")
Set ls2 = CreateObject("Brindle.clsImplementationLS")
Ok "two creations of the factory give one object", ls Is ls2

' ---- Parsing and walking by name
Dim parser, inp, doc, p, list, v
Set parser = ls.CreateLSParser(1, "")
Set inp = ls.CreateLSInput()
inp.StringData = "<html><head><title>Page</title></head><body><p id=a class=x>Hello <b>world</b>!</p></body></html>"
Set doc = parser.Parse(inp)
Ok "parse", doc.ElementCount > 8
v = doc.Title
Ok "title", v = "Page"
Set list = doc.GetElementsByTagName("P")
v = list.Lenght
Ok "tag search ignores case (Lenght is the last index)", v = 0
Set p = list.Item(0)
v = p.NodeName
Ok "node name", v = "p"
v = doc.DocumentElement.NodeName
Ok "DocumentElement is the #document node", v = "#document"

Dim child, seen
seen = ""
For Each child In p.ChildNodes
  seen = seen & child.NodeName & ","
Next
Ok "For Each over a child list", seen = "#text,b,#text,"
seen = ""
For Each child In p.Attributes
  seen = seen & child.Name & "=" & child.Value & ";"
Next
Ok "For Each over an attribute map", seen = "id=a;class=x;"
seen = ""
For Each child In doc.CreateElement("empty").ChildNodes
  seen = seen & "x"
Next
Ok "For Each over an empty list", seen = ""

' ---- Identity: the same library object is the same object to the client
Ok "OwnerDocument of a view is the document", p.OwnerDocument Is doc
Ok "a view handed out twice", p.ParentNode.OwnerDocument Is p.OwnerDocument

' ---- Changes
Dim div
Set div = doc.CreateElement("div")
p.AppendChild div
v = p.LastChild.NodeName
Ok "AppendChild", v = "div"
div.SetAttribute "k", "v"
v = div.GetAttribute("K")
Ok "SetAttribute and GetAttribute", v = "v"
v = p.HasAttribute("ID")
Ok "HasAttribute takes a variant", v = True
v = p.TextContent
Ok "TextContent", v = "Hello world!"
Set v = doc.CreateElement("br", False)
Ok "CreateElement with its optional argument", v.NodeName = "br"
Set v = doc.CreateElement("br")
Ok "CreateElement without it", v.NodeName = "br"
Dim nodes
Set nodes = doc.CreateNodeList(Array(1, 2, 3))
v = nodes.Lenght
Ok "CreateNodeList from a script array", v = 2

' ---- String builder: optional arguments take their defaults
Dim sb
Set sb = CreateObject("Brindle.clsStringBuilder")
sb.Append "Hello World"
v = sb.Find("world")
Ok "Find with default start and text comparison", v = 7
v = sb.Find("world", 1, 0)
Ok "Find with binary comparison", v = 0
sb.TheString = "abc"
v = sb.ToString
Ok "TheString", v = "abc"

' ---- Errors reach the script as Err.Number
v = p.SubstringData(-1, 1)
Fails "a negative offset", 5
p.NoSuchMember
Fails "an unknown member", 438
v = p.GetAttribute()
Fails "too few arguments", 450
v = p.GetAttribute("a", "b")
Fails "too many arguments", 450
p.AppendChild "text"
Fails "text where a node is expected", 13
p.AppendChild ls
Fails "an object of another class", 13
p.AppendChild New Recorder
Fails "a script object where a node is expected", 13
v = p.SubstringData("abc", 1)
Fails "text where a number is expected", 13
p.AppendChild Nothing
Fails "Nothing where a node is expected", 91
p.AppendChild p
Fails "a node appended to itself", 5
Dim gone
Set gone = doc.GetElementByIndex(1)
gone.NodeIndex = 100000
v = gone.NodeName
Fails "a view of no node", 9
v = sb.Remove(99, 1)
Fails "a builder position out of range", 9
v = p.OuterHTML
Ok "the document is unchanged after the failures", v = "<p id=""a"" class=""x"">Hello <b>world</b>!<div k=""v"" /></p>"

' ---- Script objects as filters and user data handlers
Dim dropper, filtered
Set dropper = New CommentDropper
dropper.Calls = 0
Set parser.Filter = dropper
Ok "Filter is the same object", parser.Filter Is dropper
inp.StringData = "<a><!--c--><b>x</b><!--d--></a>"
Set filtered = parser.Parse(inp)
v = filtered.DocumentElement.InnerHTML
Ok "a script filter rejects the comments", v = "<a><b>x</b></a>"
Ok "the filter was asked about comments only", dropper.Calls = 2
Set parser.Filter = Nothing

Dim rec, data, clone
Set rec = New Recorder
Set data = New Recorder
Set v = div.SetUserData("key", data, rec)
Ok "SetUserData answers the data stored before", v Is Nothing
Ok "GetUserData gives the same object", div.GetUserData("KEY") Is data
Set clone = div.CloneNode(True)
Ok "the handler is called by name", rec.Log = "1:key;"

' ---- The by-reference context argument is written back
Dim ctx, result
Set ctx = doc
inp.StringData = "<q>new</q>"
Set result = parser.ParseWithContext(inp, ctx, 2)
Ok "a document context is replaced by the new document", ctx Is result
Ok "the new document is not the old one", Not (ctx Is doc)
Set ctx = p
Set result = parser.ParseWithContext(inp, ctx, 1)
v = p.LastChild.OuterHTML
Ok "an element context gets the new nodes", v = "<q>new</q>" And ctx Is p And result Is Nothing

' ---- Members reached through IDispatch only: the HTML5 reader and its parse errors
Dim html5
Set html5 = ls.CreateLSParser(1, "")
Ok "the forgiving reader is the default", html5.Mode = 0
html5.Mode = 1
html5.CollectErrors = True
Ok "the mode and the options are kept", html5.Mode = 1 And html5.CollectErrors And Not html5.Scripting
inp.StringData = "<p a=1 a=2>x<table><td>y"
Set result = html5.Parse(inp)
v = result.DocumentElement.OuterHTML
Ok "the HTML5 reader builds the standard tree", v = "<html><head /><body><p a=""1"">x<table><tbody><tr><td>y</td></tr></tbody></table></p></body></html>"
Ok "the parse errors are kept", result.ParseErrorCount = 4 And result.ParseErrorText = "1:1: missing-doctype" & vbLf & "1:9: duplicate-attribute" & vbLf & "1:20: unexpected-start-tag" & vbLf & "1:25: eof-with-open-elements" & vbLf
Ok "a page without a document type is read in quirks mode", result.CompatMode = "BackCompat"
inp.StringData = "<!DOCTYPE html><p>x"
Ok "a page with one is not", html5.Parse(inp).CompatMode = "CSS1Compat"
html5.Mode = 7
Fails "a mode that is none", 5

' ---- Selector queries, members reached through IDispatch only: each takes the selector's text
Dim page, sect, b, number, description
inp.StringData = "<div><p>one</p><section><p>two <b>bold</b></p></section></div><p>three</p>"
Set page = parser.Parse(inp)
seen = ""
For Each child In page.QuerySelectorAll("P")
  seen = seen & child.TextContent & ","
Next
Ok "the document's QuerySelectorAll lists the matches in document order", seen = "one,two bold,three,"
Set sect = page.querySelector("section")
Ok "the document's QuerySelector gives the first match", sect.NodeName = "section"
Ok "QuerySelector gives Nothing when nothing matches", page.QuerySelector("table") Is Nothing
Set list = sect.QuerySelectorAll("b, p")
Ok "an element's QuerySelectorAll looks below it", list.Lenght = 1 And list.Item(0).NodeName = "p" And list.Item(1).NodeName = "b"
Set b = sect.QuerySelector("B")
Ok "an element's QuerySelector", b.TextContent = "bold"
Ok "Matches", b.Matches("p, b") And Not b.Matches("p") And Not b.FirstChild.Matches("*")
Ok "Closest gives the nearest match", b.Closest("div, section").IsSameNode(sect)
Ok "Closest counts the node itself", b.Closest("b").IsSameNode(b)
Ok "Closest gives Nothing when nothing matches", b.Closest("table") Is Nothing
Set list = page.QuerySelectorAll("p,")
number = Err.Number
description = Err.Description
Err.Clear
Ok "a selector that does not parse: error 5 with the library's description", number = 5 And Left(description, 13) = "Selector: at "
v = b.Matches("")
Fails "Matches with a selector that does not parse", 5
Set v = b.Closest(", b")
Fails "Closest with a selector that does not parse", 5
Set v = sect.QuerySelector("p,")
Fails "an element's QuerySelector with a selector that does not parse", 5

' ---- The serializer writes a file that the parser reads back
Dim ser, path, back
Set ser = ls.CreateLSSerializer()
path = outFolder & "\made\by\script.html"
v = ser.WriteToURI(doc, path)
Ok "WriteToURI makes the folders and the file", v = 0
Set back = parser.ParseURI(path)
v = back.DocumentElement.OuterHTML
Ok "the written file reads back", v = doc.DocumentElement.OuterHTML
v = ser.WriteToURI(doc, outFolder & "\made\")
Fails "a file name that names a folder", 52
v = ser.WriteToString(p)
Ok "WriteToString", v = p.InnerHTML

WScript.Echo "VBScript: " & passed & " passed, " & failed & " failed"
