// The application on QApplication: loads the window and menu description into a QMainWindow
// whose central widget embeds the view's window, sends menu actions to the view by name, asks
// the delegate when the last window has closed, and turns the platform's failures (no display,
// no suitable OpenGL) into one line and exit status 1 instead of Qt's abort.
#include "platform/Application.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <wayland-client-core.h>

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/DisplayLoss.h"
#include "platform/HelpWindows.h"
#include "platform/Log.h"
#include "platform/MenuItem.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/ProcessLimits.h"
#include "platform/RendererThreads.h"
#include "platform/ScaleWatch.h"
#include "platform/ServerDecorations.h"
#include "platform/Timer.h"
#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

// While the application is being set up, Qt's complaints are held back; a fatal one (the
// display cannot be opened, no platform plugin) becomes one line and exit status 1, in Qt's own
// words: what it complained of first, and the plugins it has when it names them.
bool gSettingUp = false;
QtMessageHandler gDefaultHandler = nullptr;
std::vector<std::string> gHeld;

std::string firstLine(const QString& message) {
    return message.trimmed().section('\n', 0, 0).trimmed().toStdString();
}

bool held(const char* words) {
    for (const std::string& line : gHeld)
        if (line.find(words) != std::string::npos) return true;
    return false;
}

// Why set-up failed: Qt's first complaint, as its fatal line often says only that no platform
// plugin could be initialised; a notice that is no failure (where the runtime directory went)
// is passed over.
std::string causeOfFailure(const QString& fatal) {
    for (const std::string& line : gHeld)
        if (line.rfind("QStandardPaths:", 0) != 0) return line;
    return firstLine(fatal);
}

void reportSetUpFailure(const QString& message) {
    // A failure on a connection that has died is the display's loss; so is Qt's X11 platform
    // failing halfway after it had connected, when the display can no longer be reached.
    checkDisplayConnection();
    if (held("platform plugin \"xcb\" in \"\" even though it was found") &&
        !held("could not connect to display") && displayServerGone())
        reportDisplayLoss();
    std::string line = causeOfFailure(message);
    // For a plugin that is not there, the ones that are.
    int available = message.indexOf(QLatin1String("Available platform plugins are:"));
    if (available >= 0 && line.find("platform plugin") != std::string::npos)
        line += " (" + firstLine(message.mid(available)) + ")";
    reportFatalFailure(line);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's word that the display has gone, held or not: it may end the process right after
    // saying so, on any thread.
    if (isDisplayLossMessage(message.trimmed())) reportDisplayLoss();
    // A complaint of the window-system plugin's (a shared-memory segment the X server could not
    // attach) made after the server has gone is the loss too, not a cause of its own.
    if (type != QtDebugMsg && context.category &&
        std::strncmp(context.category, "qt.qpa.", 7) == 0 && displayServerGone())
        reportDisplayLoss();
    if (type == QtFatalMsg) {
        if (gSettingUp) reportSetUpFailure(message);
        reportFatalFailure(firstLine(message));
    }
    if (gSettingUp) {
        if (type != QtDebugMsg && !message.trimmed().isEmpty()) gHeld.push_back(firstLine(message));
        return;
    }
    if (gDefaultHandler) gDefaultHandler(type, context, message);
}

// libwayland's own complaints (no runtime directory, a protocol error) are written to standard
// error directly: they go through Qt's messages like the rest, held at set-up.
void onWaylandLog(const char* format, va_list args) {
    qWarning("%s", vstringWithFormat(format, args).c_str());
}

// The platform that -platform NAME (or --platform NAME) or QT_QPA_PLATFORM names: "" for a
// -platform without a name (Qt says what is wrong with it), null when none is named.
const char* chosenPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return i + 1 < argc ? argv[i + 1] : "";
    const char* named = std::getenv("QT_QPA_PLATFORM");
    return named && *named ? named : nullptr;
}

Application* gShared = nullptr;

// SIGINT, SIGTERM and SIGHUP (the terminal closed, the session ended) end the program as closing
// its window does: the handler only writes to a pipe that the event loop watches.
int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char byte = 1;
    ssize_t ignored = write(gSignalPipe[1], &byte, 1);
    (void)ignored;
}

void watchTerminationSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        reportFailure("SIGINT, SIGTERM and SIGHUP will end the program at once",
                      "cannot make a pipe: " + lastSystemError());
        return;
    }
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
    sigaction(SIGHUP, &action, nullptr);
}

