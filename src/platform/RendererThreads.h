// How many threads Mesa's software rasteriser draws with.
#pragma once

namespace platform {

// One thread for each 160,000 pixels of the largest screen, at least two, at most one per core.
int rendererThreadsFor(long largestScreenPixels, int cores);

// Sets LP_NUM_THREADS from the screens the toolkit found, unless the user set it: between the
// toolkit's start and the first OpenGL window, before the driver reads it.
void chooseRendererThreads();

}  // namespace platform
