// The OpenGL view base, its pixel format and its context, on a native window of its own.
// One context per view. The base guarantees: prepareOpenGL runs once, with the context current,
// before any frame can be drawn (the view is prepared when its window is set up, before the event
// loop runs); update follows every geometry change, a change of scale alone included; bounds are
// in device pixels; display requests coalesce into at most one drawRect per display pass;
// flushBuffer swaps when the window is exposed and only flushes otherwise (on Wayland, before
// the first exposure, it swaps now and then so that the compositor maps the window); after the
// window is gone no OpenGL call is made through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

namespace platform {

// Pixel-format attribute values, as the window system numbers them.
constexpr uint32_t OpenGLPFAWindow = 80;
constexpr uint32_t OpenGLPFADoubleBuffer = 5;
constexpr uint32_t OpenGLPFADepthSize = 12;

class PixelFormat {
  public:
    // Reads a 0-terminated attribute list. Gives none for an attribute it does not know.
    static std::shared_ptr<PixelFormat> initWithAttributes(const uint32_t* attributes);
    bool doubleBuffer() const { return doubleBuffer_; }
    int depthSize() const { return depthSize_; }
    bool window() const { return window_; }

  private:
    bool window_ = false, doubleBuffer_ = false;
    int depthSize_ = 0;
};

// Context parameters for setValues.
enum class OpenGLContextParameter { SwapInterval };

class OpenGLView;

class OpenGLContext {
  public:
    struct Impl;
    explicit OpenGLContext(Impl* impl) : impl_(impl) {}
    void makeCurrentContext();
    // Presents the back buffer (a swap), opaque; only flushes while the window is not exposed.
    void flushBuffer();
    void setValues(const int* values, OpenGLContextParameter parameter);
    // Device pixels per logical pixel of the surface the context draws on (1 without one).
    double backingScaleFactor() const;
    // The context current on this thread, or none.
    static OpenGLContext* currentContext();
    // Leaves no context current (tests use it to exercise the no-context paths).
    static void clearCurrentContext();
    int swapInterval() const;
    // How many buffer swaps have been made.
    uint64_t swapCount() const;

  private:
    Impl* impl_;
};

class OpenGLView : public Object {
  public:
    OpenGLView();
    ~OpenGLView() override;
    OpenGLView(const OpenGLView&) = delete;
    OpenGLView& operator=(const OpenGLView&) = delete;

    // Sets the frame and the pixel format; gives this view, or none without a format.
    OpenGLView* initWithFrame(Rect frame, std::shared_ptr<PixelFormat> format);
    OpenGLContext* openGLContext();
    // The geometry-change hook; overrides hand on to this one.
    virtual void update();
    // The view's own rectangle: origin (0, 0), size in device pixels.
    Rect bounds() const;
    // Device pixels per logical pixel (point): 1 at scale 1, 2 on a doubled display, 1.25 or
    // 1.5 at fractional scales. Pointer locations are in points.
    double backingScaleFactor() const;
    // There is no live resize on this window system: resizes arrive as single geometry changes,
    // each redrawn and presented. Tests can switch the answer to exercise the live-resize paths.
    bool inLiveResize() const;
    void setInLiveResizeForTesting(bool inLiveResize);
    // Makes bounds report this size instead of the window's (sizes no window can take, such as
    // 0 x 0); nullopt returns to the window's size.
    void setBoundsSizeForTesting(std::optional<Size> size);
    // Marks the view for drawing at the next display pass.
    void setNeedsDisplay(bool flag);
    bool needsDisplay() const;
    // Converts a point from the window's coordinates (fromView none) or another view's.
    Point convertPoint(Point point, const OpenGLView* fromView) const;

    // Hooks.
    virtual void prepareOpenGL() {}
    virtual void drawRect(Rect) {}
    virtual void mouseDown(Event*) {}
    virtual void mouseUp(Event*) {}
    virtual void mouseDragged(Event*) {}
    virtual void rightMouseDown(Event*) {}
    virtual void rightMouseUp(Event*) {}
    virtual void rightMouseDragged(Event*) {}
    virtual void otherMouseDown(Event*) {}
    virtual void otherMouseUp(Event*) {}
    virtual void otherMouseDragged(Event*) {}
    virtual void scrollWheel(Event*) {}
    virtual void keyDown(Event*) {}
    // Touchpad gestures: a pinch magnifies, two fingers turning rotate; each gesture's steps come
    // between a begin and an end.
    virtual void beginGestureWithEvent(Event*) {}
    virtual void magnifyWithEvent(Event*) {}
    virtual void rotateWithEvent(Event*) {}
    virtual void endGestureWithEvent(Event*) {}
    virtual bool acceptsFirstResponder() { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Sends an event to the handler its type names.
    void dispatchEvent(Event* event);
    // Draws now if the view is marked for drawing: the display pass.
    void displayIfNeeded();
    // Creates the window's surface and context and runs prepareOpenGL, once; false with one line
    // on the log's stream when no context with the pixel format can be had.
    bool prepareIfNeeded(std::string* error);
    bool isPrepared() const;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
