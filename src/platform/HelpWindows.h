// The Help menu's windows, inside the platform: Keyboard and Mouse and About Orbitra.
#pragma once

#include <string>

#include "platform/Application.h"

class QWidget;

namespace platform {

// Shows the table of inputs (Markdown) in a small window of its own beside the parent; a window
// already open is raised instead of a second one made.
void showControlsWindow(QWidget* parent, const std::string& markdown);
// Shows the window titled "About <displayName>": name and version, licence, homepage and the
// diagnostics, selectable to copy.
void showAboutWindow(QWidget* parent, const Identity& identity, const std::string& diagnostics);

}  // namespace platform
