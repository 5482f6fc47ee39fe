// The platform's log and string formatting: the one sink for every message the program reports.
// Each call writes one line to standard error: a timestamp, the program's name and process id,
// then the message; a message that already ends in a line break gets no second one.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace platform {

// printf-style formatting into a string.
std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the arguments as a va_list.
std::string vstringWithFormat(const char* format, va_list args);

// Writes one formatted line to the log.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one sink for the platform's own failures, each with its cause (strerror of errno, or the
// toolkit's own words). One the program survives (a timer that cannot start, a signal that
// cannot be watched) is one log line, "what: cause".
void reportFailure(const std::string& what, const std::string& cause = "");
// One it cannot run without (no display, no suitable OpenGL) is one line on standard error,
// "name: what: cause", and the process ends at once with status 1.
[[noreturn]] void reportFatalFailure(const std::string& what, const std::string& cause = "");
// Called before a fatal failure is written: the first caller returns, any later one (on another
// thread) waits for the process to end. Async-signal-safe.
void claimFatalReport();
// The cause of the last failed system call, in the C library's words.
std::string lastSystemError();
// The name that prefixes fatal failures; the command's name until it is set.
void setProgramName(const std::string& name);
const std::string& programName();

// Tests observe the messages as they are logged (the message alone, without the prefix);
// an empty function removes the observer.
void setLogObserverForTesting(std::function<void(const std::string&)> observer);

}  // namespace platform
