// The floor of a program that wakes on a 60 Hz timer: a periodic timerfd of 1/60 s read in a
// loop, nothing else. A peer for the idle figures; it runs until it is killed.
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

int main() {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) return 1;
    itimerspec every{};
    every.it_interval.tv_nsec = 16666667;
    every.it_value.tv_nsec = 16666667;
    if (timerfd_settime(fd, 0, &every, nullptr) != 0) return 1;
    uint64_t expirations;
    while (read(fd, &expirations, sizeof expirations) == sizeof expirations) {
    }
    return 0;
}
