// Text, colour and 2D drawing into offscreen images, with y pointing up: fonts by name with sizes
// in points (1 point is 1 pixel), device-RGB colours, attributed strings measured and drawn at the
// lower-left corner of their box, bezier paths with tangent arcs, and the capture of an image as
// 8-bit premultiplied rows in the image's own pixel layout, top row first, laid out for OpenGL's
// default unpacking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

// Fonts made from now until the call with false are also resolved on a thread of their own as
// they are made, for the toolkit's caches, and that thread is joined at their first use: during
// start-up, where a font is made some milliseconds of other work before the first frame draws
// with it.
void resolveFontsInBackground(bool on);

class Font {
  public:
    // The font of that family at that size in points. A family that is not installed falls back
    // to a face of the same kind: "Helvetica" to a Helvetica-metric sans, "Monaco" and other
    // monospace names to a monospace face.
    static std::shared_ptr<const Font> fontWithName(const std::string& name, double size);
    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    // The family actually used to draw.
    std::string familyInUse() const;

    struct Impl;
    // Once the font is resolved (see resolveFontsInBackground).
    const Impl* impl() const;
    ~Font();

  private:
    Font() = default;
    std::string name_;
    double size_ = 0.0;
    std::unique_ptr<Impl> impl_;
};

class Color {
  public:
    static std::shared_ptr<const Color> colorWithDeviceRed(double red, double green, double blue,
                                                           double alpha);
    static std::shared_ptr<const Color> whiteColor();
    double redComponent() const { return r_; }
    double greenComponent() const { return g_; }
    double blueComponent() const { return b_; }
    double alphaComponent() const { return a_; }
    // Makes this the colour of the fills, strokes and text that follow in the current context.
    void set() const;

  private:
    Color(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
    double r_, g_, b_, a_;
};

using FontRef = std::shared_ptr<const Font>;
using ColorRef = std::shared_ptr<const Color>;

// The text attributes dictionary: a font under the font key, a colour under the foreground key.
enum class AttributeKey { Font, ForegroundColor };
constexpr AttributeKey FontAttributeName = AttributeKey::Font;
constexpr AttributeKey ForegroundColorAttributeName = AttributeKey::ForegroundColor;

class MutableDictionary {
  public:
    static std::shared_ptr<MutableDictionary> dictionary();
    void setObject(FontRef font, AttributeKey key);
    void setObject(ColorRef color, AttributeKey key);
    FontRef font() const { return font_; }
    ColorRef foregroundColor() const { return foreground_; }

  private:
    FontRef font_;
    ColorRef foreground_;
};

using DictionaryRef = std::shared_ptr<const MutableDictionary>;

class AttributedString {
  public:
    // A string (UTF-8, lines separated by line breaks) styled by the attributes; the attributes
    // are copied as they are now.
    static std::shared_ptr<const AttributedString> initWithString(const std::string& string,
                                                                  const MutableDictionary* attrs);
    const std::string& string() const { return string_; }
    FontRef font() const { return font_; }
    ColorRef foregroundColor() const { return foreground_; }
    // Width and height in points of the whole block of lines when drawn.
    Size size() const;
    // Draws into the image with the focus, the point being the lower-left corner of the box;
    // without a foreground colour the glyphs take the current colour.
    void drawAtPoint(Point point) const;

    struct Layout;
    ~AttributedString();

  private:
    AttributedString();
    const Layout& layout() const;
    std::string string_;
    FontRef font_;
    ColorRef foreground_;
    // Measured once, on first use: the string and its attributes never change.
    mutable std::unique_ptr<Layout> layout_;
};

using AttributedStringRef = std::shared_ptr<const AttributedString>;

class Image {
  public:
    // A fully transparent image of that size in points, y up, backed by scale pixels per point
    // (whole pixels, rounded up): drawing is in points, the capture in pixels.
    explicit Image(Size size, double scale = 1.0);
    ~Image();
    // All drawing between lockFocus and unlockFocus goes into this image.
    void lockFocus();
    void unlockFocus();

    struct Impl;
    Impl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<Impl> impl_;
};

class GraphicsContext {
  public:
    // The context of the image with the focus, or none.
    static GraphicsContext* currentContext();
    void setShouldAntialias(bool antialias);

    struct Impl;
    explicit GraphicsContext(Impl* impl) : impl_(impl) {}

  private:
    Impl* impl_;
};

class BezierPath {
  public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
    struct Element {
        ElementType type;
        Point points[3];  // MoveTo, LineTo: points[0]; CurveTo: two controls and the end
    };

    static std::shared_ptr<BezierPath> bezierPath();
    void moveToPoint(Point point);
    void lineToPoint(Point point);
    void curveToPoint(Point end, Point control1, Point control2);
    // The tangent arc of PostScript's arct: a line from the current point to where a circle of
    // the radius touches the line towards point1, then the arc to where it touches the line from
    // point1 towards point2. Degenerate cases (no current point, collinear points, a radius of 0)
    // add a line to point1, as arct does.
    void appendBezierPathWithArcFromPoint(Point point1, Point point2, double radius);
    void closePath();
    // A closed rectangle: move to the origin, lines counter-clockwise, close.
    void appendBezierPathWithRect(Rect rect);
    void setLineWidth(double width) { lineWidth_ = width; }
    double lineWidth() const { return lineWidth_; }
    // Fill or stroke (centred, lineWidth wide) with the current colour into the focused image.
    void fill() const;
    void stroke() const;

    const std::vector<Element>& elements() const { return elements_; }

  private:
    std::vector<Element> elements_;
    Point current_, subpathStart_;
    bool hasCurrent_ = false;
    double lineWidth_ = 1.0;
};

class BitmapImageRep {
  public:
    // The pixels of the rectangle (in points) of the image that has the focus, at the image's
    // scale; none without a focused image.
    static std::unique_ptr<BitmapImageRep> initWithFocusedViewRect(Rect rect);
    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    int bytesPerRow() const { return bytesPerRow_; }
    // The image's own pixels: one 32-bit word 0xAARRGGBB per pixel (what OpenGL reads as
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV), 8-bit samples premultiplied by alpha; top row
    // first; rows start on 4-byte boundaries.
    const uint8_t* bitmapData() const { return data_.data(); }

  private:
    BitmapImageRep() = default;
    int width_ = 0, height_ = 0, bytesPerRow_ = 0;
    bool hasAlpha_ = true;
    std::vector<uint8_t> data_;
};

}  // namespace platform
