// The GL tests' environment: one application per test process, loaded from the program's own
// window and menu description.
#include "gl/GLTestSupport.h"

#include <algorithm>
#include <cmath>

#include "harness/StartUp.h"
#include "platform/Date.h"
#include "platform/Log.h"
#include "trackball/trackball.h"

namespace gltest {
namespace {

// Stays null until SetUp has started the application, so app() gives null to code that runs before
// the test environment is set up, such as static initialisers.
platform::Application* gApp = nullptr;

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The argument count and strings are static, so they stay valid after SetUp returns.
        static int argc = 1;
        static char name[] = "orbitra-test";
        static char* argv[] = {name, nullptr};
        // The clock is set before the start, so a time read during start-up through platform::Date
        // is kStartTime and not the real time.
        setElapsed(0.0);
        std::string error;
        gApp = harness::startApplication(argc, argv, &error);
        ASSERT_NE(gApp, nullptr) << error;
    }
    void TearDown() override {
        // After a failed start gApp is null and there is nothing to unload.
        if (gApp) gApp->unload();
    }
};

// The initialiser does the work: it registers the environment before main runs the tests.
// GoogleTest takes ownership and deletes the object, so it must not be deleted here.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

platform::Application* app() {
    return gApp;
}
BasicOpenGLView* view() {
    return harness::mainView();
}

void setElapsed(double elapsed) {
    platform::Date::setNowForTesting(kStartTime + elapsed);
}

void resizeView(int width, int height) {
    ASSERT_TRUE(app()->setContentSize(platform::Size{double(width), double(height)}))
        << "the window did not take the size " << width << " x " << height;
    view()->resizeGL();
}

void quietView() {
    BasicOpenGLView* v = view();
    // glGetError and the matrix calls below act on the current context, so this comes first.
    v->openGLContext()->makeCurrentContext();
    setElapsed(1000.0);
    v->fAnimate = false;
    v->fInfo = false;
    v->fDrawHelp = true;
    v->msgTime = 0.0;
    // The process-wide state back at its start, the clock's start where the tests keep it.
    resetProcessStateForTesting();
    // setStartTime runs while the clock reads kStartTime, and only then does the clock move on.
    // The program therefore sees 1000 s elapsed, which puts the msgTime of 0 far in the past.
    setElapsed(0.0);
    setStartTime();
    setElapsed(1000.0);
    // glGetError hands back one recorded error per call, so it is called until none is left and no
    // test inherits an error from the one before.
    while (glGetError() != GL_NO_ERROR) {
    }
    v->resetCamera();
    for (int i = 0; i < 4; ++i)
        v->worldRotation[i] = v->objectRotation[i] = 0.0f;
    for (int i = 0; i < 3; ++i)
        v->rRot[i] = 0.0f;
    v->setInLiveResizeForTesting(false);
    v->setBoundsSizeForTesting(std::nullopt);
    v->time = platform::Date::date()->timeIntervalSince1970();
    // OpenGL keeps the last test's projection matrix until a new one is loaded.
    v->updateProjection();
}

