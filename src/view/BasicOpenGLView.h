// The program's one OpenGL view: the camera, the rotations, the automatic spin, the input
// handlers, the heads-up overlay of text labels and the frame that draws the cube under them.
// Beside the class: the drag state shared by all views, error reporting and the cube tables.
#pragma once

#include <GL/gl.h>

#include <memory>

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
// Pointer location of the previous pan or dolly step (y down from the view's top), truncated.
extern GLint gDollyPanStartPoint[2];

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
    void animate(platform::Object* sender);
    void info(platform::Object* sender);
    // The camera as resetCamera leaves it (the view's size kept) and both rotations cleared; a
    // running drag ends first. The spin keeps its velocities and its switch.
    void resetView(platform::Object* sender);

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
    void drawRect(platform::Rect rect) override;
    void prepareOpenGL() override;
    void update() override;
    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void awakeFromNib() override;

    // The menu actions "animate", "info" and "resetView", and the outlets "animateMenuItem" and
    // "infoMenuItem", by name for the window and menu description.
    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool connectOutlet(std::string_view outlet, platform::MenuItem* item) override;

  private:
    // The message or the error label is within its ten seconds: a tick draws it.
    bool labelFading() const;
    platform::Point pointerLocation(platform::Event* event);
    // The right and middle presses: fold a running turn, then start the pan or the dolly.
    void beginDollyOrPan(platform::Event* event, GLboolean dolly, GLboolean pan);
};
