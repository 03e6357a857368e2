#include <gtest/gtest.h>

#include "simulator/model/lens.h"

namespace {

using tolvexsim::model::best_focus_steps;
using tolvexsim::model::LensSettings;
using tolvexsim::model::optics_for;

TEST(Lens, BlurGrowsWithTheDistanceFromTheBestFocusAndTheApertureAndZoom) {
    EXPECT_EQ(best_focus_steps(1000), 500);
    EXPECT_EQ(best_focus_steps(500), 1000);
    struct Case {
        LensSettings lens;
        double blur, light;
    } cases[] = {
        {{500, 1000, 0, 100}, 0, 1},    // the defaults: sharp
        {{400, 1000, 0, 100}, 10, 1},   // 100 steps off
        {{600, 1000, 0, 100}, 10, 1},   // on either side
        {{400, 1000, 0, 25}, 5, 0.25},  // a quarter of the area: half the diameter and the blur
        {{400, 1000, 25, 100}, 20, 1},  // twice the focal length: twice the blur
        {{0, 1000, 100, 100}, 32, 1},   // at most 32 pixels
        {{250, 2000, 0, 100}, 0, 1},    // a farther scene is sharp nearer infinity
        {{500, 1000, 0, 0}, 0, 0},      // closed
    };
    for (const Case& c : cases) {
        const auto optics = optics_for(c.lens);
        EXPECT_NEAR(optics.blur_radius, c.blur, 1e-9)
            << c.lens.focus_steps << " " << c.lens.scene_mm << " " << c.lens.zoom_steps << " " << c.lens.iris_percent;
        EXPECT_NEAR(optics.light_factor, c.light, 1e-9);
    }
}

}  // namespace
