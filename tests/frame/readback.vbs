' Reads back, late-bound, every [out] value that early_values.exe reads
' early-bound, and prints it in the same form; readback.sh compares the two.
'   cscript //nologo readback.vbs VIDEO.avi
Option Explicit
On Error Resume Next

Dim o : Set o = CreateObject("TolvexAPICOM.tolvexCOM")
If Err.Number <> 0 Then WScript.Echo "FAIL: the server cannot be created" : WScript.Quit 3

' Prints one call's values, or that it failed; a raised error is a failure of the test.
Sub Line(what, r, values)
    If Err.Number <> 0 Then
        WScript.Echo "FAIL: " & what & " raised " & Hex(Err.Number) & " (" & Err.Description & ")"
        Err.Clear
    ElseIf r = 0 Then
        WScript.Echo what & ": failed"
    Else
        WScript.Echo what & ":" & values
    End If
End Sub

Function Join2(items)
    Dim text, item
    For Each item In items
        text = text & " " & CStr(item)
    Next
    Join2 = text
End Function

Dim cameras, n, h, p, r, a, b, c, d, v, f, rate, im, flags
cameras = o.NumCameras()
For n = 0 To cameras - 1
    h = o.CameraOpen(n)
    For p = 0 To 120
        a = Empty : b = Empty : c = Empty : d = Empty
        r = o.GetProperty(h, p, a, b)
        Line "GetProperty " & n & " " & p, r, Join2(Array(a, b))
        r = o.PropertyRange(h, p, a, b, c, d)
        Line "PropertyRange " & n & " " & p, r, Join2(Array(a, b, c, d))
    Next
    r = o.GetFormat(h, f, rate)
    Line "GetFormat " & n, r, Join2(Array(f.xOffset, f.yOffset, f.width, f.height, f.pixelFormat, _
        f.subSample_binning_X, f.flagsX, f.subSample_binning_Y, f.flagsY, rate))
    r = o.QueryVersion(h, v)
    Line "QueryVersion " & n, r, Join2(Array(v.firmware, v.fpga, v.api, v.driver, v.serialnumber, v.reserved, v.COM))
    r = o.GetCameraId(h, a)
    Line "GetCameraId " & n, r, Join2(Array(a))
    r = o.GetTruePixelDepth(h, a)
    Line "GetTruePixelDepth " & n, r, Join2(Array(a))
    r = o.QueryExternInterface(h, a)
    Line "QueryExternInterface " & n, r, Join2(Array(a))
    r = o.GetResolutionSize(h, a, b)
    Line "GetResolutionSize " & n, r, Join2(Array(a, b))
    r = o.AutoRoiGet(h, a, b, c, d)
    Line "AutoRoiGet " & n, r, Join2(Array(a, b, c, d))
    r = o.GetStillImageFormat(h, im)
    Line "GetStillImageFormat " & n, r, Join2(Array(im.Size, im.width, im.height, im.pixelFormat, im.ImageSize))
    r = o.GetVideoImageFormat(h, im)
    Line "GetVideoImageFormat " & n, r, Join2(Array(im.Size, im.width, im.height, im.pixelFormat, im.ImageSize))
    flags = 0
    r = o.GetColorFormat(h, a, flags)
    Line "GetColorFormat " & n, r, Join2(Array(a))
    r = o.GetFlipping(h, a, flags)
    Line "GetFlipping " & n, r, Join2(Array(a))
    r = o.QueryRgbPreviewPixelFormat(h, a)
    Line "QueryRgbPreviewPixelFormat " & n, r, Join2(Array(a))
    r = o.GpioRead(h, a, b)
    Line "GpioRead " & n, r, Join2(Array(a, b))
    r = o.AutoFocusQueryProgress(h, a)
    Line "AutoFocusQueryProgress " & n, r, Join2(Array(a))
    r = o.QueryDisplayFrameRate(h, a)
    Line "QueryDisplayFrameRate " & n, r, Join2(Array(a))
    o.CameraClose h
Next

Dim avi
avi = o.PreviewAVIOpen(WScript.Arguments(0))
r = o.PreviewAVIGetFormat(avi, a, b, c, d)
Line "PreviewAVIGetFormat", r, Join2(Array(a, b, c, d))
r = o.PreviewAVIGetFrameCount(avi, a)
Line "PreviewAVIGetFrameCount", r, Join2(Array(a))
r = o.PreviewAVIGetFrameRate(avi, a)
Line "PreviewAVIGetFrameRate", r, Join2(Array(a))
r = o.PreviewAVIGetDuration(avi, a, b, c, d)
Line "PreviewAVIGetDuration", r, Join2(Array(a, b, c, d))
r = o.PreviewAVIGetPositionFrame(avi, a)
Line "PreviewAVIGetPositionFrame", r, Join2(Array(a))
r = o.PreviewAVIGetPositionTime(avi, a, b, c, d)
Line "PreviewAVIGetPositionTime", r, Join2(Array(a, b, c, d))
o.PreviewAVIClose avi

' A value that does not convert, and an array that one variable cannot hold,
' are type mismatches (13), and no value comes back.
h = o.CameraOpen(0)
Dim mismatches, text, m
mismatches = Array("GetColorFormat", "EnumAvailableFrameRates")
For Each m In mismatches
    a = Empty : text = "not a number"
    If m = "GetColorFormat" Then r = o.GetColorFormat(h, a, text) Else r = o.EnumAvailableFrameRates(h, 4, a)
    If Err.Number <> 13 Then WScript.Echo "FAIL: " & m & " raised " & Hex(Err.Number) & ", not a type mismatch"
    If Not IsEmpty(a) Then WScript.Echo "FAIL: " & m & " wrote a value back"
    Err.Clear
Next
o.CameraClose h

' The companion's errors reach the script with their descriptions.
Dim frame, buffer
Set frame = CreateObject("TolvexAPICOM.Frame")
Set buffer = frame.Allocate(-1)
If InStr(Err.Description, "1 to 1073741824 bytes") = 0 Then WScript.Echo "FAIL: Allocate(-1) said '" & Err.Description & "'"
Err.Clear
frame.Snapshot o, &H7FFF0000
If InStr(Err.Description, "ERR_BAD_HANDLE") = 0 Then WScript.Echo "FAIL: Snapshot of no camera said '" & Err.Description & "'"
Err.Clear
WScript.Echo "passed"
