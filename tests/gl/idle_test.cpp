// The animation timer at rest: with the spin off and no label fading it stops ticking, and what
// comes after a rest of any length is what a timer that had kept ticking would give: the first
// spin step after Animate, a new message's or error's fade, the ten-second pause. Real ticks from
// the event loop, on the settable clock.
#include <gtest/gtest.h>

#include <time.h>

#include <functional>

#include "gl/GLTestSupport.h"
#include "platform/Date.h"
#include "platform/Timer.h"

namespace {

using gltest::kStartTime;
using gltest::pumpUntil;
using gltest::view;

class Idle : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        ASSERT_NE(view()->timer, nullptr);
        // Nothing to do: the next tick puts the timer to rest.
        ASSERT_TRUE(pumpUntil([] { return view()->timer->isResting(); }))
            << "the timer kept ticking with the spin off and nothing fading";
    }
    void TearDown() override { gltest::quietView(); }

    // The spin as it stands, advanced by one step of deltaTime, as a ticking timer would.
    static BasicOpenGLView* advancedCopy(BasicOpenGLView* v, double deltaTime) {
        static BasicOpenGLView reference;
        for (int i = 0; i < 3; ++i) {
            reference.rVel[i] = v->rVel[i];
            reference.rAccel[i] = v->rAccel[i];
            reference.rRot[i] = 0.0f;
        }
        for (int i = 0; i < 4; ++i)
            reference.objectRotation[i] = v->objectRotation[i];
        reference.updateObjectRotationForTimeDelta(deltaTime);
        return &reference;
    }
    static void expectSameSpin(const BasicOpenGLView* got, const BasicOpenGLView* want) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got->rVel[i], want->rVel[i]) << "velocity " << i;
            EXPECT_EQ(got->rAccel[i], want->rAccel[i]) << "acceleration " << i;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got->objectRotation[i], want->objectRotation[i]) << "rotation " << i;
    }
};

// However long the rest, the first tick after Animate steps the spin by the time since the
// command, as it would after ticks that kept `time` fresh: a rest longer than ten seconds is no
// pause.
TEST_F(Idle, AnimateAfterARestStepsTheSpinByOneTick) {
    struct Case {
        const char* name;
        double rest;  // seconds of the clock while the timer rests
    } cases[] = {{"after_half_a_second", 0.5}, {"after_longer_than_the_pause", 100.0}};
    BasicOpenGLView* v = view();
    const double step = double(1.0f / 60.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::quietView();
        ASSERT_TRUE(pumpUntil([v] { return v->timer->isResting(); }));
        double lastTick = v->time;
        const double resumed = kStartTime + 1000.0 + c.rest;
        platform::Date::setNowForTesting(resumed);
        gltest::app()->processEvents(100);
        EXPECT_EQ(v->time, lastTick) << "a resting timer ticks";
        EXPECT_TRUE(v->timer->isResting());

        gltest::app()->activateMenuItem("Animate");
        ASSERT_TRUE(v->fAnimate);
        EXPECT_FALSE(v->timer->isResting());
        EXPECT_EQ(v->time, resumed) << "the time the last tick would have left";

        BasicOpenGLView* want = advancedCopy(v, (resumed + step) - resumed);
        uint64_t swaps = v->openGLContext()->swapCount();
        platform::Date::setNowForTesting(resumed + step);
        ASSERT_TRUE(pumpUntil([&] { return v->time == resumed + step; })) << "no tick came";
        expectSameSpin(v, want);
        EXPECT_GT(v->openGLContext()->swapCount(), swaps) << "the tick draws";
    }
}

