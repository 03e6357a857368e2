// A JScript client of the registered server: the object created by both
// ProgIDs and called late-bound, the only way JScript calls. run_script.sh
// sets the recording SDK's results from the sdk-results line and compares the
// calls that reached the SDK with the //> lines, in order.
//
// A script cannot pass a typed [out] parameter by reference, here or on
// Windows, so the script calls the methods with [in] arguments and an
// [out, retval] result. JScript turns every non-zero boolean into true, so
// unlike VBScript it cannot tell that a success is 1 and not -1.
//
// sdk-results: TolvexNumCameras=3;TolvexCameraOpen=0xFFFFFFFF80001234;TolvexCameraReset=0;TolvexGetLastError=0xFFFFFFFF;TolvexGetLastErrorForCamera=0x80000005

var failures = 0;
function fail(what) {
    WScript.Echo("FAIL: " + what);
    ++failures;
}
function describe(e) {
    return "0x" + (e.number >>> 0).toString(16).toUpperCase() + " (" + e.message + ")";
}

// `call` must not throw and must return exactly `want`: the same value of the
// same type, a number as a number and a boolean as a boolean.
function expect(what, call, want) {
    var got;
    try {
        got = call();
    } catch (e) {
        fail(what + " threw " + describe(e));
        return;
    }
    if (got !== want) fail(what + " returned " + got + " (" + typeof got + "), not " + want);
}

function expectThrow(what, call) {
    try {
        call();
    } catch (e) {
        return;
    }
    fail(what + " threw nothing");
}

// Wine's cscript stops silently, with exit code 0, on an uncaught exception.
try {
    var o = new ActiveXObject("TolvexAPICOM.tolvexCOM");

    expect("NumCameras()", function () { return o.NumCameras(); }, 3);
    //> TolvexNumCameras() -> 0x00000003

    // The SDK's handle as its low 32 bits, a negative number, going back
    // sign-extended.
    var h = 0x80001234 | 0;
    expect("CameraOpen(2)", function () { return o.CameraOpen(2); }, h);
    //> TolvexCameraOpen(0x00000002) -> 0xFFFFFFFF80001234
    expect("CameraClose(h)", function () { return o.CameraClose(h); }, true);
    //> TolvexCameraClose(0xFFFFFFFF80001234) -> 0x00000001
    expect("CameraReset(h)", function () { return o.CameraReset(h); }, false);
    //> TolvexCameraReset(0xFFFFFFFF80001234) -> 0x00000000
    expect("GetLastError()", function () { return o.GetLastError(); }, -1);
    //> TolvexGetLastError() -> 0xFFFFFFFF
    expect("GetLastErrorForCamera(h)", function () { return o.GetLastErrorForCamera(h); }, 0x80000005 | 0);
    //> TolvexGetLastErrorForCamera(0xFFFFFFFF80001234) -> 0x80000005
    expect("CameraClose(0x7FFFFFFF)", function () { return o.CameraClose(0x7FFFFFFF); }, true);
    //> TolvexCameraClose(0x000000007FFFFFFF) -> 0x00000001

    // Refused before the server is reached: nothing gets to the SDK.
    expectThrow("CameraOpen()", function () { return o.CameraOpen(); });
    expectThrow("NoSuchMethod(1)", function () { return o.NoSuchMethod(1); });
    o = null;

    var versioned = new ActiveXObject("TolvexAPICOM.tolvexCOM.1");
    expect("NumCameras() of an object made by the versioned ProgID",
           function () { return versioned.NumCameras(); }, 3);
    //> TolvexNumCameras() -> 0x00000003
    versioned = null;
} catch (e) {
    fail("uncaught: " + describe(e));
}

if (failures > 0) {
    WScript.Echo(failures + " check(s) failed");
    WScript.Quit(1);
}
WScript.Echo("passed");
WScript.Quit(0);
