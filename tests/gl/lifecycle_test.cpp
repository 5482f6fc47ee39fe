// The order of the view's life: prepareOpenGL runs once, with the context current, before the
// first frame, whichever path draws that frame; here the first one is a direct drawRect call.
#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Date.h"
#include "shell/MainDescription.h"
#include "view/BasicOpenGLView.h"

namespace {

struct Calls {
    int prepares = 0;
    int frames = 0;
    int framesBeforePrepare = 0;
    bool contextCurrentInPrepare = false;
    bool awokeBeforePrepare = false;
};
Calls gCalls;

class CountingView : public BasicOpenGLView {
  public:
    void prepareOpenGL() override {
        ++gCalls.prepares;
        gCalls.contextCurrentInPrepare =
            platform::OpenGLContext::currentContext() == openGLContext();
        gCalls.awokeBeforePrepare = timer != nullptr;
        BasicOpenGLView::prepareOpenGL();
    }
    void drawRect(platform::Rect rect) override {
        ++gCalls.frames;
        if (gCalls.prepares == 0) ++gCalls.framesBeforePrepare;
        BasicOpenGLView::drawRect(rect);
    }
};

TEST(Lifecycle, PreparesOnceBeforeTheFirstFrameEvenADirectOne) {
    int argc = 1;
    char name[] = "orbitra-test";
    char* argv[] = {name, nullptr};
    std::string error;
    platform::Application* app = platform::Application::initialize(argc, argv, &error);
    ASSERT_NE(app, nullptr) << error;

    platform::Description description = mainDescription();
    description.makeView = [](platform::Rect frame) -> std::unique_ptr<platform::OpenGLView> {
        auto v = std::make_unique<CountingView>();
        return v->initWithFrame(frame) ? std::move(v) : nullptr;
    };
    ASSERT_TRUE(app->load(description, &error)) << error;
    auto* v = static_cast<CountingView*>(app->view());

    // What waking leaves, before anything has run: the spin's start values, the three switches,
    // the time of the last step, and the timer of 1/60 s (a float widened).
    const GLfloat velocities[3] = {0.3f, 0.1f, 0.2f}, accelerations[3] = {0.003f, -0.005f, 0.004f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v->rVel[i], velocities[i]) << "velocity " << i;
        EXPECT_EQ(v->rAccel[i], accelerations[i]) << "acceleration " << i;
        EXPECT_EQ(v->rRot[i], 0.0f);
    }
    EXPECT_TRUE(v->fAnimate);
    EXPECT_TRUE(v->fInfo);
    EXPECT_TRUE(v->fDrawHelp);
    EXPECT_NEAR(v->time, platform::Date::date()->timeIntervalSince1970(), 1.0);
    ASSERT_NE(v->timer, nullptr);
    EXPECT_EQ(v->timer->timeInterval(), double(1.0f / 60.0f));
    EXPECT_TRUE(v->timer->isValid());

    // Before the event loop has run at all: the first frame is a direct call, as a timer's is.
    v->drawRect(v->bounds());
    EXPECT_EQ(gCalls.prepares, 1);
    EXPECT_EQ(gCalls.framesBeforePrepare, 0);
    EXPECT_TRUE(gCalls.contextCurrentInPrepare);
    EXPECT_TRUE(gCalls.awokeBeforePrepare) << "awakeFromNib comes before the preparation";

    ASSERT_TRUE(app->waitForExposed());
    app->processEvents(300);  // exposes, redisplay requests and timer ticks
    EXPECT_EQ(gCalls.prepares, 1);
    EXPECT_GT(gCalls.frames, 1);
    EXPECT_EQ(gCalls.framesBeforePrepare, 0);

    // Mapping the window at its own size is no geometry change: the first message stands.
    EXPECT_EQ(v->msgStringTex->string()->string(), "No messages...");
    EXPECT_EQ(v->msgTime, 0.0);

    // A real resize is one: it sets the message and the information label's size.
    ASSERT_TRUE(app->setContentSize(platform::Size{500, 400}));
    app->processEvents(50);
    EXPECT_EQ(v->msgStringTex->string()->string().rfind("update at ", 0), 0u);
    EXPECT_EQ(v->infoStringTex->string()->string().rfind("(500 x 400) \n", 0), 0u);

    // The menu items are connected to the view's outlets and start checked.
    EXPECT_EQ(v->animateMenuItem, app->menuItem("Animate"));
    EXPECT_EQ(v->infoMenuItem, app->menuItem("Show Info"));
    ASSERT_TRUE(v->animateMenuItem && v->infoMenuItem);
    EXPECT_EQ(v->animateMenuItem->state(), platform::OnState);
    EXPECT_EQ(v->infoMenuItem->state(), platform::OnState);

    app->unload();
}

}  // namespace
