// Qt's messages and the fatal wording: held back at set-up, a fatal one turned into one line
// and exit status 1 in Qt's own words, Qt's word of the display's loss reported as that loss.
#include "platform/QtMessages.h"

#include <glib.h>
#include <wayland-client-core.h>

#include <QString>
#include <QtGlobal>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DisplayLoss.h"
#include "platform/Log.h"

namespace platform {

namespace {

// While the application is being set up, Qt's complaints are held back; a fatal one (the
// display cannot be opened, no platform plugin) becomes one line and exit status 1, in Qt's own
// words: what it complained of first, and the plugins it has when it names them.
bool gSettingUp = false;
QtMessageHandler gDefaultHandler = nullptr;
std::vector<std::string> gHeld;
// The held messages whole, passed on to Qt's handler once start-up has succeeded.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString message;
};
std::vector<HeldMessage> gHeldWhole;

std::string firstLine(const QString& message) {
    return message.trimmed().section('\n', 0, 0).trimmed().toStdString();
}

bool held(const char* words) {
    for (const std::string& line : gHeld)
        if (line.find(words) != std::string::npos) return true;
    return false;
}

// Why set-up failed: Qt's first complaint, as its fatal line often says only that no platform
// plugin could be initialised; a notice that is no failure (where the runtime directory went)
// is passed over.
std::string causeOfFailure(const QString& fatal) {
    for (const std::string& line : gHeld)
        if (line.rfind("QStandardPaths:", 0) != 0) return line;
    return firstLine(fatal);
}

void reportSetUpFailure(const QString& message) {
    // A failure on a connection that has died is the display's loss; so is Qt's X11 platform
    // giving up after it had connected: it does so, saying nothing of its own but that the
    // plugin it found could not be loaded, when its connection has met an error
    // (xcb_connection_has_error), and has already taken the connection away.
    checkDisplayConnection();
    if (held("platform plugin \"xcb\" in \"\" even though it was found") &&
        !held("could not connect to display"))
        reportDisplayLoss();
    std::string line = causeOfFailure(message);
    // For a plugin that is not there, the ones that are.
    int available = message.indexOf(QLatin1String("Available platform plugins are:"));
    if (available >= 0 && line.find("platform plugin") != std::string::npos)
        line += " (" + firstLine(message.mid(available)) + ")";
    reportFatalFailure(line);
}

thread_local const QuietQtCategory* tQuiet = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's word that the display has gone, held or not: it may end the process right after
    // saying so, on any thread.
    if (isDisplayLossMessage(message.trimmed())) reportDisplayLoss();
    // A complaint of the window-system plugin's (a shared-memory segment the X server could not
    // attach) made once its connection has broken is the loss too, not a cause of its own. The
    // connection is asked, not the server's socket: only reads, on whatever thread Qt speaks.
    if (type != QtDebugMsg && context.category &&
        std::strncmp(context.category, "qt.qpa.", 7) == 0 && displayConnectionBroken())
        reportDisplayLoss();
    if (type == QtFatalMsg) {
        if (gSettingUp) reportSetUpFailure(message);
        reportFatalFailure(firstLine(message));
    }
    if (gSettingUp) {
        if (type != QtDebugMsg && !message.trimmed().isEmpty()) {
            gHeld.push_back(firstLine(message));
            gHeldWhole.push_back({type, context.category ? context.category : "", message});
        }
        return;
    }
    if (QuietQtCategory::quiets(context.category)) return;
    if (gDefaultHandler) gDefaultHandler(type, context, message);
}

// libwayland's own complaints (no runtime directory, a protocol error) are written to standard
// error directly: they go through Qt's messages like the rest, held at set-up.
void onWaylandLog(const char* format, va_list args) {
    qWarning("%s", vstringWithFormat(format, args).c_str());
}

// GLib writes its messages to standard error itself: those of the desktop's GTK, which Qt's GTK
// platform theme starts where XDG_CURRENT_DESKTOP names GNOME, and of GTK's accessibility
// bridge. GDK keeps a Wayland connection of its own and ends the process when it breaks ("Error
// reading events from display: Broken pipe", then exit status 1, before the program's own line
// when mutter 43 was killed); with the display gone, the bridge said "AT-SPI: Error retrieving
// accessibility bus address: ... Disconnected" first. GTK opens its connection after Qt's is
// made: with mutter 43 killed in between, GTK said "cannot open display: " and ended the process
// with status 1. Each is the display's loss.
bool glibSaysDisplayLost(const char* domain, const char* message) {
    if (!domain || !message) return false;
    if (std::strcmp(domain, "Gtk") == 0)
        return std::strncmp(message, "cannot open display", 19) == 0;
    return std::strcmp(domain, "Gdk") == 0 && std::strncmp(message, "Error ", 6) == 0 &&
           std::strstr(message, " display: ");
}

// GTK logs through GLib's structured log (its writer); older code through g_log's handler.
GLogWriterOutput onGLibStructuredLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                                     gpointer) {
    const char *domain = nullptr, *message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
            domain = static_cast<const char*>(fields[i].value);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
            message = static_cast<const char*>(fields[i].value);
    }
    if (glibSaysDisplayLost(domain, message) || displayConnectionBroken()) reportDisplayLoss();
    return g_log_writer_default(level, fields, count, nullptr);
}

void onGLibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (glibSaysDisplayLost(domain, message) || displayConnectionBroken()) reportDisplayLoss();
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void routeGLibLogThroughDisplayLoss() {
    // GLib takes a writer once in a process's life.
    static bool routed = false;
    if (routed) return;
    routed = true;
    g_log_set_writer_func(onGLibStructuredLog, nullptr, nullptr);
    g_log_set_default_handler(onGLibLog, nullptr);
}

void installQtMessageHandler() {
    gDefaultHandler = qInstallMessageHandler(messageHandler);
}

void routeWaylandLogThroughQt() {
    wl_log_set_handler_client(onWaylandLog);
}

void releaseHeldQtMessages() {
    std::vector<HeldMessage> held;
    held.swap(gHeldWhole);
    gHeld.clear();
    for (const HeldMessage& m : held) {
        QMessageLogContext context(nullptr, 0, nullptr,
                                   m.category.empty() ? nullptr : m.category.c_str());
        if (gDefaultHandler) gDefaultHandler(m.type, context, m.message);
    }
}

HoldQtMessages::HoldQtMessages() {
    gSettingUp = true;
}

HoldQtMessages::~HoldQtMessages() {
    gSettingUp = false;
}

QuietQtCategory::QuietQtCategory(const char* category) : category_(category), outer_(tQuiet) {
    tQuiet = this;
}

QuietQtCategory::~QuietQtCategory() {
    tQuiet = outer_;
}

bool QuietQtCategory::quiets(const char* category) {
    for (const QuietQtCategory* q = tQuiet; q && category; q = q->outer_)
        if (std::strcmp(category, q->category_) == 0) return true;
    return false;
}

}  // namespace platform
