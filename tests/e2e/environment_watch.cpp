// Preloaded into the program: a line on standard error for each setenv or putenv made while the
// process has more than one thread (the C library may then move and free the environment's array
// under another thread's getenv), and at exit one for each variable named in
// ORBITRA_ABSENT_AT_EXIT (names separated by ':') that is still in the environment, where the
// programs the process starts would inherit it. Each line begins "environment-watch:".
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    int n = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

void noteGrowth(const char* call, const char* what) {
    int n = threads();
    if (n > 1) std::fprintf(stderr, "environment-watch: %s(%s) with %d threads\n", call, what, n);
}

// Read before the program runs: the program's own changes cannot hide the list.
std::string gAbsent = [] {
    const char* names = std::getenv("ORBITRA_ABSENT_AT_EXIT");
    return std::string(names ? names : "");
}();

__attribute__((destructor)) void checkAtExit() {
    size_t from = 0;
    while (from < gAbsent.size()) {
        size_t to = gAbsent.find(':', from);
        if (to == std::string::npos) to = gAbsent.size();
        std::string name = gAbsent.substr(from, to - from);
        if (!name.empty() && std::getenv(name.c_str()))
            std::fprintf(stderr, "environment-watch: %s still set at exit\n", name.c_str());
        from = to + 1;
    }
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    using Real = int (*)(const char*, const char*, int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setenv"));
    noteGrowth("setenv", name);
    return real(name, value, overwrite);
}

extern "C" int putenv(char* string) {
    using Real = int (*)(char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "putenv"));
    std::string name(string, std::strcspn(string, "="));
    noteGrowth("putenv", name.c_str());
    return real(string);
}
