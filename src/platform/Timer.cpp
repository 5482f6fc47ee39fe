// Timers on a Linux timerfd watched by the Qt event loop. Each tick re-arms the timerfd for the
// next absolute deadline start + n * interval on the monotonic clock, so a 1/60 s timer gives 60
// ticks a second (a whole-millisecond timer would give 62.5) and never drifts. A resting timer's
// timerfd is disarmed: the loop's poll never returns for it.
#include "platform/Timer.h"

#include "platform/Log.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

struct Timer::Impl {
    double interval = 0.0;
    Action action;
    bool repeats = false;
    bool valid = true;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    double start = 0.0;            // monotonic seconds when scheduled or last woken
    uint64_t ticks = 0;            // deadlines passed since start
    std::function<bool()> wakeIf;  // set while resting

    static double monotonicNow() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

    void arm() {
        double deadline = start + double(ticks + 1) * interval;
        itimerspec when{};
        double whole = std::floor(deadline);
        when.it_value.tv_sec = static_cast<time_t>(whole);
        when.it_value.tv_nsec = static_cast<long>((deadline - whole) * 1e9);
        if (when.it_value.tv_nsec >= 1000000000L) when.it_value.tv_nsec = 999999999L;
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
            reportFailure("a timer stopped", "cannot arm it: " + lastSystemError());
    }

    void disarm() {
        itimerspec never{};
        if (fd >= 0) timerfd_settime(fd, 0, &never, nullptr);
    }

    void stop() {
        delete notifier;
        notifier = nullptr;
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

namespace {
// The run loop's timers; the loop owns them.
std::vector<std::shared_ptr<Timer>>& scheduled() {
    static std::vector<std::shared_ptr<Timer>> timers;
    return timers;
}
}  // namespace

std::shared_ptr<Timer> Timer::timerWithTimeInterval(double interval, Action action, void*,
                                                    bool repeats) {
    std::shared_ptr<Timer> t(new Timer);
    t->impl_ = std::make_unique<Impl>();
    // A timer's interval is at least a tenth of a millisecond, as a non-positive one would spin.
    t->impl_->interval = std::isfinite(interval) && interval > 0.0001 ? interval : 0.0001;
    t->impl_->action = std::move(action);
    t->impl_->repeats = repeats;
    return t;
}

Timer::~Timer() {
    if (impl_) impl_->stop();
}

double Timer::timeInterval() const {
    return impl_->interval;
}
bool Timer::isValid() const {
    return impl_->valid;
}

void Timer::invalidate() {
    impl_->valid = false;
    impl_->wakeIf = nullptr;
    impl_->stop();
    auto& all = scheduled();
    all.erase(std::remove_if(all.begin(), all.end(), [this](auto& t) { return t.get() == this; }),
              all.end());
}

void Timer::fire() {
    if (impl_->valid && impl_->action) impl_->action(this);
}

void Timer::rest(std::function<bool()> wakeIf) {
    if (!impl_->valid || impl_->fd < 0 || !wakeIf) return;
    impl_->wakeIf = std::move(wakeIf);
    impl_->disarm();
}

bool Timer::isResting() const {
    return bool(impl_->wakeIf);
}

void Timer::wakeRestingTimers() {
    // A copy: a woken timer's preparation may add or end timers.
    auto all = scheduled();
    for (auto& t : all) {
        Impl* d = t->impl_.get();
        if (!d->wakeIf || !d->wakeIf()) continue;
        d->wakeIf = nullptr;
        // A new grid from now, so that the first tick comes one whole interval after the wake.
        d->start = Impl::monotonicNow();
        d->ticks = 0;
        d->arm();
    }
}

RunLoop* RunLoop::currentRunLoop() {
    static RunLoop loop;
    return &loop;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode) {
    Timer::Impl* d = timer->impl_.get();
    if (!d->valid || d->fd >= 0) return;
    d->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (d->fd < 0) {
        reportFailure("a timer cannot start", "timerfd_create: " + lastSystemError());
        return;
    }
    d->start = Timer::Impl::monotonicNow();
    d->ticks = 0;
    d->arm();
    scheduled().push_back(timer);
    Timer* raw = timer.get();
    d->notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read);
    QObject::connect(d->notifier, &QSocketNotifier::activated, [raw, d] {
        uint64_t expirations = 0;
        if (read(d->fd, &expirations, sizeof expirations) != sizeof expirations) return;
        if (d->wakeIf) return;  // an expiry from before the rest began
        // Skip the deadlines the loop missed: one tick now, the next one on the grid ahead.
        double now = Timer::Impl::monotonicNow();
        uint64_t passed = static_cast<uint64_t>(std::floor((now - d->start) / d->interval));
        d->ticks = std::max(d->ticks + 1, passed);
        if (d->repeats) d->arm();
        std::shared_ptr<Timer> keep;
        for (auto& t : scheduled())
            if (t.get() == raw) keep = t;
        raw->fire();
        if (!d->repeats && keep) raw->invalidate();
    });
}

void RunLoop::invalidateAllTimers() {
    auto all = scheduled();
    for (auto& t : all)
        t->invalidate();
}

}  // namespace platform
