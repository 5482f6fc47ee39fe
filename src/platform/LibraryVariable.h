// A variable of the environment that the program sets for a library it loads (Mesa, Qt's Wayland
// platform), for that library alone. The C library's setenv may move and free the environment's
// array while another thread reads it (getenv), so the variable is placed before any thread
// exists; a value decided later is written into the variable's own bytes, which leaves the
// array as it is. Once the library has read it, it is taken out again: the programs the process
// starts (the browser that a link opens) inherit nothing of it. A variable the user set is the
// user's, and left alone.
#pragma once

#include <cstddef>

namespace platform {

class LibraryVariable {
  public:
    // name=value; value may later grow up to room characters.
    LibraryVariable(const char* name, const char* value, size_t room);
    LibraryVariable(const LibraryVariable&) = delete;
    LibraryVariable& operator=(const LibraryVariable&) = delete;

    // Puts the variable in the environment unless the user set it (false then). Only while the
    // process has a single thread.
    bool place();
    // Whether it was placed and is still there.
    bool placed() const { return placed_; }
    // The value written in place (cut to the room); nothing when it was not placed.
    void rewrite(const char* value);
    // Takes the variable out of the environment once the library has read it; nothing when the
    // user had set it. unsetenv moves the later entries of the array back in place and frees
    // nothing.
    void remove();

  private:
    static constexpr size_t kSize = 96;
    char text_[kSize] = {};
    size_t nameLength_ = 0, room_ = 0;
    bool placed_ = false;
};

}  // namespace platform
