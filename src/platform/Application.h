// The application: process entry, the window and menu description it loads, the delegate, and
// the event loop. The description is data: the window with its one OpenGL view, and menus whose
// items name their action, key equivalent and the view's outlet that refers to them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/MenuItem.h"
#include "platform/Object.h"
#include "platform/OpenGLView.h"

namespace platform {

class Application;

class ApplicationDelegate : public Object {
  public:
    // Asked when the last window has closed; true lets the application terminate.
    virtual bool applicationShouldTerminateAfterLastWindowClosed(Application*) { return false; }
};

struct MenuItemDescription {
    // The title; an & marks the letter that picks the item from the keyboard (&Quit).
    std::string title;
    // A letter: the item answers to Ctrl with that letter and to Meta with it. A longer name is
    // a key of its own ("F11").
    std::string keyEquivalent;
    // Sent to the first responder (the view), or taken by the application: "terminate" closes
    // the window, "toggleFullScreen" enters or leaves full screen (Escape leaves it too; a
    // checkable item's mark follows the window), "showHelp" shows the Keyboard and Mouse window,
    // "orderFrontStandardAboutPanel" the About window.
    std::string action;
    // The view's outlet connected to this item, or empty.
    std::string outlet;
    bool checkable = false;
    int initialState = OffState;
    // A line above the item, setting it apart from the ones before.
    bool separatorBefore = false;
};

struct MenuDescription {
    std::string title;
    std::vector<MenuItemDescription> items;
};

// Who the program is to the desktop and in its messages.
struct Identity {
    std::string name;                    // the command's name: prefixes failures ("name: ...")
    std::string displayName;             // as users see it
    std::string desktopFileName;         // the desktop entry without .desktop: the Wayland app id
    std::vector<unsigned char> iconPNG;  // the window's icon on X11
    std::string version;                 // "0.1.0": About, the diagnostics
    std::string license;                 // "MIT"
    std::string homepage;                // a URL
};

struct Description {
    Identity identity;
    std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate;
    std::string windowTitle;
    Rect windowFrame;
    // Creates the window's view with initWithFrame; none when it cannot be made.
    std::function<std::unique_ptr<OpenGLView>(Rect frame)> makeView;
    std::vector<MenuDescription> menus;
    // What the Help menu's Keyboard and Mouse window shows: a Markdown table of every input.
    std::string controls;
};

class Application {
  public:
    // Creates the application from the arguments (Qt's own options work), loads the description
    // and runs the event loop; returns the exit status. On a failure of the platform it prints
    // one line and ends the process with status 1.
    static int main(int argc, char** argv, const Description& description);
    // Connects to the window system and makes the view's OpenGL context (the window is never
    // shown), writes the diagnostics to standard output and returns 0; without a display or a
    // context, one line on standard error and 1.
    static int printDiagnostics(int argc, char** argv, const Description& description);

    // The steps of main, for tests: set up the application (Mesa's software renderer gets a
    // thread count that suits the screens, see RendererThreads.h, unless LP_NUM_THREADS says
    // otherwise); load the description, show the window and prepare the view; run the loop.
    // Each false carries one line in error.
    static Application* initialize(int& argc, char** argv, std::string* error,
                                   const Identity& identity = {});
    bool load(const Description& description, std::string* error);
    int run();

    static Application* sharedApplication();
    // Closes the window, as Quit does; the application ends when the delegate agrees.
    void terminate();
    OpenGLView* view() const;
    const Identity& identity() const;
    MenuItem* menuItem(const std::string& title) const;
    // Triggers a menu item as a click or its key equivalent would.
    void activateMenuItem(const std::string& title);
    bool isFullScreen() const;

    // Test helpers: run the loop for a while; resize the window so that the view has this size
    // (in the window system's logical pixels); wait until the window is exposed.
    void processEvents(int milliseconds);
    bool setContentSize(Size size, int timeoutMilliseconds = 2000);
    bool waitForExposed(int timeoutMilliseconds = 5000);
    // Tears down what the description created (the view first, with its context current).
    void unload();
    // The text that a shown window of the application titled so holds (its labels and text
    // views, one per line); empty when no such window is shown.
    std::string textOfWindow(const std::string& title) const;

    struct Impl;

  private:
    Application();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
