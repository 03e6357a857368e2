// The configuration file named by TOLVEX_SIM_CONFIG, as CTest sets it for
// each run of this program: TOLVEX_SIM_EXPECT says what the file holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/tolvexapi.h"
#include "simulator/tolvexsim_errors.h"

using namespace tolvexsim;

namespace {
// Reads from the environment which configuration the process was started with, so that of the two
// tests the one that fits runs and the other skips. An unset variable reads as an empty string,
// and both skip. One test reads the configured cameras back through the SDK; the other expects
// each entry point to report the same configuration error.
std::string expectation() {
    const char* e = std::getenv("TOLVEX_SIM_EXPECT");
    return e ? e : "";
}
}  // namespace

TEST(SimulatorConfiguration, CamerasOfTheFile) {
    if (expectation() != "custom") GTEST_SKIP() << "run with TOLVEX_SIM_EXPECT=custom";
    ASSERT_EQ(TolvexNumCameras(), 3);
    TOLVEX_VERSION v[3];
    ASSERT_EQ(TolvexEnumCameras(v, 3), 3);
    EXPECT_EQ(v[2].serialnumber, 303);
    EXPECT_EQ(v[0].firmware, 0x10002);
    TOLVEX_HANDLE camera = TolvexCameraOpen(1);
    ASSERT_NE(camera, nullptr);
    float value, rates[4];
    LONG flags, depth;
    ASSERT_TRUE(TolvexGetProperty(camera, 80, &value, &flags));
    EXPECT_EQ(value, 11.0f);  // BGGR
    ASSERT_TRUE(TolvexGetProperty(camera, 81, &value, &flags));
    EXPECT_EQ(value, 320.0f);
    ASSERT_TRUE(TolvexGetTruePixelDepth(camera, &depth));
    EXPECT_EQ(depth, 14);
    // There is room for four rates but the file gives two, so the result counts what exists and
    // not the capacity.
    ASSERT_EQ(TolvexEnumAvailableFrameRates(camera, 4, rates), 2);
    EXPECT_EQ(rates[0], 120.0f);
    EXPECT_EQ(rates[1], 24.0f);
    EXPECT_TRUE(TolvexCameraClose(camera));
}

TEST(SimulatorConfiguration, AMalformedOrMissingFileGivesNoCameras) {
    if (expectation() != "malformed") GTEST_SKIP() << "run with TOLVEX_SIM_EXPECT=malformed";
    EXPECT_EQ(TolvexNumCameras(), 0);
    EXPECT_EQ(TolvexGetLastError(), ERR_CONFIGURATION);
    EXPECT_EQ(TolvexCameraOpen(0), nullptr);
    EXPECT_EQ(TolvexGetLastError(), ERR_CONFIGURATION);
    TOLVEX_VERSION v;
    EXPECT_EQ(TolvexEnumCameras(&v, 1), 0);
    EXPECT_EQ(TolvexGetLastError(), ERR_CONFIGURATION);
    // The reason, for the user, where the README says it is.
    std::ifstream report(std::string(std::getenv("LOCALAPPDATA")) + "\\Tolvex\\Simulator\\configuration-error.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find(std::getenv("TOLVEX_SIM_EXPECT_REASON")), std::string::npos) << text.str();
}
