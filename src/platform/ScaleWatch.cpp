// Watches a window's screen for a change of scale the window did not follow.
#include "platform/ScaleWatch.h"

#include <QScreen>
#include <QWindow>

namespace platform {

// Queued connections report screen moves and geometry changes to one callback, while note() and
// stale() compare pixel ratios on request. The calls go start(), then note(), which does nothing
// without a window, then stale(), which is false until a ratio is noted.
ScaleWatch::~ScaleWatch() {
    QObject::disconnect(screenChange_);
    QObject::disconnect(geometryChange_);
}

void ScaleWatch::start(QWindow* window, std::function<void()> changed) {
    window_ = window;
    changed_ = std::move(changed);
    watch(window->screen());
    screenChange_ = QObject::connect(
        window, &QWindow::screenChanged, window,
        [this](QScreen* now) {
            watch(now);
            if (changed_) changed_();
        },
        Qt::QueuedConnection);
}

void ScaleWatch::watch(QScreen* screen) {
    // Dropping the previous screen's connection first keeps a screen the window has left from
    // reporting.
    QObject::disconnect(geometryChange_);
    if (screen)
        geometryChange_ = QObject::connect(
            screen, &QScreen::geometryChanged, window_,
            [this] {
                if (changed_) changed_();
            },
            Qt::QueuedConnection);
}

void ScaleWatch::note() {
    if (!window_) return;
    QScreen* screen = window_->screen();
    screen_ = screen ? screen->devicePixelRatio() : 0.0;
    windowRatio_ = window_->devicePixelRatio();
}

bool ScaleWatch::stale() const {
    QScreen* now = window_ ? window_->screen() : nullptr;
    // With 1 noted for both, a screen now at 2 is stale while the window still says 1.
    return now && window_->handle() && screen_ != 0.0 && now->devicePixelRatio() != screen_ &&
           window_->devicePixelRatio() == windowRatio_;
}

}  // namespace platform
