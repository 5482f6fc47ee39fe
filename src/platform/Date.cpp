// The wall clock, read with clock_gettime (nanosecond resolution), and its test override.
#include "platform/Date.h"

#include <time.h>

namespace platform {
namespace {
std::optional<double> gNowForTesting;
bool gUnavailableForTesting = false;
}  // namespace

std::optional<Date> Date::date() {
    if (gUnavailableForTesting) return std::nullopt;
    if (gNowForTesting) return Date(*gNowForTesting);
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::nullopt;
    return Date(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
}

void Date::setNowForTesting(std::optional<double> seconds) {
    gNowForTesting = seconds;
}
void Date::setUnavailableForTesting(bool unavailable) {
    gUnavailableForTesting = unavailable;
}

}  // namespace platform
