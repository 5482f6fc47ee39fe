// Feeds arbitrary sequences of events to the real view with a real OpenGL context: presses,
// drags and releases of any button with any modifiers, scrolls with any finite amounts, keys with
// any characters and the arrow and page keys, touchpad gestures (begins, ends, pinch and turn
// steps of any amount, infinities and NaNs among them, with or without their begin), resizes from
// 0 x 0 to very large, the animate and info commands, the menu commands Save Picture, Copy
// Picture and Copy Diagnostics (into a pictures folder of the fuzzer's own, emptied after each
// input), timer ticks, frames and clock jumps. After every event the drag state's invariants
// hold, every rotation record is finite with a unit axis or an angle of 0, the aperture stays
// within its limits, no matrix holds a NaN, no OpenGL error is pending and none was reported; a
// menu command changes nothing of the camera, the rotations, the spin or the drag.
#include <GL/gl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "gl/ViewSnapshot.h"
#include "harness/StartUp.h"
#include "platform/Date.h"
#include "platform/Log.h"

namespace {

BasicOpenGLView* gView = nullptr;
bool gErrorLogged = false;
const double kStart = 1.0e9;

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    // Any finite float; the bit patterns of infinities and NaNs become huge finite values.
    float finite() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) f = std::signbit(f) ? -3.0e38f : 3.0e38f;
        return f;
    }
    // Any float at all, infinities and NaNs included.
    float any() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double coordinate() {
        // Mostly inside a view, sometimes far outside, with fractions.
        int16_t v = int16_t(u16());
        return (byte() & 1) ? v / 8.0 : double(v);
    }

  private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

bool finiteRecord(const float* r) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(r[i])) return false;
    if (r[0] == 0.0f) return true;
    double length = std::sqrt(double(r[1]) * r[1] + double(r[2]) * r[2] + double(r[3]) * r[3]);
    return std::fabs(length - 1.0) < 1e-3;
}

void checkInvariants() {
    if (const char* violation = dragStateViolation()) violated(violation);
    if (!finiteRecord(gTrackBallRotation)) violated("drag rotation");
    if (!finiteRecord(gView->worldRotation)) violated("world rotation");
    if (!finiteRecord(gView->objectRotation)) violated("object rotation");
    if (!(gView->camera.aperture >= 0.1 && gView->camera.aperture <= 179.9)) violated("aperture");
    for (double v : {gView->camera.viewPos.x, gView->camera.viewPos.y, gView->camera.viewPos.z})
        if (!std::isfinite(v)) violated("camera position");
    GLdouble m[16];
    for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        glGetDoublev(which, m);
        for (double e : m)
            if (!std::isfinite(e)) violated("a matrix holds a NaN or an infinity");
    }
    if (GLenum error = glGetError()) {
        std::fprintf(stderr, "OpenGL error 0x%04x\n", error);
        violated("an OpenGL error is pending");
    }
    if (gErrorLogged) violated("an OpenGL error was reported");
}

// Every input starts from the same state: the process-wide drag and error state as at start, the
// program clock started at kStart, and the view as the program shows it first.
void resetState(double now) {
    platform::Date::setNowForTesting(kStart);
    resetProcessStateForTesting();
    setStartTime();
    platform::Date::setNowForTesting(now);
    gView->openGLContext()->makeCurrentContext();
    gView->setBoundsSizeForTesting(std::nullopt);
    gView->resetCamera();
    for (int i = 0; i < 4; ++i)
        gView->worldRotation[i] = gView->objectRotation[i] = 0;
    gView->fAnimate = gView->fInfo = gView->fDrawHelp = true;
    gView->rVel[0] = 0.3f, gView->rVel[1] = 0.1f, gView->rVel[2] = 0.2f;
    gView->rAccel[0] = 0.003f, gView->rAccel[1] = -0.005f, gView->rAccel[2] = 0.004f;
    gView->time = now;
    gView->drawRect(gView->bounds());
}

// The pictures folder the saves go to, in the working directory (run-fuzzer's scratch folder,
// removed after the run), emptied after each input.
std::string gPictures;

void makePicturesFolder() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    std::string root = std::string(cwd) + "/fuzz-pictures";
    mkdir(root.c_str(), 0700);
    gPictures = root + "/Pictures";
    std::ofstream(root + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << gPictures << "\"\n";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
}

void emptyPicturesFolder() {
    DIR* d = opendir(gPictures.c_str());
    if (!d) return;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') unlink((gPictures + "/" + e->d_name).c_str());
    closedir(d);
}

