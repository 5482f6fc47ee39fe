// The peers' OpenGL window: double buffered with a 16-bit depth buffer, it clears each frame to
// a colour (so that a screenshot sees the first frame) and asks for the next at once.
#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWindow>

class ClearingWindow : public QOpenGLWindow, protected QOpenGLFunctions {
  public:
    ClearingWindow() {
        QSurfaceFormat format;
        format.setDepthBufferSize(16);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        setFormat(format);
    }

  protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        update();
    }
};
