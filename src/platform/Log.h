// The platform's log and string formatting: the one sink for every message the program reports.
// Each call writes one line to standard error: a timestamp, the program's name and process id,
// then the message; a message that already ends in a line break gets no second one.
#pragma once

#include <functional>
#include <string>

namespace platform {

// printf-style formatting into a string.
std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one formatted line to the log.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests observe the messages as they are logged (the message alone, without the prefix);
// an empty function removes the observer.
void setLogObserverForTesting(std::function<void(const std::string&)> observer);

}  // namespace platform
