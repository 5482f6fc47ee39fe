// Qt's messages and the fatal wording: while the application is being set up, Qt's complaints
// are held back, and a fatal one (the display cannot be opened, no platform plugin) becomes one
// line and exit status 1 in Qt's own words; Qt's word that the display has gone is the display's
// loss; libwayland's own complaints go the same way as Qt's.
#pragma once

namespace platform {

// Puts the handler in place of Qt's (which it passes the messages on to once set-up is over).
void installQtMessageHandler();
// libwayland's complaints (no runtime directory, a protocol error) go through Qt's messages.
void routeWaylandLogThroughQt();
// GLib's messages (GTK's, in Qt's GTK platform theme) made once the display has gone are its
// loss; the rest go to GLib's own handler.
void routeGLibLogThroughDisplayLoss();

// Passes the messages held at set-up on to Qt's own handler, once start-up has succeeded: what Qt
// said meanwhile (a shell integration it could not find) is said as it would have been.
void releaseHeldQtMessages();

// Holds Qt's messages back while it lives: start-up reports its failures in one line of its own.
struct HoldQtMessages {
    HoldQtMessages();
    ~HoldQtMessages();
};

// Drops the messages of one of Qt's logging categories ("qt.qpa.clipboard") made on this thread
// while it lives: for a failure the program finds out by other means and reports in its own
// words, once.
class QuietQtCategory {
  public:
    explicit QuietQtCategory(const char* category);
    ~QuietQtCategory();
    QuietQtCategory(const QuietQtCategory&) = delete;
    QuietQtCategory& operator=(const QuietQtCategory&) = delete;
    // Whether a scope on this thread quiets the category.
    static bool quiets(const char* category);

  private:
    const char* category_;
    const QuietQtCategory* outer_;
};

}  // namespace platform
