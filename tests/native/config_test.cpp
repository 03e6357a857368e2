// The configuration file's parser: what it accepts and every way it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "simulator/model/configuration.h"

using namespace tolvexsim::model;

namespace {

// A complete valid camera to which a test adds entries. They are appended, never substituted, so
// an extra "width" makes a second width next to the 640; the case of a repeated key relies on
// this. Every section made here has serial 77, which the case of equal serials relies on.
IniSection camera(const std::string& name, std::vector<IniEntry> extra = {}) {
    IniSection s{name,
                 {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "77"}, {"FrameRates", "30, 60"}}};
    for (auto& e : extra) s.entries.push_back(e);
    return s;
}

}  // namespace

// Hands sections straight to the parser, without read_ini. Section and key names come in mixed
// case, as in "camera1" and "WIDTH", and an entry whose key begins with a semicolon is passed over
// instead of being refused as unknown.
TEST(Configuration, ReadsEveryKeyOfACamera) {
    const Configuration c = parse_configuration(
        {camera("Camera0", {{"model", " Lab cam "},
                            {"ColourFilter", "gbrg"},
                            {"Firmware", "0x30002"},
                            {"Id", "5"},
                            {"Interface", "2"},
                            {"Seed", "99"},
                            {"; a comment", ""}}),
         IniSection{"camera1",
                    {{"WIDTH", "32"}, {"height", "16"}, {"bits", "8"}, {"serial", "78"}, {"framerates", "7.5"}}}});
    // Must hold before the cameras are indexed; the parser's own message explains a failure.
    ASSERT_TRUE(c.ok) << c.error;
    ASSERT_EQ(c.cameras.size(), 2u);
    const CameraDescription& a = c.cameras[0];
    // The blanks around the value are gone, the one inside it stays.
    EXPECT_EQ(a.model, "Lab cam");
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    EXPECT_EQ(a.bits, 12);
    EXPECT_EQ(a.serial, 77);
    EXPECT_EQ(a.filter, tolvexsim::pixels::ColourFilter::GBRG);
    EXPECT_EQ(a.frame_rates, (std::vector<float>{60, 30}));  // highest first
    // Hexadecimal is accepted where the prefix says so; the same number in decimal is 196610.
    EXPECT_EQ(a.firmware, 0x30002);
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.extern_interface, 2);
    EXPECT_EQ(a.seed, 99u);
    // The second camera names no filter, and Mono is what it gets.
    EXPECT_EQ(c.cameras[1].filter, tolvexsim::pixels::ColourFilter::Mono);
    EXPECT_EQ(c.cameras[1].seed, 78u);  // the serial number unless given
}

TEST(Configuration, RefusesAMalformedFileWhole) {
    // The first member only labels a failure. Names are compared without regard to case, so
    // "Camera0" and "camera0" are one section twice. Numbers must run without a gap from 0. Lists
    // are strict: "30,0" and "30,,15" fail although their first rate is valid.
    const struct {
        const char* why;
        std::vector<IniSection> sections;
    } cases[] = {
        {"no camera", {}},
        {"another section", {camera("Camera0"), IniSection{"Options", {}}}},
        {"a gap in the numbers", {camera("Camera0"), camera("Camera2", {})}},
        {"a section twice", {camera("Camera0"), camera("camera0")}},
        {"an unknown key", {camera("Camera0", {{"Colour", "red"}})}},
        {"a key twice", {camera("Camera0", {{"width", "320"}})}},
        {"a missing key",
         {IniSection{"Camera0", {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "1"}}}}},
        {"bits out of range", {camera("Camera0", {{"Bits", "17"}})}},
        {"not a number",
         {IniSection{"Camera0",
                     {{"Width", "6x40"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "1"}, {"FrameRates", "30"}}}}},
        {"an odd colour size",
         {IniSection{"Camera0",
                     {{"Width", "641"},
                      {"Height", "480"},
                      {"Bits", "12"},
                      {"Serial", "1"},
                      {"FrameRates", "30"},
                      {"ColourFilter", "RGGB"}}}}},
        {"an unknown filter", {camera("Camera0", {{"ColourFilter", "CYYM"}})}},
        {"a zero rate",
         {IniSection{"Camera0",
                     {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "1"}, {"FrameRates", "30,0"}}}}},
        {"an empty rate",
         {IniSection{
             "Camera0",
             {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "1"}, {"FrameRates", "30,,15"}}}}},
        {"a zero serial",
         {IniSection{"Camera0",
                     {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "0"}, {"FrameRates", "30"}}}}},
        {"the same serial twice", {camera("Camera0"), camera("Camera1")}},
        {"a line without =", {camera("Camera0", {{"garbage", ""}})}},
        {"a numbered name with a sign", {camera("Camera+0")}},
    };
    // A refusal is total: several cases contain a valid Camera0, and still no camera may come
    // back. The caller gets an error text instead.
    for (const auto& c : cases) {
        const Configuration parsed = parse_configuration(c.sections);
        EXPECT_FALSE(parsed.ok) << c.why;
        EXPECT_TRUE(parsed.cameras.empty()) << c.why;
        EXPECT_FALSE(parsed.error.empty()) << c.why;
    }
}