// What the process settles before the toolkit opens the display: enough descriptors, writes to
// a connection that died failing instead of killing the process with SIGPIPE (the toolkit then
// sees the broken connection and says so), and Xlib's fatal I/O errors reported as ours.
void prepareForTheDisplay() {
    ensureFileDescriptors();
    signal(SIGPIPE, SIG_IGN);
    watchDisplayLoss();
    guardStartUpAgainstDisplayLoss(true);
    wl_log_set_handler_client(onWaylandLog);
}

// A size asked for on the command line (-qwindowgeometry, -geometry) is applied as the window is
// first shown: it is kept within the screen the window opens on, as window managers keep it. The
// bound is lifted once the window is shown, for full screen and for larger screens later.
void showWithinScreen(QWidget* window) {
    QSize before = window->maximumSize();
    if (QScreen* screen = window->screen())
        window->setMaximumSize(before.boundedTo(screen->availableGeometry().size()));
    window->show();
    window->setMaximumSize(before);
}

// Labels and menus show boxes without a single font: one warning says why, and the program runs.
void warnIfNoFonts() {
    // Qt lists fontconfig's generic names (Sans Serif, Monospace) even with no font behind them:
    // fontconfig itself is asked.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    bool none = !fonts || fonts->nfont == 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    if (none)
        reportFailure("labels and menus will show boxes instead of text",
                      "fontconfig finds no fonts (install fonts-dejavu-core or fonts-urw-base35)");
}

// Fontconfig's configuration and caches load on a thread of their own while the toolkit connects
// to the display: the menu bar and the labels find them ready. Fontconfig is thread-safe, and the
// thread touches nothing else; its name shows in ps -L and debuggers. It is joined before the first
// font is asked for (the menus, as the description loads) or, should none ever be, at exit:
// nothing of it outlives the application.
class FontconfigLoader {
  public:
    void start() {
        if (thread_.joinable()) return;
        thread_ = std::thread([] {
            pthread_setname_np(pthread_self(), "fontconfig");
            FcInit();
        });
    }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    ~FontconfigLoader() { finish(); }

  private:
    std::thread thread_;
};
FontconfigLoader gFontconfig;

// Holds Qt's messages back while it lives: start-up reports its failures in one line of its own.
struct HoldQtMessages {
    HoldQtMessages() { gSettingUp = true; }
    ~HoldQtMessages() { gSettingUp = false; }
};

}  // namespace

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(Application::Impl* app) : app_(app) {}
    // Follows the scale of the screen the window is on from now on.
    void watchScale();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    Application::Impl* app_;
    // The compositor has shown the main window: the view may present.
    void noteShown();
    // Makes the native window anew when its screen's scale changed and its own did not.
    void followScreenScale();
    void paintAtWindowScale();
    bool painted_ = false, shown_ = false;
    int updates_ = 0;  // update requests seen since the first paint
    ScaleWatch scale_;
    bool repaintOnExposure_ = false;
    // The Help menu's windows, while the window is made anew.
    struct HiddenWindow {
        QPointer<QWidget> window;
        bool deleteOnClose = false;
    };
    std::vector<HiddenWindow> hiddenWindows_;
};

struct Application::Impl {
    Application* self = nullptr;
    QApplication* qapp = nullptr;
    std::unique_ptr<ApplicationDelegate> delegate;
    Identity identity;
    std::string controls;  // the Keyboard and Mouse window's table
    std::unique_ptr<OpenGLView> view;
    MainWindow* window = nullptr;
    QWidget* container = nullptr;  // the view's, the main window's central widget
    // The menu items made from the description, with the outlet each is to be connected to.
    struct LoadedItem {
        std::string title, outlet;  // the title without its & mark
        bool fullScreen = false;    // the item's mark follows the window's full screen state
        QAction* action = nullptr;
        std::unique_ptr<MenuItem> item;
    };
    std::vector<LoadedItem> items;
    QAction* leaveFullScreen = nullptr;  // Escape, while in full screen
    bool closed = false;

    void setFullScreen(bool on) {
        if (on)
            window->showFullScreen();
        else
            window->showNormal();
    }
    // The window's state, set by us or by the window manager, shows in the check marks.
    void windowStateChanged() {
        bool full = window->isFullScreen();
        if (leaveFullScreen) leaveFullScreen->setEnabled(full);
        for (const LoadedItem& loaded : items)
            if (loaded.fullScreen) loaded.action->setChecked(full);
    }

