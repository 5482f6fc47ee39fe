// The platform's log and string formatting: the one sink for every message the program reports.
// Each call writes one line to standard error: a timestamp, the program's name and process id,
// then the message; a message that already ends in a line break gets no second one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// printf-style formatting into a string.
std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the arguments as a va_list.
std::string vstringWithFormat(const char* format, va_list args);

// The length a shown or logged value is cut to by default: room for the paths people keep, far
// below what a label's texture or a log line should hold.
inline constexpr size_t kDisplayLimit = 400;
// A value from outside the program (the environment, a file's contents, another client's
// name) as one line of the program's texts may hold it: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 are escaped ("\n", "\t", "\r", "\x1b", "\u0085"), so that the value
// can neither break the line nor be mistaken for another; and the text is cut once it would pass
// limit bytes, ending then in "... (cut from N bytes)".
std::string displayable(const std::string& value, size_t limit = kDisplayLimit);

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
