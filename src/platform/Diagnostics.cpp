// The diagnostics: Qt for the versions, the platform and the screens; the window manager or
// compositor as detected at start-up: on X11 by the EWMH's _NET_SUPPORTING_WM_CHECK and
// _NET_WM_NAME (through Qt's own xcb connection, read here), and on Xwayland the compositor
// behind it, the peer of that connection; on Wayland, which has no request for the compositor's
// name, the program at the other end of the display's socket (CompositorIdentity.h); with
// XDG_CURRENT_DESKTOP where set, and each output as the compositor describes it
// (WaylandOutputs.h).
#include "platform/Diagnostics.h"

#include <GL/gl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/Application.h"
#include "platform/CompositorIdentity.h"
#include "platform/FactsDetection.h"
#include "platform/Log.h"
#include "platform/OpenGLView.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/QtMessages.h"
#include "platform/WaylandOutputs.h"
#include "platform/Workarounds.h"

namespace platform {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), &error);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    std::free(error);
    return a;
}

// The property's bytes, empty when the window has none of that type, or is gone (the error is
// taken here, not left for Qt to report).
std::string property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), &error);
    std::free(error);
    std::string bytes;
    if (reply && reply->type == type)
        bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));  // in bytes
    std::free(reply);
    return bytes;
}

}  // namespace

// The EWMH window manager: the root names a check window, which names itself; openbox gives its
// version on the root too.
CompositorIdentity windowManagerIdentity() {
    CompositorIdentity identity;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return identity;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    auto windowIn = [&](xcb_window_t w) {
        std::string bytes = property(c, w, check, XCB_ATOM_WINDOW);
        xcb_window_t named = 0;
        if (bytes.size() >= sizeof named) std::memcpy(&named, bytes.data(), sizeof named);
        return named;
    };
    xcb_window_t wm = windowIn(root);
    // A check window left behind by a window manager that is gone no longer names itself.
    if (wm == 0 || windowIn(wm) != wm) return identity;
    xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    identity.name = property(c, wm, atom(c, "_NET_WM_NAME"), utf8);
    if (identity.name.empty()) identity.name = "unnamed";
    if (identity.name == "Openbox")
        identity.version = property(c, root, atom(c, "_OB_VERSION"), utf8);
    return identity;
}

// The path of the Wayland display's socket, empty when it cannot be told.
std::string waylandSocketPath() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path = display && *display ? display : "wayland-0";
    if (path[0] != '/') {
        if (!runtime) return {};
        path = std::string(runtime) + "/" + path;
    }
    return path;
}

// Xwayland names its outputs XWAYLAND0, XWAYLAND1, ...; no other X server does.
bool onXwayland() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        if (!screen->name().startsWith(QLatin1String("XWAYLAND"))) return false;
    return !screens.isEmpty();
}

// The compositor behind Xwayland, from Qt's own X connection.
static CompositorIdentity xwaylandCompositor() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    return compositorIdentityOfPeer(xcb_get_file_descriptor(c));
}

static std::string identityText(const CompositorIdentity& identity) {
    return identity.name.empty() || identity.version.empty()
               ? identity.name
               : identity.name + " " + identity.version;
}

// A screen's line: its size in device pixels, in logical pixels and the scale the compositor
// set, and where Qt draws at another scale (a fractional one it rounds up), that one too. On
// Wayland the compositor's own word on the output (wl_output) gives the pixels and the scale:
// Qt's screen has the output's logical size, which mutter in GNOME's default mode gives in
// device pixels (its layout's unit there), with the scale apart. Where the view draws at the
// compositor's fractional scale (fractional-scale-viewport) only the menu bar is drawn at Qt's.
std::string screenLine(QScreen* screen, const OutputReport* output, bool viewAtFractionalScale) {
    QSize logical = screen->geometry().size();
    double drawn = screen->devicePixelRatio();
    double pixelsWide = logical.width() * drawn, pixelsHigh = logical.height() * drawn;
    double scale = drawn, logicalWide = logical.width(), logicalHigh = logical.height();
    if (output && output->pixelWidth > 0 && logical.width() > 0) {
        pixelsWide = output->pixelWidth;
        pixelsHigh = output->pixelHeight;
        if (logical.width() == output->pixelWidth && output->scale > 1) {
            scale = output->scale;
        } else {
            // In 1/120ths, the unit of fractional scales on Wayland.
            scale = std::round(120.0 * output->pixelWidth / logical.width()) / 120.0;
        }
        logicalWide = std::round(pixelsWide / scale);
        logicalHigh = std::round(pixelsHigh / scale);
    }
    std::string drawnAt = std::abs(drawn - scale) <= 1e-6 ? std::string()
                          : viewAtFractionalScale
                              ? stringWithFormat(", the menu bar drawn at scale %g", drawn)
                              : stringWithFormat(", drawn at scale %g", drawn);
    return stringWithFormat("%s, %.0f x %.0f pixels (%.0f x %.0f at scale %g%s), %g Hz",
                            screen->name().toStdString().c_str(), pixelsWide, pixelsHigh,
                            logicalWide, logicalHigh, scale, drawnAt.c_str(),
                            screen->refreshRate());
}

