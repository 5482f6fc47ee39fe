// What the GL tests share: the real application with its one window and view on the virtual
// display, a settable program clock, a quiet starting state, and frames read back from the back
// buffer before they are presented.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "view/BasicOpenGLView.h"

namespace gltest {

// Wall-clock seconds at which the tests' program clock starts.
constexpr double kStartTime = 1.0e9;

platform::Application* app();
BasicOpenGLView* view();

// Sets the wall clock to kStartTime + elapsed seconds.
void setElapsed(double elapsed);

// Gives the view this size in pixels and draws once; fails the test when the window cannot.
void resizeView(int width, int height);

// The view as each test starts: the reset camera, zero rotations, no drag, the spin off, the
// overlay off, the message and error windows long past, the clock at 1000 s.
void quietView();

struct Pixel {
    int r, g, b, a;
};
// Draws one whole frame without presenting it and reads the back buffer: rows bottom first.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // x from the left, y from the top.
    Pixel at(int x, int y) const;
};
Frame renderFrame();

// The screen-aligned boxes that a drawing emits, read back in OpenGL's feedback mode, in the
// overlay's coordinates: pixels from the view's top-left corner, y down.
struct Box {
    double x, y, width, height;
};
std::vector<Box> feedbackBoxes(const std::function<void()>& draw);

// A 4 x 4 matrix, column-major as OpenGL keeps it.
using Matrix = std::array<double, 16>;
// The matrix OpenGL holds now (GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX).
Matrix current(GLenum which);
Matrix multiply(const Matrix& a, const Matrix& b);
// The matrix glRotatef makes from a rotation record (angle in degrees, then the axis).
Matrix rotation(const float* record);
// Every element within tolerance, relative to the wanted one where that is larger than 1.
::testing::AssertionResult matricesNear(const Matrix& got, const Matrix& want, double tolerance);

// Colours compare within a few units, as drivers differ.
::testing::AssertionResult near(Pixel got, Pixel want, int tolerance = 6);

// The messages logged while an object of this kind lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& messages() const { return messages_; }

  private:
    std::vector<std::string> messages_;
};

}  // namespace gltest
