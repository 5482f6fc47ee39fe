// Text labels: frame sizes, lazy regeneration, the scale they are given, the texture kept and
// refilled in place or given new storage, the texture's bytes as the label's steps draw them, the
// quad in whole pixels, the label's pixels over black, and generation without a current context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gl/GLTestSupport.h"
#include "text/GLString.h"
#include "text/RoundRect.h"

namespace {

using gltest::view;
using platform::Color;
using platform::Size;

// A label with white text on a half transparent green box and a lighter border. The expected pixel
// values in the tests below are worked out from these colours.
std::unique_ptr<GLString> helpLikeLabel(const std::string& text) {
    return GLString::initWithString(text, view()->stanStringAttrib.get(), Color::whiteColor(),
                                    Color::colorWithDeviceRed(0.0, 0.5, 0.0, 0.5),
                                    Color::colorWithDeviceRed(0.3, 0.8, 0.3, 0.8));
}

// The bytes come in the order of upload, so the label's top row is first and the texel (x, y)
// starts at (y * width + x) * 4. Afterwards no rectangle texture is bound, whatever was bound
// before.
std::vector<unsigned char> textureOf(const GLString& label) {
    std::vector<unsigned char> pixels(size_t(label.texSize().width * label.texSize().height * 4));
    glBindTexture(GL_TEXTURE_RECTANGLE, label.texName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return pixels;
}

// Writes a marker texel that only a regeneration would overwrite.
const unsigned char kMarker[4] = {1, 2, 3, 4};
// Overwrites texel (0, 0). That texel lies outside the rounded corner, where a generated label is
// almost transparent, so a regeneration would not leave these four values there by chance.
void markTexture(const GLString& label) {
    glBindTexture(GL_TEXTURE_RECTANGLE, label.texName());
    glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kMarker);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
}
// True while the marker is still in place, which means that the texture has not been filled again
// since. An empty texture counts as unmarked.
bool marked(const GLString& label) {
    auto pixels = textureOf(label);
    return pixels.size() >= 4 && std::equal(kMarker, kMarker + 4, pixels.begin());
}

GLint textureParameter(const GLString& label, GLenum parameter) {
    // Stays 0 if the query fails, and 0 is neither of the filters that the tests compare with.
    GLint value = 0;
    glBindTexture(GL_TEXTURE_RECTANGLE, label.texName());
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE, parameter, &value);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return value;
}

class Label : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
    }
    // Draws as an overlay does. The matrix mode returned at the start has to be handed back at the
    // end to restore it. Drawing also generates the texture when the label is dirty, which many
    // tests here rely on.
    void draw(GLString& label, platform::Point at = {20, 20}) {
        GLint matrixMode = view()->beginOverlayProjection();
        label.drawAtPoint(at);
        view()->endOverlayProjection(matrixMode);
    }
};

TEST_F(Label, FrameSizes) {
    auto attrs = view()->stanStringAttrib.get();
    // The bare text measured on its own, so that the expected sizes hold for whichever font is in
    // use.
    Size text = platform::AttributedString::initWithString("Hello, frame", attrs)->size();
    ASSERT_GT(text.width, 0);
    ASSERT_GT(text.height, 0);

    auto plain = GLString::initWithString("Hello, frame", attrs);
    // Twice the default margins of 4 and 2 are added to the text.
    EXPECT_EQ(plain->frameSize().width, text.width + 8.0);
    EXPECT_EQ(plain->frameSize().height, text.height + 4.0);
    EXPECT_EQ(plain->boxColor()->alphaComponent(), 0.0) << "text only: a transparent box";
    EXPECT_EQ(plain->marginSize().width, 4.0);
    EXPECT_EQ(plain->marginSize().height, 2.0);
    EXPECT_TRUE(plain->antialias());
    // A new label starts dirty and has to be generated before it can be shown.
    EXPECT_TRUE(plain->requiresUpdate());

    plain->useStaticFrame(Size{33.5, 11.25});
    EXPECT_EQ(plain->frameSize().width, 33.5) << "a static frame ignores text and margins";
    // The margins do not change the static frame, but they are remembered: once the frame is
    // dynamic again, the width is the text plus 2 * 10.
    plain->setMargins(Size{10, 10});
    EXPECT_EQ(plain->frameSize().height, 11.25) << "margins keep a static frame";
    plain->setString("a much longer text than before", attrs);
    EXPECT_EQ(plain->frameSize().width, 33.5);

    plain->useDynamicFrame();
    EXPECT_EQ(plain->frameSize().width,
              platform::AttributedString::initWithString("a much longer text than before", attrs)
                      ->size()
                      .width +
                  20.0);

    // With no string only the margins remain, 2 * 4 by 2 * 2.
    auto empty = GLString::initWithAttributedString(nullptr);
    EXPECT_EQ(empty->frameSize().width, 8.0) << "a null string measures nothing";
    EXPECT_EQ(empty->frameSize().height, 4.0);
}

