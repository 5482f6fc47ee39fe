// SIGINT, SIGTERM and SIGHUP end the program as closing its window does: the handler only writes
// to a pipe that the event loop watches.
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "platform/Application.h"
#include "platform/Log.h"

namespace platform {

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char byte = 1;
    ssize_t ignored = write(gSignalPipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

void watchTerminationSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        reportFailure("SIGINT, SIGTERM and SIGHUP will end the program at once",
                      "cannot make a pipe: " + lastSystemError());
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (Application* app = Application::sharedApplication()) app->terminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace platform
