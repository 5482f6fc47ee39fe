// A text label in an OpenGL rectangle texture: a styled string drawn with the platform's 2D
// drawing into an offscreen image (optionally in a filled, bordered rounded box), captured and
// uploaded, then drawn as a screen-aligned quad. Changes only mark the label dirty; the next draw
// regenerates, in place when the pixel size is unchanged. The image is rendered at the scale the
// label is given (device pixels per point, 1 until set), so texSize is the frame in points times
// that scale, rounded up to whole pixels.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>

#include "platform/Drawing.h"
#include "platform/Geometry.h"
#include "platform/OpenGLView.h"

// The rectangle texture target of OpenGL 3.1 and GL_ARB_texture_rectangle (texel coordinates),
// and the query of the texture bound to it, where the system's headers lack them.
#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_TEXTURE_BINDING_RECTANGLE
#define GL_TEXTURE_BINDING_RECTANGLE 0x84F6
#endif

class GLString {
  public:
    // The full initialiser: string and colours are shared, not copied.
    static std::unique_ptr<GLString> initWithAttributedString(platform::AttributedStringRef string,
                                                              platform::ColorRef textColor,
                                                              platform::ColorRef boxColor,
                                                              platform::ColorRef borderColor);
    static std::unique_ptr<GLString> initWithString(const std::string& string,
                                                    const platform::MutableDictionary* attributes,
                                                    platform::ColorRef textColor,
                                                    platform::ColorRef boxColor,
                                                    platform::ColorRef borderColor);
    // Text only: opaque white text, box and border transparent white.
    static std::unique_ptr<GLString> initWithAttributedString(platform::AttributedStringRef string);
    static std::unique_ptr<GLString> initWithString(const std::string& string,
                                                    const platform::MutableDictionary* attributes);
    ~GLString();
    GLString(const GLString&) = delete;
    GLString& operator=(const GLString&) = delete;

    void setString(platform::AttributedStringRef string);
    void setString(const std::string& string, const platform::MutableDictionary* attributes);
    void setTextColor(platform::ColorRef color);
    platform::ColorRef textColor() const { return textColor_; }
    void setBoxColor(platform::ColorRef color);
    platform::ColorRef boxColor() const { return boxColor_; }
    void setBorderColor(platform::ColorRef color);
    platform::ColorRef borderColor() const { return borderColor_; }
    void setMargins(platform::Size margins);
    platform::Size marginSize() const { return marginSize_; }
    void setAntialias(bool antialias);
    bool antialias() const { return antialias_; }
    void useStaticFrame(platform::Size frame);
    void useDynamicFrame();
    bool staticFrame() const { return staticFrame_; }
    // The label's size in points, computed from the text and margins (and cached) when dynamic.
    platform::Size frameSize();
    GLuint texName() const { return texName_; }
    platform::Size texSize() const { return texSize_; }
    bool requiresUpdate() const { return requiresUpdate_; }
    platform::AttributedStringRef string() const { return string_; }
    platform::OpenGLContext* context() const { return cgl_ctx_; }

    // Device pixels per point the label is drawn at; a new scale regenerates the texture.
    void setScale(double scale);
    double scale() const { return scale_; }
    // Draws the texture with its top-left corner at point, one texel per unit.
    void drawAtPoint(platform::Point point);
    // Draws the label laid out with its frame's top-left corner at topLeft in points (y down) in
    // a drawing whose units are device pixels: the frame lands within half a pixel of the
    // layout magnified by the scale, and the texture on whole pixels, one texel on each, so that
    // nothing is resampled. At scale 1 it is drawAtPoint(topLeft).
    void drawInLayoutAt(platform::Point topLeft);
    // Draws the texture stretched over bounds.
    void drawWithBounds(platform::Rect bounds);
    void genTexture();
    // Deletes the texture in the current context; does nothing without a texture, a recorded
    // context, or a current context.
    void deleteTexture();

  private:
    GLString() = default;

    platform::OpenGLContext* cgl_ctx_ = nullptr;
    GLuint texName_ = 0;
    platform::Size texSize_;
    platform::AttributedStringRef string_;
    platform::ColorRef textColor_;
    platform::ColorRef boxColor_;
    platform::ColorRef borderColor_;
    bool staticFrame_ = false;
    bool antialias_ = true;
    platform::Size marginSize_;
    platform::Size frameSize_;
    float cRadius_ = 4.0f;
    bool requiresUpdate_ = true;
    double scale_ = 1.0;
    // The rounded outline of the box and the border, and the inset rectangle and radius it was
    // built for.
    std::shared_ptr<platform::BezierPath> boxPath_;
    platform::Rect boxPathRect_;
    float boxPathRadius_ = 0.0f;
};
