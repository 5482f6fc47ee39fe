// The software rasteriser's thread count: one thread for each 160,000 pixels of the largest
// screen, never fewer than two, never more than the cores.
#include <gtest/gtest.h>

#include "platform/RendererThreads.h"

namespace {

TEST(RendererThreads, FollowTheLargestScreenWithinTwoAndTheCores) {
    struct Case {
        const char* name;
        long pixels;
        int cores, threads;
    } cases[] = {
        {"no_screen_known", 0, 16, 2},
        {"a_small_screen", 640 * 480, 16, 2},
        {"just_under_three_threads", 3 * 160000 - 1, 16, 2},
        {"three_threads", 3 * 160000, 16, 3},
        {"sxga", 1280 * 1024, 16, 8},
        {"sxga_on_two_cores", 1280 * 1024, 2, 2},
        {"full_hd", 1920 * 1080, 16, 12},
        {"uhd_takes_every_core", 3840 * 2160, 16, 16},
        {"one_core", 3840 * 2160, 1, 2},
        {"cores_unknown", 1280 * 1024, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::rendererThreadsFor(c.pixels, c.cores), c.threads);
    }
}

}  // namespace
