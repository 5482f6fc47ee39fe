// Variables set for the libraries the program loads: placed once, rewritten in place, removed.
#include "platform/LibraryVariable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

LibraryVariable::LibraryVariable(const char* name, const char* value, size_t room) {
    nameLength_ = std::min(std::strlen(name), kSize - 2);
    room_ = std::min(room, kSize - nameLength_ - 2);
    std::memcpy(text_, name, nameLength_);
    text_[nameLength_] = '=';
    rewrite(value);
}

bool LibraryVariable::place() {
    if (placed_) return true;
    if (std::getenv(std::string(text_, nameLength_).c_str())) return false;
    // putenv keeps this object's bytes in the array (no copy): it lives as long as the process.
    placed_ = putenv(text_) == 0;
    return placed_;
}

void LibraryVariable::rewrite(const char* value) {
    size_t n = std::min(std::strlen(value), room_);
    char* at = text_ + nameLength_ + 1;
    // The end first: a reader in between sees a shorter value, never one that runs on.
    at[n] = '\0';
    std::memcpy(at, value, n);
}

void LibraryVariable::remove() {
    if (!placed_) return;
    placed_ = false;
    unsetenv(std::string(text_, nameLength_).c_str());
}

}  // namespace platform
