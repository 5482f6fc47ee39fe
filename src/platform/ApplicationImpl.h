// Inside the application: the state that its start-up (Application.cpp), its main window
// (MainWindow.cpp), its menus (Menus.cpp) and its test hooks (TestHooks.cpp) share. Private to
// the platform's sources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

class QAction;
class QApplication;
class QWidget;

namespace platform {

class MainWindow;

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

    // Menus.cpp: the menu bar from the description, with Escape and F10.
    void loadMenus(const Description& d);
    void setFullScreen(bool on);
    // The window's state, set by us or by the window manager, shows in the check marks.
    void windowStateChanged();
    // The keys go to the view again: the focus leaves the menu bar, which would otherwise keep
    // them for its keyboard navigation after a menu closed with Escape.
    void giveKeysToView();
    // F10 opens the first menu, and closes the menus when one is open, as on GTK and KDE
    // desktops.
    void toggleMenus();
    // A menu item's action, taken by the application or sent on to the view and the delegate.
    void perform(const std::string& action, MenuItem* sender);

    // Application.cpp: the main window has been closed.
    void windowClosed();
};

}  // namespace platform
