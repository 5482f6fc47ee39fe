// The cheapest Qt program of Orbitra's shape, a peer for the whole-process benchmarks: a
// QMainWindow with a menu bar whose central widget holds a native child QOpenGLWindow (double
// buffered, 16-bit depth) that clears each frame and asks for the next. It is Qt itself, not
// Orbitra's code, so it reaches Qt directly.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QWidget>

namespace {

class ClearingWindow : public QOpenGLWindow, protected QOpenGLFunctions {
  protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        update();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("menubar-peer");
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* quit = file->addAction("&Quit");
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.menuBar()->addMenu("&View")->addAction("&Animate");
    auto* gl = new ClearingWindow;
    QSurfaceFormat format;
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    gl->setFormat(format);
    window.setCentralWidget(QWidget::createWindowContainer(gl, &window));
    window.resize(640, 480 + window.menuBar()->sizeHint().height());
    window.show();
    return app.exec();
}
