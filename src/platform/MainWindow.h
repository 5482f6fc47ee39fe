// The main window: the menu bar over the view's container. It holds the view's frames until the
// compositor has first shown it, is made anew when its screen's scale changes and its own does
// not, and paints at its own ratio whatever buffer Qt hands it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "platform/ApplicationImpl.h"
#include "platform/CompositorCallback.h"
#include "platform/ScaleWatch.h"

namespace platform {

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(Application::Impl* app) : app_(app) {}
    // Follows the scale of the screen the window is on from now on.
    void watchScale();
    // Repaints the decorations that Qt draws each time the window gets the focus back
    // (repaint-decorations-on-focus).
    void watchFocus();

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
    void repaintDecorations();
    // Until the compositor has shown the window: its callbacks, and the sizes they concern.
    void askFrame(bool commitNow);
    void frameCame();
    void settle();
    QSize platformSize() const;
    bool painted_ = false, shown_ = false, frameOnNextPaint_ = false;
    int frames_ = 0;  // frame callbacks come since the first paint
    // Off Wayland: the toolkit's update requests counted since the first paint instead.
    bool countUpdates_ = false;
    int updates_ = 0;
    QSize paintedSize_;  // the size at the last paint
    QSize frameSize_;    // the size at the commit the pending frame callback rides
    CompositorCallback frame_, trip_;
    ScaleWatch scale_;
    bool repaintOnExposure_ = false;
    // The Help menu's windows, while the window is made anew.
    struct HiddenWindow {
        QPointer<QWidget> window;
        bool deleteOnClose = false;
    };
    std::vector<HiddenWindow> hiddenWindows_;
};

// Shows the window first within the screen it opens on (see MainWindow.cpp).
void showWithinScreen(QWidget* window);

}  // namespace platform