TEST_F(Label, TwoDrawsWithoutAChangeGenerateOnce) {
    auto label = helpLikeLabel("lazy");
    draw(*label);
    ASSERT_NE(label->texName(), 0u);
    EXPECT_FALSE(label->requiresUpdate());
    // Marking must follow the first draw, because before it there is no texture to write to.
    markTexture(*label);
    draw(*label);
    EXPECT_TRUE(marked(*label)) << "the second draw regenerated the texture";
}

TEST_F(Label, EverySetterMarksTheLabelDirtyEvenWithTheSameValue) {
    auto label = helpLikeLabel("setters");
    struct Case {
        const char* name;
        // Hands the label's own current value back to one of its setters.
        std::function<void(GLString&)> change;
    } cases[] = {
        {"same_box_colour", [](GLString& l) { l.setBoxColor(l.boxColor()); }},
        {"same_border_colour", [](GLString& l) { l.setBorderColor(l.borderColor()); }},
        {"same_text_colour", [](GLString& l) { l.setTextColor(l.textColor()); }},
        {"same_string", [](GLString& l) { l.setString(l.string()); }},
        {"same_margins", [](GLString& l) { l.setMargins(l.marginSize()); }},
        {"same_antialias", [](GLString& l) { l.setAntialias(l.antialias()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts with a draw, so the label is clean and the dirty state checked below
        // can only come from this setter.
        draw(*label);
        markTexture(*label);
        c.change(*label);
        EXPECT_TRUE(label->requiresUpdate());
        draw(*label);
        // The marker is gone, so the draw really filled the texture again and did not just clear
        // the flag.
        EXPECT_FALSE(marked(*label));
    }
}

// The scale a label is given is the one it renders at; only a new, valid one regenerates (the view
// gives it on every overlay draw).
TEST_F(Label, OnlyANewScaleRegeneratesAndTheTextureFollowsIt) {
    auto label = helpLikeLabel("scales");
    // A fixed frame leaves the scale as the only thing that can change the texture's size.
    label->useStaticFrame(Size{61.3, 17.5});
    EXPECT_EQ(label->scale(), 1.0);
    struct Case {
        const char* name;
        double scale;
        double after;  // the label's scale then
    } cases[] = {
        {"the same", 1.0, 1.0},      {"zero", 0.0, 1.0},
        {"negative", -2.0, 1.0},     {"not_a_number", std::nan(""), 1.0},
        {"infinite", INFINITY, 1.0}, {"two", 2.0, 2.0},
        {"two_again", 2.0, 2.0},     {"one_and_a_quarter", 1.25, 1.25},
    };
    // The scale in force before the current case. Comparing it with c.after tells whether this
    // case should regenerate, so it has to be updated at the end of each pass.
    double before = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw(*label);
        markTexture(*label);
        // Zero, negative, infinite and not-a-number values are ignored: the old scale stays and
        // the label remains clean.
        label->setScale(c.scale);
        EXPECT_EQ(label->scale(), c.after);
        EXPECT_EQ(label->requiresUpdate(), c.after != before);
        draw(*label);
        EXPECT_EQ(marked(*label), c.after == before);
        // Rounded up after scaling. 61.3 by 17.5 gives 62 by 18 at scale 1, 123 by 35 at scale 2
        // and 77 by 22 at scale 1.25.
        EXPECT_EQ(label->texSize().width, std::ceil(61.3 * c.after));
        EXPECT_EQ(label->texSize().height, std::ceil(17.5 * c.after));
        before = c.after;
    }
}

// Unlike the setters above, this call is a no-op when it would change nothing: a label whose frame
// is already dynamic stays clean.
TEST_F(Label, UseDynamicFrameOnADynamicFrameMarksNothing) {
    auto label = helpLikeLabel("dynamic");
    draw(*label);
    Size frame = label->frameSize();
    label->useDynamicFrame();
    EXPECT_FALSE(label->requiresUpdate());
    EXPECT_EQ(label->frameSize().width, frame.width);
}

// The box's corners are rounded with a radius of 4: the corner pixel lies outside the outline,
// the pixels two in along an edge lie on it.
TEST_F(Label, TheCornersAreRoundedWithARadiusOfFour) {
    // No text, so only the box and its border contribute to the alpha values.
    auto label = helpLikeLabel("");
    label->useStaticFrame(Size{40, 20});
    draw(*label);
    auto pixels = textureOf(*label);
    int w = int(label->texSize().width);
    // Row by row with w texels each; the fourth byte of a texel is its alpha.
    auto alphaAt = [&](int x, int y) { return int(pixels[size_t(y * w + x) * 4 + 3]); };
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}})
        EXPECT_LT(alphaAt(x, y), 40) << "the corner at " << x << ", " << y;
    // The outline passes 4 from the corner's centre (4.5, 4.5): through (1.5, 2.5) at radius 4,
    // well outside it at radius 6.
    for (auto [x, y] : {std::pair{1, 2}, {2, 1}, {w - 2, 2}})
        EXPECT_GT(alphaAt(x, y), 100) << "near the corner at " << x << ", " << y;
    // Away from the corners the border covers the whole pixel, and its alpha of 0.8 alone gives
    // about 204.
    EXPECT_GT(alphaAt(w / 2, 0), 150) << "the top edge";
}

