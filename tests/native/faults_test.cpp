/*
 * Checks how faults are configured and how they then strike. Text keys fill a Faults object, which
 * decides from a frame's number whether the frame is dropped or corrupted and whether the camera
 * has disappeared. The tests follow that path from single keys through the choice of frames and
 * the damaged pixels to a parsed configuration of several cameras. They share no state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "simulator/model/configuration.h"
#include "simulator/model/faults.h"

namespace {

using tolvexsim::model::apply_fault_key;
using tolvexsim::model::FaultKey;
using tolvexsim::model::Faults;

// Malformed means a known key with an unusable value, Other a key that is not a fault and is left
// to someone else. Keys match in any case and blanks around a value are ignored, but trailing text
// as in 500ms is not. Comparisons with nan are false, so a check that only rejects values below 0
// or above 1 would let it pass.
TEST(Faults, KeysAreReadWithTheirRanges) {
    struct Case {
        const char* key;
        const char* value;
        FaultKey expected;
    } cases[] = {
        {"FailOpen", "1", FaultKey::Applied},
        {"failopen", " 0 ", FaultKey::Applied},
        {"FailOpen", "2", FaultKey::Malformed},
        {"FailOpen", "yes", FaultKey::Malformed},
        {"SnapshotTimeout", "1", FaultKey::Applied},
        {"DropRate", "0.25", FaultKey::Applied},
        {"DropRate", "1.5", FaultKey::Malformed},
        {"DropRate", "-0.1", FaultKey::Malformed},
        {"DropRate", "nan", FaultKey::Malformed},
        {"CorruptRate", "", FaultKey::Malformed},
        {"RemoveCallbackDelay", "500", FaultKey::Applied},
        {"RemoveCallbackDelay", "500ms", FaultKey::Malformed},
        {"RemoveCallbackDelay", "60001", FaultKey::Malformed},
        {"DisappearAfterFrames", "30", FaultKey::Applied},
        {"DisappearAfterFrames", "-1", FaultKey::Malformed},
        {"Width", "640", FaultKey::Other},
    };
    for (const Case& c : cases) {
        Faults faults;
        EXPECT_EQ(apply_fault_key(faults, c.key, c.value), c.expected) << c.key << "=" << c.value;
    }
}

TEST(Faults, ValuesLandWhereTheySay) {
    Faults faults;
    // Only the first entry names its type; the others take theirs from it. std::pair turns the
    // literals into pointers, so texts of different lengths fit the same list.
    for (auto [key, value] : {std::pair{"FailOpen", "1"},
                              {"SnapshotTimeout", "1"},
                              {"DropRate", "0.25"},
                              {"CorruptRate", "1"},
                              {"RemoveCallbackDelay", "500"},
                              {"DisappearAfterFrames", "30"}})
        ASSERT_EQ(apply_fault_key(faults, key, value), FaultKey::Applied) << key;
    EXPECT_TRUE(faults.open_fails);
    EXPECT_TRUE(faults.snapshots_time_out);
    EXPECT_EQ(faults.drop_rate, 0.25);
    EXPECT_EQ(faults.remove_callback_delay_ms, 500);
    // The limit is inclusive: with 30, frame count 29 is still served and 30 is not. A default
    // object never disappears, so its unset limit must not be taken as gone from the start.
    EXPECT_FALSE(faults.gone_after(29));
    EXPECT_TRUE(faults.gone_after(30));
    EXPECT_FALSE(Faults{}.gone_after(1u << 30));
}

// The choice depends on the frame number and the rate alone, so asking twice gives the same answer
// and the counts do not vary between runs.
TEST(Faults, RatesPickAStableShareOfFrames) {
    Faults faults;
    faults.drop_rate = 0.25;
    faults.corrupt_rate = 0.25;
    int dropped = 0, both = 0;
    for (uint64_t frame = 0; frame < 4000; ++frame) {
        dropped += faults.drops(frame);
        both += faults.drops(frame) && faults.corrupts(frame);
        EXPECT_EQ(faults.drops(frame), faults.drops(frame));
    }
    // A quarter of 4000 frames is 1000, and a quarter of those is 250. If both faults used the
    // same pick, the second count would equal the first.
    EXPECT_NEAR(dropped, 1000, 120);
    EXPECT_NEAR(both, 250, 80);  // the two picks are independent
    // The ends of the range are exact: a rate of 1 spares no frame and a rate of 0 hits none.
    faults.drop_rate = 1;
    faults.corrupt_rate = 0;
    for (uint64_t frame = 0; frame < 100; ++frame) {
        EXPECT_TRUE(faults.drops(frame));
        EXPECT_FALSE(faults.corrupts(frame));
    }
}

TEST(Faults, CorruptionDamagesOneBandOfRows) {
    // 0x55 is neither of the two values that corruption writes, so touched and untouched samples
    // cannot be confused.
    std::vector<uint8_t> frame(16 * 8, 0x55);
    tolvexsim::model::corrupt_frame(frame.data(), 16, 8);
    for (int row = 0; row < 8; ++row) {
        const bool damaged = row == 3;  // rows 3/8 up to 1/2 of 8
        EXPECT_EQ(frame[row * 16 + 0], damaged ? 0x00 : 0x55) << row;
        EXPECT_EQ(frame[row * 16 + 1], damaged ? 0xFF : 0x55) << row;
    }
}

TEST(Faults, TheConfigurationGivesEachCameraItsOwn) {
    using tolvexsim::model::IniSection;
    // Supplies the settings the cameras have in common, so that a test lists only the serial
    // number and the faults.
    const auto camera = [](const char* name, std::vector<tolvexsim::model::IniEntry> extra) {
        IniSection s{name, {{"Width", "64"}, {"Height", "48"}, {"Bits", "8"}, {"FrameRates", "30"}}};
        s.entries.insert(s.entries.end(), extra.begin(), extra.end());
        return s;
    };
    const auto parsed = tolvexsim::model::parse_configuration(
        {camera("Camera0", {{"Serial", "1"}, {"dropRATE", "0.5"}, {"DisappearAfterFrames", "7"}}),
         camera("Camera1", {{"Serial", "2"}})});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.cameras[0].faults.drop_rate, 0.5);
    EXPECT_TRUE(parsed.cameras[0].faults.gone_after(7));
    EXPECT_EQ(parsed.cameras[1].faults.drop_rate, 0);
    EXPECT_FALSE(parsed.cameras[1].faults.gone_after(7));

    const auto malformed =
        tolvexsim::model::parse_configuration({camera("Camera0", {{"Serial", "1"}, {"CorruptRate", "2"}})});
    EXPECT_FALSE(malformed.ok);
    // The message has to name the offending key, or the user could not find it in the file.
    EXPECT_NE(malformed.error.find("CorruptRate"), std::string::npos) << malformed.error;
}

}  // namespace
