// Wheel acceleration: lone and slow notches count exactly one, quick runs grow with the notch
// rate up to the cap, a change of direction starts afresh, and several notches in one event
// are one run.
#include <gtest/gtest.h>

#include <vector>

#include "platform/WheelAcceleration.h"

namespace {

using platform::WheelAcceleration;

TEST(WheelAcceleration, TheCurve) {
    struct Case {
        const char* name;
        double rate, want;
    } cases[] = {
        {"still", 0.0, 1.0},
        {"slow", 1.0, 1.0},
        {"three_a_second", 3.0, 1.0},
        {"at_the_slow_interval", 1.0 / 0.3, 1.0},
        {"ten_a_second", 10.0, 1.0 + 1.2 * (10.0 - 1.0 / 0.3)},
        {"twenty_a_second", 20.0, 1.0 + 1.2 * (20.0 - 1.0 / 0.3)},
        {"capped", 1000.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(WheelAcceleration::factorAtRate(c.rate), c.want);
    }
}

TEST(WheelAcceleration, SequencesOfNotches) {
    struct Notch {
        double notches, seconds, want;
    };
    struct Case {
        const char* name;
        std::vector<Notch> notches;
    } cases[] = {
        {"a_lone_notch_counts_one", {{1, 5.0, 1.0}}},
        {"a_lone_notch_down_counts_minus_one", {{-1, 5.0, -1.0}}},
        {"a_third_of_a_second_apart",
         {{1, 1.0, 1.0}, {1, 1.0 + 1 / 3.0, 1.0}, {1, 1.0 + 2 / 3.0, 1.0}}},
        {"three_tenths_apart", {{1, 1.0, 1.0}, {1, 1.3, 1.0}, {1, 1.6, 1.0}}},
        {"a_twentieth_apart", {{1, 1.0, 1.0}, {1, 1.05, 1.0 + 1.2 * (20.0 - 1.0 / 0.3)}}},
        {"a_change_of_direction_starts_afresh",
         {{1, 1.0, 1.0}, {-1, 1.05, -1.0}, {-1, 1.10, -21.0}}},
        {"two_notches_in_one_event",
         {{1, 1.0, 1.0}, {2, 1.1, 2.0 * (1.0 + 1.2 * (20.0 - 1.0 / 0.3))}}},
        {"a_clock_set_back_starts_afresh", {{1, 2.0, 1.0}, {1, 1.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelAcceleration wheel;
        for (const Notch& n : c.notches)
            EXPECT_NEAR(wheel.accelerate(n.notches, n.seconds), n.want, 1e-9) << "at " << n.seconds;
    }
}

TEST(WheelAcceleration, SlowNotchesAreExactlyOne) {
    WheelAcceleration wheel;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(wheel.accelerate(1.0, 100.0 + i * (1 / 3.0)), 1.0);
}

}  // namespace