TEST_F(Label, ASameSizeChangeRefillsTheTextureInPlace) {
    auto label = helpLikeLabel("0000");
    // Fixes the size, so that the new text can't change it even if its digits are of another
    // width.
    label->useStaticFrame(Size{60, 20});
    draw(*label);
    GLuint name = label->texName();
    // Kept to show later that the content changed while the texture object did not.
    auto before = textureOf(*label);
    // Filters are set only with new storage: a NEAREST filter survives an in-place refill.
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    // Serves as a tracer: it differs from the linear filter that the label sets itself, so its
    // survival tells that no new storage was made.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);

    label->setString("1111", view()->stanStringAttrib.get());
    draw(*label);
    EXPECT_EQ(label->texName(), name);
    EXPECT_NE(textureOf(*label), before) << "the new text is in the texture";
    EXPECT_EQ(textureParameter(*label, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    // Only the size changes. The same name gets new storage, and the filters are set again, which
    // wipes out the tracer.
    label->useStaticFrame(Size{80, 20});
    draw(*label);
    EXPECT_EQ(label->texName(), name) << "a new size keeps the name";
    EXPECT_EQ(label->texSize().width, 80);
    EXPECT_EQ(textureParameter(*label, GL_TEXTURE_MIN_FILTER), GL_LINEAR)
        << "and gives new storage";
    EXPECT_EQ(textureParameter(*label, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    GLint width = 0, format = 0;
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    EXPECT_EQ(width, 80);
    // A driver may report the internal format as it was requested or as the sized format it chose,
    // so both are accepted.
    EXPECT_TRUE(format == GL_RGBA || format == GL_RGBA8) << format;
}

TEST_F(Label, GenerationLeavesTheTextureBindingAsItWas) {
    auto label = helpLikeLabel("binding");
    GLuint other;
    glGenTextures(1, &other);
    // The first binding makes the new name a rectangle texture. Its name is not 0, so a generation
    // that merely unbinds at the end would be noticed.
    glBindTexture(GL_TEXTURE_RECTANGLE, other);
    // Called directly, because a draw would add bindings of its own to the one under test.
    label->genTexture();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    EXPECT_EQ(GLuint(bound), other);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDeleteTextures(1, &other);
}

TEST_F(Label, AFractionalFrameDrawsAQuadOfWholePixels) {
    auto label = helpLikeLabel("frac");
    // The quad takes its size from the texture, not from the frame: 20.5 by 10.25 becomes 21 by
    // 11. Each texel then falls on one pixel, and the text is not smeared by stretching.
    label->useStaticFrame(Size{20.5, 10.25});
    auto boxes = gltest::feedbackBoxes([&] { draw(*label, {30, 40}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(label->texSize().width, 21);
    EXPECT_EQ(label->texSize().height, 11);
    EXPECT_NEAR(boxes[0].x, 30, 1e-3);
    EXPECT_NEAR(boxes[0].y, 40, 1e-3);
    EXPECT_NEAR(boxes[0].width, 21, 1e-3);
    EXPECT_NEAR(boxes[0].height, 11, 1e-3);
}

TEST_F(Label, DrawnOverBlackItShowsBoxBorderAndUprightText) {
    // Eight Ms fill the first line with bright pixels, while the second has a single dot at its
    // left. The lower right part is therefore free of text and shows the plain box.
    auto label = helpLikeLabel("MMMMMMMM\n.");
    Size frame = label->frameSize();
    // The blended values expected below hold only over black, so what earlier drawing left must go
    // first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw(*label, {20, 20});
    gltest::Frame f;
    f.width = view()->camera.viewWidth;
    f.height = view()->camera.viewHeight;
    f.rgba.resize(size_t(f.width) * f.height * 4);
    // The label has been drawn into the back buffer and not yet swapped to the front.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());

    // Rounded up because the drawn quad has whole pixels; the positions of the far edges depend on
    // it.
    int w = int(std::ceil(frame.width)), h = int(std::ceil(frame.height));
    // Inside the border, away from the text: the box, premultiplied (0, 0.25, 0) over black.
    EXPECT_TRUE(gltest::near(f.at(20 + w - 5, 20 + h - 5), {0, 64, 0, 255}, 6));
    // The top edge: the border (0.24, 0.64, 0.24 premultiplied) over half a pixel of box, one
    // pixel wide: the row under it is the box again.
    EXPECT_TRUE(gltest::near(f.at(20 + w / 2, 20), {61, 170, 61, 255}, 25));
    EXPECT_TRUE(gltest::near(f.at(20 + w / 2, 21), {0, 64, 0, 255}, 6)) << "a border 1 wide";
    // How the numbers come about: red and blue are 0.24 * 255 = 61. Green is the border's 0.64
    // plus the box shining through: half of 0.25 times the remaining 0.2 makes 0.025, and 0.665 *
    // 255 is about 170. The wide tolerance leaves room for the smoothing of edges.
    EXPECT_TRUE(gltest::near(f.at(20, 20 + h / 2), {61, 170, 61, 255}, 25)) << "the left edge";
    EXPECT_TRUE(gltest::near(f.at(21, 20 + h / 2), {0, 64, 0, 255}, 6));
    // Upright: the line of Ms is on top, the dot below.
    int top = 0, bottom = 0;
    // Counts text pixels in the upper and lower half, leaving out the side margins.
    for (int y = 0; y < h; ++y)
        for (int x = 4; x < w - 4; ++x) {
            // Red and blue above 128 pick out the white text alone, as the box has none of either
            // and the border only about 61.
            gltest::Pixel p = f.at(20 + x, 20 + y);
            if (p.r > 128 && p.b > 128) (y < h / 2 ? top : bottom)++;
        }
    EXPECT_GT(top, 40);
    // An upside-down label would put the Ms into the lower half and fail here.
    EXPECT_GT(top, 5 * bottom);
    EXPECT_GT(bottom, 0);
}

TEST_F(Label, WithoutACurrentContextItLogsAndStaysClean) {
    auto label = helpLikeLabel("no context");
    // Has to exist before the failing call, so that its message is caught.
    gltest::LogCapture log;
    platform::OpenGLContext::clearCurrentContext();
    label->genTexture();
    // Without a context this returns silently, which is why exactly one message is expected below.
    label->deleteTexture();
    // Made current again before the first assertion. If an ASSERT ended the test earlier, the
    // tests after it would run without a context.
    view()->openGLContext()->makeCurrentContext();
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0],
              "StringTexture -genTexture: Failure to get current OpenGL context\n");
    EXPECT_EQ(label->texName(), 0u);
    EXPECT_EQ(label->context(), nullptr);
    // The failed attempt still clears the dirty flag. The draw at the end therefore does not try
    // again, although a context is current by then, and with no texture there is no quad.
    EXPECT_FALSE(label->requiresUpdate());
    EXPECT_GT(label->texSize().width, 0) << "the capture's size is kept";
    auto boxes = gltest::feedbackBoxes([&] { draw(*label); });
    EXPECT_TRUE(boxes.empty()) << "no texture: nothing drawn";
}

TEST_F(Label, DeleteTextureOnlyWithATextureAndAContext) {
    auto label = helpLikeLabel("delete");
    // No texture exists yet, so there is nothing to delete and the name stays 0.
    label->deleteTexture();
    EXPECT_EQ(label->texName(), 0u);
    draw(*label);
    // Kept, because the label forgets its name on deletion and the last check still has to ask
    // OpenGL about it.
    GLuint name = label->texName();
    ASSERT_NE(name, 0u);
    platform::OpenGLContext::clearCurrentContext();
    label->deleteTexture();  // no context current: nothing happens, no OpenGL call is made
    view()->openGLContext()->makeCurrentContext();
    EXPECT_EQ(label->texName(), name);
    // The texture object itself must have survived, not only the name stored in the label.
    EXPECT_TRUE(glIsTexture(name));
    label->deleteTexture();
    EXPECT_EQ(label->texName(), 0u);
    // Deletion also drops the context that the label remembered for its texture.
    EXPECT_EQ(label->context(), nullptr);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(Label, FontsFallBackToFacesOfTheSameKind) {
    auto helvetica = platform::Font::fontWithName("Helvetica", 12);
    auto monaco = platform::Font::fontWithName("Monaco", 9);
    // A name that is not installed must still lead to some face, never to an empty family.
    EXPECT_FALSE(helvetica->familyInUse().empty());
    std::string mono = monaco->familyInUse();
    EXPECT_NE(mono.find("Mono"), std::string::npos) << mono;
    // A monospace face: every glyph as wide as every other.
    auto attrs = platform::MutableDictionary::dictionary();
    attrs->setObject(monaco, platform::FontAttributeName);
    // In a proportional face four i's would be much narrower than four Ms.
    double narrow = platform::AttributedString::initWithString("iiii", attrs.get())->size().width;
    double wide = platform::AttributedString::initWithString("MMMM", attrs.get())->size().width;
    EXPECT_DOUBLE_EQ(narrow, wide);
    // 12 points are 12 pixels: the line is about that tall.
    auto helveticaAttrs = view()->stanStringAttrib.get();
    double line = platform::AttributedString::initWithString("Hg", helveticaAttrs)->size().height;
    EXPECT_GT(line, 12.0);
    // The upper limit catches a font drawn at the wrong resolution: 12 points at 96 dots per inch
    // would be 16 pixels before any line spacing.
    EXPECT_LE(line, 17.0);
}

// The label's steps drawn one after another into an image of its own, captured, and given as
// red, green, blue, alpha bytes, top row first.
std::vector<unsigned char> drawnLabel(const std::string& text,
                                      const platform::MutableDictionary* attributes,
                                      const platform::ColorRef& box,
                                      const platform::ColorRef& border) {
    // The reference is built without GLString, so that a mistake in the label's own steps can't
    // show up on both sides of the comparison.
    auto string = platform::AttributedString::initWithString(text, attributes);
    platform::Size frame = string->size();
    // Room for margins of 4 and 2 on both sides, matching the point at which the text is drawn.
    frame.width += 8.0;
    frame.height += 4.0;
    platform::Image image(frame, platform::OpenGLContext::currentContext()->backingScaleFactor());
    image.lockFocus();
    // The half unit puts the middle of the border line at the centre of the edge pixels, so its
    // width of 1 fills them exactly.
    platform::Rect inset = platform::makeRect(0.5, 0.5, frame.width - 1.0, frame.height - 1.0);
    if (box->alphaComponent() != 0.0) {
        box->set();
        bezierPathWithRoundedRect(inset, 4.0f)->fill();
    }
    // Checked apart from the box, so either can be left out without the other.
    if (border->alphaComponent() != 0.0) {
        border->set();
        // Built again instead of reusing the path that was filled, so that the stroke depends on
        // nothing left over from the fill.
        auto outline = bezierPathWithRoundedRect(inset, 4.0f);
        outline->setLineWidth(1.0);
        outline->stroke();
    }
    Color::whiteColor()->set();
    string->drawAtPoint(platform::Point{4.0, 2.0});
    // The focused image is what gets captured, so the focus must not be released before this.
    auto bitmap = platform::BitmapImageRep::initWithFocusedViewRect(
        platform::makeRect(0.0, 0.0, frame.width, frame.height));
    image.unlockFocus();
    std::vector<unsigned char> rgba;
    for (int row = 0; row < bitmap->pixelsHigh(); ++row)
        for (int col = 0; col < bitmap->pixelsWide(); ++col) {
            uint32_t word;
            // The step between rows is the bitmap's own and may include padding, which is left out
            // of the result.
            std::memcpy(&word, bitmap->bitmapData() + row * bitmap->bytesPerRow() + col * 4, 4);
            // Shifts for red, green, blue and alpha in turn. Working on the word's value gives the
            // same order whatever the machine's byte order.
            for (int shift : {16, 8, 0, 24})
                rgba.push_back(static_cast<unsigned char>(word >> shift));
        }
    return rgba;
}

::testing::AssertionResult sameTexels(const std::vector<unsigned char>& got,
                                      const std::vector<unsigned char>& want) {
    // A wrong size is reported on its own, since comparing texels would then mean nothing and
    // could run past the end.
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes in the texture, " << want.size() << " drawn";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "texel " << i / 4 << " sample " << i % 4 << ": "
                                                 << int(got[i]) << ", drawn " << int(want[i]);
    return ::testing::AssertionSuccess();
}

// A label's texture holds exactly the image its steps draw: read back from OpenGL, its texels are
// the capture of the same box, border and text drawn here one step after another with a fresh
// outline, the capture's 32-bit words read as red, green, blue and alpha. Checked after the first
// generation and after text changes that keep and that change the label's size.
TEST_F(Label, TheTextureHoldsTheImageAsDrawn) {
    // The cases keep a plain pointer to this dictionary, so it has to live as long as they do.
    auto monaco = platform::MutableDictionary::dictionary();
    monaco->setObject(platform::Font::fontWithName("Monaco", 9.0), platform::FontAttributeName);
    monaco->setObject(Color::whiteColor(), platform::ForegroundColorAttributeName);
    const platform::MutableDictionary* helvetica = view()->stanStringAttrib.get();
    struct Case {
        const char* name;
        const platform::MutableDictionary* attributes;
        platform::ColorRef box, border;
        const char* texts[3];  // the first text, one of the same size, one of another size
    } cases[] = {
        {"green_help_box_two_lines",
         helvetica,
         Color::colorWithDeviceRed(0.0, 0.5, 0.0, 0.5),
         Color::colorWithDeviceRed(0.3, 0.8, 0.3, 0.8),
         {"Cmd-A: animate    Cmd-I: show info \n'h': toggle help ",
          "Cmd-B: animate    Cmd-J: show info \n'g': toggle help ", "h"}},
        {"grey_camera_box",
         helvetica,
         Color::colorWithDeviceRed(0.5, 0.5, 0.5, 0.5),
         Color::colorWithDeviceRed(0.8, 0.8, 0.8, 0.8),
         {"Camera at (0.0, 0.0, -10.0) looking at (-0.0, -0.0, 10.0) with 40.0 aperture",
          "Camera at (0.0, 0.0, -10.0) looking at (-0.0, -0.0, 10.0) with 41.0 aperture",
          "Camera at (0.0, 0.0, -10.0) looking at (-0.0, -0.0, 10.0) with 179.9 aperture"}},
        {"red_error_box_monospace",
         monaco.get(),
         Color::colorWithDeviceRed(1.0, 0.0, 0.0, 0.3),
         Color::colorWithDeviceRed(1.0, 0.0, 0.0, 0.8),
         {"Error: invalid enumerant (at time: 12.5 secs).",
          "Error: invalid enumerant (at time: 13.5 secs).",
          "Error: invalid value (at time: 1013.5 secs)."}},
        {"text_only_accents",
         helvetica,
         Color::colorWithDeviceRed(1.0, 1.0, 1.0, 0.0),
         Color::colorWithDeviceRed(1.0, 1.0, 1.0, 0.0),
         {"Ärger über Öl, € 5", "Ärger über Öl, € 6", "Öl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = GLString::initWithString(c.texts[0], c.attributes, Color::whiteColor(), c.box,
                                              c.border);
        for (const char* text : c.texts) {
            SCOPED_TRACE(text);
            // Marks the label dirty each time, even on the first pass with its own text. The three
            // passes then cover the first texture, a refill at the same size and new storage for
            // another size.
            label->setString(text, c.attributes);
            label->genTexture();
            // Without a texture there is nothing to read back, so the test ends here.
            ASSERT_NE(label->texName(), 0u);
            EXPECT_TRUE(
                sameTexels(textureOf(*label), drawnLabel(text, c.attributes, c.box, c.border)));
        }
    }
}

}  // namespace
