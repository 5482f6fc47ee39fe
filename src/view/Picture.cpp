// Pictures and diagnostics out: Save Picture writes the view as it is shown into the user's
// pictures folder as PNG, named by the date and time; Copy Picture puts the same PNG on the
// clipboard; Copy Diagnostics puts the diagnostics there. Each says in the message label, and
// the log, where its result went or why it could not go; nothing else of the view changes (the
// frame drawn for the picture is an ordinary one, which leaves the spin where it was).
#include "view/BasicOpenGLView.h"

#include <ctime>

#include "platform/Date.h"
#include "platform/Diagnostics.h"
#include "platform/Log.h"
#include "platform/Picture.h"

using namespace platform;

namespace {

// "Orbitra 2026-12-24 08-15-03", local time: the name sorts by time and suits every file system.
std::string pictureName() {
    std::optional<Date> now = Date::date();
    if (!now) return "Orbitra";
    time_t seconds = static_cast<time_t>(now->timeIntervalSince1970());
    tm local;
    char stamp[32];
    if (!localtime_r(&seconds, &local) ||
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local) == 0)
        return "Orbitra";
    return std::string("Orbitra ") + stamp;
}

}  // namespace

void BasicOpenGLView::showMessage(const std::string& message) {
    // Shown and faded as a geometry change's message is; the paths and causes in it come from
    // outside (HOME, the user's folder setting), so it is shown as one line of sane length.
    std::string shown = displayable(message);
    msgTime = getElapsedTime();
    if (msgStringTex) msgStringTex->setString(shown, stanStringAttrib.get());
    log("%s", shown.c_str());
    setNeedsDisplay(true);
    Timer::wakeRestingTimers();  // the new message fades on the timer's ticks
}

bool BasicOpenGLView::pictureAsPNG(std::vector<uint8_t>* png, std::string* error) {
    Picture picture;
    if (!cacheDisplay(this, &picture, error)) return false;
    *png = representationPNG(picture);
    if (png->empty()) *error = "it cannot be encoded as PNG";
    return !png->empty();
}

void BasicOpenGLView::savePicture(Object*) {
    std::vector<uint8_t> png;
    std::string error, path;
    if (pictureAsPNG(&png, &error)) path = writeToPicturesFolder(png, pictureName(), &error);
    showMessage(path.empty() ? "Cannot save the picture: " + error : "Picture saved to " + path);
}

void BasicOpenGLView::copyPicture(Object*) {
    std::vector<uint8_t> png;
    std::string error;
    if (pictureAsPNG(&png, &error) && copyPNGToClipboard(png, &error))
        showMessage("Picture copied to the clipboard");
    else
        showMessage("Cannot copy the picture: " + error);
}

void BasicOpenGLView::copyDiagnostics(Object*) {
    std::string error;
    if (copyTextToClipboard(diagnostics(this), &error))
        showMessage("Diagnostics copied to the clipboard");
    else
        showMessage("Cannot copy the diagnostics: " + error);
}
