' A VBScript client of the registered server: the object created by both
' ProgIDs and called late-bound, the only way VBScript calls. run_script.sh
' sets the recording SDK's results from the sdk-results line and compares the
' calls that reached the SDK with the '> lines, in order.
'
' The methods here take [in] arguments and give an [out, retval] result;
' the [out] values a script reads back are tested against the simulated
' cameras (tests/scripting). A variable given for an array stays refused
' (EnumAvailableFrameRates): one VARIANT cannot hold the rates.
'
' sdk-results: TolvexNumCameras=3;TolvexCameraOpen=0xFFFFFFFF80001234;TolvexCameraReset=0;TolvexGetLastError=0xFFFFFFFF;TolvexGetLastErrorForCamera=0x80000005
Option Explicit
' Wine's cscript stops silently, with exit code 0, on an error it is not told
' to pass over; every call here is checked instead.
On Error Resume Next

Dim failures : failures = 0
Sub Fail(what)
    WScript.Echo "FAIL: " & what
    failures = failures + 1
End Sub

' The statement before must not have raised, and its result must be a variant
' of type wantType holding wantValue. Nothing here can raise: an error inside
' would skip the rest of the check unnoticed.
Sub Expect(what, value, wantType, wantValue)
    If Err.Number <> 0 Then
        Fail what & " raised " & Hex(Err.Number) & " (" & Err.Description & ")"
    ElseIf VarType(value) <> wantType Then
        Fail what & " returned a variant of type " & VarType(value) & ", not " & wantType
    ElseIf CLng(value) <> wantValue Then
        Fail what & " returned " & CLng(value) & ", not " & wantValue
    End If
    Err.Clear
End Sub

Sub ExpectError(what)
    If Err.Number = 0 Then Fail what & " raised no error"
    Err.Clear
End Sub

Dim o, r, h, id

Set o = CreateObject("TolvexAPICOM.tolvexCOM")
If Err.Number <> 0 Then
    WScript.Echo "FAIL: CreateObject(""TolvexAPICOM.tolvexCOM"") raised " & Hex(Err.Number) & _
                 " (" & Err.Description & ")"
    WScript.Quit 2
End If

r = Empty : r = o.NumCameras()
Expect "NumCameras()", r, vbLong, 3
'> TolvexNumCameras() -> 0x00000003

' The SDK's handle comes back as its low 32 bits, a negative Long here, and
' goes back to the SDK sign-extended.
h = Empty : h = o.CameraOpen(2)
Expect "CameraOpen(2)", h, vbLong, &H80001234
'> TolvexCameraOpen(0x00000002) -> 0xFFFFFFFF80001234

' Success is a boolean holding 1, not True (-1): "r = True" is False for it.
r = Empty : r = o.CameraClose(h)
Expect "CameraClose(h)", r, vbBoolean, 1
'> TolvexCameraClose(0xFFFFFFFF80001234) -> 0x00000001

r = Empty : r = o.CameraReset(h)
Expect "CameraReset(h)", r, vbBoolean, 0
'> TolvexCameraReset(0xFFFFFFFF80001234) -> 0x00000000

r = Empty : r = o.GetLastError()
Expect "GetLastError()", r, vbLong, -1
'> TolvexGetLastError() -> 0xFFFFFFFF

r = Empty : r = o.GetLastErrorForCamera(h)
Expect "GetLastErrorForCamera(h)", r, vbLong, &H80000005
'> TolvexGetLastErrorForCamera(0xFFFFFFFF80001234) -> 0x80000005

' Small literals are Integers and the largest Long stays positive; a String
' is converted as well.
r = Empty : r = o.CameraClose(-1)
Expect "CameraClose(-1)", r, vbBoolean, 1
'> TolvexCameraClose(0xFFFFFFFFFFFFFFFF) -> 0x00000001
r = Empty : r = o.CameraClose(&H7FFFFFFF)
Expect "CameraClose(&H7FFFFFFF)", r, vbBoolean, 1
'> TolvexCameraClose(0x000000007FFFFFFF) -> 0x00000001
h = Empty : h = o.CameraOpen("12")
Expect "CameraOpen(""12"")", h, vbLong, &H80001234
'> TolvexCameraOpen(0x0000000C) -> 0xFFFFFFFF80001234

' Refused before the server is reached: nothing gets to the SDK.
r = o.CameraOpen()
ExpectError "CameraOpen()"
r = o.NoSuchMethod(1)
ExpectError "NoSuchMethod(1)"
Dim rates
r = o.EnumAvailableFrameRates(h, 4, rates)
ExpectError "EnumAvailableFrameRates(h, 4, rates)"

Set o = Nothing
Set o = CreateObject("TolvexAPICOM.tolvexCOM.1")
r = Empty : r = o.NumCameras()
Expect "NumCameras() of an object made by the versioned ProgID", r, vbLong, 3
'> TolvexNumCameras() -> 0x00000003
Set o = Nothing

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "passed"
WScript.Quit 0
