// Inside the OpenGL view: the Qt objects behind it, private to OpenGLView.cpp (the application
// reaches the view through OpenGLViewHosting.h).
// The view draws on a native child window with a context of its own that swaps its own
// buffers, on X11 and on Wayland alike (there the window is a subsurface of the main window's).
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QSize>
#include <QWindow>
#include <functional>
#include <optional>

#include "platform/OpenGLView.h"
#include "platform/WheelAcceleration.h"

class QOpenGLContext;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;
class QNativeGestureEvent;

namespace platform {

// A native window with a context of its own, embedded in the main window by a container. It
// hands its pointer, wheel and key events to the view, and its geometry changes as update.
class GLWindow : public QWindow {
  public:
    GLWindow(OpenGLView* view, const QSurfaceFormat& format, bool mapsOnFirstBuffer);
    ~GLWindow() override;
    // The view is going: from now on the window delivers nothing to it.
    void detach() { view_ = nullptr; }
    // The widget that the main window holds as its central widget.
    QWidget* widget(QWidget* parent);
    // Creates the context (with the window's format) and makes it current.
    bool createContext(std::string* error);
    QOpenGLContext* context() const { return context_; }
    void makeCurrent();
    // Hands the finished frame to the window system; returns whether it was presented.
    bool present();
    QSize deviceSize() const { return size() * devicePixelRatio(); }
    // Takes the present geometry as the one the view knows.
    void noteGeometry() { known_ = {deviceSize(), devicePixelRatio()}; }
    // Reads the driver's largest viewport and drawable (context current) and keeps the window,
    // through its container, within them at every scale.
    void boundToDriver();

  protected:
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    // The second press of a double click has already arrived as a press of its own.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // A touchpad's pinch and turn, as Qt's X11 (XInput 2.4) and Wayland (pointer gestures)
    // platforms deliver them; false for the gestures the view has no use for.
    bool nativeGestureEvent(QNativeGestureEvent* e);

  private:
    // A new size or scale reaches the view as one geometry change; the window system confirming
    // the geometry the view already knows is none.
    void geometryMayHaveChanged();
    Point windowLocation(QPointF position) const;
    void applyDriverBound();
    // Clears the alpha channel to opaque: some window systems give a surface alpha bits that
    // were not asked for, and a compositor would show through the clear colour's alpha of 0.
    void makeOpaque();

    OpenGLView* view_;
    QOpenGLContext* context_ = nullptr;
    QWidget* container_ = nullptr;
    int largestDrawable_ = 0;  // device pixels a side; 0 until the driver is asked
    WheelAcceleration wheelAcceleration_;
    struct Geometry {
        QSize size;
        double ratio = 0.0;
        bool operator==(const Geometry& o) const { return size == o.size && ratio == o.ratio; }
    };
    Geometry known_;
    // On Wayland a child window is a subsurface that some compositors (Weston) map, and so
    // expose, only once a buffer is attached to it: until it is first exposed, a frame is
    // swapped every kBootstrapIntervalMs even so.
    static constexpr int kBootstrapIntervalMs = 200;
    bool mapsOnFirstBuffer_;
    bool everExposed_ = false;
    QElapsedTimer bootstrap_;  // since the last frame swapped before the first exposure
};

struct OpenGLContext::Impl {
    GLWindow* surface = nullptr;
    bool gone = false;  // the window is closing: no more OpenGL through this context
    int swapInterval = 1;
    uint64_t swapCount = 0;
    // Called with the finished frame in the back buffer, just before it is presented.
    std::function<void()> beforePresent;
};

struct OpenGLView::Impl {
    Rect frame;
    std::shared_ptr<PixelFormat> format;
    GLWindow* surface = nullptr;
    OpenGLContext::Impl contextImpl;
    std::unique_ptr<OpenGLContext> context;
    bool prepared = false;
    bool needsDisplay = false;
    bool liveResize = false;
    std::optional<Size> boundsOverride;
    void markGone();
};

}  // namespace platform
