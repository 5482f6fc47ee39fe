// The software rasteriser's thread count. Mesa's llvmpipe starts a thread per core and wakes
// them all for every frame, each for its share of the frame's 64 x 64 tiles. A small window's
// frame is done with less CPU by two (the spinning cube at 640 x 480: 1.5 ms of CPU a frame with
// two threads, 2.9 ms with fifteen); a frame filling a large screen reaches it sooner with more
// (a drag's frame at 1280 x 1024 on sway, motion to commit: p99 6.5 ms with two, 2.6 ms with
// eight, 2.7 ms with fifteen). The count follows the largest screen, which a window can fill at
// any moment. Hardware drivers ignore the setting.
#include "platform/RendererThreads.h"

#include "platform/LibraryVariable.h"

#include <sched.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <string>
#include <thread>

namespace platform {

namespace {

const long kPixelsPerThread = 160000;
const int kFewestThreads = 2;

LibraryVariable& threadsVariable() {
    static LibraryVariable variable("LP_NUM_THREADS", "2", 4);
    return variable;
}

int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

}  // namespace

int rendererThreadsFor(long largestScreenPixels, int cores) {
    long byPixels = largestScreenPixels / kPixelsPerThread;
    return int(std::max<long>(kFewestThreads, std::min<long>(byPixels, cores)));
}

void reserveRendererThreads() {
    threadsVariable().place();
}

void chooseRendererThreads() {
    if (!threadsVariable().placed()) return;
    long largest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const double ratio = screen->devicePixelRatio();
        const QSize size = screen->geometry().size();
        largest = std::max(largest, long(size.width() * ratio) * long(size.height() * ratio));
    }
    threadsVariable().rewrite(std::to_string(rendererThreadsFor(largest, usableCores())).c_str());
}

void forgetRendererThreads() {
    threadsVariable().remove();
}

}  // namespace platform
