// Inside the OpenGL view: the Qt objects behind it. Seen only by the platform's own sources.
#pragma once

#include <QPointF>
#include <QSize>
#include <QWindow>
#include <optional>

#include "OpenGLView.h"

class QOpenGLContext;

namespace platform {

class GLWindow : public QWindow {
  public:
    explicit GLWindow(OpenGLView* view);
    // The view is going: from now on the window delivers nothing to it.
    void detach() { view_ = nullptr; }
    // Takes the present size as the one the view knows.
    void noteSize() { lastSize_ = size() * devicePixelRatio(); }

  protected:
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    Point windowLocation(QPointF position) const;
    OpenGLView* view_;
    QSize lastSize_;
};

struct OpenGLContext::Impl {
    QOpenGLContext* context = nullptr;
    GLWindow* window = nullptr;
    bool gone = false;  // the window is closing: no more OpenGL through this context
    int swapInterval = 1;
    uint64_t swapCount = 0;
};

struct OpenGLView::Impl {
    Rect frame;
    std::shared_ptr<PixelFormat> format;
    GLWindow* window = nullptr;
    OpenGLContext::Impl contextImpl;
    std::unique_ptr<OpenGLContext> context;
    bool prepared = false;
    bool needsDisplay = false;
    bool liveResize = false;
    std::optional<Size> boundsOverride;
    void markGone();
};

}  // namespace platform
