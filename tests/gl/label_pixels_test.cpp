// A label's texture holds exactly the image its steps draw: read back from OpenGL, its texels are
// the capture of the same box, border and text drawn here one step after another with a fresh
// outline, the capture's 32-bit words read as red, green, blue and alpha. Checked after the first
// generation and after text changes that keep and that change the label's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gl/GLTestSupport.h"
#include "text/GLString.h"
#include "text/RoundRect.h"

#ifndef GL_TEXTURE_RECTANGLE
// For headers that know this target only under an extension name; a definition the header already
// has is left alone.
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace {

using gltest::view;
using platform::Color;
using platform::ColorRef;
using platform::MutableDictionary;

// Reads level 0 back as four bytes per texel. The buffer is sized from texSize, which must agree
// with the texture's real storage, or OpenGL would write past its end. A context must be current.
std::vector<unsigned char> textureOf(const GLString& label) {
    std::vector<unsigned char> pixels(size_t(label.texSize().width * label.texSize().height * 4));
    glBindTexture(GL_TEXTURE_RECTANGLE, label.texName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Back to 4, OpenGL's initial value, so that later reads find the usual state.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return pixels;
}

// The label's steps drawn one after another into an image of its own, captured, and given as
// red, green, blue, alpha bytes, top row first.
std::vector<unsigned char> drawnLabel(const std::string& text, const MutableDictionary* attributes,
                                      const ColorRef& box, const ColorRef& border) {
    auto string = platform::AttributedString::initWithString(text, attributes);
    platform::Size frame = string->size();
    // The label's default margins, 4 at each side and 2 above and below. The text's position (4,
    // 2) further down depends on the same figures.
    frame.width += 8.0;
    frame.height += 4.0;
    // Uses the context's scale so that the capture has as many pixels as the texture it is
    // compared with. A context must therefore be current.
    platform::Image image(frame, platform::OpenGLContext::currentContext()->backingScaleFactor());
    image.lockFocus();
    platform::Rect inset = platform::makeRect(0.5, 0.5, frame.width - 1.0, frame.height - 1.0);
    // A fully transparent colour skips its step. Box, border and text must come in this order, as
    // each is blended over the one before.
    if (box->alphaComponent() != 0.0) {
        box->set();
        bezierPathWithRoundedRect(inset, 4.0f)->fill();
    }
    if (border->alphaComponent() != 0.0) {
        border->set();
        auto outline = bezierPathWithRoundedRect(inset, 4.0f);
        outline->setLineWidth(1.0);
        outline->stroke();
    }
    Color::whiteColor()->set();
    string->drawAtPoint(platform::Point{4.0, 2.0});
    // Captures what has focus, so it has to run before unlockFocus.
    auto bitmap = platform::BitmapImageRep::initWithFocusedViewRect(
        platform::makeRect(0.0, 0.0, frame.width, frame.height));
    image.unlockFocus();
    std::vector<unsigned char> rgba;
    for (int row = 0; row < bitmap->pixelsHigh(); ++row)
        for (int col = 0; col < bitmap->pixelsWide(); ++col) {
            uint32_t word;
            // Rows start bytesPerRow apart, which may be more than the width times 4. Copying the
            // bytes avoids reading a word through a pointer of another type.
            std::memcpy(&word, bitmap->bitmapData() + row * bitmap->bytesPerRow() + col * 4, 4);
            // The word holds alpha in its top byte, then red, green and blue: 0x80402010 gives
            // 0x40, 0x20, 0x10, 0x80.
            for (int shift : {16, 8, 0, 24})
                rgba.push_back(static_cast<unsigned char>(word >> shift));
        }
    return rgba;
}

::testing::AssertionResult sameTexels(const std::vector<unsigned char>& got,
                                      const std::vector<unsigned char>& want) {
    // Checked first, because the loop indexes both arrays by the length of one.
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes in the texture, " << want.size() << " drawn";
    // Stops at the first difference. Byte 9 is reported as texel 2, sample 1, which is its green
    // value.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "texel " << i / 4 << " sample " << i % 4 << ": "
                                                 << int(got[i]) << ", drawn " << int(want[i]);
    return ::testing::AssertionSuccess();
}

TEST(LabelPixels, TheTextureHoldsTheImageAsDrawn) {
    gltest::resizeView(400, 300);
    gltest::quietView();
    // Owns the attributes that the cases hold only as a plain pointer, so it must outlive the
    // loop.
    auto monaco = MutableDictionary::dictionary();
    monaco->setObject(platform::Font::fontWithName("Monaco", 9.0), platform::FontAttributeName);
    monaco->setObject(Color::whiteColor(), platform::ForegroundColorAttributeName);
    const MutableDictionary* helvetica = view()->stanStringAttrib.get();
    // Between them the cases cover one and two lines, two fonts, text outside ASCII and, with both
    // alphas at 0, a label that has neither box nor border.
    struct Case {
        const char* name;
        const MutableDictionary* attributes;
        ColorRef box, border;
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
            // The first pass sets the text the label already has and leads to the first
            // generation. The second keeps the size and the third changes it, so one label goes
            // through each way of filling its texture.
            label->setString(text, c.attributes);
            label->genTexture();
            // Ends the test when there is no texture, since reading back from name 0 would tell
            // nothing.
            ASSERT_NE(label->texName(), 0u);
            EXPECT_TRUE(
                sameTexels(textureOf(*label), drawnLabel(text, c.attributes, c.box, c.border)));
        }
    }
}

}  // namespace
