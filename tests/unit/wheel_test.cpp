// Wheel acceleration: lone and slow notches count exactly one, quick runs grow with the notch
// rate up to the cap, a change of direction starts afresh, several notches in one event are one
// run, no notch changes the view's aperture by more than 1.25 times, and a quick run back undoes
// a quick run there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/WheelAcceleration.h"

namespace {

using platform::WheelAcceleration;

// The view's aperture after an amount of scroll, by its formula (a unit changes it by 1/200).
double applied(double aperture, double amount) {
    return aperture + float(-aperture * float(amount) / 200.0);
}

// What one notch up counts at the rate, and the same notch down: the inverse ratio of the up
// notch, times that of a slow pair.
double up(double rate) {
    return 1.0 + 1.2 * (rate - 1.0 / 0.3);
}
double down(double rate) {
    return -200.0 * (0.995 * 1.005 / (1.0 - up(rate) / 200.0) - 1.0);
}

TEST(WheelAcceleration, TheCurve) {
    struct Case {
        const char* name;
        double rate, want;
    } cases[] = {
        {"still", 0.0, 1.0},
        {"slow", 1.0, 1.0},
        {"three_a_second", 3.0, 1.0},
        {"at_the_slow_interval", 1.0 / 0.3, 1.0},
        {"ten_a_second", 10.0, up(10.0)},
        {"twenty_a_second", 20.0, up(20.0)},
        {"capped_where_a_notch_narrows_by_a_fifth", 1000.0, 40.0},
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
        {"a_twentieth_apart", {{1, 1.0, 1.0}, {1, 1.05, up(20.0)}}},
        {"a_twentieth_apart_down", {{-1, 1.0, -1.0}, {-1, 1.05, down(20.0)}}},
        {"a_change_of_direction_starts_afresh",
         {{1, 1.0, 1.0}, {-1, 1.05, -1.0}, {-1, 1.10, down(20.0)}}},
        // Two notches at the rate of twenty a second narrow as two such notches in turn do.
        {"two_notches_in_one_event",
         {{1, 1.0, 1.0}, {2, 1.1, 200.0 * (1.0 - std::pow(1.0 - up(20.0) / 200.0, 2))}}},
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
    for (double notch : {1.0, -1.0}) {
        WheelAcceleration wheel;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(wheel.accelerate(notch, 100.0 + i * (1 / 3.0)), notch);
    }
}

// Runs of quick notches there and back at many speeds: every notch changes the aperture by at
// most 1.25 times, and the run back ends within 2 % of where the run there began.
TEST(WheelAcceleration, AQuickRunBackUndoesAQuickRunThere) {
    struct Case {
        const char* name;
        int notches;
        double interval;  // seconds between notches
        int perEvent;     // notches in one event
    } cases[] = {
        {"twenty_25_ms_apart", 20, 0.025, 1}, {"twenty_at_once", 20, 0.0, 1},
        {"ten_55_ms_apart", 10, 0.055, 1},    {"forty_100_ms_apart", 40, 0.1, 1},
        {"five_200_ms_apart", 5, 0.2, 1},     {"ten_double_notches", 10, 0.03, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelAcceleration wheel;
        double aperture = 39.0, t = 50.0;
        for (int direction : {1, -1}) {
            for (int i = 0; i < c.notches; ++i, t += c.interval) {
                double before = aperture;
                aperture = applied(aperture, wheel.accelerate(direction * c.perEvent, t));
                double ratio = std::max(before / aperture, aperture / before);
                EXPECT_LE(ratio, std::pow(1.25, c.perEvent) * (1 + 1e-6)) << "notch " << i;
            }
            if (direction > 0) {
                EXPECT_LT(aperture, 39.0);
            }
            t += 1.0;  // a pause between the runs
        }
        EXPECT_NEAR(aperture / 39.0, 1.0, 0.02) << "ended at " << aperture;
    }
}

}  // namespace
