// Takes a picture of each camera through the companion, saves it as PNG in
// FOLDER and prints its size and the samples of a rectangle as Pixels gives
// them; pictures.sh decodes each file and compares.
//   cscript //nologo pictures.js FOLDER
var PF_8 = 0, PF_16 = 1, PF_24 = 2, HIGH_QUALITY = 2;
var o = new ActiveXObject("TolvexAPICOM.tolvexCOM");
var frame = new ActiveXObject("TolvexAPICOM.Frame");
var folder = WScript.Arguments(0);

// "NAME WIDTH HEIGHT SAMPLES..." for the rectangle of 16 x 4 at (5, 3).
function picture(name, camera, raw, output) {
    var h = o.CameraOpen(camera);
    try {
        frame.Snapshot(o, h, undefined, undefined, raw, undefined, undefined, undefined, undefined, 4);
        frame.Convert(o, h, HIGH_QUALITY, output);
        frame.Save(folder + "\\" + name + ".png");
        var samples = new VBArray(frame.Pixels(5, 3, 16, 4)).toArray();
        WScript.Echo(name + " " + frame.Width + " " + frame.Height + " " + samples.join(" "));
    } catch (e) {
        WScript.Echo("FAIL: " + name + " raised " + (e.number >>> 0).toString(16) + " (" + e.description + ")");
    }
    o.CameraClose(h);
}

picture("colour", 0, PF_8, PF_24);
picture("mono", 1, PF_8, PF_8);
picture("mono16", 1, PF_16, PF_16);
WScript.Echo("passed");
