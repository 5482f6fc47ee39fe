// The remake at a new scale (remake-at-new-scale, with keep-help-windows-across-remake; see
// ScaleWatch.h and WORKAROUNDS.md): the main window, and the view's window with it or by itself,
// made anew when its screen's scale changed and its own did not, as at a fresh start.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include "platform/GLWindow.h"
#include "platform/MainWindow.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/Workarounds.h"

namespace platform {

// The menu bar, and every buffer of the window, at the new scale as at a fresh start (see
// ScaleWatch.h): the window is unmapped and mapped again in the state it had, so that the
// compositor shows its background there for a frame or two, and the view, made anew with it,
// holds its frames until the compositor shows the new window, as at the start.
void MainWindow::followScreenScale() {
    QWindow* w = windowHandle();
    if (!w || app_->closed) return;
    bool stale = scale_.stale() && workaroundInForce(Workaround::RemakeAtNewScale);
    scale_.note();
    if (!stale) return;
    if (app_->view) hosting::mainWindowRemade(*app_->view);
    painted_ = shown_ = frameOnNextPaint_ = false;
    frames_ = 0;
    frame_.cancel();
    trip_.cancel();
    Qt::WindowStates states = windowState();
    closeMenus();
    // The Help menu's windows would close with the main window: they are hidden first and come
    // back, made anew at the new scale too, once the compositor shows the new main window (their
    // parent; shown before, Qt takes them down again at once).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (workaroundInForce(Workaround::KeepHelpWindowsAcrossRemake) && top != this &&
            top->parentWidget() == this && top->isVisible()) {
            // Qt closes them as it takes the main window's native window down.
            hiddenWindows_.push_back({top, top->testAttribute(Qt::WA_DeleteOnClose)});
            top->setAttribute(Qt::WA_DeleteOnClose, false);
            top->hide();
            if (QWindow* handle = top->windowHandle()) handle->destroy();
        }
    hide();
    w->destroy();
    // Painted whole at its first exposure: Qt would show the buffer it last drew, at the old
    // scale, as the new window's first picture.
    repaintOnExposure_ = true;
    w->installEventFilter(this);
    setWindowState(states);
    show();
    scale_.note();
    app_->giveKeysToView();
}

bool GLWindow::staleScale() const {
    return scaleWatch_.stale() && workaroundInForce(Workaround::RemakeAtNewScale);
}

bool GLWindow::mainWindowStale() const {
    QWidget* top = container_ ? container_->window() : nullptr;
    QWindow* main = top ? top->windowHandle() : nullptr;
    return workaroundInForce(Workaround::RemakeAtNewScale) && main && main != this &&
           main->handle() && main->screen() &&
           main->devicePixelRatio() != main->screen()->devicePixelRatio();
}

// The context, and so every texture, stays while the window is made anew.
void GLWindow::followScreenScale() {
    if (!handle() || !screen()) return;
    bool stale = staleScale();
    // The main window made anew makes this one anew with it.
    if (stale && mainWindowStale()) return;
    scaleWatch_.note();
    if (!stale) {
        // A window that followed by itself may say so by no event of its own.
        geometryMayHaveChanged();
        return;
    }
    remakeNativeWindow();
    geometryMayHaveChanged();
}

}  // namespace platform