// While the spin runs the timer never rests: a jump of the clock by more than ten seconds is
// still skipped as one pause, and the tick after it steps by its own interval.
TEST_F(Idle, TheTenSecondPauseStillHoldsWhileSpinning) {
    BasicOpenGLView* v = view();
    v->animate(nullptr);
    ASSERT_FALSE(v->timer->isResting());
    const double jumped = kStartTime + 1011.0;
    BasicOpenGLView* unmoved = advancedCopy(v, 0.0);
    platform::Date::setNowForTesting(jumped);
    ASSERT_TRUE(pumpUntil([&] { return v->time == jumped; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->rVel[i], unmoved->rVel[i]) << "the pause moved axis " << i;

    const double step = 0.02;
    BasicOpenGLView* want = advancedCopy(v, (jumped + step) - jumped);
    platform::Date::setNowForTesting(jumped + step);
    ASSERT_TRUE(pumpUntil([&] { return v->time == jumped + step; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->rVel[i], want->rVel[i]) << "velocity " << i;
    EXPECT_FALSE(v->timer->isResting());
}

// A message or an error that arrives after a long rest wakes the timer; its ticks draw the fade
// for ten seconds on the clock, and then the timer rests again.
TEST_F(Idle, AMessageOrAnErrorAfterARestFadesOnTheTicks) {
    struct Case {
        const char* name;
        std::function<void()> arrive;
    } cases[] = {
        {"a_new_message", [] { gltest::resizeView(440, 330); }},
        {"a_new_error",
         [] {
             gltest::LogCapture quiet;
             reportError("a test error");
         }},
    };
    BasicOpenGLView* v = view();
    double at = 2000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::resizeView(400, 300);
        gltest::quietView();
        v->fInfo = true;
        ASSERT_TRUE(pumpUntil([v] { return v->timer->isResting(); }));
        gltest::setElapsed(at);
        c.arrive();
        EXPECT_FALSE(v->timer->isResting()) << "the arrival left the timer resting";
        if (c.name == std::string("a_new_message")) {
            EXPECT_EQ(v->msgTime, at);
            EXPECT_EQ(v->msgStringTex->string()->string(), "update at 2000.0 secs");
        } else {
            EXPECT_EQ(double(gErrorTime), at);
        }

        uint64_t swaps = v->openGLContext()->swapCount();
        gltest::setElapsed(at + 2.5);
        ASSERT_TRUE(pumpUntil([&] { return v->time == kStartTime + at + 2.5; })) << "no tick";
        EXPECT_GT(v->openGLContext()->swapCount(), swaps) << "no tick drew the fading label";

        gltest::setElapsed(at + 10.5);
        ASSERT_TRUE(pumpUntil([v] { return v->timer->isResting(); }))
            << "the timer kept ticking after the fade";
        EXPECT_EQ(v->time, kStartTime + at + 10.5) << "the last tick renewed the time";
    }
}

// The platform's side: a resting timer gives no tick until its owner's condition holds at a
// wake call, and then the first tick comes a whole interval after the wake.
TEST(TimerRest, RestsUntilItsConditionHoldsAtAWakeCall) {
    auto monotonic = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    const double interval = 0.05;
    int ticks = 0;
    double firstTickAfterWake = 0.0;
    std::shared_ptr<platform::Timer> timer;
    timer = platform::Timer::timerWithTimeInterval(
        interval,
        [&](platform::Timer*) {
            if (++ticks == 1) timer->rest([] { return false; });
            if (firstTickAfterWake == 0.0 && ticks == 2) firstTickAfterWake = monotonic();
        },
        nullptr, true);
    platform::RunLoop::currentRunLoop()->addTimer(timer, platform::RunLoopMode::Default);
    ASSERT_TRUE(pumpUntil([&] { return ticks == 1; }));
    EXPECT_TRUE(timer->isResting());
    gltest::app()->processEvents(4 * 50);
    EXPECT_EQ(ticks, 1) << "a resting timer ticked";

    bool work = false;
    timer->rest([&] { return work; });
    platform::Timer::wakeRestingTimers();
    EXPECT_TRUE(timer->isResting()) << "woke without work";
    work = true;
    double woken = monotonic();
    platform::Timer::wakeRestingTimers();
    EXPECT_FALSE(timer->isResting());
    ASSERT_TRUE(pumpUntil([&] { return ticks == 2; }));
    EXPECT_GE(firstTickAfterWake - woken, interval - 1e-3) << "the first tick came early";
    timer->invalidate();
    EXPECT_FALSE(timer->isResting());
}

}  // namespace
