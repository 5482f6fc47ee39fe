// The facts' own readings of what was detected: versions out of the drivers' strings.
#include "platform/Facts.h"

#include <cctype>

namespace platform {

namespace {

// The decimal number at text[*at], if any; *at moves past it.
bool number(std::string_view text, size_t* at, int* value) {
    size_t i = *at;
    long n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000)
        n = n * 10 + (text[i++] - '0');
    if (i == *at) return false;
    *at = i;
    *value = int(n);
    return true;
}

}  // namespace

Version Version::parse(std::string_view text) {
    for (size_t start = 0; start < text.size(); ++start) {
        if (!std::isdigit(static_cast<unsigned char>(text[start]))) continue;
        if (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) continue;
        Version v;
        size_t at = start;
        number(text, &at, &v.major);
        if (at + 1 >= text.size() || text[at] != '.') continue;
        ++at;
        if (!number(text, &at, &v.minor)) continue;
        if (at + 1 < text.size() && text[at] == '.') {
            ++at;
            if (!number(text, &at, &v.patch)) v.patch = 0;
        }
        return v;
    }
    return {};
}

bool isWaylandPlatform(std::string_view platformName) {
    // Qt names its Wayland platforms "wayland", "wayland-egl" and so on.
    return platformName.substr(0, 7) == "wayland";
}

Version Facts::mesa() const {
    size_t at = glVersion.find("Mesa ");
    return at == std::string::npos ? Version{} : Version::parse(glVersion.substr(at + 5));
}

}  // namespace platform
