// The platform's workarounds for the toolkit, the drivers and the compositors: one named entry
// each, with the condition over the detected facts (or, for those that act only where the fault
// itself is seen at run time, none beyond that), in one table. What each one answers, where it
// was seen and what lets it go: WORKAROUNDS.md beside this file, checked against the table by a
// test. ORBITRA_WORKAROUNDS=name=0,other=1 switches entries off or on, for diagnosis. No Qt here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Facts.h"

namespace platform {

enum class Workaround {
    DisplayLossCrashGuard,        // DisplayLoss.cpp (ProcessStart.cpp)
    ServerDecorations,            // ServerDecorations.cpp
    RendererThreads,              // RendererThreads.cpp
    ActivateMainWindow,           // Application.cpp
    HoldFirstFrames,              // MainWindow.cpp, Presentation.cpp
    PresentBeforeExposure,        // Presentation.cpp
    OpaqueAlphaFill,              // Presentation.cpp
    ReplaceStaleBackBuffer,       // Presentation.cpp
    ExposeViewWithMainWindow,     // Presentation.cpp (GLWindow.cpp)
    RemakeAtNewScale,             // RemakeAtNewScale.cpp (ScaleWatch.h)
    KeepHelpWindowsAcrossRemake,  // RemakeAtNewScale.cpp, MainWindow.cpp
    PaintAtWindowScale,           // MainWindow.cpp
    FractionalScaleViewport,      // FractionalScale.cpp (GLWindow.cpp, Presentation.cpp)
    PointerThroughMainWindow,     // GLWindowInput.cpp (Presentation.cpp, CompositorCallback.cpp)
    PressOnlyClosesMenu,          // GLWindowInput.cpp
    KeysToOpenMenu,               // GLWindow.cpp
    KeysBackAfterMenu,            // Menus.cpp
    RepaintDecorationsOnFocus,    // MainWindow.cpp
    NoContainerRepaints,          // GLWindow.cpp
    SettleVertexLayout,           // VertexLayoutSettling.cpp
};

struct WorkaroundEntry {
    Workaround id;
    const char* name;       // as ORBITRA_WORKAROUNDS, the diagnostics and WORKAROUNDS.md say
    const char* condition;  // the condition in words
    bool (*needed)(const Facts&);
};

// Every entry, in the order of start-up.
const std::vector<WorkaroundEntry>& workaroundTable();
const WorkaroundEntry& entryOf(Workaround w);

// What ORBITRA_WORKAROUNDS says: "name=0" switches one off, "name=1" on whatever the facts say.
struct WorkaroundOverrides {
    std::vector<std::pair<Workaround, bool>> set;
    std::vector<std::string> unknown;  // names not in the table, and entries not "name=0|1"
};
WorkaroundOverrides parseWorkaroundOverrides(std::string_view text);

// Whether the workaround is in force for these facts, with the overrides applied.
bool inForce(Workaround w, const Facts& facts, const WorkaroundOverrides& overrides);
// The names in force, in the table's order, joined by ", "; "none" when none is.
std::string workaroundsInForce(const Facts& facts, const WorkaroundOverrides& overrides);

// The process's own: the overrides read once from ORBITRA_WORKAROUNDS, at the top of start-up
// (one warning line names what it does not know), and the facts as far as detected so far.
void readWorkaroundOverrides();
Facts& detectedFacts();
bool workaroundInForce(Workaround w);
// The names in force for the facts detected so far.
std::string workaroundsInForceNow();

}  // namespace platform
