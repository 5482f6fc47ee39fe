// Inside the OpenGL view: the Qt objects behind it. Seen only by the platform's own sources.
// The view draws on a native child window with a context of its own that swaps its own
// buffers, on X11 and on Wayland alike (there the window is a subsurface of the main window's).
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QSize>
#include <QWindow>
#include <optional>

#include "OpenGLView.h"
#include "WheelAcceleration.h"

class QOpenGLContext;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace platform {

// What the view needs of the surface it draws on, and what every such surface does for it: the
// translation of Qt's input events and the detection of geometry changes. GLWindow is the one
// surface today; the interface keeps the view base independent of how a surface presents.
class ViewSurface {
  public:
    explicit ViewSurface(OpenGLView* view) : view_(view) {}
    virtual ~ViewSurface() = default;
    // The view is going: from now on the surface delivers nothing to it.
    void detach() { view_ = nullptr; }

    // The widget that the main window holds as its central widget.
    virtual QWidget* widget(QWidget* parent) = 0;
    // Creates the context (with the surface's format) and makes it current.
    virtual bool createContext(std::string* error) = 0;
    virtual QOpenGLContext* context() const = 0;
    virtual void makeCurrent() = 0;
    // Hands the finished frame to the window system; returns whether it was presented.
    virtual bool present() = 0;
    virtual bool isExposed() const = 0;
    virtual void requestUpdate() = 0;
    virtual void requestActivate() = 0;
    // The size in the window system's logical pixels, and the device pixels per logical pixel.
    virtual QSize logicalSize() const = 0;
    virtual double devicePixelRatio() const = 0;
    QSize deviceSize() const { return logicalSize() * devicePixelRatio(); }
    // Takes the present geometry as the one the view knows.
    void noteGeometry() { known_ = {deviceSize(), devicePixelRatio()}; }

  protected:
    // A new size or scale reaches the view as one geometry change; the window system confirming
    // the geometry the view already knows is none.
    void geometryMayHaveChanged();
    void exposed();
    void mousePress(QMouseEvent* e);
    void mouseRelease(QMouseEvent* e);
    void mouseMove(QMouseEvent* e);
    void wheel(QWheelEvent* e);
    void keyPress(QKeyEvent* e);
    void focusChanged(bool in);

    OpenGLView* view_;

  private:
    Point windowLocation(QPointF position) const;
    WheelAcceleration wheelAcceleration_;
    struct Geometry {
        QSize size;
        double ratio = 0.0;
        bool operator==(const Geometry& o) const { return size == o.size && ratio == o.ratio; }
    };
    Geometry known_;
};

// A Qt window or widget that hands its pointer, wheel and key events to the view.
template <class Base>
class EventSurface : public Base, public ViewSurface {
  public:
    explicit EventSurface(OpenGLView* view) : ViewSurface(view) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override { mousePress(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouseRelease(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouseMove(e); }
    // The second press of a double click has already arrived as a press of its own.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent* e) override { wheel(e); }
    void keyPressEvent(QKeyEvent* e) override { keyPress(e); }
};

// A native window with a context of its own, embedded in the main window by a container.
class GLWindow : public EventSurface<QWindow> {
  public:
    GLWindow(OpenGLView* view, const QSurfaceFormat& format, bool mapsOnFirstBuffer);
    ~GLWindow() override;
    QWidget* widget(QWidget* parent) override;
    bool createContext(std::string* error) override;
    QOpenGLContext* context() const override { return context_; }
    void makeCurrent() override;
    bool present() override;
    bool isExposed() const override { return QWindow::isExposed(); }
    void requestUpdate() override { QWindow::requestUpdate(); }
    void requestActivate() override { QWindow::requestActivate(); }
    QSize logicalSize() const override { return size(); }
    double devicePixelRatio() const override { return QWindow::devicePixelRatio(); }

  protected:
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Clears the alpha channel to opaque: some window systems give a surface alpha bits that
    // were not asked for, and a compositor would show through the clear colour's alpha of 0.
    void makeOpaque();
    QOpenGLContext* context_ = nullptr;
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
