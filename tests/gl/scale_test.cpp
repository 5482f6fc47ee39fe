// The program at a device pixel ratio of its process's QT_SCALE_FACTOR (CTest runs it at 1, 1.25,
// 1.5 and 2): the picture in device pixels, labels rendered at the scale and drawn texel for
// pixel within half a pixel of the overlay's layout magnified, edges as many pixels wide as the
// scale, and drags through the X server measured in logical pixels, turning and panning as the
// same drag does at scale 1, also from the fractional points of device pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// Frames that are not whole pixels at 1.25 and 1.5 (nor, most of them, at 1 or 2): each label's
// quad is its texture's size on whole pixels, and its frame lies within half a pixel of the unit
// layout magnified. At scale 1 the quads sit where the unit layout puts them, as they stand.
TEST_F(Scale, LabelsOfFractionalFramesLandOnWholePixelsNearTheUnitLayoutMagnified) {
    BasicOpenGLView* v = view();
    if (!gErrStringTex) reportError("a test error");
    v->setBoundsSizeForTesting(Size{640 * s, 480 * s});
    v->resizeGL();
    v->fInfo = true;
    gltest::setElapsed(1000.0);
    v->msgTime = 999.0;
    gErrorTime = 999.0f;
    struct Want {
        const char* label;
        GLString* string;
        Size frame;   // in points
        double x, y;  // the frame's top-left corner at scale 1, as the overlay lays it out there
    } wants[] = {
        {"information", v->infoStringTex.get(), {201.3, 52.7}, 10, 417.3},
        {"camera", v->camStringTex.get(), {300.5, 20.3}, 10, 10},
        {"message", v->msgStringTex.get(), {100.7, 19.9}, 10, 33.3},
        {"error", gErrStringTex, {150.3, 16.6}, 10, 56.2},
        {"help", v->helpStringTex.get(), {301.1, 40.3}, 169, 146},
    };
    for (const Want& want : wants)
        want.string->useStaticFrame(want.frame);
    std::vector<Box> boxes = gltest::feedbackBoxes([v] { v->drawInfo(); });
    ASSERT_EQ(boxes.size(), std::size(wants));
    for (const Want& want : wants) {
        SCOPED_TRACE(want.label);
        Size pixels{std::ceil(want.frame.width * s), std::ceil(want.frame.height * s)};
        const Box* box = nullptr;
        for (const Box& b : boxes)
            if (std::fabs(b.width - pixels.width) < 1e-3 &&
                std::fabs(b.height - pixels.height) < 1e-3)
                box = &b;
        ASSERT_NE(box, nullptr) << "no quad of " << pixels.width << " x " << pixels.height;
        if (s == 1.0) {
            EXPECT_NEAR(box->x, want.x, 1e-3);
            EXPECT_NEAR(box->y, want.y, 1e-3);
            continue;
        }
        EXPECT_NEAR(box->x, std::round(box->x), 1e-3) << "a quad between pixels is resampled";
        EXPECT_NEAR(box->y, std::round(box->y), 1e-3) << "a quad between pixels is resampled";
        // The texture's pixels rounded up lie along its top and right edges.
        double frameTop = box->y + pixels.height - want.frame.height * s;
        EXPECT_NEAR(box->x, want.x * s, 0.5 + 1e-3);
        EXPECT_NEAR(frameTop, want.y * s, 0.5 + 1e-3);
    }
}

