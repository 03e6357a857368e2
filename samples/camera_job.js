// A small camera job in JScript, late-bound by ProgID:
//   cscript //nologo camera_job.js [FOLDER]
// opens the monochrome camera 1, reads its exposure and the exposure's
// range, sets a new exposure and reads it back, reads the frame format and
// the versions, takes a snapshot through the companion object
// TolvexAPICOM.Frame, saves camera_job_js.png in FOLDER (default: the
// current folder) and prints its mean and a few pixels.
//
// How a script reaches what the interface declares (camera_job.vbs has the
// same in VBScript):
// - an [out] value: JScript passes nothing by reference, so pass an object
//   with a `value` property ({value: null}); the value comes back in it.
// - a record that comes back is an object with the record's fields; pass it
//   (its `value`) where a method takes that record.
// - memory below 2 GiB: TolvexAPICOM.Frame takes snapshots into a buffer of
//   its own; its Address goes wherever a method takes pFrame or pData.
// - an array of the frame's samples comes as a VBArray: new VBArray(a).toArray().
// - 64-bit values (the PreviewAVIGet... times and counts) come as numbers.
// JScript turns the server's booleans (1 for success) into true and false.

// Values of the type library's enumerations; a .js file cannot import them.
var PROPERTY_EXPOSURE = 20;   // TOLVEX_PROPERTY exposure, in milliseconds
var PF_8 = 0;                 // TOLVEX_PIXEL_FORMAT
var NONE = 0;                 // TOLVEX_DEMOSAIC_METHOD

var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetAbsolutePathName(WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".");
var pictureFile = fso.BuildPath(folder, "camera_job_js.png");

var o, frame, camera = 0;

// Ends the job: the companion's errors say what went wrong themselves, the
// server's failures give the SDK's error code.
function failed(step, e) {
    if (e) {
        WScript.Echo(step + " threw " + (e.number >>> 0).toString(16) + " (" + e.description + ")");
    } else {
        var code = camera ? o.GetLastErrorForCamera(camera) : 0;
        if (code == 0) code = o.GetLastError();
        WScript.Echo(step + " failed: SDK error " + code);
    }
    WScript.Quit(1);
}

// Runs one step; a false result is the SDK's failure.
function step(name, call) {
    var result;
    try {
        result = call();
    } catch (e) {
        failed(name, e);
    }
    if (result === false) failed(name);
    return result;
}

function out() { return {value: null}; }

try {
    o = new ActiveXObject("TolvexAPICOM.tolvexCOM");
    frame = new ActiveXObject("TolvexAPICOM.Frame");
} catch (e) {
    WScript.Echo("The server or the companion is not registered: run regsvr32 tolvexAPICOM.dll and " +
                 "regsvr32 TolvexAPICOMFrame.dll (" + (e.number >>> 0).toString(16) + ")");
    WScript.Quit(3);
}

camera = step("CameraOpen(1)", function () { return o.CameraOpen(1); });
if (!camera) failed("CameraOpen(1)");

var value = out(), flags = out(), low = out(), high = out(), fallback = out();
step("GetProperty(exposure)", function () { return o.GetProperty(camera, PROPERTY_EXPOSURE, value, flags); });
step("PropertyRange(exposure)",
     function () { return o.PropertyRange(camera, PROPERTY_EXPOSURE, low, high, fallback, flags); });
WScript.Echo("exposure " + value.value + " ms (from " + low.value.toPrecision(3) + " to " + high.value +
             ", default " + fallback.value + ")");
step("SetProperty(exposure)", function () { return o.SetProperty(camera, PROPERTY_EXPOSURE, 4, 0); });
step("GetProperty(exposure)", function () { return o.GetProperty(camera, PROPERTY_EXPOSURE, value, flags); });
WScript.Echo("exposure read back: " + value.value + " ms");

var format = out(), rate = out(), version = out();
step("GetFormat", function () { return o.GetFormat(camera, format, rate); });
WScript.Echo("format " + format.value.width + " x " + format.value.height + " at " + rate.value +
             " frames per second");
step("QueryVersion", function () { return o.QueryVersion(camera, version); });
WScript.Echo("serial number " + version.value.serialnumber);

// A 320 x 256 window in the middle of the sensor, 8 bits, with the exposure set above.
var x = (format.value.width - 320) / 2, y = (format.value.height - 256) / 2;
step("Snapshot", function () { frame.Snapshot(o, camera, 4, 1, PF_8, x, y, 320, 256); });
WScript.Echo("snapshot of " + frame.Width + " x " + frame.Height);
step("Convert", function () { frame.Convert(o, camera, NONE, PF_8); });
step("Save", function () { frame.Save(pictureFile); });
WScript.Echo("saved " + pictureFile);
var row = new VBArray(frame.Pixels(0, 0, 4, 1)).toArray();
WScript.Echo("mean " + frame.Mean().toFixed(2) + ", the first 4 pixels: " + row.join(" ") +
             ", pixel (319, 255): " + frame.Pixel(319, 255));

step("CameraClose", function () { return o.CameraClose(camera); });
WScript.Echo("done");
WScript.Quit(0);
