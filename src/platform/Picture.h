// Pictures of the view as the window system shows it: the frame read back from the back buffer
// just before it is presented, in the surface's device pixels; the picture as PNG; PNG files in
// the user's pictures folder under names of their own; and the clipboard, for pictures and text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class OpenGLView;

// 8-bit red, green and blue samples, top row first, rows packed.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Draws the view now, as a display pass would, and reads the frame it presents just before it
// is presented (a frame only flushed is read once drawn): the picture on the screen, labels and
// all. False, with the cause, when the view cannot draw (not prepared yet, or its window gone).
bool cacheDisplay(OpenGLView* view, Picture* picture, std::string* error);

// The picture as a PNG file's bytes; empty when it cannot be encoded.
std::vector<uint8_t> representationPNG(const Picture& picture);

// Writes the bytes into the user's pictures folder (XDG_PICTURES_DIR of xdg-user-dirs' settings,
// its name as the bytes written there, otherwise ~/Pictures; made, with its parents, when
// missing) as "<baseName>.png" or, when that name is taken, "<baseName> (2).png" and so on: a
// file that exists is never replaced. Gives the new file's path; on a failure none, the cause
// in error ("/home/ann/Pictures: Read-only file system", or why the folder is not known), and
// no file left behind.
std::string writeToPicturesFolder(const std::vector<uint8_t>& bytes, const std::string& baseName,
                                  std::string* error);

// Puts the PNG bytes on the clipboard as image/png (with Qt's conversions to the other image
// types that pasting programs ask for); false with the cause when the window system takes none
// or, on X11, keeps the clipboard with another client that claimed it later.
bool copyPNGToClipboard(const std::vector<uint8_t>& png, std::string* error);
// Puts the text on the clipboard as plain text (UTF-8).
bool copyTextToClipboard(const std::string& text, std::string* error);

}  // namespace platform
