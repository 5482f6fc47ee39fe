// The program at a device pixel ratio of its process's QT_SCALE_FACTOR (CTest runs it at 1, 1.5
// and 2): the picture in device pixels, labels rendered at the scale with the overlay's layout
// magnified, and drags through the X server measured in logical pixels, turning and panning as
// the same drag does at scale 1, also from the fractional points of device pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "e2e/ProgramDriver.h"
#include "gl/GLTestSupport.h"
#include "platform/Drawing.h"
#include "platform/Log.h"
#include "trackball/trackball.h"

namespace {

using gltest::Box;
using gltest::view;
using platform::Size;

double wantedScale() {
    const char* s = std::getenv("QT_SCALE_FACTOR");
    return s && *s ? std::strtod(s, nullptr) : 1.0;
}

class Scale : public ::testing::Test {
  protected:
    double s = 1.0;
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        s = view()->backingScaleFactor();
        ASSERT_EQ(s, wantedScale()) << "the process does not run at the scale it was given";
    }
    void TearDown() override {
        view()->setBoundsSizeForTesting(std::nullopt);
        for (auto* label : {view()->infoStringTex.get(), view()->camStringTex.get(),
                            view()->helpStringTex.get(), view()->msgStringTex.get(), gErrStringTex})
            if (label) label->useDynamicFrame();
    }
};

TEST_F(Scale, ThePictureAndItsSizeLineAreInDevicePixels) {
    platform::Rect bounds = view()->bounds();
    EXPECT_EQ(bounds.size.width, std::round(400 * s));
    EXPECT_EQ(bounds.size.height, std::round(300 * s));
    view()->update();
    gltest::Frame frame = gltest::renderFrame();
    EXPECT_EQ(frame.width, int(bounds.size.width));
    EXPECT_EQ(frame.height, int(bounds.size.height));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], frame.width);
    EXPECT_EQ(viewport[3], frame.height);
    std::string size =
        platform::stringWithFormat("(%0.0f x %0.0f) \n", bounds.size.width, bounds.size.height);
    EXPECT_EQ(view()->infoStringTex->string()->string().rfind(size, 0), 0u)
        << view()->infoStringTex->string()->string();
    // The cube keeps its share of the view: the centre is covered, the corners are black.
    EXPECT_FALSE(gltest::near(frame.at(frame.width / 2, frame.height / 2), {0, 0, 0, 0}));
    EXPECT_TRUE(gltest::near(frame.at(2, 2), {0, 0, 0, 0}));
}

TEST_F(Scale, LabelsAreRenderedAtTheScaleFromTheirFramesInPoints) {
    view()->fInfo = true;
    view()->msgTime = gltest::kStartTime;  // keep the message drawn
    gltest::renderFrame();
    for (GLString* label :
         {view()->helpStringTex.get(), view()->camStringTex.get(), view()->infoStringTex.get()}) {
        Size frame = label->frameSize();
        SCOPED_TRACE(label->string()->string());
        EXPECT_EQ(label->texSize().width, std::ceil(frame.width * s));
        EXPECT_EQ(label->texSize().height, std::ceil(frame.height * s));
    }
}

