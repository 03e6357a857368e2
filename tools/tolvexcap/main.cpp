// tolvexcap: the capture tool. A console program and a client of the server
// through COM: it creates TolvexAPICOM.tolvexCOM by its ProgID and drives
// the cameras through ItolvexCOM, never the camera SDK itself.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

// One row ties a command's help, its option grammar and its handler together, so run needs no code
// of its own for a particular command.
struct Command {
    const char* name;
    const char* synopsis;
    const char* help;  // what it does and what it prints
    // Each entry is an option's name without the dashes and whether a value follows it: frames
    // takes one, raw does not.
    std::vector<OptionSpec> options;
    // Bounds on the plain words after the command's name, options not counted: snap CAMERA FILE
    // has 2 and 2, list has 0 and 0. Handlers index their arguments by position, so these must
    // agree with what they read.
    size_t min_positional, max_positional;
    // The handler's result becomes the exit status of the process; failures usually leave it as a
    // thrown ToolError instead.
    int (*run)(const Server&, const Arguments&);
};

// Printed at the end of the general help and of each command's help. The numbers are typed by hand
// and must be kept equal to the ExitCode values in server.h.
const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done\n"
    "  1  the camera SDK refused a call (the message gives its error code and meaning)\n"
    "  2  the command line is wrong (unknown command, camera, property or option, a bad number)\n"
    "  3  the server cannot be created (not registered, or a DLL missing)\n"
    "  4  a file cannot be read or written (missing input, output folder absent, read-only)\n"
    "  5  a recording left frames out: the disk did not keep up (record without --allow-drops)\n";