TEST(Configuration, ReadsTheFileWithItsCommentsAndLines) {
    const auto sections = read_ini(
        "\xEF\xBB\xBF; a bench\r\n"
        "[Camera0]   ; the first\r\n"
        "Model=A;B # mine\r\n"
        "Width = 640\t; required\r\n"
        "\r\n"
        "  # a note\n"
        "FrameRates=60, 30 ;fast\n"
        "Bits=12;x\n");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "Camera0");
    EXPECT_EQ(sections[0].line, 2);
    // A semicolon or hash starts a comment only at the start of a line or after a blank. So "A;B #
    // mine" keeps "A;B", and "12;x" stays whole: read_ini only splits the text, and judging a
    // value is left to parse_configuration.
    const std::vector<std::tuple<std::string, std::string, int>> want = {
        {"Model", "A;B", 3}, {"Width", "640", 4}, {"FrameRates", "60, 30", 7}, {"Bits", "12;x", 8}};
    ASSERT_EQ(sections[0].entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const IniEntry& e = sections[0].entries[i];
        EXPECT_EQ(std::make_tuple(e.key, e.value, e.line), want[i]);
    }
}

// The example of the README, as a user copies it, is a valid file.
TEST(Configuration, AcceptsTheReadmeExample) {
    // The macro is a string literal joined to the path at compile time, so the test finds the
    // README whatever directory it runs in.
    std::ifstream readme(TOLVEX_SOURCE_DIR "/README.md");
    std::string line, text;
    // Set by the example's exact first line. From there lines are collected until the first one
    // that is neither empty nor indented by four spaces; blank lines inside the example do not end
    // it.
    bool inside = false;
    while (std::getline(readme, line)) {
        if (line == "    ; two cameras for a test bench") inside = true;
        if (inside && line.rfind("    ", 0) != 0 && !line.empty()) break;
        // Removes the four spaces of indentation. A line of four characters or fewer becomes an
        // empty one rather than being skipped, so the line numbers in an error still match the
        // example.
        if (inside) text += (line.size() > 4 ? line.substr(4) : std::string()) + "\n";
    }
    // Also catches a README that could not be opened or whose first example line was reworded,
    // since the loop then collects nothing.
    ASSERT_FALSE(text.empty()) << "no example configuration in the README";
    const Configuration c = parse_configuration(read_ini(text));
    ASSERT_TRUE(c.ok) << c.error << "\n" << text;
    ASSERT_EQ(c.cameras.size(), 2u);
    EXPECT_EQ(c.cameras[0].model, "Bench colour");
    EXPECT_EQ(c.cameras[0].width, 640);
    EXPECT_EQ(c.cameras[0].frame_rates, (std::vector<float>{60, 30, 15}));
    EXPECT_EQ(c.cameras[0].id, 7);
    EXPECT_EQ(c.cameras[1].serial, 302);
}

// A refusal names the line, the key, the value and what was expected.
TEST(Configuration, SaysWhereAndWhatIsWrong) {
    // Each text is whole, so the expected line number can be counted from it. A missing key has no
    // line of its own and is reported at its section's line, 2 in the third case. The value
    // appears without its comment, as in 17 for "17 ; deep", and a bad list is quoted in full,
    // "30,x", not just the bad item.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Camera0]\nWidth=640\nHeight=480\nBits=17 ; deep\nSerial=1\nFrameRates=30\n",
         "line 4: [Camera0] Bits=17: expected a whole number from 8 to 16"},
        {"Width=640\n[Camera0]\n", "line 1: Width: expected inside a [CameraN] section, not before the first"},
        {"\n[Camera0]\nWidth=640\n", "line 2: [Camera0] Height: missing, and every camera needs it"},
        {"[Camera0]\nWidth=640\nHeight=480\nBits=8\nSerial=1\nFrameRates=30\nDropRate=2\n",
         "line 7: [Camera0] DropRate=2: expected a share from 0 to 1"},
        {"[Camera0]\nWidth=640\nHeight=480\nBits=8\nSerial=1\nFrameRates=30,x\n",
         "line 6: [Camera0] FrameRates=30,x: expected a list of rates"},
        {"[Options]\n", "line 1: [Options]: expected a section [CameraN]"},
    };
    for (const auto& c : cases) {
        const Configuration parsed = parse_configuration(read_ini(c.text));
        EXPECT_FALSE(parsed.ok) << c.text;
        // rfind from position 0 can match only at the start, so this is a prefix test: the message
        // may go on after the expected text.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
}

TEST(Configuration, DefaultCamerasAreTheDocumentedOnes) {
    const auto d = default_cameras();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].filter, tolvexsim::pixels::ColourFilter::RGGB);
    EXPECT_EQ(d[0].width, 2048);
    EXPECT_EQ(d[0].height, 1536);
    EXPECT_EQ(d[0].bits, 12);
    // The front is the highest rate if the list keeps the parser's order, so this asks for at
    // least one rate of 60 or more.
    EXPECT_GE(d[0].frame_rates.front(), 60);
    EXPECT_EQ(d[1].filter, tolvexsim::pixels::ColourFilter::Mono);
    EXPECT_EQ(d[1].width, 1280);
    EXPECT_EQ(d[1].height, 1024);
    EXPECT_EQ(d[1].bits, 10);
    EXPECT_NE(d[0].serial, 0);
    EXPECT_NE(d[1].serial, 0);
    // The same rule the parser applies to a file: no two cameras with one serial.
    EXPECT_NE(d[0].serial, d[1].serial);
}
