// The wall clock: seconds since 1970 as a double, with microsecond resolution or better.
// Tests may set the time the clock reports, or make it give no date at all.
#pragma once

#include <optional>

namespace platform {

class Date {
  public:
    // The current date, or none when the platform cannot give one.
    static std::optional<Date> date();
    double timeIntervalSince1970() const { return seconds_; }

    // From now on date() reports this time (seconds since 1970); nullopt returns to the real clock.
    static void setNowForTesting(std::optional<double> secondsSince1970);
    // While true, date() gives no date.
    static void setUnavailableForTesting(bool unavailable);

  private:
    explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_;
};

}  // namespace platform
