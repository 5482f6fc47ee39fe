// The log sink and the string formatter.
#include "platform/Log.h"

#include <locale.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char* program_invocation_short_name;

namespace platform {
namespace {

std::function<void(const std::string&)>& observer() {
    static std::function<void(const std::string&)> o;
    return o;
}

// The program's texts write numbers with a point, whatever locale the toolkit has set for the
// process: they are formatted in the C locale, on this thread only.
class InCLocale {
  public:
    InCLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        previous_ = c ? uselocale(c) : static_cast<locale_t>(0);
    }
    ~InCLocale() {
        if (previous_) uselocale(previous_);
    }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

  private:
    locale_t previous_;
};

std::string vformat(const char* format, va_list args) {
    InCLocale c;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::string vstringWithFormat(const char* format, va_list args) {
    return vformat(format, args);
}

std::string stringWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformat(format, args);
    va_end(args);
    return s;
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = vformat(format, args);
    va_end(args);
    if (observer()) observer()(message);

    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    bool hasBreak = !message.empty() && message.back() == '\n';
    std::fprintf(stderr, "%s.%03ld %s[%d] %s%s", stamp, static_cast<long>(tv.tv_usec / 1000),
                 program_invocation_short_name, static_cast<int>(getpid()), message.c_str(),
                 hasBreak ? "" : "\n");
    std::fflush(stderr);
}

namespace {
std::string& name() {
    static std::string n = program_invocation_short_name;
    return n;
}
}  // namespace

void setProgramName(const std::string& n) {
    if (!n.empty()) name() = n;
}

const std::string& programName() {
    return name();
}

std::string lastSystemError() {
    return std::strerror(errno);
}

void claimFatalReport() {
    // Only the first fatal failure speaks: one that another thread meets meanwhile (the display
    // seen gone by the toolkit's thread and by the main thread at once) waits for the exit.
    static std::atomic<bool> claimed{false};
    if (claimed.exchange(true))
        for (;;)
            pause();
}

namespace {
std::string failureLine(const std::string& what, const std::string& cause) {
    return cause.empty() ? what : what + ": " + cause;
}
}  // namespace

void reportFailure(const std::string& what, const std::string& cause) {
    log("%s", failureLine(what, cause).c_str());
}

void reportFatalFailure(const std::string& what, const std::string& cause) {
    claimFatalReport();
    std::fprintf(stderr, "%s: %s\n", name().c_str(), failureLine(what, cause).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void setLogObserverForTesting(std::function<void(const std::string&)> o) {
    observer() = std::move(o);
}

}  // namespace platform
