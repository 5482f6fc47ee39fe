// The cheapest Qt program of Orbitra's shape, a peer for the whole-process benchmarks: a
// QMainWindow with a menu bar whose central widget holds a native child QOpenGLWindow that
// clears each frame and asks for the next; with --draw it also draws what any OpenGL frame of
// Orbitra's kinds makes the driver prepare (see ClearingWindow.h); with --still it draws its first
// frame and then waits for events with no timer at all, the floor of an idle Qt program, and
// draws again on each pointer motion, the floor of a program that follows a drag; with --size WxH
// the main window takes that size before it is first shown. It is Qt itself, not Orbitra's code,
// so it reaches Qt directly.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "ClearingWindow.h"

int main(int argc, char** argv) {
    bool draws = false, still = false;
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        draws = draws || std::strcmp(argv[i], "--draw") == 0;
        still = still || std::strcmp(argv[i], "--still") == 0;
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("menubar-peer");
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* quit = file->addAction("&Quit");
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.menuBar()->addMenu("&View")->addAction("&Animate");
    window.setCentralWidget(
        QWidget::createWindowContainer(new ClearingWindow(draws, !still), &window));
    if (width > 0 && height > 0)
        window.resize(width, height);
    else
        window.resize(640, 480 + window.menuBar()->sizeHint().height());
    window.show();
    return app.exec();
}
