// The view's window: a native child window with a context of its own, embedded in the main
// window by a container, that swaps its own buffers (on Wayland a subsurface of the main
// window's). Its pieces live in GLWindow.cpp (context, geometry, scale), GLWindowInput.cpp (the
// view's input) and Presentation.cpp (when and how a frame is presented). Private to the
// platform's sources.
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWindow>
#include <string>

#include "platform/FractionalScale.h"
#include "platform/FramePacing.h"
#include "platform/OpenGLView.h"
#include "platform/ScaleWatch.h"
#include "platform/WheelAcceleration.h"

class QOpenGLContext;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;
class QNativeGestureEvent;
class QPlatformSurfaceEvent;
struct wl_surface;

namespace platform {

// A native window with a context of its own, embedded in the main window by a container. It
// hands its pointer, wheel and key events to the view, and its geometry changes as update. It
// never takes the keyboard itself: the keys reach the view through its container (on Weston the
// pointer too).
class GLWindow : public QWindow {
  public:
    GLWindow(OpenGLView* view, const QSurfaceFormat& format);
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
    // The view wants a frame: a display pass at the display's pace (see FramePacing.h).
    void requestFrame();
    // The pixels a frame is drawn at, and their ratio to the window's size: Qt's whole scale, or
    // the compositor's fractional one where the view draws at it (fractional-scale-viewport).
    QSize deviceSize() const;
    double ratio() const;
    // The pixels of the buffer Qt gives the window, at Qt's own scale.
    QSize bufferSize() const { return size() * devicePixelRatio(); }
    // Takes the present geometry as the one the view knows.
    void noteGeometry() { known_ = {deviceSize(), ratio()}; }
    // The compositor has shown the main window (for the first time, or since it was made anew).
    void noteMainWindowShown();
    // The main window's native window is made anew: frames wait until it is shown again.
    void noteMainWindowRemade();
    // The swap interval through the window's surface format: Qt applies a native window's
    // format's interval as a context is made current on it (GLX or EGL alike), so a native
    // window that exists already is made anew with it (the context stays).
    void setSwapInterval(int interval);
    // Reads the driver's largest viewport and drawable (context current) and keeps the window,
    // through its container, within them at every scale.
    void boundToDriver();
    // A new size or scale reaches the view as one geometry change; the window system confirming
    // the geometry the view already knows is none.
    void geometryMayHaveChanged();
    // Whether its screen's scale changed since last seen and its own did not.
    bool staleScale() const;
    // Makes the window anew when its scale is stale, unless the main window's is stale too
    // (made anew, it makes this one anew with it).
    void followScreenScale();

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
    // The pointer's events that come to the container (pointer-through-main-window) handed to
    // the view as this window's own; false for the others.
    bool pointerFromContainer(QEvent* e);
    // Gives the window's present surface an empty input region, once for each surface; it takes
    // effect with the frame's commit.
    void leavePointerToMainWindow();

  private:
    Point windowLocation(QPointF position) const;
    void applyDriverBound();
    // Clears the alpha channel to opaque (opaque-alpha-fill), and with black the colour to black
    // too (replace-stale-back-buffer).
    void clearOpaque(bool black);
    // Whether the frame just drawn went into a back buffer of another size than the window's.
    bool drawnAtAnotherSize() const;
    // Makes the native window anew in the state it had; the context leaves it and comes back.
    void remakeNativeWindow();
    // Whether the main window's own scale is behind its screen's.
    bool mainWindowStale() const;
    // The native window is going or made anew: the context leaves it and comes back.
    void surfaceEvent(QPlatformSurfaceEvent* e);
    // Watches the exposure of the window it is embedded in (expose-view-with-main-window).
    void watchParent();
    // The main window is exposed again: this window, still unexposed to Qt though its native
    // window is exposed, is told so.
    void exposeWithParent();

    OpenGLView* view_;
    QOpenGLContext* context_ = nullptr;
    int largestDrawable_ = 0;  // device pixels a side; 0 until the driver is asked
    WheelAcceleration wheelAcceleration_;
    struct Geometry {
        QSize size;
        double ratio = 0.0;
        bool operator==(const Geometry& o) const { return size == o.size && ratio == o.ratio; }
    };
    Geometry known_;
    // The presentation's workarounds in force (Workarounds.h), known once the context exists.
    struct PresentationPolicy {
        bool holdFirstFrames = false, presentBeforeExposure = false, opaqueAlphaFill = false,
             replaceStaleBackBuffer = false;
    };
    PresentationPolicy policy_;
    // Until it is first exposed, a frame is presented every kBootstrapIntervalMs where the
    // window system asks for it (present-before-exposure).
    static constexpr int kBootstrapIntervalMs = 200;
    bool everExposed_ = false;
    bool mainWindowShown_ = false;
    QPointer<QWindow> watchedParent_;  // the parent window whose exposure is watched
    // The first frame after the hold is followed by a commit of the main window's surface.
    bool commitMainWindowAfterSwap_ = false;
    // A press that closed a menu: it and its drag and release are not the view's.
    bool pressClosedMenu_ = false;
    QElapsedTimer bootstrap_;  // since the last frame swapped before the first exposure
    ScaleWatch scaleWatch_;
    FractionalScale fractional_;
    bool followsFractionalScale_ = false;
    // The window's surface takes no pointer input: the pointer's events come through the
    // container (pointer-through-main-window).
    bool pointerThroughContainer_ = false;
    wl_surface* noPointerSurface_ = nullptr;  // the surface last given the empty input region
    bool restoreCurrent_ = false;             // the context was current when the native window went
    QPointer<QWidget> container_;             // the widget that embeds the window, once made
    // Wayland compositors pace Qt's update requests by their frame callbacks; elsewhere Qt
    // delays each by 5 ms and then draws whatever the display can show.
    bool compositorPaces_ = false;
    FramePacer pacer_{[this] {
        if (view_) view_->displayIfNeeded();
    }};
};

}  // namespace platform
