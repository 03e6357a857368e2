' The installed server, created by its ProgID as any script creates it: the
' simulated SDK's cameras counted, the first opened and closed. Prints
' "done" last, since Wine's cscript exits with 0 when a script stops on an
' error.
Option Explicit
On Error Resume Next
Dim camera, handle
Set camera = CreateObject("TolvexAPICOM.tolvexCOM")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject failed: " & Hex(Err.Number)
    WScript.Quit 3
End If
WScript.Echo "cameras " & camera.NumCameras()
handle = camera.CameraOpen(0)
WScript.Echo "camera 0 opened: " & (handle <> 0)
WScript.Echo "camera 0 closed: " & (camera.CameraClose(handle) <> 0)
If Err.Number <> 0 Then
    WScript.Echo "a call failed: " & Hex(Err.Number)
    WScript.Quit 1
End If
WScript.Echo "done"