// The overlay drawn over black shows every label texel for pixel: each pixel of a label's quad is
// its texel (premultiplied, blended over nothing), so no texel was sampled between pixels.
TEST_F(Scale, LabelsAreDrawnTexelForPixel) {
    BasicOpenGLView* v = view();
    v->fInfo = true;
    v->fDrawHelp = true;
    gltest::renderFrame();  // makes the information and camera labels
    // Whole points, but whole pixels at neither 1.25 nor 1.5.
    struct Label {
        const char* name;
        GLString* string;
        Size frame;
    } labels[] = {
        {"information", v->infoStringTex.get(), {203, 53}},
        {"camera", v->camStringTex.get(), {301, 21}},
        {"help", v->helpStringTex.get(), {299, 41}},
    };
    for (const Label& label : labels)
        label.string->useStaticFrame(label.frame);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<Box> boxes = gltest::feedbackBoxes([v] { v->drawInfo(); });
    v->drawInfo();
    int width = v->camera.viewWidth, height = v->camera.viewHeight;
    std::vector<unsigned char> picture(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    for (const Label& label : labels) {
        SCOPED_TRACE(label.name);
        GLString* string = label.string;
        int tw = int(string->texSize().width), th = int(string->texSize().height);
        ASSERT_EQ(tw, int(std::ceil(label.frame.width * s)));
        const Box* box = nullptr;
        for (const Box& b : boxes)
            if (std::fabs(b.width - tw) < 1e-3 && std::fabs(b.height - th) < 1e-3) box = &b;
        ASSERT_NE(box, nullptr);
        std::vector<unsigned char> texels(size_t(tw) * th * 4);
        glBindTexture(GL_TEXTURE_RECTANGLE, string->texName());
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        int x0 = int(std::lround(box->x)), y0 = int(std::lround(box->y));
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x0 + tw <= width && y0 + th <= height);
        int differing = 0, inked = 0;
        for (int j = 0; j < th; ++j)
            for (int i = 0; i < tw; ++i) {
                const unsigned char* t = &texels[(size_t(j) * tw + i) * 4];
                const unsigned char* p =
                    &picture[(size_t(height - 1 - y0 - j) * width + x0 + i) * 4];
                if (t[3] > 0) ++inked;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(t[c]) - int(p[c])) > 1) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_GT(inked, tw * th / 2) << "the label's box fills its texture";
        EXPECT_EQ(differing, 0) << "of " << tw * th << " pixels";
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// The cube's edges keep their width in points: an edge that runs straight down the middle of the
// view, between two lit faces, is as many device pixels wide as the scale.
TEST_F(Scale, TheCubesEdgesAreAsManyPixelsWideAsTheScale) {
    BasicOpenGLView* v = view();
    v->objectRotation[0] = 45.0f;  // a vertical edge to the front, in the middle
    v->objectRotation[2] = 1.0f;
    gltest::Frame frame = gltest::renderFrame();
    GLfloat lineWidth = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_EQ(lineWidth, GLfloat(s));
    auto dark = [](gltest::Pixel p) { return std::max({p.r, p.g, p.b}) < 16; };
    for (int y : {frame.height / 2 - 20, frame.height / 2, frame.height / 2 + 20}) {
        SCOPED_TRACE("row " + std::to_string(y));
        int cx = frame.width / 2, left = cx, right = cx;
        while (left > cx - 20 && !dark(frame.at(left, y)))
            --left;
        ASSERT_TRUE(dark(frame.at(left, y))) << "an edge near the middle";
        right = left;
        while (left > cx - 20 && dark(frame.at(left - 1, y)))
            --left;
        while (right < cx + 20 && dark(frame.at(right + 1, y)))
            ++right;
        EXPECT_FALSE(dark(frame.at(left - 1, y)));
        EXPECT_FALSE(dark(frame.at(right + 1, y)));
        // Lines of a width between whole pixels take a whole number of them.
        if (s == std::floor(s))
            EXPECT_EQ(right - left + 1, int(s));
        else
            EXPECT_TRUE(right - left + 1 == int(std::floor(s)) ||
                        right - left + 1 == int(std::ceil(s)));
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
        EXPECT_TRUE(pumpUntil([] { return !gTrackball && !gPan; })) << "a drag did not end";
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
    // What a drag's events change: the camera's place and the trackball's rotation.
    static std::array<double, 6> dragState() {
        const GLfloat* r = gTrackBallRotation;
        return {view()->camera.viewPos.x, view()->camera.viewPos.y, r[0], r[1], r[2], r[3]};
    }
    // Presses at a point of the view given in points from its top-left corner, moves by
    // (dx, dy) points in steps, each one taken by the view before the next, and stops before
    // the release.
    void drag(int button, int px, int py, int dx, int dy) {
        auto device = [this](double points) { return int(std::lround(points * s)); };
        desktop.moveTo(x + device(px), y + device(py));
        desktop.button(button, true);
        ASSERT_TRUE(pumpUntil([button] { return button == 1 ? gTrackball : gPan; }))
            << "the press did not reach the view";
        for (int i = 1; i <= 5; ++i) {
            std::array<double, 6> before = dragState();
            desktop.moveTo(x + device(px + dx * i / 5.0), y + device(py + dy * i / 5.0));
            ASSERT_TRUE(pumpUntil([&] { return dragState() != before; }))
                << "step " << i << " did not reach the view";
        }
    }
};

TEST_F(ScaleDrag, APanOfAHundredPointsMovesTheCameraAsAHundredPixelsAtScaleOne) {
    ASSERT_NO_FATAL_FAILURE(drag(3, 200, 150, 100, -50));
    // At the reset distance 10 a pixel pans by 1/90; the same steps at scale 1. The pointer
    // stands on whole device pixels, so at 1.25 a point such as 150 is reached as 150.4.
    auto reached = [this](int points) { return std::lround(points * s) / s; };
    recVec want{0.0, 0.0, -10.0};
    want.x -= float((reached(200) - reached(300)) / 90.0);
    want.y -= float((reached(150) - reached(100)) / 90.0);
    EXPECT_NEAR(view()->camera.viewPos.x, want.x, 1e-6);
    EXPECT_NEAR(view()->camera.viewPos.y, want.y, 1e-6);
}

TEST_F(ScaleDrag, ATurnIsTheTurnOfTheSameDragAtScaleOne) {
    ASSERT_NO_FATAL_FAILURE(drag(1, 150, 120, 60, 30));
    // The same drag over the view's size in points.
    float want[4] = {0, 0, 0, 0};
    startTrackball(150, 120, 0, 0, 400, 300);
    rollToTrackball(210, 150, want);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gTrackBallRotation[i], want[i]) << "component " << i;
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
