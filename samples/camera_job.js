// A small camera job in JScript, late-bound by ProgID:
//   cscript //nologo camera_job.js [FOLDER]
// opens the monochrome camera 1, runs a one-shot automatic exposure, sets the
// exposure it wants on top, records a short raw clip in place of a snapshot,
// converts it into a standard 8-bit grey AVI file in FOLDER (default: the
// current folder) and opens the result to check it.
//
// What a script cannot do (see camera_job.vbs for the same list in VBScript):
// - hold a buffer: TakeSnapshot, the conversions, SaveImage and
//   GetImageIntensity take the 32-bit address of memory below 2 GiB, which a
//   script cannot allocate; it works through the SDK's own files instead.
// - pass anything by reference: JScript has no such thing, so every method
//   with an [out] parameter besides its [out, retval] result (GetProperty,
//   PropertyRange, GetFormat, QueryVersion, PreviewAVIGetFrameCount, ...) is
//   out of reach. Properties can be set, not read.
// - pass a record (snapshot settings, frame formats).
// JScript turns the server's booleans (1 for success) into true and false.

// Values of the type library's enumerations; a .js file cannot import them.
var PROPERTY_EXPOSURE = 20;   // TOLVEX_PROPERTY exposure, in milliseconds
var STOP_STREAMING = 0, START_STREAMING = 1;   // TOLVEX_STREAMING_MODE
var AVI_STANDARD_8 = 4;       // TOLVEX_AVITYPE

var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetAbsolutePathName(WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".");
var rawFile = fso.BuildPath(folder, "camera_job_js_raw.avi");
var videoFile = fso.BuildPath(folder, "camera_job_js.avi");

var o, camera = 0;

// Ends the job with the SDK's error code for the step that failed.
function failed(step, e) {
    if (e) {
        WScript.Echo(step + " threw " + (e.number >>> 0).toString(16) + " (" + e.message + ")");
    } else {
        var code = camera ? o.GetLastErrorForCamera(camera) : 0;
        if (code == 0) code = o.GetLastError();
        WScript.Echo(step + " failed: SDK error " + code);
    }
    WScript.Quit(1);
}

// Runs one step; a false or zero result is the SDK's failure.
function step(name, call) {
    var result;
    try {
        result = call();
    } catch (e) {
        failed(name, e);
    }
    if (!result) failed(name);
    return result;
}

// Waits for a second: WScript.Sleep where the script host has it (Wine's
// lacks it), the clock otherwise.
function pauseOneSecond() {
    try {
        WScript.Sleep(1000);
    } catch (e) {
        var end = new Date().getTime() + 1000;
        while (new Date().getTime() < end) {}
    }
}

try {
    o = new ActiveXObject("TolvexAPICOM.tolvexCOM");
} catch (e) {
    WScript.Echo("The server is not registered: run regsvr32 tolvexAPICOM.dll (" + e.message + ")");
    WScript.Quit(3);
}

var count = step("NumCameras", function () { return o.NumCameras(); });
WScript.Echo("cameras: " + count);
if (count < 2) failed("finding camera 1");

camera = step("CameraOpen(1)", function () { return o.CameraOpen(1); });
WScript.Echo("camera 1 open");

// Mean grey level 128 over a 512 x 512 square near the centre of the frame.
step("OneShotAutoExposure", function () { return o.OneShotAutoExposure(camera, 128, 384, 256, 512, 512); });
WScript.Echo("automatic exposure done");

step("SetProperty(exposure, 8 ms)", function () { return o.SetProperty(camera, PROPERTY_EXPOSURE, 8, 0); });
WScript.Echo("exposure set to 8 ms");

if (fso.FileExists(rawFile)) fso.DeleteFile(rawFile);
step("StreamVideoControlAVI(start)", function () {
    return o.StreamVideoControlAVI(camera, START_STREAMING, rawFile, 0);
});
pauseOneSecond();
step("StreamVideoControlAVI(stop)", function () {
    return o.StreamVideoControlAVI(camera, STOP_STREAMING, rawFile, 0);
});
WScript.Echo("recorded " + rawFile);

if (fso.FileExists(videoFile)) fso.DeleteFile(videoFile);
step("ConvertRawAVIToStdVideo", function () {
    return o.ConvertRawAVIToStdVideo(camera, videoFile, rawFile, AVI_STANDARD_8);
});
WScript.Echo("converted to " + videoFile);

var avi = step("PreviewAVIOpen", function () { return o.PreviewAVIOpen(videoFile); });
o.PreviewAVIClose(avi);
WScript.Echo("the converted file opens for playback");

step("CameraClose", function () { return o.CameraClose(camera); });
WScript.Echo("done");
WScript.Quit(0);
