// Label rendering and upload. The texture is a rectangle texture (texel coordinates), always of
// internal format RGBA, holding the image premultiplied by alpha, top row first.
#include "text/GLString.h"

#include <cmath>

#include "platform/Log.h"
#include "text/RoundRect.h"

using namespace platform;

// The other three factories end up here. No OpenGL call is made, so a label can be created before
// a context exists; the dirty flag leaves rendering to the first draw, and the zero frame size
// leaves measuring to frameSize().
std::unique_ptr<GLString> GLString::initWithAttributedString(AttributedStringRef string,
                                                             ColorRef text, ColorRef box,
                                                             ColorRef border) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<GLString> s(new GLString);
    s->string_ = std::move(string);
    s->textColor_ = std::move(text);
    s->boxColor_ = std::move(box);
    s->borderColor_ = std::move(border);
    s->staticFrame_ = false;
    s->antialias_ = true;
    s->marginSize_ = Size{4.0, 2.0};
    s->cRadius_ = 4.0f;
    s->requiresUpdate_ = true;
    return s;
}

std::unique_ptr<GLString> GLString::initWithString(const std::string& string,
                                                   const MutableDictionary* attributes,
                                                   ColorRef text, ColorRef box, ColorRef border) {
    return initWithAttributedString(AttributedString::initWithString(string, attributes),
                                    std::move(text), std::move(box), std::move(border));
}

std::unique_ptr<GLString> GLString::initWithAttributedString(AttributedStringRef string) {
    // Alpha 0 on the box and border makes genTexture skip both shapes and build no outline.
    return initWithAttributedString(std::move(string),
                                    Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0),
                                    Color::colorWithDeviceRed(1.0, 1.0, 1.0, 0.0),
                                    Color::colorWithDeviceRed(1.0, 1.0, 1.0, 0.0));
}

std::unique_ptr<GLString> GLString::initWithString(const std::string& string,
                                                   const MutableDictionary* attributes) {
    return initWithAttributedString(AttributedString::initWithString(string, attributes));
}

GLString::~GLString() {
    deleteTexture();
    textColor_.reset();
    boxColor_.reset();
    borderColor_.reset();
    string_.reset();
}

void GLString::setString(AttributedStringRef string) {
    string_ = std::move(string);
    // A 0 x 0 size means "not measured yet" to frameSize(). A static frame was set by the caller,
    // so new text must not discard it.
    if (!staticFrame_) frameSize_ = Size{0.0, 0.0};
    requiresUpdate_ = true;
}

void GLString::setString(const std::string& string, const MutableDictionary* attributes) {
    setString(AttributedString::initWithString(string, attributes));
}

// Colours don't affect the layout, so the colour setters keep the cached frame size, and the next
// upload can reuse the texture's storage.
void GLString::setTextColor(ColorRef color) {
    textColor_ = std::move(color);
    requiresUpdate_ = true;
}

void GLString::setBoxColor(ColorRef color) {
    boxColor_ = std::move(color);
    requiresUpdate_ = true;
}

void GLString::setBorderColor(ColorRef color) {
    borderColor_ = std::move(color);
    requiresUpdate_ = true;
}

void GLString::setMargins(Size margins) {
    marginSize_ = margins;
    // Margins are part of a dynamic frame, so the cached size is stale. Under a static frame they
    // only move the text.
    if (!staticFrame_) frameSize_ = Size{0.0, 0.0};
    requiresUpdate_ = true;
}

void GLString::setAntialias(bool antialias) {
    antialias_ = antialias;
    requiresUpdate_ = true;
}

void GLString::useStaticFrame(Size frame) {
    frameSize_ = frame;
    staticFrame_ = true;
    requiresUpdate_ = true;
}

void GLString::useDynamicFrame() {
    // Returning early when already dynamic keeps the measured size and avoids a needless
    // regeneration.
    if (!staticFrame_) return;
    staticFrame_ = false;
    frameSize_ = Size{0.0, 0.0};
    requiresUpdate_ = true;
}

// Measures on demand: text of 50 x 12 points with margins of 4 and 2 gives 58 x 16. Without a
// string only the margins remain, 8 x 4. The result is in points and doesn't depend on the scale.
Size GLString::frameSize() {
    if (!staticFrame_ && frameSize_.width == 0.0 && frameSize_.height == 0.0) {
        frameSize_ = string_ ? string_->size() : Size{0.0, 0.0};
        frameSize_.width += marginSize_.width * 2.0;
        frameSize_.height += marginSize_.height * 2.0;
    }
    return frameSize_;
}

