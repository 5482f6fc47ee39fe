// Watches a window's screen for a change of scale the window did not follow.
#include "platform/ScaleWatch.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "platform/WaylandOutputs.h"
#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

// One connection for every watch in the process. A watch begins as its window is made, on the
// way to the first frame: nothing waits for the compositor's answer, which the event loop reads.
std::shared_ptr<WaylandOutputs> sharedOutputs() {
    // Held weakly, so the watches own the connection: it goes with the last of them, and a later
    // watch makes a new one. A failed connect is not kept, so the next watch tries again.
    static std::weak_ptr<WaylandOutputs> shared;
    std::shared_ptr<WaylandOutputs> outputs = shared.lock();
    if (!outputs) {
        outputs = std::make_shared<WaylandOutputs>();
        if (!outputs->connect(false)) return nullptr;
        shared = outputs;
    }
    return outputs;
}

}  // namespace

// The connections have the window as context, not the watch, and their lambdas hold this: left
// connected, they could call a destroyed watch while the window lives on.
ScaleWatch::~ScaleWatch() {
    QObject::disconnect(screenChange_);
    QObject::disconnect(geometryChange_);
    QObject::disconnect(loopPass_);
    if (outputs_) outputs_->forget(listener_);
}

void ScaleWatch::start(QWindow* window, std::function<void()> changed) {
    window_ = window;
    changed_ = std::move(changed);
    if (isWaylandPlatform(QGuiApplication::platformName().toStdString())) {
        // Set before any call of watch(), which follows the screen's geometry only while there is
        // no outputs_.
        outputs_ = sharedOutputs();
        if (outputs_) listener_ = outputs_->listen([this] { compositorScaleChanged(); });
    } else {
        watch(window->screen());
    }
    screenChange_ = QObject::connect(
        window, &QWindow::screenChanged, window,
        [this](QScreen* now) {
            watch(now);
            if (changed_) changed_();
        },
        Qt::QueuedConnection);
}

void ScaleWatch::watch(QScreen* screen) {
    QObject::disconnect(geometryChange_);
    if (screen && !outputs_)
        geometryChange_ = QObject::connect(
            screen, &QScreen::geometryChanged, window_,
            [this] {
                if (changed_) changed_();
            },
            Qt::QueuedConnection);
}

void ScaleWatch::compositorScaleChanged() {
    checkScreen();
    // Until Qt's screen differs from the noted ratio, it is asked again each time the event loop
    // is about to block; a second announcement meanwhile adds no second connection.
    if (!loopPass_ && window_)
        loopPass_ = QObject::connect(QThread::currentThread()->eventDispatcher(),
                                     &QAbstractEventDispatcher::aboutToBlock, window_,
                                     [this] { checkScreen(); });
}

void ScaleWatch::checkScreen() {
    QScreen* screen = window_ ? window_->screen() : nullptr;
    if (!screen || screen->devicePixelRatio() == screen_) return;
    QObject::disconnect(loopPass_);
    loopPass_ = {};
    if (changed_) changed_();
}

void ScaleWatch::note() {
    if (!window_) return;
    QScreen* screen = window_->screen();
    // Without a screen the 0.0 keeps stale() false until a later note finds one.
    screen_ = screen ? screen->devicePixelRatio() : 0.0;
    windowRatio_ = window_->devicePixelRatio();
}

// Noted at 1.0 and 1.0, a screen now at 2.0 is stale while the window still says 1.0, but not once
// the window says 2.0 too.
bool ScaleWatch::stale() const {
    QScreen* now = window_ ? window_->screen() : nullptr;
    return now && window_->handle() && screen_ != 0.0 && now->devicePixelRatio() != screen_ &&
           window_->devicePixelRatio() == windowRatio_;
}

}  // namespace platform
