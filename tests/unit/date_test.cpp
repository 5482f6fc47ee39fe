// The platform's date is the wall clock (the real-time clock, not one that counts from boot), it
// agrees with time(2) up to that call's coarser clock, and its test settings take effect and come
// undone.
#include <gtest/gtest.h>
#include <time.h>

#include <ctime>

#include "platform/Date.h"

namespace {

using platform::Date;

double secondsOf(const timespec& ts) {
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double readClock(clockid_t clock) {
    timespec ts;
    EXPECT_EQ(clock_gettime(clock, &ts), 0);
    return secondsOf(ts);
}

TEST(Date, IsTheWallClock) {
    double before = readClock(CLOCK_REALTIME);
    std::optional<Date> now = Date::date();
    double after = readClock(CLOCK_REALTIME);
    ASSERT_TRUE(now);
    EXPECT_LE(before, now->timeIntervalSince1970());
    EXPECT_LE(now->timeIntervalSince1970(), after);
}

// time(2) reads the kernel's coarse real-time clock, which lags the precise one by up to one tick:
// the date is never behind a time() read before it, nor ahead of one after it by more than a
// second and a tick.
TEST(Date, AgreesWithTimeUpToTheCoarseClocksTick) {
    timespec resolution;
    ASSERT_EQ(clock_getres(CLOCK_REALTIME_COARSE, &resolution), 0);
    double tick = secondsOf(resolution);
    double before = double(std::time(nullptr));
    std::optional<Date> now = Date::date();
    double after = double(std::time(nullptr));
    ASSERT_TRUE(now);
    EXPECT_GE(now->timeIntervalSince1970(), before);
    EXPECT_LT(now->timeIntervalSince1970(), after + 1.0 + tick);
}

TEST(Date, TestSettingsTakeEffectAndComeUndone) {
    Date::setNowForTesting(12.25);
    EXPECT_EQ(Date::date()->timeIntervalSince1970(), 12.25);
    Date::setUnavailableForTesting(true);
    EXPECT_FALSE(Date::date());
    Date::setUnavailableForTesting(false);
    Date::setNowForTesting(std::nullopt);
    EXPECT_GT(Date::date()->timeIntervalSince1970(), 1.6e9);
}

}  // namespace
