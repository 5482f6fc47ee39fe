// isWaylandPlatform, for the sources that still include it by this name; the workarounds that
// this header once decided are in Workarounds.h.
#pragma once

#include "platform/Facts.h"
