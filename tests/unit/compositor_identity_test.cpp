// The window manager's or compositor's version as the program reads it without starting anything:
// out of the names of the libraries a compositor's process has mapped, out of sway's answer on
// its IPC socket.
#include <gtest/gtest.h>

#include <string>

#include "platform/CompositorIdentity.h"

namespace {

// Each row hands versionFromMappedLibraries a program name and text laid out like /proc/PID/maps,
// so no compositor has to run. The program name decides which library counts: labwc given weston's
// maps yields an empty version.
TEST(CompositorIdentity, VersionFromTheLibrariesMapped) {
    // For weston the major number comes from the library's name and the rest from its suffix:
    // libweston-10.so.0.0.1 reads as 10.0.1, while libweston-12.so, with no suffix, gives just 12.
    const std::string weston =
        "7f1c2a000000-7f1c2a010000 r--p 00000000 08:01 1234 "
        "/usr/lib/x86_64-linux-gnu/libweston-desktop-10.so.0.0.1\n"
        "7f1c2b000000-7f1c2b050000 r-xp 00010000 08:01 1235 "
        "/usr/lib/x86_64-linux-gnu/libweston-10.so.0.0.1\n";
    // The full suffix is the version here, 5.27.5; a bare libkwin.so.5 is too little and gives an
    // empty string.
    const std::string kwin =
        "7f00 r-xp 0 08:01 1 /usr/lib/x86_64-linux-gnu/libkwineffects.so.5.27.5\n"
        "7f01 r-xp 0 08:01 2 /usr/lib/x86_64-linux-gnu/libkwin.so.5.27.5\n";
    // Mutter's number is an API version that has to be converted: 11 becomes 43, while 7 gives
    // nothing.
    const std::string mutter =
        "7f02 r-xp 0 08:01 3 /usr/lib/x86_64-linux-gnu/libmutter-11.so.0.0.0\n";
    struct Case {
        const char* name;
        std::string program, maps, version;
    } cases[] = {
        {"weston_major_and_micro", "weston", weston, "10.0.1"},
        {"weston_without_the_librarys_version", "weston",
         "7f r-xp 0 08:01 1 /opt/weston/lib/libweston-12.so\n", "12"},
        {"kwin", "kwin_wayland", kwin, "5.27.5"},
        {"kwin_without_a_full_version", "kwin_wayland", "7f r-xp 0 0:0 1 /lib/libkwin.so.5\n", ""},
        {"mutter_by_its_api_version", "mutter", mutter, "43"},
        {"gnome_shell_runs_on_mutter", "gnome-shell", mutter, "43"},
        {"mutter_before_40_is_not_told", "mutter", "7f r-xp 0 0:0 1 /lib/libmutter-7.so.0\n", ""},
        {"another_program", "labwc", weston, ""},
        {"nothing_mapped", "weston", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::versionFromMappedLibraries(c.program, c.maps), c.version) << c.name;
}

// The human_readable string is returned unchanged, development suffix included, wherever it stands
// among the members. Without it the numeric major is no substitute, and a string lacking its
// closing quote gives an empty version, not the partial "1.".
TEST(CompositorIdentity, VersionFromSwaysReply) {
    struct Case {
        const char* name;
        std::string json, version;
    } cases[] = {
        {"release",
         R"({"human_readable": "1.7", "variant": "sway", "major": 1, "minor": 7, "patch": 0})",
         "1.7"},
        {"development", R"({"major":1,"minor":9,"patch":0,"human_readable":"1.9-dev-7bcf5e2f"})",
         "1.9-dev-7bcf5e2f"},
        {"no_such_member", R"({"major": 1})", ""},
        {"cut_short", R"({"human_readable": "1.)", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::versionFromSwayReply(c.json), c.version) << c.name;
}

}  // namespace
