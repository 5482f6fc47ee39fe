// The heads-up overlay: the help, size, camera and message labels, their texts, and drawing them
// with the error label over the picture in the view's pixels, restoring what it touches.
#include "view/BasicOpenGLView.h"

#include <cmath>
#include <string>

#include "platform/Log.h"
#include "platform/MenuItem.h"
#include "view/ViewState.h"

using namespace platform;
using view_state::k03;
using view_state::k08;
using view_state::savedCamera;

namespace view_state {
// All zeros until the first label is made, so a camera that differs from zero in position,
// direction or aperture gets its label on the first updateCameraString().
recCamera savedCamera = {};
}

namespace {

const char* const kHelpText = "Cmd-A: animate    Cmd-I: show info \n'h': toggle help ";

ColorRef white() {
    return Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0);
}
ColorRef greyBox() {
    return Color::colorWithDeviceRed(0.5, 0.5, 0.5, 0.5);
}
ColorRef greyBorder() {
    return Color::colorWithDeviceRed(k08, k08, k08, k08);
}

}  // namespace

// glGetString() gives null when no context is current, so each string has a text to stand in for
// it. The text is made anew on each call, with no check for a change as the camera label has.
void BasicOpenGLView::updateInfoString() {
    Rect rect = bounds();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string string =
        stringWithFormat("(%0.0f x %0.0f) \n%s \n%s", rect.size.width, rect.size.height,
                         renderer ? renderer : "no OpenGL renderer available",
                         version ? version : "no OpenGL version available");
    // The colours are given only when the label is made; later calls keep the same label and
    // change its text.
    if (infoStringTex)
        infoStringTex->setString(string, stanStringAttrib.get());
    else
        infoStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(), greyBox(),
                                                 greyBorder());
}

void BasicOpenGLView::createHelpString() {
    std::string string = kHelpText;
    helpStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(),
                                             Color::colorWithDeviceRed(0.0, 0.5, 0.0, 0.5),
                                             Color::colorWithDeviceRed(k03, k08, k03, k08));
}

// showMessage() sets a text only on a label that exists, so a message shows only once this has
// run.
void BasicOpenGLView::createMessageString() {
    msgStringTex = GLString::initWithString("No messages...", stanStringAttrib.get(), white(),
                                            greyBox(), greyBorder());
}

// Compares the seven values the text prints, and compares them exactly: a move of 0.01 renews the
// label even where the text, rounded to one decimal, stays the same.
void BasicOpenGLView::updateCameraString() {
    const recCamera& c = camera;
    const recCamera& s = savedCamera;
    if (c.viewPos.x == s.viewPos.x && c.viewPos.y == s.viewPos.y && c.viewPos.z == s.viewPos.z &&
        c.viewDir.x == s.viewDir.x && c.viewDir.y == s.viewDir.y && c.viewDir.z == s.viewDir.z &&
        c.aperture == s.aperture)
        return;
    std::string string = stringWithFormat(
        "Camera at (%0.1f, %0.1f, %0.1f) looking at (%0.1f, %0.1f, %0.1f) with %0.1f aperture",
        c.viewPos.x, c.viewPos.y, c.viewPos.z, c.viewDir.x, c.viewDir.y, c.viewDir.z, c.aperture);
    if (camStringTex)
        camStringTex->setString(string, stanStringAttrib.get());
    else
        camStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(), greyBox(),
                                                greyBorder());
    // Taken only after the text is made, so the next call compares against what the label shows.
    savedCamera = camera;
}

