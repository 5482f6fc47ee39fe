// The application on QApplication: loads the window and menu description into a QMainWindow
// whose central widget embeds the view's window, sends menu actions to the view by name, asks
// the delegate when the last window has closed, and turns the platform's failures (no display,
// no suitable OpenGL) into one line and exit status 1 instead of Qt's abort.
#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OpenGLViewImpl.h"
#include "Timer.h"

namespace platform {

bool Object::tryToPerform(std::string_view, Object*) {
    return false;
}
bool Object::connectOutlet(std::string_view, MenuItem*) {
    return false;
}

struct MenuItem::Impl {
    QAction* action = nullptr;
};

void MenuItem::setState(int state) {
    impl_->action->setChecked(state == OnState);
}
int MenuItem::state() const {
    return impl_->action->isChecked() ? OnState : OffState;
}

namespace {

// While the application is being set up, Qt's complaints are held back; a fatal one (the
// display cannot be opened, no platform plugin) becomes our one line and exit status 1.
bool gSettingUp = false;
QtMessageHandler gDefaultHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        if (gSettingUp)
            std::fprintf(stderr, "orbitra: cannot open the display%s%s\n",
                         display && *display ? " " : "", display && *display ? display : "");
        else
            std::fprintf(stderr, "orbitra: %s\n",
                         message.section('\n', 0, 0).toLocal8Bit().constData());
        std::fflush(stderr);
        _exit(1);
    }
    if (gSettingUp) return;
    if (gDefaultHandler) gDefaultHandler(type, context, message);
}

bool hasArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0 ||
            (argv[i][0] == '-' && std::strcmp(argv[i] + 1, name) == 0))
            return true;
    return false;
}

Application* gShared = nullptr;

// SIGINT and SIGTERM end the program as closing its window does: the handler only writes to a
// pipe that the event loop watches.
int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char byte = 1;
    ssize_t ignored = write(gSignalPipe[1], &byte, 1);
    (void)ignored;
}

void watchTerminationSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (Application* app = Application::sharedApplication()) app->terminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Holds Qt's messages back while it lives: start-up reports its failures in one line of its own.
struct HoldQtMessages {
    HoldQtMessages() { gSettingUp = true; }
    ~HoldQtMessages() { gSettingUp = false; }
};

}  // namespace

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(Application::Impl* app) : app_(app) {}

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    Application::Impl* app_;
};

struct Application::Impl {
    Application* self = nullptr;
    QApplication* qapp = nullptr;
    std::unique_ptr<ApplicationDelegate> delegate;
    std::unique_ptr<OpenGLView> view;
    MainWindow* window = nullptr;
    // The menu items made from the description, with the outlet each is to be connected to.
    struct LoadedItem {
        std::string title, outlet;
        std::unique_ptr<MenuItem::Impl> impl;
        std::unique_ptr<MenuItem> item;
    };
    std::vector<LoadedItem> items;
    bool closed = false;

    void windowClosed() {
        closed = true;
        // Nothing draws once the window is going: the timers stop and the view's context is
        // retired before Qt takes the native window away.
        RunLoop::currentRunLoop()->invalidateAllTimers();
        if (view) view->impl()->markGone();
        if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(self))
            QCoreApplication::quit();
    }

    void perform(const std::string& action, MenuItem* sender) {
        if (action == "terminate") {
            self->terminate();
            return;
        }
        if (view && view->tryToPerform(action, sender)) return;
        if (delegate && delegate->tryToPerform(action, sender)) return;
    }
};

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    app_->windowClosed();
}

Application::Application() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

Application* Application::sharedApplication() {
    return gShared;
}