    // The keys go to the view again: the focus leaves the menu bar, which would otherwise keep
    // them for its keyboard navigation after a menu closed with Escape.
    void giveKeysToView() {
        if (container && !closed && !QApplication::activePopupWidget()) container->setFocus();
    }
    // F10 opens the first menu, and closes the menus when one is open, as on GTK and KDE
    // desktops.
    void toggleMenus() {
        QMenuBar* bar = window->menuBar();
        if (closeMenus() || bar->activeAction()) {
            giveKeysToView();
            return;
        }
        if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
    }

    void windowClosed() {
        closed = true;
        // Nothing draws once the window is going: the timers stop and the view's context is
        // retired before Qt takes the native window away.
        RunLoop::currentRunLoop()->invalidateAllTimers();
        if (view) hosting::retire(*view);
        if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(self))
            QCoreApplication::quit();
    }

    void perform(const std::string& action, MenuItem* sender) {
        if (action == "terminate") {
            self->terminate();
            return;
        }
        if (action == "toggleFullScreen") {
            setFullScreen(!window->isFullScreen());
            return;
        }
        if (action == "showHelp") {
            showControlsWindow(window, controls);
            return;
        }
        if (action == "orderFrontStandardAboutPanel") {
            showAboutWindow(window, identity, diagnostics(view.get()));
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

void MainWindow::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) app_->windowStateChanged();
}

