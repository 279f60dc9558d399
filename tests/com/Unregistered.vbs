' After unregistration the classes can no longer be created by name. The last line is the summary.
Option Explicit
Dim passed, failed, name, created
passed = 0
failed = 0
On Error Resume Next
For Each name In Array("clsDocument", "clsImplementationLS", "clsParser")
  Set created = CreateObject("Brindle." & name)
  If Err.Number = 429 Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & name & ": expected error 429, got " & Err.Number
  End If
  Err.Clear
Next
WScript.Echo "Unregistered: " & passed & " passed, " & failed & " failed"
