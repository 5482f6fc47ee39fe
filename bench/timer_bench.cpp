// The platform's repeating timer at the animation's interval: ticks counted over ten seconds and
// the 99th percentile of how far each interval is from 1/60 s. Prints "RESULT" lines.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Application.h"
#include "platform/Timer.h"

namespace {
double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!platform::Application::initialize(argc, argv, &error)) {
        std::fprintf(stderr, "timer_bench: %s\n", error.c_str());
        return 1;
    }
    const double interval = static_cast<double>(1.0f / 60.0f);
    std::vector<double> ticks;
    auto timer = platform::Timer::timerWithTimeInterval(
        interval, [&](platform::Timer*) { ticks.push_back(now()); }, nullptr, true);
    platform::RunLoop::currentRunLoop()->addTimer(timer, platform::RunLoopMode::Default);
    double start = now();
    platform::Application* app = platform::Application::sharedApplication();
    auto stop = platform::Timer::timerWithTimeInterval(
        10.6, [app](platform::Timer*) { app->terminate(); }, nullptr, false);
    platform::RunLoop::currentRunLoop()->addTimer(stop, platform::RunLoopMode::Default);
    app->run();
    timer->invalidate();

    // Ticks in the ten seconds after the first half second.
    double from = start + 0.5, to = from + 10.0;
    long count =
        std::count_if(ticks.begin(), ticks.end(), [&](double t) { return t >= from && t < to; });
    std::vector<double> off;
    for (size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i - 1] >= from && ticks[i] < to)
            off.push_back(std::fabs(ticks[i] - ticks[i - 1] - interval));
    std::sort(off.begin(), off.end());
    double p99 = off.empty() ? 0 : off[std::min(off.size() - 1, size_t(off.size() * 0.99))];
    std::printf("RESULT timer_ticks_in_10s %ld\nRESULT timer_jitter_p99_ms %.3f\n", count,
                p99 * 1e3);
    return 0;
}
