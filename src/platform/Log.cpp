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

namespace {

// The UTF-8 sequence at the start of bytes: its length, or 0 when it is not one (a stray
// continuation byte, a truncated, overlong or surrogate sequence, a code point past U+10FFFF).
size_t utf8Length(const unsigned char* bytes, size_t available, unsigned* codePoint) {
    unsigned char lead = bytes[0];
    size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || n == 0 || n > available) return 0;
    unsigned cp = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (bytes[i] & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    *codePoint = cp;
    return n;
}

}  // namespace

std::string displayable(const std::string& value, size_t limit) {
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    for (size_t at = 0; at < value.size();) {
        unsigned char b = bytes[at];
        unsigned cp = b;
        size_t n = b < 0x80 ? 1 : utf8Length(bytes + at, value.size() - at, &cp);
        char piece[8];
        if (n == 0) {
            std::snprintf(piece, sizeof piece, "\\x%02x", b);  // not UTF-8
            n = 1;
        } else if (cp == '\n' || cp == '\t' || cp == '\r') {
            std::snprintf(piece, sizeof piece, "\\%c", cp == '\n' ? 'n' : cp == '\t' ? 't' : 'r');
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02x", cp);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(piece, sizeof piece, "\\u%04x", cp);
        } else {
            std::memcpy(piece, bytes + at, n);
            piece[n] = '\0';
        }
        size_t length = std::strlen(piece);
        if (out.size() + length > limit)
            return out + "... (cut from " + std::to_string(value.size()) + " bytes)";
        out.append(piece, length);
        at += n;
    }
    return out;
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
