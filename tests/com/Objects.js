// The component as a JScript client sees it: creation by name, Enumerator over lists and maps, script objects as
// filters and handlers, and errors as exception numbers. The last line is the summary; a script error makes
// cscript print nothing, so a missing summary is a failure.
var passed = 0, failed = 0;

// Passes when f returns true without throwing.
function ok(name, f) {
  try {
    if (f()) { passed++; return; }
    WScript.Echo("FAIL " + name);
  } catch (e) {
    WScript.Echo("FAIL " + name + ": error " + (e.number & 0xFFFF) + " " + e.description);
  }
  failed++;
}

// Passes when f throws run-time error `number`.
function fails(name, number, f) {
  try {
    f();
    WScript.Echo("FAIL " + name + ": no error");
  } catch (e) {
    if ((e.number & 0xFFFF) == number) { passed++; return; }
    WScript.Echo("FAIL " + name + ": error " + (e.number & 0xFFFF) + " " + e.description);
  }
  failed++;
}

function walk(collection, describe) {
  var out = [];
  for (var e = new Enumerator(collection); !e.atEnd(); e.moveNext()) out.push(describe(e.item()));
  return out.join(",");
}

var ls, parser, input, doc, ul;
ok("create and parse", function () {
  ls = new ActiveXObject("Brindle.clsImplementationLS");
  parser = ls.CreateLSParser(1, "");
  input = ls.CreateLSInput();
  input.StringData = "<ul class=list><li>one</li><li>two</li><!--note--><li>three</li></ul>";
  doc = parser.Parse(input);
  ul = doc.GetElementByIndex(1);
  return ul.NodeName == "ul";
});
ok("the factory is one global object", function () { return ls === new ActiveXObject("Brindle.clsImplementationLS"); });
ok("members by name", function () { return ul.GetAttribute("CLASS") == "list" && ul.HasAttribute("class"); });
ok("Enumerator over a child list", function () {
  return walk(ul.ChildNodes, function (n) { return n.NodeName; }) == "li,li,#comment,li";
});
ok("Enumerator over an attribute map", function () {
  return walk(ul.Attributes, function (a) { return a.Name + "=" + a.Value; }) == "class=list";
});
ok("a list item by index", function () { return ul.ChildNodes.Item(1).TextContent == "two"; });
ok("identity of the owner document", function () { return ul.OwnerDocument === doc; });

// A script object as filter: shown elements only, it rejects the second element to end.
var asked = 0;
ok("a script filter rejects a node", function () {
  parser.Filter = {
    WhatToShow: 1,
    AcceptNode: function () { asked++; return asked == 2 ? 2 : 1; },
    StartElement: function (node) { return 1; }
  };
  var filtered = parser.Parse(input);
  parser.Filter = null;
  return filtered.DocumentElement.InnerHTML == "<ul class=\"list\"><li>one</li><!--note--><li>three</li></ul>";
});
ok("the filter was asked about each element", function () { return asked == 4; });

// A script object as user data handler.
var log = [];
var data = { tag: "payload" };
ok("user data comes back as the same object", function () {
  ul.SetUserData("k", data, { Handle: function (op, key, d, src, dst) { log.push(op + ":" + key); } });
  return ul.GetUserData("k") === data;
});
ok("the handler hears of the rename", function () {
  ul.NodeName = "ol";
  return log.join(";") == "4:k";
});

fails("an unknown member", 438, function () { ul.NoSuchMember(); });
// A wrong count is the standard dispatch error, which JScript reports as it is (VBScript shows 450).
ok("too few arguments", function () {
  try { ul.GetAttribute(); } catch (e) { return (e.number >>> 0) == 0x8002000E; }
  return false;
});
fails("an object of another class", 13, function () { ul.AppendChild(ls); });
fails("a script object where a node is expected", 13, function () { ul.AppendChild({}); });
fails("a negative count", 5, function () { ul.FirstChild.SubstringData(0, -1); });
fails("an index that denotes no node", 9, function () {
  var v = doc.GetElementByIndex(0);
  v.NodeIndex = 99;
  return v.NodeName;
});
ok("nothing changed after the failures", function () {
  return doc.DocumentElement.InnerHTML == "<ol class=\"list\"><li>one</li><li>two</li><!--note--><li>three</li></ol>";
});
WScript.Echo("JScript: " + passed + " passed, " + failed + " failed");
