// The configuration file's parser: what it accepts and every way it refuses.
#include <gtest/gtest.h>

#include "simulator/model/configuration.h"

using namespace tolvexsim::model;

namespace {

// The five entries are all a section needs to be accepted. Those in extra are appended after them
// and replace nothing, so an extra "width" stands beside the first Width, which is how the
// repeated key below is made. The serial number is 77 whatever the name, so two sections built
// here also share a serial.
IniSection camera(const std::string& name, std::vector<IniEntry> extra = {}) {
    IniSection s{name,
                 {{"Width", "640"}, {"Height", "480"}, {"Bits", "12"}, {"Serial", "77"}, {"FrameRates", "30, 60"}}};
    for (auto& e : extra) s.entries.push_back(e);
    return s;
}

}  // namespace

// The two sections differ on purpose. The first gives the optional keys too, with a padded value,
// a lower-case filter name, a hexadecimal number and a comment entry that must be skipped. The
// second gives just the five required keys, in other letter cases, so that the defaults show.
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
    // Both checks are fatal because the lines below index the two cameras; a refused file has
    // none, and its error text is printed instead.
    ASSERT_TRUE(c.ok) << c.error;
    ASSERT_EQ(c.cameras.size(), 2u);
    const CameraDescription& a = c.cameras[0];
    EXPECT_EQ(a.model, "Lab cam");
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    EXPECT_EQ(a.bits, 12);
    EXPECT_EQ(a.serial, 77);
    EXPECT_EQ(a.filter, tolvexsim::pixels::ColourFilter::GBRG);
    EXPECT_EQ(a.frame_rates, (std::vector<float>{60, 30}));  // highest first
    EXPECT_EQ(a.firmware, 0x30002);
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.extern_interface, 2);
    EXPECT_EQ(a.seed, 99u);
    // camera1 names no filter, so it counts as a grey camera.
    EXPECT_EQ(c.cameras[1].filter, tolvexsim::pixels::ColourFilter::Mono);
    EXPECT_EQ(c.cameras[1].seed, 78u);  // the serial number unless given
}

// Each row is a list of sections that must be refused. Where a required key has to be absent or
// hold another value, the section is mostly written out whole, since camera() can only add
// entries.
TEST(Configuration, RefusesAMalformedFileWhole) {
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
    // Three things must hold together: ok is false, an error text is set, and no camera is left
    // over, not even a good Camera0 that stood before the bad section.
    for (const auto& c : cases) {
        const Configuration parsed = parse_configuration(c.sections);
        EXPECT_FALSE(parsed.ok) << c.why;
        EXPECT_TRUE(parsed.cameras.empty()) << c.why;
        EXPECT_FALSE(parsed.error.empty()) << c.why;
    }
}

TEST(Configuration, DefaultCamerasAreTheDocumentedOnes) {
    const auto d = default_cameras();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].filter, tolvexsim::pixels::ColourFilter::RGGB);
    EXPECT_EQ(d[0].width, 2048);
    EXPECT_EQ(d[0].height, 1536);
    EXPECT_EQ(d[0].bits, 12);
    // Only the first rate is looked at, so this relies on the list being non-empty; parsed files
    // have their highest rate there.
    EXPECT_GE(d[0].frame_rates.front(), 60);
    EXPECT_EQ(d[1].filter, tolvexsim::pixels::ColourFilter::Mono);
    EXPECT_EQ(d[1].width, 1280);
    EXPECT_EQ(d[1].height, 1024);
    EXPECT_EQ(d[1].bits, 10);
    // The defaults keep the rules the parser sets for a file: no serial number is zero and no two
    // cameras share one.
    EXPECT_NE(d[0].serial, 0);
    EXPECT_NE(d[1].serial, 0);
    EXPECT_NE(d[0].serial, d[1].serial);
}