uint64_t modifiersFrom(uint8_t b) {
    uint64_t flags = 0;
    if (b & 1) flags |= platform::ShiftKeyMask;
    if (b & 2) flags |= platform::ControlKeyMask;
    if (b & 4) flags |= platform::AlternateKeyMask;
    if (b & 8) flags |= platform::CommandKeyMask;
    return flags;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    platform::Date::setNowForTesting(kStart);
    makePicturesFolder();
    std::string error;
    if (!harness::startApplication(*argc, *argv, &error)) {
        std::fprintf(stderr, "events_fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    gView = harness::mainView();
    platform::setLogObserverForTesting([](const std::string& message) {
        if (message.rfind("Error:", 0) == 0) gErrorLogged = true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::Event;
    using Type = Event::Type;
    Reader in(data, size);
    double now = kStart + 1000.0;
    resetState(now);
    gErrorLogged = false;
    int steps = 0;
    // EVENTS_FUZZER_TRACE=1 prints each step, to read a failing input.
    static const bool trace = std::getenv("EVENTS_FUZZER_TRACE") != nullptr;
    while (in.more() && steps++ < 200) {
        uint8_t op = in.byte() % 15;
        if (trace)
            std::fprintf(stderr,
                         "step %d: op %d, view %d x %d, aperture %g, z %.17g, drag %d%d%d\n", steps,
                         op, gView->camera.viewWidth, gView->camera.viewHeight,
                         gView->camera.aperture, gView->camera.viewPos.z, gTrackball, gPan, gDolly);
        double height = gView->camera.viewHeight;
        switch (op) {
            case 0:
            case 1:
            case 2: {
                static const Type down[] = {Type::LeftMouseDown, Type::RightMouseDown,
                                            Type::OtherMouseDown};
                static const Type drag[] = {Type::LeftMouseDragged, Type::RightMouseDragged,
                                            Type::OtherMouseDragged};
                static const Type up[] = {Type::LeftMouseUp, Type::RightMouseUp,
                                          Type::OtherMouseUp};
                int button = in.byte() % 3;
                uint64_t mods = modifiersFrom(in.byte());
                double x = in.coordinate(), y = in.coordinate();
                Type type = op == 0 ? down[button] : op == 1 ? drag[button] : up[button];
                Event e = Event::mouseEvent(type, {x, height - y}, mods);
                gView->dispatchEvent(&e);
                break;
            }
            case 3: {
                float dx = in.finite(), dy = in.finite(), dz = (in.byte() & 1) ? in.finite() : 0.0f;
                Event e = Event::scrollEvent(dx, dy, dz, {10, 10}, 0);
                gView->dispatchEvent(&e);
                break;
            }
            case 4: {
                std::u16string text;
                for (int n = in.byte() % 4; n > 0; --n)
                    text.push_back(char16_t(in.u16()));
                uint64_t mods = modifiersFrom(in.byte());
                // The keys without text: arrows, Page Up and Page Down, or none.
                auto code = static_cast<Event::KeyCode>(in.byte() % 7);
                Event e = Event::keyEvent(text, mods, code);
                gView->dispatchEvent(&e);
                break;
            }
            case 5: {
                static const double sizes[] = {0, 1, 2, 37, 300.5, 640, 4096, 100000};
                double w = sizes[in.byte() % 8], h = sizes[in.byte() % 8];
                gView->setBoundsSizeForTesting(platform::Size{w, h});
                gView->update();
                break;
            }
            case 6:
                gView->animate(nullptr);
                break;
            case 7:
                gView->info(nullptr);
                break;
            case 8: {
                // Clock jumps forward and back, from milliseconds to years.
                int32_t jump = int32_t(in.u32());
                now += (in.byte() & 1) ? jump * 1e-3 : double(jump) * 100.0;
                platform::Date::setNowForTesting(now);
                break;
            }
            case 9:
                now += 1.0 / 60.0;
                platform::Date::setNowForTesting(now);
                gView->animationTimer(gView->timer);
                break;
            case 10:
                gView->drawRect(gView->bounds());
                break;
            case 11:
                gView->update();
                break;
            case 12:
                gView->setInLiveResizeForTesting(in.byte() & 1);
                break;
            case 13: {
                static const Type kinds[] = {Type::BeginGesture, Type::Magnify, Type::Rotate,
                                             Type::EndGesture};
                Type kind = kinds[in.byte() % 4];
                // Mostly the small steps of real fingers, sometimes any amount at all.
                uint8_t how = in.byte();
                double value = (how & 1) ? in.any() : int8_t(how) / 256.0;
                if (kind == Type::Rotate && !(how & 1)) value *= 90.0;
                double x = in.coordinate(), y = in.coordinate();
                Event e =
                    Event::gestureEvent(kind, value, {x, height - y}, modifiersFrom(in.byte()));
                gView->dispatchEvent(&e);
                break;
            }
            case 14: {
                static const char* const commands[] = {"Save Picture", "Copy Picture",
                                                       "Copy Diagnostics"};
                // The picture's frame is an ordinary one: what any frame would bring in (a
                // pending change of the view's size) is brought in first.
                gView->drawRect(gView->bounds());
                ViewSnapshot before = ViewSnapshot::of(gView);
                platform::Application::sharedApplication()->activateMenuItem(
                    commands[in.byte() % 3]);
                if (ViewSnapshot::of(gView) != before) violated("a menu command changed the view");
                break;
            }
        }
        checkInvariants();
    }
    gView->setInLiveResizeForTesting(false);
    emptyPicturesFolder();
    return 0;
}
