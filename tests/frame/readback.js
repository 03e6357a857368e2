// Reads back, late-bound, every [out] value that early_values.exe reads
// early-bound, and prints it in the same form; readback.sh compares the two.
// JScript passes nothing by reference: an object's `value` takes each value.
//   cscript //nologo readback.js VIDEO.avi
var o = new ActiveXObject("TolvexAPICOM.tolvexCOM");

function out() { return {value: null}; }

// Prints one call's values, or that it failed; a raised error is a failure of the test.
function line(what, call) {
    var values = [], r;
    for (var i = 0; i < 4; ++i) values.push(out());
    try {
        r = call(values);
    } catch (e) {
        WScript.Echo("FAIL: " + what + " raised " + (e.number >>> 0).toString(16) + " (" + e.description + ")");
        return;
    }
    if (!r) {
        WScript.Echo(what + ": failed");
        return;
    }
    var text = "", picked = r.picked(values);
    for (var j = 0; j < picked.length; ++j) text += " " + picked[j];
    WScript.Echo(what + ":" + text);
}

// A call's result with the values to print, taken from the holders.
function ok(r, pick) { return r ? {picked: pick} : null; }
function first(n) { return function (v) { var p = []; for (var i = 0; i < n; ++i) p.push(v[i].value); return p; }; }

var cameras = o.NumCameras();
for (var n = 0; n < cameras; ++n) {
    var h = o.CameraOpen(n);
    for (var p = 0; p <= 120; ++p) {
        line("GetProperty " + n + " " + p, function (v) { return ok(o.GetProperty(h, p, v[0], v[1]), first(2)); });
        line("PropertyRange " + n + " " + p,
             function (v) { return ok(o.PropertyRange(h, p, v[0], v[1], v[2], v[3]), first(4)); });
    }
    line("GetFormat " + n, function (v) {
        return ok(o.GetFormat(h, v[0], v[1]), function (v) {
            var f = v[0].value;
            return [f.xOffset, f.yOffset, f.width, f.height, f.pixelFormat, f.subSample_binning_X, f.flagsX,
                    f.subSample_binning_Y, f.flagsY, v[1].value];
        });
    });
    line("QueryVersion " + n, function (v) {
        return ok(o.QueryVersion(h, v[0]), function (v) {
            var r = v[0].value;
            return [r.firmware, r.fpga, r.api, r.driver, r.serialnumber, r.reserved, r.COM];
        });
    });
    line("GetCameraId " + n, function (v) { return ok(o.GetCameraId(h, v[0]), first(1)); });
    line("GetTruePixelDepth " + n, function (v) { return ok(o.GetTruePixelDepth(h, v[0]), first(1)); });
    line("QueryExternInterface " + n, function (v) { return ok(o.QueryExternInterface(h, v[0]), first(1)); });
    line("GetResolutionSize " + n, function (v) { return ok(o.GetResolutionSize(h, v[0], v[1]), first(2)); });
    line("AutoRoiGet " + n, function (v) { return ok(o.AutoRoiGet(h, v[0], v[1], v[2], v[3]), first(4)); });
    var image = function (v) {
        var r = v[0].value;
        return [r.Size, r.width, r.height, r.pixelFormat, r.ImageSize];
    };
    line("GetStillImageFormat " + n, function (v) { return ok(o.GetStillImageFormat(h, v[0]), image); });
    line("GetVideoImageFormat " + n, function (v) { return ok(o.GetVideoImageFormat(h, v[0]), image); });
    line("GetColorFormat " + n, function (v) { v[1].value = 0; return ok(o.GetColorFormat(h, v[0], v[1]), first(1)); });
    line("GetFlipping " + n, function (v) { v[1].value = 0; return ok(o.GetFlipping(h, v[0], v[1]), first(1)); });
    line("QueryRgbPreviewPixelFormat " + n,
         function (v) { return ok(o.QueryRgbPreviewPixelFormat(h, v[0]), first(1)); });
    line("GpioRead " + n, function (v) { return ok(o.GpioRead(h, v[0], v[1]), first(2)); });
    line("AutoFocusQueryProgress " + n, function (v) { return ok(o.AutoFocusQueryProgress(h, v[0]), first(1)); });
    line("QueryDisplayFrameRate " + n, function (v) { return ok(o.QueryDisplayFrameRate(h, v[0]), first(1)); });
    o.CameraClose(h);
}

var avi = o.PreviewAVIOpen(WScript.Arguments(0));
line("PreviewAVIGetFormat", function (v) { return ok(o.PreviewAVIGetFormat(avi, v[0], v[1], v[2], v[3]), first(4)); });
line("PreviewAVIGetFrameCount", function (v) { return ok(o.PreviewAVIGetFrameCount(avi, v[0]), first(1)); });
line("PreviewAVIGetFrameRate", function (v) { return ok(o.PreviewAVIGetFrameRate(avi, v[0]), first(1)); });
line("PreviewAVIGetDuration",
     function (v) { return ok(o.PreviewAVIGetDuration(avi, v[0], v[1], v[2], v[3]), first(4)); });
line("PreviewAVIGetPositionFrame", function (v) { return ok(o.PreviewAVIGetPositionFrame(avi, v[0]), first(1)); });
line("PreviewAVIGetPositionTime",
     function (v) { return ok(o.PreviewAVIGetPositionTime(avi, v[0], v[1], v[2], v[3]), first(4)); });
o.PreviewAVIClose(avi);

// A value that does not convert, and an array that one holder cannot hold,
// are type mismatches, as the engine reports them (DISP_E_TYPEMISMATCH or its
// own error 13), and no value comes back.
var h = o.CameraOpen(0);
var mismatches = {
    GetColorFormat: function (v) { v[1].value = "not a number"; return o.GetColorFormat(h, v[0], v[1]); },
    EnumAvailableFrameRates: function (v) { return o.EnumAvailableFrameRates(h, 4, v[0]); }
};
for (var m in mismatches) {
    var holders = [out(), out()], raised = 0;
    try {
        mismatches[m](holders);
    } catch (e) {
        raised = e.number >>> 0;
    }
    if (raised != 0x80020005 && raised != 0x800A000D)
        WScript.Echo("FAIL: " + m + " raised " + raised.toString(16) + ", not a type mismatch");
    if (holders[0].value !== null) WScript.Echo("FAIL: " + m + " wrote a value back");
}
o.CameraClose(h);

// The companion's errors reach the script with their descriptions.
var frame = new ActiveXObject("TolvexAPICOM.Frame");
var refusals = {
    "Allocate(-1)": [function () { frame.Allocate(-1); }, "1 to 1073741824 bytes"],
    "Snapshot of no camera": [function () { frame.Snapshot(o, 0x7FFF0000); }, "ERR_BAD_HANDLE"]
};
for (var what in refusals) {
    var said = "nothing";
    try {
        refusals[what][0]();
    } catch (e) {
        said = e.description;
    }
    if (said.indexOf(refusals[what][1]) < 0) WScript.Echo("FAIL: " + what + " said '" + said + "'");
}
WScript.Echo("passed");