// Draws box, border and text into an offscreen image, captures its pixels and uploads them to the
// context current at the time.
void GLString::genTexture() {
    // Taken before texSize_ is overwritten below; the comparison decides whether the existing
    // storage fits.
    Size previousSize = texSize_;
    bool hadTexture = texName_ != 0;
    Size frame = frameSize();

    // Rendered at the scale the label is drawn at: sharp at any scale.
    Image image(frame, scale_);
    image.lockFocus();
    if (GraphicsContext* gc = GraphicsContext::currentContext()) gc->setShouldAntialias(antialias_);
    bool box = boxColor_ && boxColor_->alphaComponent() != 0.0;
    bool border = borderColor_ && borderColor_->alphaComponent() != 0.0;
    if (box || border) {
        // The box and the border share one outline, kept while the frame and radius stay.
        Rect inset = makeRect(0.5, 0.5, frame.width - 1.0, frame.height - 1.0);
        // The origin is fixed at (0.5, 0.5), so comparing size and radius is enough to tell
        // whether the kept outline still fits.
        if (!boxPath_ || boxPathRect_.size.width != inset.size.width ||
            boxPathRect_.size.height != inset.size.height || boxPathRadius_ != cRadius_) {
            boxPath_ = bezierPathWithRoundedRect(inset, cRadius_);
            boxPath_->setLineWidth(1.0);
            boxPathRect_ = inset;
            boxPathRadius_ = cRadius_;
        }
        // Fill first, then stroke: the other way round, the fill would cover the inner half of the
        // border line. The text comes last, on top of both.
        if (box) {
            boxColor_->set();
            boxPath_->fill();
        }
        if (border) {
            borderColor_->set();
            boxPath_->stroke();
        }
    }
    if (textColor_) textColor_->set();
    if (string_) string_->drawAtPoint(Point{marginSize_.width, marginSize_.height});
    // The capture reads the focused image, so it has to come before unlockFocus.
    std::unique_ptr<BitmapImageRep> bitmap =
        BitmapImageRep::initWithFocusedViewRect(makeRect(0.0, 0.0, frame.width, frame.height));
    image.unlockFocus();

    // The size is read from the bitmap because a scaled frame may not be whole: 58 points at scale
    // 1.25 is 72.5, stored as 73 pixels. A failed capture gives 0 x 0.
    texSize_ = bitmap ? Size{double(bitmap->pixelsWide()), double(bitmap->pixelsHigh())} : Size{};
    cgl_ctx_ = OpenGLContext::currentContext();
    if (!cgl_ctx_) {
        log("StringTexture -genTexture: Failure to get current OpenGL context\n");
    } else if (bitmap) {
        // Saves the caller's texture binding, which the bind below replaces.
        glPushAttrib(GL_TEXTURE_BIT);
        if (texName_ == 0) glGenTextures(1, &texName_);
        glBindTexture(GL_TEXTURE_RECTANGLE, texName_);
        // The capture's 32-bit ARGB words, read as they are: no reordering.
        const GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
        GLsizei width = static_cast<GLsizei>(texSize_.width);
        GLsizei height = static_cast<GLsizei>(texSize_.height);
        // With an unchanged pixel size the texels are overwritten in place; a first upload or a
        // new size allocates storage.
        if (hadTexture && texSize_.width == previousSize.width &&
            texSize_.height == previousSize.height) {
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, format, type,
                            bitmap->bitmapData());
        } else {
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, format, type,
                         bitmap->bitmapData());
        }
        glPopAttrib();
    }
    requiresUpdate_ = false;
}

void GLString::setScale(double scale) {
    // Zero, negative, infinite and NaN scales are ignored and the last good one stays. An equal
    // scale returns too, so setting it before every draw costs no regeneration.
    if (!std::isfinite(scale) || scale <= 0.0 || scale == scale_) return;
    scale_ = scale;
    requiresUpdate_ = true;
}

void GLString::drawWithBounds(Rect bounds) {
    if (requiresUpdate_) genTexture();
    if (texName_ == 0) return;
    // Covers the enables, the blend function and the texture binding changed below. The current
    // colour and texture environment are left as the caller set them.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The texels are already multiplied by alpha, hence GL_ONE for the source. Half-transparent
    // white is stored as 0.5 and adds 0.5 over black; GL_SRC_ALPHA would multiply again and give
    // 0.25.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texName_);
    float x = float(bounds.origin.x), y = float(bounds.origin.y);
    float w = float(bounds.size.width), h = float(bounds.size.height);
    float tw = float(texSize_.width), th = float(texSize_.height);
    glBegin(GL_QUADS);
    // Texture row 0 is the top of the image and goes to bounds.origin, so the label stands upright
    // where y grows downwards.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(0.0f, th);
    glVertex2f(x, y + h);
    glTexCoord2f(tw, th);
    glVertex2f(x + w, y + h);
    glTexCoord2f(tw, 0.0f);
    glVertex2f(x + w, y);
    glEnd();
    glPopAttrib();
}

void GLString::drawAtPoint(Point point) {
    // Regenerates before texSize_ is read: leaving it to drawWithBounds would pass the old size as
    // the bounds.
    if (requiresUpdate_) genTexture();
    if (texName_ != 0) drawWithBounds(Rect{point, texSize_});
}

void GLString::drawInLayoutAt(Point topLeft) {
    if (scale_ == 1.0) {
        drawAtPoint(topLeft);
        return;
    }
    if (requiresUpdate_) genTexture();
    if (texName_ == 0) return;
    // The image is drawn y up from its lower-left corner, so the pixels rounded up lie along the
    // texture's top and right edges: the frame's lower-left corner is the texture's.
    Size frame = frameSize();
    // Rounds the bottom edge and subtracts the texture height, leaving any extra row at the top.
    // With y 5, height 17 and scale 1.5, the bottom is 33 and the texture 26 rows high, so the top
    // is 7 where the exact layout has 7.5.
    double bottom = std::round((topLeft.y + frame.height) * scale_);
    drawWithBounds(Rect{Point{std::round(topLeft.x * scale_), bottom - texSize_.height}, texSize_});
}

void GLString::deleteTexture() {
    // A label that outlives its context (at process exit) must make no OpenGL call.
    if (texName_ == 0 || !cgl_ctx_ || !OpenGLContext::currentContext()) return;
    glDeleteTextures(1, &texName_);
    // Clearing the name makes a repeated call harmless. The dirty flag is untouched, so draws do
    // nothing until a change or genTexture makes a new texture.
    texName_ = 0;
    cgl_ctx_ = nullptr;
}
