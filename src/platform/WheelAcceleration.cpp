// The wheel acceleration curve and its memory of the previous notch.
#include "platform/WheelAcceleration.h"

#include <algorithm>
#include <cmath>

namespace platform {

double WheelAcceleration::factorAtRate(double rate) {
    double slowRate = 1.0 / kSlowInterval;
    if (!(rate > slowRate)) return 1.0;
    return std::min(kMaximum, 1.0 + kGain * (rate - slowRate));
}

double WheelAcceleration::accelerate(double notches, double seconds) {
    int direction = notches > 0.0 ? 1 : notches < 0.0 ? -1 : 0;
    if (direction == 0 || !std::isfinite(notches) || !std::isfinite(seconds)) return notches;
    double interval = seconds - lastTime_;
    bool sameRun = direction == lastDirection_ && interval >= 0.0 && interval < kSlowInterval;
    lastTime_ = seconds;
    lastDirection_ = direction;
    if (!sameRun) return notches;
    // Several notches in one event arrived over the interval together.
    double count = std::fabs(notches);
    double factor = factorAtRate(count / std::max(interval, 1e-3));
    if (factor == 1.0) return notches;
    // The view's ratio per notch: up, 1 - factor x share; down, its inverse, times the ratio of
    // a slow pair (1 - share)(1 + share), so that the curve meets the slow notch's -1 at factor 1.
    double up = 1.0 - factor * kUnitShare;
    double slowPair = (1.0 - kUnitShare) * (1.0 + kUnitShare);
    if (direction > 0) return (1.0 - std::pow(up, count)) / kUnitShare;
    return -(std::pow(slowPair / up, count) - 1.0) / kUnitShare;
}

}  // namespace platform