// The table is built on the first call and lives until the program ends, so the pointers that
// find_command hands out stay valid. Its order is the order in which the usage text lists the
// commands.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"list",
         "list",
         "Lists the cameras: for each its number, serial number, identifier, sensor size,\n"
         "colour filter and significant bits, and its firmware, FPGA, API, driver and\n"
         "server versions.\n",
         {},
         0,
         0,
         list_cameras},
        {"props",
         "props CAMERA",
         "Prints every property that the camera has, by its TOLVEX_PROPERTY name: its\n"
         "value, minimum, maximum, default and flag word.\n",
         {},
         1,
         1,
         show_properties},
        {"set",
         "set CAMERA NAME VALUE [--flags WORD]",
         "Sets the property NAME (a TOLVEX_PROPERTY name, any case, such as exposure or\n"
         "GAIN) of the camera to VALUE and prints the value read back and the one before.\n"
         "The setting lasts while the camera stays open, that is for this command.\n"
         "  --flags WORD   the flag word passed with the value (default 0)\n",
         {{"flags", true}},
         3,
         3,
         set_property},
        {"snap",
         "snap CAMERA FILE [options]",
         "Takes one snapshot and saves it to FILE. The extension chooses the kind:\n"
         ".png, .tif, .bmp or .jpg hold the frame converted to grey (a mono camera) or\n"
         "colour (a colour camera); .raw holds the sensor's bytes as they came. Prints the\n"
         "frame's size and settings and what was saved.\n"
         "  --exposure MS       exposure in milliseconds (default: the camera's)\n"
         "  --gain G            global gain (default: the camera's)\n"
         "  --bits 8|16         bits a pixel of the frame; 16 keeps them in PNG and TIFF\n"
         "  --format WxH[+X+Y]  a window of the sensor (default: the whole sensor)\n"
         "  --binning 1|2|4     average N x N blocks of the sensor (default 1)\n"
         "  --demosaic METHOD   NONE, FAST, HIGH_QUALITY (default), HIGHER_QUALITY, SIMPLE\n"
         "  --matrix MATRIX     NO_MATRIX (default), FLUORESCENT, DAYLIGHT, INCANDESCENT,\n"
         "                      XENON_FLASH, HALOGEN, IDENTITY, CUSTOM\n"
         "  --white-balance auto|off|R,G,B\n"
         "                      auto: the SDK's one-shot white balance before the\n"
         "                      snapshot; R,G,B: those colour gains; off (default):\n"
         "                      the camera's gains, which leave the warm light's cast\n"
         "  --balance-region WxH+X+Y  where auto meters: something grey in the frame\n"
         "                      (default: the whole frame)\n"
         "  --raw               save the sensor's mosaic as a grey image, unconverted\n"
         "  --timeout MS        how long the SDK waits for the frame (default 5000)\n",
         {{"exposure", true},
          {"gain", true},
          {"bits", true},
          {"format", true},
          {"binning", true},
          {"demosaic", true},
          {"matrix", true},
          {"white-balance", true},
          {"balance-region", true},
          {"raw", false},
          {"timeout", true}},
         2,
         2,
         take_snapshot},
        {"stream",
         "stream CAMERA --frames N | --seconds S [--rate FPS] [--format WxH[+X+Y]] [--binning 1|2|4] [--bits 8|16]",
         "Streams from the camera through the tool's streaming callback until N frames\n"
         "have come or S seconds have passed. A progress line shows the frames so far and\n"
         "the rate; on a terminal it is rewritten in place, otherwise a plain line comes\n"
         "each second. At the end one line gives the frames, their size, the time, the\n"
         "measured rate, the camera's rate and the frames dropped (frame times at the\n"
         "camera's rate, between the first frame and the last, that brought no frame).\n"
         "Ctrl+C ends the stream early, with the same report.\n"
         "  --rate FPS          the camera's frame rate for this stream\n"
         "  --format, --binning, --bits  the frame format, as for snap\n",
         {{"frames", true}, {"seconds", true}, {"rate", true}, {"format", true}, {"binning", true}, {"bits", true}},
         1,
         1,
         stream_frames},
        {"record",
         "record CAMERA FILE.avi [--seconds S] [--raw | --kind 8|24|32] [--rate FPS] [--format WxH[+X+Y]]\n"
         "         [--binning 1|2|4] [--bits 8|16] [--white-balance auto|off|R,G,B [--balance-region WxH+X+Y]] [--allow-drops]",
         "Records the camera's stream to an AVI file for S seconds (default 5), then\n"
         "prints what the file holds: frames, size, bits, rate and duration, and last the\n"
         "frames written and dropped. Ctrl+C ends the recording early and still completes\n"
         "the file. A full disk or a failed write stops it within a second, keeping every\n"
         "frame written (exit 1); frames the disk could not keep up with are dropped,\n"
         "each an empty frame in the file (exit 5 unless --allow-drops).\n"
         "  --kind 8|24|32  the frames converted to 8-bit grey, 24- or 32-bit colour\n"
         "                  (default 24)\n"
         "  --raw           the sensor's raw frames instead (convert them later with convert)\n"
         "  --rate FPS      the camera's frame rate for the recording\n"
         "  --format, --binning, --bits  the frame format, as for snap\n"
         "  --white-balance auto|off|R,G,B, --balance-region WxH+X+Y  as for snap\n"
         "  --allow-drops   exit 0 even when frames were dropped\n",
         {{"seconds", true},
          {"raw", false},
          {"kind", true},
          {"rate", true},
          {"format", true},
          {"binning", true},
          {"bits", true},
          {"white-balance", true},
          {"balance-region", true},
          {"allow-drops", false}},
         2,
         2,
         record_video},
        {"convert",
         "convert IN.avi OUT.avi [--kind KIND] [--camera N]",
         "Converts a recording (raw or standard) into a standard AVI file and prints what\n"
         "the new file holds: frames, size, bits, rate and duration.\n"
         "  --kind KIND  AVI_STANDARD_24 (default), AVI_STANDARD_32, AVI_STANDARD_8, or\n"
         "               just 24, 32, 8\n"
         "  --camera N   the camera whose pipeline converts (default 0)\n",
         {{"kind", true}, {"camera", true}},
         2,
         2,
         convert_video},
        {"repair",
         "repair IN.avi OUT.avi",
         "Writes a complete, indexed copy of every whole frame of a damaged recording\n"
         "(one whose writer was killed, or stopped by a full disk) and prints the frames\n"
         "recovered, their size, rate and duration.\n",
         {},
         2,
         2,
         repair_video},
    };
    return table;
}

void print_usage() {
    std::printf(
        "tolvexcap: captures from the cameras through the tolvexAPICOM server.\n\n"
        "Usage: tolvexcap COMMAND [ARGUMENTS]\n\n"
        "Commands:\n");
    // The synopses come from the table, so a new row shows up here by itself. --version has no
    // row, since run handles it directly, and is therefore written out below.
    for (const Command& c : commands()) std::printf("  %s\n", c.synopsis);
    std::printf(
        "  --version\n"
        "\nCAMERA is a camera's number, as list shows it. tolvexcap COMMAND --help (or\n"
        "tolvexcap help COMMAND) explains one command; tolvexcap --version prints the\n"
        "tool's, the server's and the camera SDK's versions.\n\n%s",
        kExitCodes);
}

