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
    double rate = std::fabs(notches) / std::max(interval, 1e-3);
    return notches * factorAtRate(rate);
}

}  // namespace platform