// Qt 6.4's Wayland platform reuses a free buffer of the size it needs whatever the scale it was
// made at, and paints into it at that scale: after a change of scale at the same size in device
// pixels (a window filling an output) the old buffers would be painted at the old scale. Each
// is set to the window's scale before anything of the window is painted into it.
void MainWindow::paintAtWindowScale() {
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
    if (painted_) return;
    painted_ = true;
    // The first update request after the first paint has been committed comes with the
    // compositor's first frame callback of the main window. sway sends it just before the
    // configure that tiles the window, in the same burst: the window has its size once a
    // second request has come, after that configure has been applied.
    QTimer::singleShot(0, this, [this] {
        if (QWindow* w = windowHandle()) {
            w->installEventFilter(this);
            w->requestUpdate();
        }
    });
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
    if (e->type() == QEvent::UpdateRequest) {
        if (++updates_ == 1)
            w->requestUpdate();
        else
            noteShown();
    } else if (e->type() == QEvent::Expose && w->isExposed()) {
        // A frame callback that came after Qt 6.4 had stopped waiting for it (a tenth of a
        // second, easily passed on a busy machine) exposes the window again but leaves the
        // update request pending for good.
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

// The menu bar, and every buffer of the window, at the new scale as at a fresh start (see
// ScaleWatch.h): the window is unmapped and mapped again in the state it had, so that the
// compositor shows its background there for a frame or two, and the view, made anew with it,
// holds its frames until the compositor shows the new window, as at the start.
void MainWindow::followScreenScale() {
    QWindow* w = windowHandle();
    if (!w || app_->closed) return;
    bool stale = scale_.stale();
    scale_.note();
    if (!stale) return;
    if (app_->view) hosting::mainWindowRemade(*app_->view);
    painted_ = shown_ = false;
    updates_ = 0;
    Qt::WindowStates states = windowState();
    closeMenus();
    // The Help menu's windows would close with the main window: they are hidden first and come
    // back, made anew at the new scale too, once the compositor shows the new main window (their
    // parent; shown before, Qt takes them down again at once).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != this && top->parentWidget() == this && top->isVisible()) {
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

void MainWindow::noteShown() {
    if (shown_) return;
    shown_ = true;
    if (QWindow* w = windowHandle()) w->removeEventFilter(this);
    for (const HiddenWindow& hidden : hiddenWindows_)
        if (hidden.window) {
            hidden.window->setAttribute(Qt::WA_DeleteOnClose, hidden.deleteOnClose);
            hidden.window->show();
        }
    hiddenWindows_.clear();
    if (app_->view) hosting::mainWindowShown(*app_->view);
}

Application::Application() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

Application* Application::sharedApplication() {
    return gShared;
}

Application* Application::initialize(int& argc, char** argv, std::string* error,
                                     const Identity& identity) {
    if (gShared) return gShared;
    setProgramName(identity.name);
    const char* platform = chosenPlatform(argc, argv);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    prepareForTheDisplay();
    if (!platform && !(display && *display) && !(wayland && *wayland)) {
        if (error) *error = "no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    preferServerDecorations(platform);
    gFontconfig.start();
    gDefaultHandler = qInstallMessageHandler(messageHandler);
    HoldQtMessages hold;
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    auto* app = new Application;
    app->impl_->identity = identity;
    app->impl_->qapp = new QApplication(argc, argv);
    chooseRendererThreads();
    // Qt's X11 platform has put an I/O error handler of its own in place of ours.
    watchDisplayLoss();
    guardStartUpAgainstDisplayLoss(true);
    checkDisplayConnection();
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
    gFontconfig.finish();
    if (d.makeDelegate) p->delegate = d.makeDelegate();
    p->window = new MainWindow(p);
    p->window->setWindowTitle(QString::fromStdString(d.windowTitle));
    p->controls = d.controls;

    for (const MenuDescription& menu : d.menus) {
        QMenu* qmenu = p->window->menuBar()->addMenu(QString::fromStdString(menu.title));
        // However it closed, once the menu is gone (and no other has opened), the keys are
        // the view's.
        QObject::connect(qmenu, &QMenu::aboutToHide, p->window,
                         [p] { QTimer::singleShot(0, p->window, [p] { p->giveKeysToView(); }); });
        for (const MenuItemDescription& item : menu.items) {
            auto* action = new QAction(QString::fromStdString(item.title), p->window);
            action->setCheckable(item.checkable);
            action->setChecked(item.initialState == OnState);
            QKeySequence key(QString::fromStdString(item.keyEquivalent));
            if (item.keyEquivalent.size() == 1) {
                // A letter answers to Ctrl (the Linux Command key) and to Meta.
                action->setShortcuts(
                    {QKeySequence(Qt::CTRL | key[0].key()), QKeySequence(Qt::META | key[0].key())});
            } else if (!key.isEmpty()) {
                action->setShortcut(key);
            }
            action->setShortcutContext(Qt::ApplicationShortcut);
            if (item.separatorBefore) qmenu->addSeparator();
            qmenu->addAction(action);
            p->window->addAction(action);
            auto menuItem =
                std::make_unique<MenuItem>([action](bool marked) { action->setChecked(marked); },
                                           [action] { return action->isChecked(); });
            MenuItem* raw = menuItem.get();
            std::string name = item.action;
            QObject::connect(action, &QAction::triggered,
                             [p, name, raw] { p->perform(name, raw); });
            p->items.push_back({QString::fromStdString(item.title).remove('&').toStdString(),
                                item.outlet, item.action == "toggleFullScreen", action,
                                std::move(menuItem)});
        }
    }
    // Escape leaves full screen; F10 opens and closes the menus.
    p->leaveFullScreen = new QAction(p->window);
    p->leaveFullScreen->setShortcut(Qt::Key_Escape);
    p->leaveFullScreen->setShortcutContext(Qt::ApplicationShortcut);
    p->leaveFullScreen->setEnabled(false);
    QObject::connect(p->leaveFullScreen, &QAction::triggered, [p] { p->setFullScreen(false); });
    p->window->addAction(p->leaveFullScreen);
    auto* openMenu = new QAction(p->window);
    openMenu->setShortcut(Qt::Key_F10);
    openMenu->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(openMenu, &QAction::triggered, [p] { p->toggleMenus(); });
    p->window->addAction(openMenu);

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
    if (quirksFor(QGuiApplication::platformName().toStdString()).activateMainWindow)
        p->window->activateWindow();
    container->setFocus();
    std::string prepareError;
    if (!p->view->prepareIfNeeded(&prepareError)) return fail(prepareError);
    guardStartUpAgainstDisplayLoss(false);
    return true;
}

int Application::run() {
    return QApplication::exec();
}

int Application::main(int argc, char** argv, const Description& description) {
    std::string error;
    Application* app = initialize(argc, argv, &error, description.identity);
    if (!app) reportFatalFailure(error);
    if (!app->load(description, &error)) {
        if (displayServerGone()) reportDisplayLoss();
        reportFatalFailure(error);
    }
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
