// Display passes at most one a refresh of the display (see FramePacing.h).
#include "platform/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace platform {

FramePacer::FramePacer(std::function<void()> display) : display_(std::move(display)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { deliver(); });
}

qint64 FramePacer::intervalFor(double refreshRate) {
    // Xvfb's mode and many virtual outputs carry no clock: Qt reports 0 or its own 60 then.
    if (!(refreshRate >= 1.0)) refreshRate = 60.0;
    return qint64(std::llround(1e9 / refreshRate));
}

void FramePacer::request(double refreshRate) {
    interval_ = intervalFor(refreshRate);
    if (!timer_.isActive()) schedule();
}

void FramePacer::schedule() {
    qint64 waitNs = 0;
    if (sincePresented_.isValid()) {
        waitNs = interval_ - drawingNs_ - sincePresented_.nsecsElapsed();
        if (animated_) waitNs += drawingNs_ + interval_;
    }
    // Qt's timers count whole milliseconds: the nearest keeps the average interval.
    timer_.start(int(std::max<qint64>(0, (waitNs + 500000) / 1000000)));
}

void FramePacer::presented() {
    animated_ = !passStarted_.isValid();
    if (!animated_) drawingNs_ = passStarted_.nsecsElapsed();
    sincePresented_.start();
    // The timer's frame has shown what was asked for so far; what comes next waits for its
    // next frame too, unless that does not come.
    if (animated_ && timer_.isActive()) schedule();
}

void FramePacer::deliver() {
    passStarted_.start();
    display_();
    passStarted_.invalidate();
}

}  // namespace platform
