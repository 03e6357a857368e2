// check: runs every family of items on one camera through the server and
// reports each item's outcome, a table per family, and optionally the same
// as JSON and as an HTML page.

#include <cstdio>

#include "tolvex_version.h"
#include "tools/tolvexcap/check/run.h"
#include "tools/tolvexcap/commands.h"
#include "tools/tolvexcap/console_break.h"

namespace tolvexcap {

namespace {

// Carries the check command from its arguments to the reports and the exit code. The arguments and
// report paths are examined first, then the families of items run twice over the same code, once
// inside Run::plan and once for real, with the outcomes collected in a Report. Facts about the
// camera are copied out of the Run before it ends, and the summary and files are made from the
// Report and those facts.
void write_file(const std::wstring& file, const std::string& content) {
    FILE* out = _wfopen(file.c_str(), L"wb");
    // Empty content passes, since 0 bytes written equals its size.
    if (!out || std::fwrite(content.data(), 1, content.size(), out) != content.size()) {
        if (out) std::fclose(out);
        throw ToolError{kExitFile, "cannot write the report " + utf8(file)};
    }
    // Closing flushes what the C library still buffers, so a full disk may show up only here.
    if (std::fclose(out) != 0) throw ToolError{kExitFile, "cannot write the report " + utf8(file)};
}

}  // namespace

int check_camera(const Server& server, const Arguments& args) {
    check::Options options;
    options.camera = parse_integer(args[0], "the camera number", 0, 0x7FFFFFFF);
    options.quick = args.has("quick");
    options.write_device = args.has("write-device");
    const std::wstring json = args.value("json"), html = args.value("html");
    // Tried before the camera is touched, so that a bad path does not come to light only after a
    // long run.
    if (args.has("json")) check_writable(json);
    if (args.has("html")) check_writable(html);
    long count = 0;
    server->NumCameras(&count);
    // A number too high is a usage error: with 2 cameras, 2 is refused and the text offers 0 to 1.
    // A count of 0 goes on, and the identity items report it.
    if (count > 0 && options.camera >= count)
        usage_error("there is no camera " + utf8(args[0]) + ": the SDK has " + std::to_string(count) +
                    (count == 1 ? " camera (0)" : " cameras (0 to " + std::to_string(count - 1) + ")"));

    std::printf("tolvexcap check of camera %ld%s\n", options.camera, options.quick ? " (quick)" : "");
    // Output to a pipe or file is buffered, so without this the heading could stay unseen during
    // the run.
    std::fflush(stdout);
    check::Report report;
    check::RunFacts facts;
    {
        const BreakHandler break_handler;
        check::Run run(server, options, report);
        // Shared by the planning pass and the real one, so that both meet the same families in the
        // same order. A new family belongs in here, ahead of the restore item, which has to come
        // after everything that changes settings.
        const auto rest = [&] {
            check::check_properties(run);
            check::check_formats(run);
            check::check_snapshots(run);
            check::check_streaming(run);
            check::check_callbacks(run);
            check::check_conversions(run);
            check::check_measurement(run);
            check::check_files(run);
            check::check_recording(run);
            check::check_display(run);
            check::check_focus(run);
            check::check_device_io(run);
            run.item("restore", "every property and the format as before", {}, [&] { return run.restore(); });
        };
        run.plan([&] {
            check::check_identity(run);
            rest();
        });
        check::check_identity(run);
        rest();
        facts.tool_version = TOLVEX_VERSION_TEXT;
        facts.server_version = check::server_version_text(run.version.COM);
        facts.firmware = check::version_text(run.version.firmware);
        facts.fpga = check::version_text(run.version.fpga);
        facts.api = check::version_text(run.version.api);
        facts.driver = check::version_text(run.version.driver);
        facts.camera = options.camera;
        facts.camera_text =
            text("serial number %ld, sensor %s, colour filter %s, %ld bits", run.version.serialnumber,
                 check::size_text(run.sensor_width, run.sensor_height).c_str(),
                 server.enumeration(L"TOLVEX_COLOR_FORMAT").name_of(run.colour_filter).c_str(), run.bits);
        facts.quick = options.quick;
        // Read while the break handler is still in place, at the end of the real pass.
        facts.interrupted = break_requested();
    }
    report.print_summary(facts);
    if (args.has("json")) {
        write_file(json, report.json(facts));
        std::printf("JSON report: %s\n", utf8(json).c_str());
    }
    if (args.has("html")) {
        write_file(html, report.html(facts));
        std::printf("HTML report: %s\n", utf8(html).c_str());
    }
    // An interrupted run never counts as a success, even if no item failed before the break.
    return report.any_failed() || facts.interrupted ? kExitSdkFailure : kExitOk;
}

}  // namespace tolvexcap
