// Error reporting: one log line per failure and the process-wide red error label that shows it.
#include "view/BasicOpenGLView.h"

#include <GL/glu.h>

#include <string>

#include "platform/Log.h"
#include "view/ViewState.h"

using namespace platform;
using view_state::k03;
using view_state::k08;

// Made by the first report and reused by later ones.
GLString* gErrStringTex = nullptr;
float gErrorTime = 0.0f;
double gMsgPresistance = 10.0;

// Stamps the time first, so that the text and the label's age share one value, then wakes the
// timers, logs the line and creates or updates the label.
void reportError(const char* strError) {
    auto attribs = MutableDictionary::dictionary();
    attribs->setObject(Font::fontWithName("Monaco", 9.0), FontAttributeName);
    attribs->setObject(Color::whiteColor(), ForegroundColorAttributeName);
    gErrorTime = static_cast<float>(getElapsedTime());
    Timer::wakeRestingTimers();  // the error label fades on the timer's ticks
    std::string errString = stringWithFormat("Error: %s (at time: %0.1f secs).", strError,
                                             static_cast<double>(gErrorTime));
    log("%s\n", errString.c_str());
    // The colours are given only at creation; later reports replace just the text and its
    // attributes.
    if (gErrStringTex) {
        gErrStringTex->setString(errString, attribs.get());
    } else {
        gErrStringTex = GLString::initWithString(errString, attribs.get(),
                                                 Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0),
                                                 Color::colorWithDeviceRed(1.0, 0.0, 0.0, k03),
                                                 Color::colorWithDeviceRed(1.0, 0.0, 0.0, k08))
                            .release();
    }
}

namespace view_state {
// Set by glReportError and cleared by drawRect as a frame starts, so after the frame's own check
// it tells whether to hold further frames.
bool outOfMemory = false;
bool framesHeld = false;
// Read only while framesHeld is true, so the initial zero size holds nothing.
platform::Size heldSize = {0.0, 0.0};
}  // namespace view_state

// Takes a single error per call; others still pending wait for later calls.
GLenum glReportError() {
    GLenum err = glGetError();
    if (err == GL_OUT_OF_MEMORY) view_state::outOfMemory = true;
    if (err != GL_NO_ERROR) {
        const GLubyte* description = gluErrorString(err);
        if (description) {
            reportError(reinterpret_cast<const char*>(description));
        } else {
            // Used when GLU has no text for the code, padded to four hex digits: 0x506 reads
            // 0x0506.
            std::string unknown = stringWithFormat("unknown OpenGL error 0x%04X", err);
            reportError(unknown.c_str());
        }
    }
    return err;
}
