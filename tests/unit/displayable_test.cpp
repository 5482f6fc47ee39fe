// Values from outside as the program shows and logs them: control characters and bytes that are
// not UTF-8 escaped, everything else (UTF-8 of any script) as it is, and a long value cut at a
// whole character or escape, marked as cut.
#include <gtest/gtest.h>

#include <string>

#include "platform/Log.h"

namespace {

using platform::displayable;

TEST(Displayable, EscapesWhatCouldBreakOrForgeALine) {
    struct Case {
        const char* name;
        std::string value, shown;
    } cases[] = {
        {"plain", "KDE:GNOME /home/ann", "KDE:GNOME /home/ann"},
        {"utf8_of_any_script", "Grüße ✓ 写真 𝄞", "Grüße ✓ 写真 𝄞"},
        {"line_breaks_and_tabs", "KDE\nInjected: yes\r\tx", "KDE\\nInjected: yes\\r\\tx"},
        {"escape_and_delete", "a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
        {"a_nul", std::string("a\0b", 3), "a\\x00b"},
        {"c1_controls",
         "a\xc2\x85"
         "b\xc2\x9b",
         "a\\u0085b\\u009b"},
        {"bytes_that_are_not_utf8", "pic\xff\xfeX", "pic\\xff\\xfeX"},
        {"a_truncated_sequence", "end\xe2\x82", "end\\xe2\\x82"},
        {"an_overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a_surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past_the_last_code_point", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a_lone_continuation_byte", "a\x80", "a\\x80"},
        {"a_backslash_stays", "C:\\x", "C:\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayable(c.value), c.shown) << c.name;
}

TEST(Displayable, CutsALongValueAtAWholeCharacterAndSaysSo) {
    struct Case {
        const char* name;
        std::string value, shown;
        size_t limit;
    } cases[] = {
        {"at_the_limit", std::string(400, 'a'), std::string(400, 'a'), 400},
        {"past_it", std::string(100000, 'a'), std::string(400, 'a') + "... (cut from 100000 bytes)",
         400},
        {"not_inside_an_escape", "abc\n", "abc... (cut from 4 bytes)", 4},
        {"not_inside_a_character", "ab✓", "ab... (cut from 5 bytes)", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayable(c.value, c.limit), c.shown) << c.name;
}

}  // namespace
