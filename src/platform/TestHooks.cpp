// The application's hooks for tests: its menu items by title, triggered as a click would; its
// full-screen state; running the loop for a while; a size for the view, waited for; the view's
// first exposure, waited for.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QThread>

#include "platform/ApplicationImpl.h"
#include "platform/MainWindow.h"
#include "platform/OpenGLViewHosting.h"

namespace platform {

MenuItem* Application::menuItem(const std::string& title) const {
    for (const Impl::LoadedItem& loaded : impl_->items)
        if (loaded.title == title) return loaded.item.get();
    return nullptr;
}

bool Application::isFullScreen() const {
    return impl_->window && impl_->window->isFullScreen();
}

void Application::activateMenuItem(const std::string& title) {
    for (const Impl::LoadedItem& loaded : impl_->items)
        if (loaded.title == title) loaded.action->trigger();
}

void Application::processEvents(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        if (milliseconds > 0) QThread::usleep(500);
    } while (clock.elapsed() < milliseconds);
}

bool Application::setContentSize(Size size, int timeout) {
    if (!impl_->window || !impl_->view) return false;
    int menuHeight = impl_->window->menuBar()->height();
    impl_->window->resize(static_cast<int>(size.width), static_cast<int>(size.height) + menuHeight);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        processEvents(0);
        if (hosting::hasSize(*impl_->view, static_cast<int>(size.width),
                             static_cast<int>(size.height)))
            return true;
        // The menu bar may wrap or change its height with the width: correct for it.
        int now = impl_->window->menuBar()->height();
        if (now != menuHeight) {
            menuHeight = now;
            impl_->window->resize(static_cast<int>(size.width),
                                  static_cast<int>(size.height) + menuHeight);
        }
        QThread::usleep(1000);
    }
    return false;
}

bool Application::waitForExposed(int timeout) {
    if (!impl_->view) return false;
    QElapsedTimer clock;
    clock.start();
    while (!hosting::isExposed(*impl_->view) && clock.elapsed() < timeout) {
        processEvents(0);
        QThread::usleep(1000);
    }
    processEvents(0);
    return hosting::isExposed(*impl_->view);
}

}  // namespace platform
