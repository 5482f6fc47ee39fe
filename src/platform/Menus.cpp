// The menus built from the description: each item's action, key equivalent, check mark and
// outlet; Escape and F10; the actions the application takes itself (Quit, full screen, the Help
// menu's windows); the keys handed back to the view once a menu has closed.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include "platform/ApplicationImpl.h"
#include "platform/Diagnostics.h"
#include "platform/HelpWindows.h"
#include "platform/MainWindow.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/Workarounds.h"

namespace platform {

// Needs the window to exist already. Each item becomes one action, and its MenuItem holds only
// closures over that action, so the check mark has a single home in the toolkit.
void Application::Impl::loadMenus(const Description& d) {
    for (const MenuDescription& menu : d.menus) {
        QMenu* qmenu = window->menuBar()->addMenu(QString::fromStdString(menu.title));
        // However it closed, once the menu is gone (and no other has opened), the keys are
        // the view's.
        if (workaroundInForce(Workaround::KeysBackAfterMenu))
            QObject::connect(qmenu, &QMenu::aboutToHide, window, [this] {
                // aboutToHide comes while the menu is still the active popup, when giveKeysToView
                // would do nothing; the zero timer runs it after the menu has gone. If another
                // menu has opened by then, that one keeps the keys.
                QTimer::singleShot(0, window, [this] { giveKeysToView(); });
            });
        for (const MenuItemDescription& item : menu.items) {
            auto* action = new QAction(QString::fromStdString(item.title), window);
            action->setCheckable(item.checkable);
            action->setChecked(item.initialState == OnState);
            QKeySequence key(QString::fromStdString(item.keyEquivalent));
            // "f" gives Ctrl+F and Meta+F, a longer text such as "Ctrl+Shift+S" is taken as it
            // stands, and an empty one leaves the item without a shortcut.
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
            window->addAction(action);
            auto menuItem =
                std::make_unique<MenuItem>([action](bool marked) { action->setChecked(marked); },
                                           [action] { return action->isChecked(); });
            // Taken before the move into items below. The address stays good as items grows, since
            // only the owning pointer moves.
            MenuItem* raw = menuItem.get();
            std::string name = item.action;
            // A checkable action flips its mark before triggered is sent, so the receiver reads
            // the new state. Setting the mark from code sends no triggered, so a receiver may call
            // setState without being called again.
            QObject::connect(action, &QAction::triggered,
                             [this, name, raw] { perform(name, raw); });
            items.push_back({QString::fromStdString(item.title).remove('&').toStdString(),
                             item.outlet, item.action == "toggleFullScreen", action,
                             std::move(menuItem)});
        }
    }
    // Escape leaves full screen; F10 opens and closes the menus.
    leaveFullScreen = new QAction(window);
    leaveFullScreen->setShortcut(Qt::Key_Escape);
    leaveFullScreen->setShortcutContext(Qt::ApplicationShortcut);
    // Enabled only in full screen by windowStateChanged; otherwise the shortcut would take Escape
    // from the view.
    leaveFullScreen->setEnabled(false);
    QObject::connect(leaveFullScreen, &QAction::triggered, [this] { setFullScreen(false); });
    window->addAction(leaveFullScreen);
    auto* openMenu = new QAction(window);
    openMenu->setShortcut(Qt::Key_F10);
    openMenu->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(openMenu, &QAction::triggered, [this] { toggleMenus(); });
    window->addAction(openMenu);
}

// Only asks for the change. The marks and Escape follow in windowStateChanged, which also hears of
// changes the window manager makes.
void Application::Impl::setFullScreen(bool on) {
    if (on)
        window->showFullScreen();
    else
        window->showNormal();
}

void Application::Impl::windowStateChanged() {
    bool full = window->isFullScreen();
    if (leaveFullScreen) leaveFullScreen->setEnabled(full);
    for (const LoadedItem& loaded : items)
        if (loaded.fullScreen) loaded.action->setChecked(full);
}

void Application::Impl::giveKeysToView() {
    if (container && !closed && !QApplication::activePopupWidget()) container->setFocus();
}

void Application::Impl::toggleMenus() {
    QMenuBar* bar = window->menuBar();
    // closeMenus comes first, as it does the closing; activeAction covers a bar that is
    // highlighted with no menu open.
    if (closeMenus() || bar->activeAction()) {
        giveKeysToView();
        return;
    }
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
}

// The application's own names are taken first, so neither view nor delegate sees them. Other
// actions go to the view, then to the delegate if the view returns false; a name nobody knows is
// dropped silently.
void Application::Impl::perform(const std::string& action, MenuItem* sender) {
    if (action == "terminate") {
        self->terminate();
        return;
    }
    if (action == "toggleFullScreen") {
        // Asks the window, not the sender's mark, which the click may already have flipped.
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

// True if a popup was open at the call, even if it then refused to close. With a submenu open over
// its menu, the loop closes the submenu first, then the menu.
bool closeMenus() {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return false;
    while (popup) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        if (next == popup) break;  // it refused to close
        popup = next;
    }
    return true;
}

}  // namespace platform
