// The program's one OpenGL view: the camera, the rotations, the automatic spin, the input
// handlers, the heads-up overlay of text labels and the frame that draws the cube under them.
// Beside the class: the drag state shared by all views, error reporting and the cube tables.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Drawing.h"
#include "platform/OpenGLView.h"
#include "platform/Timer.h"
#include "text/GLString.h"

// A point or direction in world coordinates.
struct recVec {
    GLdouble x, y, z;
};

struct recCamera {
    recVec viewPos;     // camera position
    recVec viewDir;     // towards the point looked at (viewPos + viewDir), not normalised
    recVec viewUp;      // up direction
    recVec rotPoint;    // centre of rotation (the origin after a reset; nothing else reads it)
    GLdouble aperture;  // degrees across the shorter side of the view, within [0.1, 179.9]
    GLint viewWidth, viewHeight;  // pixels, as last applied to the viewport
};

// The origin, (0, 0, 0).
extern const recVec gOrigin;

// Drag state: at most one of the three flags is set; gTrackingViewInfo names the view in which the
// running drag began exactly while one is set; gTrackBallRotation (angle in degrees, axis) is
// all zero whenever gTrackball is false.
extern GLboolean gTrackball;
extern GLboolean gPan;
extern GLboolean gDolly;
class BasicOpenGLView;
extern BasicOpenGLView* gTrackingViewInfo;
extern GLfloat gTrackBallRotation[4];
// Pointer location of the previous pan or dolly step (y down from the view's top), truncated,
// and what the truncation took off (in (-1, 1), 0 at whole pixels); the steps measure from the
// sum, so fractional pointer positions lose nothing between steps.
extern GLint gDollyPanStartPoint[2];
extern GLdouble gDollyPanStartFraction[2];
// The first of the drag state's invariants above that does not hold, in words; none while all
// hold.
const char* dragStateViolation();

// Error reporting: the error label (none before the first error, never freed), the time of the
// last report in seconds on the program clock, and how long messages and errors stay visible.
extern GLString* gErrStringTex;
extern float gErrorTime;
extern double gMsgPresistance;

// Logs "Error: <strError> (at time: <t> secs)." and shows it in the red error label.
void reportError(const char* strError);
// Takes one pending OpenGL error, reports it, and returns it (GL_NO_ERROR when none).
GLenum glReportError();

// The program clock: seconds on the wall clock since setStartTime (the view's waking); a platform
// that gives no date counts as 1970. Before setStartTime it counts from 1970.
void setStartTime();
double getElapsedTime();

// Every process-wide value of the view's unit and the trackball's back at its start: the drag
// state, the error time, the camera the camera label was last made from, the clock's start.
// The error label, once made, stays.
void resetProcessStateForTesting();

// Draws the cube of half-edge size centred on the origin: coloured faces, then black edges.
void drawCube(GLfloat size);

class BasicOpenGLView : public platform::OpenGLView {
  public:
    // The fields, in declaration order; a new view has every one zero, false or empty.
    std::shared_ptr<platform::MutableDictionary> stanStringAttrib;
    std::unique_ptr<GLString> helpStringTex;
    std::unique_ptr<GLString> infoStringTex;
    std::unique_ptr<GLString> camStringTex;
    std::unique_ptr<GLString> capStringTex;  // never written or read
    std::unique_ptr<GLString> msgStringTex;
    double msgTime = 0.0;  // program-clock seconds when the message label last got a text
    platform::Timer* timer = nullptr;  // the run loop owns the timer
    bool fAnimate = false;
    platform::MenuItem* animateMenuItem = nullptr;
    bool fInfo = false;
    platform::MenuItem* infoMenuItem = nullptr;
    bool fDrawHelp = false;
    bool fDrawCaps = false;  // never written or read
    double time = 0.0;       // wall-clock seconds since 1970 of the last animation step
    GLfloat rRot[3] = {0.0f, 0.0f, 0.0f};    // spin angles of the current step, degrees
    GLfloat rVel[3] = {0.0f, 0.0f, 0.0f};    // degrees per 1/30 s
    GLfloat rAccel[3] = {0.0f, 0.0f, 0.0f};  // degrees per 1/30 s per 1/30 s
    recCamera camera = {};
    GLfloat worldRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat objectRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat shapeSize = 0.0f;

    // The window, double-buffered, 16-bit depth format; none when it cannot be had.
    static std::shared_ptr<platform::PixelFormat> basicPixelFormat();
    BasicOpenGLView* initWithFrame(platform::Rect frameRect);