// The height in pixels of the rows that hold ink (alpha above half) in a capture.
int inkRows(const platform::BitmapImageRep& bitmap) {
    int first = -1, last = -1;
    for (int row = 0; row < bitmap.pixelsHigh(); ++row)
        for (int col = 0; col < bitmap.pixelsWide(); ++col)
            if (bitmap.bitmapData()[row * bitmap.bytesPerRow() + col * 4 + 3] > 128) {
                if (first < 0) first = row;
                last = row;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(Scale, TextIsRasterisedAtTheScaleNotMagnified) {
    auto attributes = platform::MutableDictionary::dictionary();
    attributes->setObject(platform::Font::fontWithName("Helvetica", 12.0),
                          platform::FontAttributeName);
    attributes->setObject(platform::Color::whiteColor(), platform::ForegroundColorAttributeName);
    auto text = platform::AttributedString::initWithString("Hg", attributes.get());
    Size size = text->size();
    auto render = [&](double scale) {
        platform::Image image(size, scale);
        image.lockFocus();
        text->drawAtPoint({0, 0});
        auto bitmap = platform::BitmapImageRep::initWithFocusedViewRect(
            platform::makeRect(0, 0, size.width, size.height));
        image.unlockFocus();
        return bitmap;
    };
    auto unit = render(1.0), scaled = render(s);
    EXPECT_EQ(scaled->pixelsWide(), int(std::ceil(size.width * s)));
    EXPECT_EQ(scaled->pixelsHigh(), int(std::ceil(size.height * s)));
    int unitInk = inkRows(*unit), scaledInk = inkRows(*scaled);
    ASSERT_GT(unitInk, 8);
    EXPECT_NEAR(scaledInk, unitInk * s, 2.0) << "glyphs " << scaledInk << " pixels tall";
}

TEST_F(Scale, TheOverlayIsTheUnitLayoutMagnified) {
    BasicOpenGLView* v = view();
    if (!gErrStringTex) reportError("a test error");
    v->setBoundsSizeForTesting(Size{640 * s, 480 * s});
    v->resizeGL();
    v->fInfo = true;
    gltest::setElapsed(1000.0);
    v->msgTime = 999.0;
    gErrorTime = 999.0f;
    // Frames whose magnified sizes are whole pixels at 1.5 and 2.
    v->infoStringTex->useStaticFrame(Size{200, 52});
    v->camStringTex->useStaticFrame(Size{300, 20});
    v->msgStringTex->useStaticFrame(Size{100, 20});
    v->helpStringTex->useStaticFrame(Size{300, 40});
    gErrStringTex->useStaticFrame(Size{150, 16});
    std::vector<Box> boxes = gltest::feedbackBoxes([v] { v->drawInfo(); });
    struct Want {
        const char* label;
        double x, y, width, height;  // at scale 1, as the overlay lays them out there
    } wants[] = {
        {"information", 10, 418, 200, 52}, {"camera", 10, 10, 300, 20},
        {"message", 10, 33, 100, 20},      {"error", 10, 56, 150, 16},
        {"help", 170, 146, 300, 40},
    };
    ASSERT_EQ(boxes.size(), std::size(wants));
    for (const Want& want : wants) {
        SCOPED_TRACE(want.label);
        bool found = false;
        for (const Box& b : boxes) {
            if (std::fabs(b.width - want.width * s) > 1e-3 ||
                std::fabs(b.height - want.height * s) > 1e-3)
                continue;
            found = true;
            // Scaled back down, within a pixel of the unit layout; exact at scale 1.
            double tolerance = s == 1.0 ? 1e-3 : 1.0;
            EXPECT_NEAR(b.x / s, want.x, tolerance);
            EXPECT_NEAR(b.y / s, want.y, tolerance);
        }
        EXPECT_TRUE(found) << "no label of " << want.width * s << " x " << want.height * s;
    }
}

// Real drags through the X server, whose pixels are device pixels.
class ScaleDrag : public Scale {
  protected:
    e2e::Desktop desktop;
    int x = 0, y = 0, w = 0, h = 0;  // the view on the screen, device pixels

    void SetUp() override {
        Scale::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop.ok());
        Window top = desktop.waitForWindow(5000, getpid());
        ASSERT_NE(top, 0u);
        desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);
        ASSERT_EQ(w, view()->camera.viewWidth);
        pump();
    }
    void TearDown() override {
        for (int b : {1, 3})
            desktop.button(b, false);
        pump();
        Scale::TearDown();
    }
    void pump(int ms = 80) {
        desktop.sync();
        gltest::app()->processEvents(ms);
    }
    bool pumpUntil(const std::function<bool()>& done) {
        desktop.sync();
        return gltest::pumpUntil(done);
    }
    // Presses at a point of the view given in points from its top-left corner, moves by
    // (dx, dy) points in steps, and stops before the release.
    void drag(int button, int px, int py, int dx, int dy) {
        auto device = [this](double points) { return int(std::lround(points * s)); };
        desktop.moveTo(x + device(px), y + device(py));
        pump();
        desktop.button(button, true);
        pump();
        for (int i = 1; i <= 5; ++i) {
            desktop.moveTo(x + device(px + dx * i / 5.0), y + device(py + dy * i / 5.0));
            pump(20);
        }
        pump();
    }
};

TEST_F(ScaleDrag, APanOfAHundredPointsMovesTheCameraAsAHundredPixelsAtScaleOne) {
    drag(3, 200, 150, 100, -50);
    ASSERT_TRUE(gPan);
    // At the reset distance 10 a pixel pans by 1/90; the same steps at scale 1.
    recVec want{0.0, 0.0, -10.0};
    want.x -= float((200 - 300) / 90.0);
    want.y -= float((150 - 100) / 90.0);
    EXPECT_NEAR(view()->camera.viewPos.x, want.x, 1e-6);
    EXPECT_NEAR(view()->camera.viewPos.y, want.y, 1e-6);
    desktop.button(3, false);
    pump();
}

TEST_F(ScaleDrag, ATurnIsTheTurnOfTheSameDragAtScaleOne) {
    drag(1, 150, 120, 60, 30);
    ASSERT_TRUE(gTrackball);
    // The same drag over the view's size in points.
    float want[4] = {0, 0, 0, 0};
    startTrackball(150, 120, 0, 0, 400, 300);
    rollToTrackball(210, 150, want);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gTrackBallRotation[i], want[i]) << "component " << i;
    desktop.button(1, false);
    pump();
}

// Device pixels are fractions of points at 1.5 (and every odd one at 2): a horizontal pan of
// 300 device pixels in 1, 10 or 100 motion events, each handled on its own, ends at the same
// camera, as far as the drag's points pan, and not a bit vertically.
TEST_F(ScaleDrag, APanFromFractionalPointsDependsOnTheDragNotOnItsEvents) {
    const int startX = 151, startY = 151, length = 300;  // device pixels in the view
    double first = 0.0;
    for (int events : {1, 10, 100}) {
        SCOPED_TRACE(std::to_string(events) + " events");
        gltest::quietView();
        desktop.moveTo(x + startX, y + startY);
        pump();
        desktop.button(3, true);
        ASSERT_TRUE(pumpUntil([] { return gPan; }));
        for (int e = 1; e <= events; ++e) {
            double before = view()->camera.viewPos.x;
            desktop.moveTo(x + startX + length * e / events, y + startY);
            ASSERT_TRUE(pumpUntil([&] { return view()->camera.viewPos.x != before; }));
        }
        desktop.button(3, false);
        ASSERT_TRUE(pumpUntil([] { return !gPan; }));
        double panned = view()->camera.viewPos.x;
        EXPECT_EQ(view()->camera.viewPos.y, 0.0) << "the horizontal drag panned vertically";
        EXPECT_NEAR(panned, length / s / 90.0, 1e-5);
        if (events == 1) first = panned;
        EXPECT_NEAR(panned, first, 1e-6 * std::fabs(first)) << "the same drag, another camera";
    }
}

}  // namespace
