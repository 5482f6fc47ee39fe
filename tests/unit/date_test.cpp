// The platform's date is the wall clock (what time(2) reports, not a clock that counts from
// boot), and its test settings take effect and come undone.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/Date.h"

namespace {

using platform::Date;

TEST(Date, IsTheWallClock) {
    double before = double(std::time(nullptr));
    std::optional<Date> now = Date::date();
    double after = double(std::time(nullptr));
    ASSERT_TRUE(now);
    EXPECT_GE(now->timeIntervalSince1970(), before);
    EXPECT_LT(now->timeIntervalSince1970(), after + 1.0);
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
