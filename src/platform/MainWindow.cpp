// The main window: closing it, its full-screen state, the first-frame hold (the view presents
// once the compositor has first shown the window), the remake after a change of its screen's
// scale (with the Help windows hidden and shown around it), and painting at its own ratio.
#include "platform/MainWindow.h"

#include <qpa/qplatformwindow.h>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/AskedWindowSize.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/Workarounds.h"

namespace platform {

// A size asked for on the command line (-qwindowgeometry, -geometry) is the window's before it is
// first shown: it is kept within the screen the window opens on, as window managers keep it. The
// bound is lifted once the window is shown, for full screen and for larger screens later.
void showWithinScreen(QWidget* window) {
    QSize before = window->maximumSize();
    if (QScreen* screen = window->screen())
        window->setMaximumSize(before.boundedTo(screen->availableGeometry().size()));
    applyAskedWindowSize(window);
    window->show();
    window->setMaximumSize(before);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    app_->windowClosed();
}

void MainWindow::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) app_->windowStateChanged();
}

// Qt 6.4's Wayland platform reuses a free buffer of the size it needs whatever the scale it was
// made at, and paints into it at that scale: after a change of scale at the same size in device
// pixels (a window filling an output) the old buffers would be painted at the old scale. Each
// is set to the window's scale before anything of the window is painted into it.
void MainWindow::paintAtWindowScale() {
    if (!workaroundInForce(Workaround::PaintAtWindowScale)) return;
    QBackingStore* store = backingStore();
    QWindow* w = windowHandle();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!w || !device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    if (image->devicePixelRatio() != w->devicePixelRatio())
        image->setDevicePixelRatio(w->devicePixelRatio());
}

void MainWindow::paintEvent(QPaintEvent*) {
    paintAtWindowScale();
    // The view's area is black, as the view itself is, for the moments the compositor shows
    // the main window before the view's first frame (on Wayland the view is a subsurface with
    // buffers of its own).
    if (QWidget* central = centralWidget()) QPainter(this).fillRect(central->geometry(), Qt::black);
    if (shown_) return;
    paintedSize_ = platformSize();
    if (!painted_) {
        painted_ = true;
        askFrame(false);
        QTimer::singleShot(0, this, [this] {
            if (QWindow* w = windowHandle()) w->installEventFilter(this);
        });
    } else if (frameOnNextPaint_) {
        frameOnNextPaint_ = false;
        askFrame(false);
    }
}

// The size the compositor last configured, as the toolkit has applied it (its platform window's,
// set as it acks the configure, before the window's own geometry follows).
QSize MainWindow::platformSize() const {
    QWindow* w = windowHandle();
    return w && w->handle() ? w->handle()->geometry().size() : QSize();
}

// The compositor's showing of the window is learnt from frame callbacks of the program's own,
// never from the toolkit's update requests: a widget window repaints whole for each of those,
// into a second buffer of its size while the compositor still holds the first. The first rides
// the first paint's commit; each later one the paint at a newly configured size, or a commit of
// the surface as it stands. sway sends the first callback just before the configure that tiles
// the window, in the same burst: each callback is followed by a round trip, after which every
// configure sent with it has been applied.
void MainWindow::askFrame(bool commitNow) {
    frameSize_ = paintedSize_;
    if (frame_.frame(windowHandle(), commitNow, [this] { frameCame(); })) return;
    QTimer::singleShot(0, this, [this] {
        QWindow* w = windowHandle();
        // An X client (of a compositor's Xwayland, where the first frames are held too) has no
        // frame callbacks: the toolkit's second update request after the first paint, which
        // come on its timer once that paint has gone out, stands for the compositor's showing.
        // An X window's repaint takes no buffer of the compositor's.
        if (w && !isWaylandPlatform(QGuiApplication::platformName().toStdString())) {
            countUpdates_ = true;
            w->requestUpdate();
        } else {
            noteShown();
        }
    });
}

void MainWindow::frameCame() {
    ++frames_;
    if (!trip_.roundTrip([this] { QTimer::singleShot(0, this, [this] { settle(); }); })) settle();
}

// Shown once a second callback has come for a commit at the size the window still has.
void MainWindow::settle() {
    if (shown_) return;
    QSize now = platformSize();
    if (frames_ >= 2 && frameSize_ == now)
        noteShown();
    else if (paintedSize_ == now)
        askFrame(true);
    else
        frameOnNextPaint_ = true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == menuBar()) {
        if (e->type() == QEvent::Paint) paintAtWindowScale();
        return QMainWindow::eventFilter(watched, e);
    }
    auto* w = static_cast<QWindow*>(watched);
    if (repaintOnExposure_ && e->type() == QEvent::Expose && w->isExposed()) {
        repaintOnExposure_ = false;
        update();
    }
    if (!painted_ || shown_) return QMainWindow::eventFilter(watched, e);
    if (countUpdates_ && e->type() == QEvent::UpdateRequest) {
        if (++updates_ == 1)
            w->requestUpdate();
        else
            noteShown();
    } else if (e->type() == QEvent::Expose && w->isExposed()) {
        // Exposed again after its first paint: at the size of a configure that followed it
        // (sway's tiling), or after a frame callback that came when Qt 6.4 had stopped waiting
        // for it (a tenth of a second, easily passed on a busy machine).
        QTimer::singleShot(0, this, [this] { noteShown(); });
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::watchScale() {
    if (QWindow* w = windowHandle()) {
        scale_.start(w, [this] { followScreenScale(); });
        scale_.note();
    }
    menuBar()->installEventFilter(this);
}

void MainWindow::watchFocus() {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus == windowHandle())
            QTimer::singleShot(0, this, [this] { repaintDecorations(); });
    });
}

// Qt 6.4 on Wayland paints the title bar it draws only as the main window's buffer is next
// painted, as the window is then: painted while a closing menu still had the keyboard it stays
// grey once the window has it back, as nothing else repaints the window. Setting the title again
// marks the decorations for painting; a pixel of the window repainted paints them.
void MainWindow::repaintDecorations() {
    QWindow* w = windowHandle();
    // Qt's own decorations are what give the window frame margins of its own.
    if (!w || w != QGuiApplication::focusWindow() || w->frameMargins().top() <= 0 ||
        !isWaylandPlatform(QGuiApplication::platformName().toStdString()))
        return;
    w->setTitle(w->title());
    update(0, 0, 1, 1);
}

void MainWindow::noteShown() {
    if (shown_) return;
    shown_ = true;
    frame_.cancel();
    trip_.cancel();
    if (QWindow* w = windowHandle()) w->removeEventFilter(this);
    for (const HiddenWindow& hidden : hiddenWindows_)
        if (hidden.window) {
            hidden.window->setAttribute(Qt::WA_DeleteOnClose, hidden.deleteOnClose);
            hidden.window->show();
        }
    hiddenWindows_.clear();
    if (app_->view) hosting::mainWindowShown(*app_->view);
}

}  // namespace platform
