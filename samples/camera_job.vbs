' A small camera job in VBScript, late-bound by ProgID:
'   cscript //nologo camera_job.vbs [FOLDER]
' opens camera 0, reads its exposure and the exposure's range, sets a new
' exposure and reads it back, reads the frame format and the versions, takes
' a snapshot through the companion object TolvexAPICOM.Frame, converts it to
' colour (grey for a monochrome camera), saves camera_job.png in FOLDER
' (default: the current folder), and prints the picture's mean, the server's
' intensity of the raw frame and a few pixels.
'
' How a script reaches what the interface declares:
' - an [out] value: pass a variable; it comes back holding the declared type
'   (GetProperty's value is a Single, its flags a Long).
' - a record: a record that comes back (GetFormat, QueryVersion,
'   GetStillImageFormat) is an object with the record's fields as
'   properties; pass it, changed or not, where a method takes that record.
' - memory below 2 GiB: TolvexAPICOM.Frame takes snapshots into a buffer of
'   its own, converts and saves them; its Address goes wherever a method
'   takes pData, pFrame or pDataBuffer, and Allocate gives further buffers.
' - an array (EnumAvailableFrameRates, GetCurrentMatrix, ReadRegister) is
'   still out of reach: one variable cannot stand in for it ("Type mismatch").
' - compare a success with 0: the server's booleans hold 1, not True (-1),
'   so test "r = 0" for a failure; "Not r" is -2, which is True as well.
Option Explicit
On Error Resume Next

' Values of the type library's enumerations; a .vbs file cannot import them.
Const PROPERTY_EXPOSURE = 20     ' TOLVEX_PROPERTY exposure, in milliseconds
Const PF_8 = 0, PF_24 = 2        ' TOLVEX_PIXEL_FORMAT
Const CF_MONO = 0                ' TOLVEX_COLOR_FORMAT
Const HIGH_QUALITY = 2           ' TOLVEX_DEMOSAIC_METHOD

Dim camera, folder, pictureFile, fso
Set fso = CreateObject("Scripting.FileSystemObject")
folder = "."
If WScript.Arguments.Count > 0 Then folder = WScript.Arguments(0)
folder = fso.GetAbsolutePathName(folder)
pictureFile = fso.BuildPath(folder, "camera_job.png")

' Ends the job: the companion's errors say what went wrong themselves, the
' server's failures give the SDK's error code.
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

Dim o, frame, r
Set o = CreateObject("TolvexAPICOM.tolvexCOM")
If Err.Number <> 0 Then
    WScript.Echo "The server is not registered: run regsvr32 tolvexAPICOM.dll (" & Hex(Err.Number) & ")"
    WScript.Quit 3
End If
Set frame = CreateObject("TolvexAPICOM.Frame")
If Err.Number <> 0 Then
    WScript.Echo "The companion is not registered: run regsvr32 TolvexAPICOMFrame.dll (" & Hex(Err.Number) & ")"
    WScript.Quit 3
End If

camera = o.CameraOpen(0)
If Err.Number <> 0 Or camera = 0 Then Failed "CameraOpen(0)"

Dim value, flags, low, high, default, rangeFlags
r = o.GetProperty(camera, PROPERTY_EXPOSURE, value, flags)
If Err.Number <> 0 Or r = 0 Then Failed "GetProperty(exposure)"
r = o.PropertyRange(camera, PROPERTY_EXPOSURE, low, high, default, rangeFlags)
If Err.Number <> 0 Or r = 0 Then Failed "PropertyRange(exposure)"
WScript.Echo "exposure " & value & " ms (from " & low & " to " & high & ", default " & default & ")"
r = o.SetProperty(camera, PROPERTY_EXPOSURE, value * 2, 0)
If Err.Number <> 0 Or r = 0 Then Failed "SetProperty(exposure)"
r = o.GetProperty(camera, PROPERTY_EXPOSURE, value, flags)
If Err.Number <> 0 Or r = 0 Then Failed "GetProperty(exposure)"
WScript.Echo "exposure read back: " & value & " ms"

Dim format, rate, version, colour
r = o.GetFormat(camera, format, rate)
If Err.Number <> 0 Or r = 0 Then Failed "GetFormat"
WScript.Echo "format " & format.width & " x " & format.height & " at " & rate & " frames per second"
r = o.QueryVersion(camera, version)
If Err.Number <> 0 Or r = 0 Then Failed "QueryVersion"
WScript.Echo "serial number " & version.serialnumber & ", firmware " & (version.firmware \ 65536) & "." & _
             (version.firmware Mod 65536)
r = o.GetColorFormat(camera, colour, 0)
If Err.Number <> 0 Or r = 0 Then Failed "GetColorFormat"

' The snapshot with the camera's exposure, binned 2 x 2.
frame.Snapshot o, camera, , , , , , , , 2
If Err.Number <> 0 Then Failed "Snapshot"
WScript.Echo "snapshot of " & frame.Width & " x " & frame.Height

' The server's own measure of the raw frame, through the frame's address and
' a still-image record that describes it.
Dim image, intensity, red, green1, green2, blue
r = o.GetStillImageFormat(camera, image)
If Err.Number <> 0 Or r = 0 Then Failed "GetStillImageFormat"
image.width = frame.Width : image.height = frame.Height : image.ImageSize = frame.Size
r = o.GetImageIntensity(camera, frame.Address, image, 0, 0, frame.Width, frame.Height, _
                        intensity, red, green1, green2, blue)
If Err.Number <> 0 Or r = 0 Then Failed "GetImageIntensity"
WScript.Echo "raw mean " & Round(frame.Mean(), 2) & ", the server's intensity " & Round(intensity, 2)

If colour = CF_MONO Then frame.Convert o, camera, HIGH_QUALITY, PF_8 Else frame.Convert o, camera, HIGH_QUALITY, PF_24
If Err.Number <> 0 Then Failed "Convert"
frame.Save pictureFile
If Err.Number <> 0 Then Failed "Save"
WScript.Echo "saved " & pictureFile
WScript.Echo "mean " & Round(frame.Mean(), 2) & ", pixel (0, 0) blue " & frame.Pixel(0, 0, 0) & " green " & _
             frame.Pixel(0, 0, 1) & " red " & frame.Pixel(0, 0, 2)
Dim row, i, text
row = frame.Pixels(0, 0, 4, 1)
For i = 0 To UBound(row)
    text = text & " " & row(i)
Next
WScript.Echo "the first 4 pixels:" & text

r = o.CameraClose(camera)
If Err.Number <> 0 Or r = 0 Then Failed "CameraClose"
WScript.Echo "done"
WScript.Quit 0
