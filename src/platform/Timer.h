// Repeating timers on the main thread's event loop. A timer fires at the rate it is given, against
// absolute deadlines, so its ticks do not drift; ticks that the loop could not serve in time are
// skipped, not delivered in a burst. A timer whose ticks would do nothing can rest, costing no
// wake-up, until its owner says it has work again. The run loop owns the timers added to it.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Object;

// The modes a timer can be added for. The loop on this platform serves both at all times:
// events, pointer tracking and open menus all run on the one main loop.
enum class RunLoopMode { Default, EventTracking };

class Timer {
  public:
    using Action = std::function<void(Timer*)>;

    // A timer that calls action every interval seconds once added to a run loop.
    static std::shared_ptr<Timer> timerWithTimeInterval(double interval, Action action,
                                                        void* userInfo, bool repeats);
    // The same with a target object and one of its member functions as the action.
    template <class T>
    static std::shared_ptr<Timer> timerWithTimeInterval(double interval, T* target,
                                                        void (T::*action)(Timer*), void* userInfo,
                                                        bool repeats) {
        return timerWithTimeInterval(
            interval, [target, action](Timer* t) { (target->*action)(t); }, userInfo, repeats);
    }

    ~Timer();
    double timeInterval() const;
    bool isValid() const;
    // Stops the timer for good and removes it from its run loop.
    void invalidate();
    // Calls the action now, as a tick would.
    void fire();

    // Stops the ticks of a scheduled timer without invalidating it. wakeIf is asked at each
    // wakeRestingTimers whether the ticks have work again; when it answers true (it may prepare
    // for the first tick before it does) the timer ticks again, the first tick one interval later.
    void rest(std::function<bool()> wakeIf);
    bool isResting() const;
    // Asks every resting timer whether it should wake; called wherever a timer's work may begin.
    static void wakeRestingTimers();

    struct Impl;

  private:
    Timer() = default;
    std::unique_ptr<Impl> impl_;
    friend class RunLoop;
};

class RunLoop {
  public:
    static RunLoop* currentRunLoop();
    // Schedules the timer; adding it for a second mode keeps the one schedule.
    void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode);
    // Invalidates every timer; the application does this before anything is torn down.
    void invalidateAllTimers();
};

}  // namespace platform