// Saves both matrix stacks and makes a unit the size of a pixel, with the origin at the top left
// and y downwards. Each call needs one endOverlayProjection(), given the mode returned here.
GLint BasicOpenGLView::beginOverlayProjection() {
    GLfloat height = static_cast<GLfloat>(camera.viewHeight);
    GLfloat width = static_cast<GLfloat>(camera.viewWidth);
    GLint matrixMode;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The translation is issued last and so acts on a point first. In an 800 x 600 view, (0, 0)
    // moves to (-400, -300) and scales to (-1, 1), the top left corner; (800, 600) ends at (1,
    // -1).
    glScalef(2.0f / width, -2.0f / height, 1.0f);
    glTranslatef(-width / 2.0f, -height / 2.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return matrixMode;
}

// Pops in the reverse order of the pushes. The first pop counts on the modelview mode that
// beginOverlayProjection() left current.
void BasicOpenGLView::endOverlayProjection(GLint matrixMode) {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
}

void BasicOpenGLView::drawInfo() {
    // The overlay maps pixels through 2 / width and 2 / height: an empty view has none.
    if (camera.viewWidth <= 0 || camera.viewHeight <= 0) return;
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // The overlay is laid out in device pixels; labels are measured in points and rendered at
    // the display's scale, so their frames, and the gaps between them, grow with it.
    const double scale = backingScaleFactor();
    const double inset = 10.0 * scale, gap = 3.0 * scale;
    // The top of the next label in the left column; it moves down as labels are placed.
    GLfloat messageTop = static_cast<GLfloat>(inset);
    GLfloat height = static_cast<GLfloat>(camera.viewHeight);
    GLfloat width = static_cast<GLfloat>(camera.viewWidth);
    GLint matrixMode = beginOverlayProjection();

    // A label not yet made counts as having no size, so the layout needs no case for it.
    auto frameOf = [scale](const std::unique_ptr<GLString>& label) {
        Size frame = label ? label->frameSize() : Size{0.0, 0.0};
        return Size{frame.width * scale, frame.height * scale};
    };
    if (infoStringTex)
        infoStringTex->drawAtPoint(Point{inset, height - frameOf(infoStringTex).height - inset});
    if (camStringTex) camStringTex->drawAtPoint(Point{inset, messageTop});
    // At scale 1 a camera label 20 high puts the next one at 10 + 20 + 3 = 33.
    messageTop = static_cast<GLfloat>(messageTop + frameOf(camStringTex).height + gap);
    // Centred across, with a third of the free height above it, and rounded down to whole pixels:
    // a 300 x 60 label in an 800 x 600 view goes to (250, 180).
    if (fDrawHelp && helpStringTex) {
        Size help = frameOf(helpStringTex);
        helpStringTex->drawAtPoint(Point{std::floor((width - help.width) / 2.0),
                                         std::floor((height - help.height) / 3.0)});
    }
    GLfloat currTime = static_cast<GLfloat>(getElapsedTime());
    // The brightness is a tenth of the seconds left, so 5 s left gives 0.5 and the label reaches
    // zero as its time ends. Colour and alpha fade together.
    if (currTime - msgTime < gMsgPresistance) {
        GLfloat comp = static_cast<GLfloat>((gMsgPresistance - getElapsedTime() + msgTime) * 0.1);
        glColor4f(comp, comp, comp, comp);
        if (msgStringTex) msgStringTex->drawAtPoint(Point{inset, messageTop});
        messageTop = static_cast<GLfloat>(messageTop + frameOf(msgStringTex).height + gap);
    }
    // The error fades by the same rule on its own clock. It stands below the message while that
    // shows, and takes the message's place once that has gone.
    if (double(currTime - gErrorTime) < gMsgPresistance) {
        GLfloat comp =
            static_cast<GLfloat>((gMsgPresistance - getElapsedTime() + gErrorTime) * 0.1);
        glColor4f(comp, comp, comp, comp);
        if (gErrStringTex) gErrStringTex->drawAtPoint(Point{inset, messageTop});
    }

    endOverlayProjection(matrixMode);
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glReportError();
}

void BasicOpenGLView::info(Object*) {
    fInfo = !fInfo;
    if (infoMenuItem) infoMenuItem->setState(fInfo ? OnState : OffState);
    setNeedsDisplay(true);
}