// The texts are passed as arguments and not as the format, so a percent sign added to a help text
// would print as it stands.
void print_help(const Command& c) { std::printf("Usage: tolvexcap %s\n\n%s\n%s", c.synopsis, c.help, kExitCodes); }

// The match is exact and case-sensitive, so List is not list. The names are widened because the
// command line arrives as UTF-16. Null means no such command, and each caller decides what to say
// about it.
const Command* find_command(const std::wstring& name) {
    for (const Command& c : commands())
        if (name == wide(c.name)) return &c;
    return nullptr;
}

bool is_help(const std::wstring& word) { return word == L"--help" || word == L"-h" || word == L"/?"; }

// Settles as much as it can before creating the server: help and unknown commands are answered
// without COM, so they work even where the server is not registered.
int run(const std::vector<std::wstring>& words) {
    if (words.empty() || is_help(words[0])) {
        print_usage();
        // Both cases print the same text, but a bare tolvexcap counts as a wrong command line and
        // exits with 2, while an explicit request for help exits with 0.
        return words.empty() ? kExitUsage : kExitOk;
    }
    // Only a lone --version is taken here. With further words it falls through to find_command,
    // which has no such row, and ends as an unknown command.
    if (words[0] == L"--version" && words.size() == 1) {
        const Server server;
        return print_versions(server);
    }
    if (words[0] == L"help") {
        // A null c has two meanings, help alone and help with an unknown name. The size test on
        // the next line tells them apart, so that only the second is an error.
        const Command* c = words.size() > 1 ? find_command(words[1]) : nullptr;
        if (words.size() > 1 && !c) usage_error("unknown command '" + utf8(words[1]) + "'");
        c ? print_help(*c) : print_usage();
        return kExitOk;
    }
    const Command* command = find_command(words[0]);
    if (!command) usage_error("unknown command '" + utf8(words[0]) + "'; tolvexcap --help lists them");
    const std::vector<std::wstring> rest(words.begin() + 1, words.end());
    // Help is looked for before the arguments are parsed, because the command line may be
    // incomplete: snap --help lacks the two words that snap needs. A help word counts anywhere
    // after the command, even where an option's value would stand.
    for (const std::wstring& word : rest)
        if (is_help(word)) {
            print_help(*command);
            return kExitOk;
        }
    // The words are matched to the command's grammar before the server exists, so this stage does
    // not depend on COM.
    const Arguments args(rest, command->options, command->min_positional, command->max_positional);
    // The server outlives the command's run and with it a Camera made there, which keeps a
    // reference to it and closes through it. Moving this into a narrower scope would break that.
    const Server server;
    return command->run(server, args);
}

}  // namespace

}  // namespace tolvexcap

// The wide entry point receives the arguments as UTF-16, so file names outside the console's code
// page arrive intact. Errors thrown below end here and become an exit code.
int wmain(int argc, wchar_t** argv) {
    // The tool's messages pass through utf8 before printing, so the console must read its output
    // as UTF-8 or names with accents would come out garbled.
    SetConsoleOutputCP(CP_UTF8);
    // The program's own name is left out. With no arguments the range is empty and run prints the
    // usage.
    std::vector<std::wstring> words(argv + 1, argv + argc);
    try {
        const int status = tolvexcap::run(words);
        std::fflush(stdout);
        return status;
    } catch (const tolvexcap::ToolError& e) {
        // Standard output may be buffered; flushing it first keeps what the command had printed
        // ahead of the error when both go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "tolvexcap: %s\n", e.message.c_str());
        // The hint names only a command that exists.
        if (e.exit_code == tolvexcap::kExitUsage && !words.empty() && tolvexcap::find_command(words[0]))
            std::fprintf(stderr, "(tolvexcap %s --help explains the command)\n", tolvexcap::utf8(words[0]).c_str());
        return e.exit_code;
    } catch (const std::exception& e) {
        // An exception other than ToolError, such as a failed allocation, has no exit code of its
        // own and shares the one for SDK failures.
        std::fflush(stdout);
        std::fprintf(stderr, "tolvexcap: %s\n", e.what());
        return tolvexcap::kExitSdkFailure;
    }
}