// x must lie in 0 to width - 1 and y in 0 to height - 1. The rows are stored bottom first, so y is
// flipped: in a frame 300 high, y = 0 reads row 299.
Pixel Frame::at(int x, int y) const {
    size_t i = (static_cast<size_t>(height - 1 - y) * width + x) * 4;
    return Pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Frame renderFrame() {
    BasicOpenGLView* v = view();
    bool animate = v->fAnimate;
    // In a live resize with the spin off the frame is only flushed: the back buffer keeps it.
    v->setInLiveResizeForTesting(true);
    v->fAnimate = false;
    v->drawRect(v->bounds());
    v->setInLiveResizeForTesting(false);
    // The spin switch gets its earlier value back, while the live resize always ends switched off.
    v->fAnimate = animate;
    Frame f;
    f.width = v->camera.viewWidth;
    f.height = v->camera.viewHeight;
    f.rgba.assign(static_cast<size_t>(f.width) * f.height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The frame has not been swapped to the front, so the back buffer is the one to read.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return f;
}

::testing::AssertionResult near(Pixel got, Pixel want, int tolerance) {
    // A difference equal to the tolerance still passes: with 6, the values 100 and 106 are near
    // and 100 and 107 are not. Alpha is not compared.
    auto off = [tolerance](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
        return ::testing::AssertionFailure()
               << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") is not near ("
               << want.r << ", " << want.g << ", " << want.b << ")";
    return ::testing::AssertionSuccess();
}

std::vector<Box> feedbackBoxes(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of values written, or a negative number when the
    // buffer overflowed. In that case the loop below does not run and the result is empty.
    GLint used = glRenderMode(GL_RENDER);
    double height = view()->camera.viewHeight;
    // Each quad comes back as one polygon of four vertices or as two triangles sharing a side.
    std::vector<std::vector<std::pair<double, double>>> polygons;
    for (GLint i = 0; i < used;) {
        GLint token = GLint(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            int n = int(buffer[i++]);
            std::vector<std::pair<double, double>> vertices;
            // Each GL_2D vertex is two values, x and y with y up. In a view 300 high, a y of 290
            // becomes 10 from the top.
            for (int k = 0; k < n; ++k, i += 2)
                vertices.emplace_back(buffer[i], height - buffer[i + 1]);
            polygons.push_back(vertices);
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 2;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // A line has two vertices of two values each.
            i += 4;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            // The length of an unknown record cannot be told, so reading stops and the polygons
            // found so far are kept.
            break;
        }
    }
    std::vector<Box> boxes;
    for (size_t p = 0; p < polygons.size(); ++p) {
        auto vertices = polygons[p];
        // Two triangles in a row are taken as one quad by their order alone. For example (0,0)
        // (10,0) (10,5) and (0,0) (10,5) (0,5) give one box 10 wide and 5 high.
        if (vertices.size() == 3 && p + 1 < polygons.size() && polygons[p + 1].size() == 3) {
            vertices.insert(vertices.end(), polygons[p + 1].begin(), polygons[p + 1].end());
            ++p;
        }
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (auto [x, y] : vertices) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        boxes.push_back(Box{x0, y0, x1 - x0, y1 - y0});
    }
    return boxes;
}

Matrix current(GLenum which) {
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// Gives a times b for column vectors, so b acts on a vertex first. The element in a given row and
// column c sits at c * 4 + row.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
}

Matrix rotation(const float* record) {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    // An angle of 0 returns the identity before the axis is normalised, so an all-zero record does
    // not divide by zero.
    if (record[0] == 0.0f) return m;
    double a = record[0] * M_PI / 180.0, x = record[1], y = record[2], z = record[3];
    double l = std::sqrt(x * x + y * y + z * z);
    x /= l, y /= l, z /= l;
    double c = std::cos(a), s = std::sin(a), t = 1 - c;
    m[0] = t * x * x + c, m[4] = t * x * y - s * z, m[8] = t * x * z + s * y;
    m[1] = t * x * y + s * z, m[5] = t * y * y + c, m[9] = t * y * z - s * x;
    m[2] = t * x * z - s * y, m[6] = t * y * z + s * x, m[10] = t * z * z + c;
    return m;
}

::testing::AssertionResult matricesNear(const Matrix& got, const Matrix& want, double tolerance) {
    // The allowed error grows with the wanted value: at a tolerance of 1e-6, an element of 25 may
    // be off by 2.5e-5, one of 0.5 by 1e-6.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(got[i] - want[i]) > tolerance * std::max(1.0, std::fabs(want[i])))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got[i] << " vs " << want[i];
    return ::testing::AssertionSuccess();
}

LogCapture::LogCapture() {
    // The observer keeps a pointer to this object, so the object must stay where it is until its
    // destructor clears the observer.
    platform::setLogObserverForTesting([this](const std::string& m) { messages_.push_back(m); });
}
LogCapture::~LogCapture() {
    platform::setLogObserverForTesting({});
}

}  // namespace gltest
