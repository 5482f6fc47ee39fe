// The application's ordered start-up on QApplication: the process settled before the toolkit
// opens the display, Qt set up with the program's identity, the description loaded into the
// main window (menus, the view in its container), the window shown and the view prepared, then
// the event loop; and the teardown in the opposite order. Platform failures (no display, no
// suitable OpenGL) end as one line and exit status 1 instead of Qt's abort.
#include "platform/Application.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/ApplicationImpl.h"
#include "platform/AskedWindowSize.h"
#include "platform/DisplayLoss.h"
#include "platform/Drawing.h"
#include "platform/FactsDetection.h"
#include "platform/FontconfigPreload.h"
#include "platform/Log.h"
#include "platform/MainWindow.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/ProcessStart.h"
#include "platform/QtMessages.h"
#include "platform/RendererThreads.h"
#include "platform/ServerDecorations.h"
#include "platform/TerminationSignals.h"
#include "platform/Timer.h"
#include "platform/Workarounds.h"

namespace platform {

namespace {

Application* gShared = nullptr;

// What the process settles before the toolkit opens the display (after what startProcess
// settles): writes to a connection that died failing instead of killing the process with
// SIGPIPE (the toolkit then sees the broken connection and says so), and Xlib's fatal I/O errors
// reported as ours.
void prepareForTheDisplay() {
    signal(SIGPIPE, SIG_IGN);
    watchDisplayLoss();
    routeWaylandLogThroughQt();
    routeGLibLogThroughDisplayLoss();
}

}  // namespace

Application::Application() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

void Application::Impl::windowClosed() {
    closed = true;
    // Nothing draws once the window is going: the timers stop and the view's context is
    // retired before Qt takes the native window away.
    RunLoop::currentRunLoop()->invalidateAllTimers();
    if (view) hosting::retire(*view);
    if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(self))
        QCoreApplication::quit();
}

Application* Application::sharedApplication() {
    return gShared;
}

Application* Application::initialize(int& argc, char** argv, std::string* error,
                                     const Identity& identity) {
    if (gShared) return gShared;
    startProcess(identity.name, argc, argv);
    const char* platform = chosenPlatform(argc, argv);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    prepareForTheDisplay();
    if (!platform && !(display && *display) && !(wayland && *wayland)) {
        if (error) *error = "no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    askServerDecorations();
    startFontconfigPreload();
    installQtMessageHandler();
    HoldQtMessages hold;
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    auto* app = new Application;
    app->impl_->identity = identity;
    noteAskedWindowSize(argc, argv);
    app->impl_->qapp = new QApplication(argc, argv);
    // The compositor has answered on both connections by the time Qt's own first round trip is
    // over; Qt reads the answer as it makes its first window.
    takeServerDecorationsAnswer();
    if (workaroundInForce(Workaround::RendererThreads)) chooseRendererThreads();
    // Qt's X11 platform has put an I/O error handler of its own in place of ours.
    watchDisplayLoss();
    watchConnectionFromItsOwnThread();
    checkDisplayConnection();
    detectToolkitFacts();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(programName()));
    if (!identity.displayName.empty())
        QApplication::setApplicationDisplayName(QString::fromStdString(identity.displayName));
    // Wayland compositors find the icon and name by this, the app id.
    if (!identity.desktopFileName.empty())
        QApplication::setDesktopFileName(QString::fromStdString(identity.desktopFileName));
    if (!identity.iconPNG.empty()) {
        QImage icon =
            QImage::fromData(identity.iconPNG.data(), int(identity.iconPNG.size()), "PNG");
        if (!icon.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    gShared = app;
    return app;
}

bool Application::load(const Description& d, std::string* error) {
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    Impl* p = impl_.get();
    HoldQtMessages hold;
    finishFontconfigPreload();
    // The view's fonts, made as it is prepared, are first drawn with once the event loop runs.
    struct BackgroundFonts {
        BackgroundFonts() { resolveFontsInBackground(true); }
        ~BackgroundFonts() { resolveFontsInBackground(false); }
    } backgroundFonts;
    if (d.makeDelegate) p->delegate = d.makeDelegate();
    p->window = new MainWindow(p);
    p->window->setWindowTitle(QString::fromStdString(d.windowTitle));
    p->controls = d.controls;

    p->loadMenus(d);

    if (!d.makeView) return fail("the window description has no view");
    p->view = d.makeView(d.windowFrame);
    if (!p->view) return fail("cannot create the view: no pixel format");

    for (const Impl::LoadedItem& loaded : p->items)
        if (!loaded.outlet.empty() && !p->view->connectOutlet(loaded.outlet, loaded.item.get()))
            return fail("the view has no outlet named " + loaded.outlet);

    QWidget* container = hosting::container(*p->view, p->window);
    container->setMinimumSize(1, 1);
    p->window->setCentralWidget(container);
    p->container = container;
    int menuHeight = p->window->menuBar()->sizeHint().height();
    p->window->resize(static_cast<int>(d.windowFrame.size.width),
                      static_cast<int>(d.windowFrame.size.height) + menuHeight);

    if (p->delegate) p->delegate->awakeFromNib();
    p->view->awakeFromNib();

    checkDisplayConnection();
    showWithinScreen(p->window);
    p->window->watchScale();
    if (workaroundInForce(Workaround::RepaintDecorationsOnFocus)) p->window->watchFocus();
    if (workaroundInForce(Workaround::ActivateMainWindow)) p->window->activateWindow();
    container->setFocus();
    std::string prepareError;
    if (!p->view->prepareIfNeeded(&prepareError)) return fail(prepareError);
    // Mesa has read its thread count with the view's context, and Qt whether it may draw
    // decorations with the first window: the programs the process starts inherit neither.
    forgetRendererThreads();
    forgetServerDecorationsChoice();
    return true;
}

int Application::run() {
    // Only from the event loop: a signal noted during start-up ends the program once it runs.
    watchTerminationSignals();
    return QApplication::exec();
}

int Application::main(int argc, char** argv, const Description& description) {
    std::string error;
    Application* app = initialize(argc, argv, &error, description.identity);
    if (!app) reportFatalFailure(error);
    if (!app->load(description, &error)) {
        checkDisplayConnection();
        reportFatalFailure(error);
    }
    // Start-up has succeeded: what Qt said meanwhile is said now, as it would have been.
    releaseHeldQtMessages();
    warnIfNoFonts();
    int status = app->run();
    app->unload();
    return status;
}

void Application::terminate() {
    if (impl_->window && !impl_->closed)
        impl_->window->close();
    else
        QCoreApplication::quit();
}

OpenGLView* Application::view() const {
    return impl_->view.get();
}

const Identity& Application::identity() const {
    return impl_->identity;
}

void Application::unload() {
    Impl* p = impl_.get();
    RunLoop::currentRunLoop()->invalidateAllTimers();
    if (p->view) {
        // The view's labels delete their textures in the view's own context.
        hosting::makeCurrentForTeardown(*p->view);
        p->view.reset();
    }
    delete p->window;
    p->window = nullptr;
    p->container = nullptr;
    p->items.clear();
    p->delegate.reset();
    p->closed = false;
}

}  // namespace platform
