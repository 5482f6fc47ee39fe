// How many threads Mesa's software rasteriser draws with.
#pragma once

namespace platform {

// One thread for each 160,000 pixels of the largest screen, at least two, at most one per core.
int rendererThreadsFor(long largestScreenPixels, int cores);

// Places LP_NUM_THREADS in the environment (see LibraryVariable.h), unless the user set it: at the
// start of the process, before any thread exists.
void reserveRendererThreads();

// Writes the count for the screens the toolkit found into it: between the toolkit's start and the
// first OpenGL context, before the driver reads it.
void chooseRendererThreads();

// Takes it out of the environment once the driver has read it (its first context exists).
void forgetRendererThreads();

}  // namespace platform
