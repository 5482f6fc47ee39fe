// The view's window as the view's input: Qt's pointer, wheel, key and gesture events handed to
// the view (translated by InputTranslation.h), the keys that reach it through its container (and
// on Weston the pointer too, its surface taking none), and a press that only closes an open menu.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "platform/CompositorCallback.h"
#include "platform/GLWindow.h"
#include "platform/InputTranslation.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/Workarounds.h"

namespace platform {

Point GLWindow::windowLocation(QPointF position) const {
    return windowLocationOf(position, height());
}

void GLWindow::mousePressEvent(QMouseEvent* e) {
    if (!view_) return;
    // With a menu open, a press outside it closes the menu and does nothing else. X11's pointer
    // grab gives such a press to the menu itself; a Wayland popup's grab leaves presses on the
    // program's own surfaces, the view's among them, to the program.
    if (workaroundInForce(Workaround::PressOnlyClosesMenu) && (pressClosedMenu_ || closeMenus())) {
        pressClosedMenu_ = true;
        return;
    }
    Event event = Event::mouseEvent(mouseDownTypeOf(e->button()), windowLocation(e->position()),
                                    modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (!view_) return;
    if (pressClosedMenu_) {
        if (e->buttons() == Qt::NoButton) pressClosedMenu_ = false;
        return;
    }
    Event event = Event::mouseEvent(mouseUpTypeOf(e->button()), windowLocation(e->position()),
                                    modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseMoveEvent(QMouseEvent* e) {
    Qt::MouseButtons buttons = e->buttons();
    if (!view_ || buttons == Qt::NoButton || pressClosedMenu_) return;
    Event event = Event::mouseEvent(mouseDraggedTypeOf(buttons), windowLocation(e->position()),
                                    modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::wheelEvent(QWheelEvent* e) {
    if (!view_) return;
    QPointF notches = wheelNotchesOf(e->angleDelta());
    // Whole notches of a wheel grow with the speed of scrolling; touchpads and fine wheels are
    // left as their drivers shaped them.
    if (isWholeNotchWheel(e->angleDelta(), e->phase(), e->pixelDelta())) {
        double along = notches.y() != 0.0 ? notches.y() : notches.x();
        double accelerated = wheelAcceleration_.accelerate(along, e->timestamp() / 1000.0);
        if (along != 0.0) notches *= accelerated / along;
    }
    Event event =
        Event::scrollEvent(static_cast<float>(notches.x()), static_cast<float>(notches.y()), 0.0f,
                           windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::keyPressEvent(QKeyEvent* e) {
    if (!view_) return;
    // Each press, an auto-repeated one too, is one event for the view.
    Event event = Event::keyEvent(e->text().toStdU16String(), modifierFlagsOf(e->modifiers()),
                                  keyCodeOf(e->key()));
    view_->dispatchEvent(&event);
}

bool GLWindow::nativeGestureEvent(QNativeGestureEvent* e) {
    if (!view_) return false;
    std::optional<GestureTranslation> gesture = gestureOf(e->gestureType(), e->value());
    if (!gesture) return false;
    Event event = Event::gestureEvent(gesture->type, gesture->value, windowLocation(e->position()),
                                      modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
    return true;
}

void GLWindow::leavePointerToMainWindow() {
    wl_surface* surface = waylandSurfaceOf(this);
    if (surface && surface != noPointerSurface_ && takeNoPointerInput(this))
        noPointerSurface_ = surface;
}

bool GLWindow::pointerFromContainer(QEvent* e) {
    // The window fills its container: the container's positions are the window's.
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A widget gets the second press of a double click as the double click alone.
            mousePressEvent(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::Wheel:
            wheelEvent(static_cast<QWheelEvent*>(e));
            return true;
        case QEvent::NativeGesture:
            return nativeGestureEvent(static_cast<QNativeGestureEvent*>(e));
        case QEvent::ContextMenu:
            // A right press in the view pans; it opens no menu here either.
            return true;
        default:
            return false;
    }
}

bool GLWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == watchedParent_) {
        if (e->type() == QEvent::Expose) exposeWithParent();
        return QWindow::eventFilter(watched, e);
    }
    if (pointerThroughContainer_ && pointerFromContainer(e)) return true;
    switch (e->type()) {
        case QEvent::KeyPress:
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::FocusIn:
            // The container would pass the focus on to this window, which refuses it.
            if (view_) view_->becomeFirstResponder();
            return true;
        case QEvent::FocusOut:
            if (view_) view_->resignFirstResponder();
            break;
        default:
            break;
    }
    return QWindow::eventFilter(watched, e);
}

}  // namespace platform
