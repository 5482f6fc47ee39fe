// The peers' OpenGL window: double buffered with a 16-bit depth buffer, it clears each frame to
// a colour (so that a screenshot sees the first frame) and asks for the next at once. Made with
// `draws`, it also draws one primitive of each kind Orbitra's frame has (a smooth-shaded,
// depth-tested quad, a line loop, a blended rectangle texture), so that it pays what the OpenGL
// driver charges for a program's first drawing (llvmpipe compiles a shader for each state) and
// nothing of Orbitra's own. Every pointer motion over it asks for a frame.
#pragma once

#include <GL/gl.h>

#include <QMouseEvent>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <vector>

class ClearingWindow : public QOpenGLWindow, protected QOpenGLFunctions {
  public:
    // repeats false: the first frame only, then nothing until the window system asks.
    explicit ClearingWindow(bool draws = false, bool repeats = true)
        : draws_(draws), repeats_(repeats) {
        QSurfaceFormat format;
        format.setDepthBufferSize(16);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        setFormat(format);
    }

  protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        if (!draws_) return;
        std::vector<GLuint> pixels(128 * 32, 0x80ffffffu);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture_);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 128, 32, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // A pointer motion asks for a frame, as a program that follows the pointer does.
    void mouseMoveEvent(QMouseEvent*) override { update(); }
    void paintGL() override {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (draws_) draw();
        if (repeats_) update();
    }

  private:
    void draw() {
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        glEnable(GL_DEPTH_TEST);
        glShadeModel(GL_SMOOTH);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glColor3f(i & 1, (i >> 1) & 1, 1.0f - (i & 1));
            glVertex2fv(corners[i]);
        }
        glEnd();
        glColor3f(0, 0, 0);
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex2fv(c);
        glEnd();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_RECTANGLE);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(128, 0), glVertex2f(-0.6f, -1.0f);
        glTexCoord2f(128, 32), glVertex2f(-0.6f, -0.9f);
        glTexCoord2f(0, 32), glVertex2f(-1.0f, -0.9f);
        glEnd();
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
    }

    bool draws_;
    bool repeats_;
    GLuint texture_ = 0;
};
