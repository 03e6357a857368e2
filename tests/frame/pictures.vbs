' Takes a picture of each camera through the companion, saves it as PNG in
' FOLDER and prints its size and the samples of a rectangle as Pixels gives
' them; pictures.sh decodes each file and compares.
'   cscript //nologo pictures.vbs FOLDER
Option Explicit
On Error Resume Next
Const PF_8 = 0, PF_16 = 1, PF_24 = 2, HIGH_QUALITY = 2

Dim o, frame, folder
Set o = CreateObject("TolvexAPICOM.tolvexCOM")
Set frame = CreateObject("TolvexAPICOM.Frame")
If Err.Number <> 0 Then WScript.Echo "FAIL: the server or the companion cannot be created" : WScript.Quit 3
folder = WScript.Arguments(0)

' "NAME WIDTH HEIGHT SAMPLES..." for the rectangle of 16 x 4 at (5, 3).
Sub Picture(name, camera, raw, output)
    Dim h, samples, text, i
    h = o.CameraOpen(camera)
    frame.Snapshot o, h, , , raw, , , , , 4
    frame.Convert o, h, HIGH_QUALITY, output
    frame.Save folder & "\" & name & ".png"
    samples = frame.Pixels(5, 3, 16, 4)
    For i = 0 To UBound(samples)
        text = text & " " & samples(i)
    Next
    If Err.Number <> 0 Then WScript.Echo "FAIL: " & name & " raised " & Hex(Err.Number) & " (" & Err.Description & ")"
    Err.Clear
    WScript.Echo name & " " & frame.Width & " " & frame.Height & text
    o.CameraClose h
End Sub

Picture "colour", 0, PF_8, PF_24
Picture "mono", 1, PF_8, PF_8
Picture "mono16", 1, PF_16, PF_16
WScript.Echo "passed"
