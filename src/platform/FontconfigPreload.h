// Fontconfig at start-up: its configuration and caches loaded on a thread of their own while the
// toolkit connects to the display (which also finds out whether there is any font), and one
// warning when there is no font at all.
#pragma once

namespace platform {

// Starts loading fontconfig's configuration on the "fontconfig" thread (once).
void startFontconfigPreload();
// Waits for it: before the first font is asked for. Done at exit too, should it never be.
void finishFontconfigPreload();
// Labels and menus show boxes without a single font: one warning says why.
void warnIfNoFonts();

}  // namespace platform