    void updateProjection();
    void updateModelView();
    void resizeGL();
    void mouseDolly(platform::Point location);
    void mousePan(platform::Point location);
    void resetCamera();
    void updateObjectRotationForTimeDelta(double deltaTime);
    void animationTimer(platform::Timer* timer);
    void updateInfoString();
    void createHelpString();
    void createMessageString();
    void updateCameraString();
    void drawInfo();
    // The overlay's projection: the view's pixels, origin at the top-left corner and y down, drawn
    // in opaque white. Pushes both matrices and gives the matrix mode that was current, which
    // endOverlayProjection restores once it has popped them. The view must have pixels.
    GLint beginOverlayProjection();
    void endOverlayProjection(GLint matrixMode);
    void animate(platform::Object* sender);
    void info(platform::Object* sender);
    // The camera as resetCamera leaves it (the view's size kept) and both rotations cleared; a
    // running drag ends first. The spin keeps its velocities and its switch.
    void resetView(platform::Object* sender);
    // Writes the picture as shown (device pixels, labels included) into the user's pictures
    // folder as PNG, named by the date and time, and says where in the message label and the log.
    void savePicture(platform::Object* sender);
    // Puts the same picture on the clipboard as image/png, and says so.
    void copyPicture(platform::Object* sender);
    // Puts the diagnostics (platform::diagnostics) on the clipboard as text, and says so.
    void copyDiagnostics(platform::Object* sender);

    void keyDown(platform::Event* event) override;
    void mouseDown(platform::Event* event) override;
    void rightMouseDown(platform::Event* event) override;
    void otherMouseDown(platform::Event* event) override;
    void mouseUp(platform::Event* event) override;
    void rightMouseUp(platform::Event* event) override;
    void otherMouseUp(platform::Event* event) override;
    void mouseDragged(platform::Event* event) override;
    void scrollWheel(platform::Event* event) override;
    void rightMouseDragged(platform::Event* event) override;
    void otherMouseDragged(platform::Event* event) override;
    // Touchpad gestures (Gestures.cpp): the pinch sets the aperture, the turn the world rotation.
    void beginGestureWithEvent(platform::Event* event) override;
    void magnifyWithEvent(platform::Event* event) override;
    void rotateWithEvent(platform::Event* event) override;
    void endGestureWithEvent(platform::Event* event) override;
    void drawRect(platform::Rect rect) override;
    void prepareOpenGL() override;
    void update() override;
    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void awakeFromNib() override;

    // The menu actions "animate", "info", "resetView", "savePicture", "copyPicture" and
    // "copyDiagnostics", and the outlets "animateMenuItem" and "infoMenuItem", by name for the
    // window and menu description.
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool connectOutlet(std::string_view outlet, platform::MenuItem* item) override;

  private:
    // Device pixels per point that the view last heard of (at its preparation, and at each
    // geometry change, a change of scale alone included): the scale its labels are drawn at and
    // the width of the cube's edges in device pixels.
    double pixelScale_ = 1.0;
    // The line width last set in the context; the context's own is 1.
    GLfloat lineWidth_ = 1.0f;
    // The message or the error label is within its ten seconds: a tick draws it.
    bool labelFading() const;
    platform::Point pointerLocation(platform::Event* event);
    // The camera arithmetic of the pointer, shared with the keys: a pan and a dolly by pointer
    // motion in points (right and down positive), and the aperture's change by a wheel amount.
    void panCamera(double motionRight, double motionDown);
    void dollyCamera(double motionDown);
    void changeAperture(GLfloat wheelDelta);
    // The arrows (turn; with Shift, pan), Page Up and Page Down (dolly), + and - (zoom): one step
    // each, outside the drag state; false for every other key.
    bool cameraKey(platform::Event* event);
    // The right and middle presses: fold a running turn, then start the pan or the dolly.
    void beginDollyOrPan(platform::Event* event, GLboolean dolly, GLboolean pan);
    // Gives the message label this text from now on, as a geometry change gives its own, and
    // writes it to the log; it shows from the next frame.
    void showMessage(const std::string& message);
    // The picture as shown, as PNG; false with the cause.
    bool pictureAsPNG(std::vector<uint8_t>* png, std::string* error);

    // The touchpad gesture under way: the aperture follows startAperture / scale.
    struct Gesture {
        bool active = false;
        double startAperture = 0.0;  // degrees, when the pinch began
        double scale = 1.0;          // the fingers' distance over the one they began with
        double aperture = 0.0;       // degrees, as the pinch last set it
        GLfloat pendingTurn = 0.0f;  // degrees of turn too small yet to turn an unturned cube
    } gesture;
};
