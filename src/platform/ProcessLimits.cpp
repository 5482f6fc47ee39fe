// The descriptor limit: raised as far as it may be, and checked against what the program needs.
#include "platform/ProcessLimits.h"

#include <dirent.h>
#include <sys/resource.h>

#include <string>

#include "platform/Log.h"

namespace platform {

namespace {

// The descriptors open now, standard input, output and error among them; 3 when /proc cannot
// tell (and so none beyond those three, which the check assumes anyway).
int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 3;
    int n = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++n;
    closedir(dir);
    return n - 1;  // the directory's own descriptor
}

}  // namespace

void ensureFileDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    int inherited = openDescriptors() - 3;
    rlim_t needs = rlim_t(kFileDescriptorsNeeded + (inherited > 0 ? inherited : 0));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needs)
        reportFatalFailure("too few file descriptors (limit " +
                                          std::to_string(limit.rlim_cur) + ", needs at least " +
                                          std::to_string(needs) + ")");
}

}  // namespace platform
