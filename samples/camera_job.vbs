' A small camera job in VBScript, late-bound by ProgID:
'   cscript //nologo camera_job.vbs [FOLDER]
' opens camera 0, sets its exposure, records a short raw clip in place of a
' snapshot, converts it into a standard 24-bit AVI file in FOLDER (default:
' the current folder) and opens the result to check it.
'
' What a script cannot do, here or with any other automation client that
' binds late:
' - hold a buffer: TakeSnapshot, the conversions, SaveImage and GetImageIntensity
'   take the 32-bit address of memory below 2 GiB, which a script has no way to
'   allocate. So a script takes its pictures through the SDK's own files: it
'   records with StreamVideoControlAVI and converts with ConvertRawAVIToStdVideo.
' - pass a typed [out] parameter: a variable goes by reference as a VARIANT,
'   which a float* or a long* does not take, so GetProperty, PropertyRange,
'   GetFormat, QueryVersion and the PreviewAVIGet... methods are refused
'   ("Type mismatch"). A script reads only [out, retval] results: the camera
'   count, handles, the last error. It sets properties, since SetProperty takes
'   [in] values only.
' - pass a record: TakeSnapshot, SetFormat and the Ex conversions take
'   records that a script cannot build.
' - compare a success with True: the server's booleans hold 1, not True (-1),
'   so test "r = 0" for a failure; "Not r" is -2, which is True as well.
Option Explicit
On Error Resume Next

' Values of the type library's enumerations; a .vbs file cannot import them.
Const PROPERTY_EXPOSURE = 20     ' TOLVEX_PROPERTY exposure, in milliseconds
Const STOP_STREAMING = 0         ' TOLVEX_STREAMING_MODE
Const START_STREAMING = 1
Const AVI_STANDARD_24 = 1        ' TOLVEX_AVITYPE

Dim camera, folder, rawFile, videoFile, fso, shell
Set fso = CreateObject("Scripting.FileSystemObject")
folder = "."
If WScript.Arguments.Count > 0 Then folder = WScript.Arguments(0)
folder = fso.GetAbsolutePathName(folder)
rawFile = fso.BuildPath(folder, "camera_job_raw.avi")
videoFile = fso.BuildPath(folder, "camera_job.avi")

' Ends the job with the SDK's error code for the step that failed.
Sub Failed(stepName)
    Dim code
    If Err.Number <> 0 Then
        WScript.Echo stepName & " raised " & Hex(Err.Number) & " (" & Err.Description & ")"
    Else
        code = o.GetLastErrorForCamera(camera)
        If code = 0 Then code = o.GetLastError()
        WScript.Echo stepName & " failed: SDK error " & code
    End If
    WScript.Quit 1
End Sub

' Waits for a second: WScript.Sleep where the script host has it (Wine's
' lacks it), the clock otherwise.
Sub PauseOneSecond()
    On Error Resume Next
    Dim start
    Err.Clear
    WScript.Sleep 1000
    If Err.Number = 0 Then Exit Sub
    Err.Clear
    start = Timer
    Do While Timer >= start And Timer - start < 1
    Loop
End Sub

Dim o, count, r, avi
Set o = CreateObject("TolvexAPICOM.tolvexCOM")
If Err.Number <> 0 Then
    WScript.Echo "The server is not registered: run regsvr32 tolvexAPICOM.dll (" & Hex(Err.Number) & ")"
    WScript.Quit 3
End If

count = o.NumCameras()
If Err.Number <> 0 Or count < 1 Then Failed "NumCameras"
WScript.Echo "cameras: " & count

camera = o.CameraOpen(0)
If Err.Number <> 0 Or camera = 0 Then Failed "CameraOpen(0)"
WScript.Echo "camera 0 open"

r = o.SetProperty(camera, PROPERTY_EXPOSURE, 5, 0)
If Err.Number <> 0 Or r = 0 Then Failed "SetProperty(exposure, 5 ms)"
WScript.Echo "exposure set to 5 ms"

' A property can be set but not read back: GetProperty returns the value
' through [out] parameters. The refusal, shown once:
Dim value, flags
r = o.GetProperty(camera, PROPERTY_EXPOSURE, value, flags)
If Err.Number <> 0 Then WScript.Echo "GetProperty refused, as a script must expect: " & Err.Description
Err.Clear

If fso.FileExists(rawFile) Then fso.DeleteFile rawFile
r = o.StreamVideoControlAVI(camera, START_STREAMING, rawFile, 0)
If Err.Number <> 0 Or r = 0 Then Failed "StreamVideoControlAVI(start)"
PauseOneSecond
r = o.StreamVideoControlAVI(camera, STOP_STREAMING, rawFile, 0)
If Err.Number <> 0 Or r = 0 Then Failed "StreamVideoControlAVI(stop)"
WScript.Echo "recorded " & rawFile

If fso.FileExists(videoFile) Then fso.DeleteFile videoFile
r = o.ConvertRawAVIToStdVideo(camera, videoFile, rawFile, AVI_STANDARD_24)
If Err.Number <> 0 Or r = 0 Then Failed "ConvertRawAVIToStdVideo"
WScript.Echo "converted to " & videoFile

avi = o.PreviewAVIOpen(videoFile)
If Err.Number <> 0 Or avi = 0 Then Failed "PreviewAVIOpen"
r = o.PreviewAVIClose(avi)
WScript.Echo "the converted file opens for playback"

r = o.CameraClose(camera)
If Err.Number <> 0 Or r = 0 Then Failed "CameraClose"
WScript.Echo "done"
WScript.Quit 0