Application* Application::initialize(int& argc, char** argv, std::string* error) {
    if (gShared) return gShared;
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool chosen = hasArgument(argc, argv, "-platform") || (platformName && *platformName);
    if (!chosen && !(display && *display) && !(wayland && *wayland)) {
        if (error) *error = "no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // Mesa's software rasteriser starts a thread per core; for a scene this small, waking them
    // all on every frame costs more than it saves (about half the CPU time of a frame here).
    // Two serve it, unless the user chose otherwise; hardware drivers ignore the setting.
    setenv("LP_NUM_THREADS", "2", 0);
    gDefaultHandler = qInstallMessageHandler(messageHandler);
    HoldQtMessages hold;
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    auto* app = new Application;
    app->impl_->qapp = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("orbitra");
    QApplication::setApplicationDisplayName("Orbitra");
    QApplication::setDesktopFileName("orbitra");
    watchTerminationSignals();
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
    if (d.makeDelegate) p->delegate = d.makeDelegate();
    p->window = new MainWindow(p);
    p->window->setWindowTitle(QString::fromStdString(d.windowTitle));

    for (const MenuDescription& menu : d.menus) {
        QMenu* qmenu = p->window->menuBar()->addMenu(QString::fromStdString(menu.title));
        for (const MenuItemDescription& item : menu.items) {
            auto* action = new QAction(QString::fromStdString(item.title), p->window);
            action->setCheckable(item.checkable);
            action->setChecked(item.initialState == OnState);
            if (!item.keyEquivalent.empty()) {
                QKeySequence key(QString::fromStdString(item.keyEquivalent));
                // The key equivalent answers to Ctrl (the Linux Command key) and to Meta.
                action->setShortcuts(
                    {QKeySequence(Qt::CTRL | key[0].key()), QKeySequence(Qt::META | key[0].key())});
                action->setShortcutContext(Qt::ApplicationShortcut);
            }
            qmenu->addAction(action);
            p->window->addAction(action);
            auto impl = std::make_unique<MenuItem::Impl>();
            impl->action = action;
            auto menuItem = std::make_unique<MenuItem>(impl.get());
            MenuItem* raw = menuItem.get();
            std::string name = item.action;
            QObject::connect(action, &QAction::triggered,
                             [p, name, raw] { p->perform(name, raw); });
            p->items.push_back({item.title, item.outlet, std::move(impl), std::move(menuItem)});
        }
    }

    if (!d.makeView) return fail("the window description has no view");
    p->view = d.makeView(d.windowFrame);
    if (!p->view) return fail("cannot create the view: no pixel format");

    for (const Impl::LoadedItem& loaded : p->items)
        if (!loaded.outlet.empty() && !p->view->connectOutlet(loaded.outlet, loaded.item.get()))
            return fail("the view has no outlet named " + loaded.outlet);

    QWidget* container = p->view->impl()->surface->widget(p->window);
    container->setMinimumSize(1, 1);
    p->window->setCentralWidget(container);
    int menuHeight = p->window->menuBar()->sizeHint().height();
    p->window->resize(static_cast<int>(d.windowFrame.size.width),
                      static_cast<int>(d.windowFrame.size.height) + menuHeight);

    if (p->delegate) p->delegate->awakeFromNib();
    p->view->awakeFromNib();

    p->window->show();
    container->setFocus();
    p->view->impl()->surface->requestActivate();
    std::string prepareError;
    if (!p->view->prepareIfNeeded(&prepareError)) return fail(prepareError);
    return true;
}

int Application::run() {
    return QApplication::exec();
}

int Application::main(int argc, char** argv, const Description& description) {
    std::string error;
    Application* app = initialize(argc, argv, &error);
    if (!app || !app->load(description, &error)) {
        std::fprintf(stderr, "orbitra: %s\n", error.c_str());
        return 1;
    }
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

MenuItem* Application::menuItem(const std::string& title) const {
    for (const Impl::LoadedItem& loaded : impl_->items)
        if (loaded.title == title) return loaded.item.get();
    return nullptr;
}

void Application::activateMenuItem(const std::string& title) {
    for (const Impl::LoadedItem& loaded : impl_->items)
        if (loaded.title == title) loaded.impl->action->trigger();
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
    ViewSurface* w = impl_->view->impl()->surface;
    int menuHeight = impl_->window->menuBar()->height();
    impl_->window->resize(static_cast<int>(size.width), static_cast<int>(size.height) + menuHeight);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        processEvents(0);
        if (w->logicalSize() == QSize(static_cast<int>(size.width), static_cast<int>(size.height)))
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
    ViewSurface* w = impl_->view->impl()->surface;
    QElapsedTimer clock;
    clock.start();
    while (!w->isExposed() && clock.elapsed() < timeout) {
        processEvents(0);
        QThread::usleep(1000);
    }
    processEvents(0);
    return w->isExposed();
}

void Application::unload() {
    Impl* p = impl_.get();
    RunLoop::currentRunLoop()->invalidateAllTimers();
    if (p->view) {
        // The view's labels delete their textures in the view's own context.
        p->view->impl()->contextImpl.gone = false;
        p->view->openGLContext()->makeCurrentContext();
        p->view.reset();
    }
    delete p->window;
    p->window = nullptr;
    p->items.clear();
    p->delegate.reset();
    p->closed = false;
}

}  // namespace platform