namespace {

std::string glString(GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "not given";
}

// The report, with the context current.
std::string report(QOpenGLContext* context, int swapInterval) {
    std::string out;
    // Every value comes from outside (the environment, the X server, the driver): none may
    // break its line or forge another.
    auto line = [&out](const std::string& name, const std::string& value) {
        out += name + ": " + displayable(value) + "\n";
    };
    Application* app = Application::sharedApplication();
    const Identity* identity = app ? &app->identity() : nullptr;
    line(identity && !identity->displayName.empty() ? identity->displayName : "Program",
         identity && !identity->version.empty() ? identity->version : "unknown version");
    line("Qt", std::string(qVersion()) + " (built with " QT_VERSION_STR ")");
    std::string platform = QGuiApplication::platformName().toStdString();
    line("Platform", platform);
    // As detected at start-up (FactsDetection.cpp).
    const Facts& facts = detectedFacts();
    std::string named = identityText({facts.windowManager, facts.windowManagerVersion});
    if (facts.x11()) {
        line("Window manager", named.empty() ? "none that names itself" : named);
        if (facts.xwayland) {
            std::string behind = identityText(xwaylandCompositor());
            line("Compositor", (behind.empty() ? "not known" : behind) + " (through Xwayland)");
        }
    } else if (facts.wayland()) {
        line("Compositor", named.empty() ? "not known" : named);
    }
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop && *desktop) line("Desktop", desktop);
    WaylandOutputs outputs;
    std::vector<OutputReport> reports;
    if (platform.rfind("wayland", 0) == 0 && outputs.connect()) reports = outputs.outputs();
    const bool viewAtFractionalScale =
        outputs.offersFractionalScales() && workaroundInForce(Workaround::FractionalScaleViewport);
    int n = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const OutputReport* output = outputNamed(reports, screen->name().toStdString(), n);
        line("Screen " + std::to_string(++n), screenLine(screen, output, viewAtFractionalScale));
    }
    if (n == 0) line("Screens", "none");
    if (!context) {
        line("OpenGL", "no context");
        line("Workarounds", workaroundsInForceWith(nullptr));
        return out;
    }
    line("OpenGL vendor", glString(GL_VENDOR));
    line("OpenGL renderer", glString(GL_RENDERER));
    line("OpenGL version", glString(GL_VERSION));
    line("Rectangle textures", hosting::hasRectangleTextures(context) ? "yes" : "no");
    line("Swap interval", std::to_string(swapInterval));
    line("Workarounds", workaroundsInForceWith(context));
    return out;
}

}  // namespace

std::string diagnostics(OpenGLView* view) {
    QOpenGLContext* context = view ? hosting::currentContext(*view) : nullptr;
    return report(context, view ? view->openGLContext()->swapInterval() : 0);
}

int Application::printDiagnostics(int argc, char** argv, const Description& d) {
    std::string error;
    if (!initialize(argc, argv, &error, d.identity)) reportFatalFailure(error);
    std::unique_ptr<OpenGLView> view = d.makeView ? d.makeView(d.windowFrame) : nullptr;
    if (!view) reportFatalFailure("cannot create the view: no pixel format");
    // A context of the view's format on a surface of its own: the window is never shown.
    QOpenGLContext context;
    context.setFormat(hosting::requestedFormat(*view));
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        reportFatalFailure("cannot create an OpenGL context");
    releaseHeldQtMessages();
    std::fputs(report(&context, context.format().swapInterval()).c_str(), stdout);
    context.doneCurrent();
    return 0;  // the caller sees that the report was written
}

}  // namespace platform
