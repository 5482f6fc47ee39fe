// The controls table as text for a terminal.
#include <algorithm>
#include <sstream>

#include "shell/Controls.h"

namespace {

// Turns the Markdown table into indented terminal text row by row, cutting each row at its bars,
// then trimming the cells of spaces and backquotes.
std::string trimmed(const std::string& s) {
    size_t begin = s.find_first_not_of(' '), end = s.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

std::string withoutBackquotes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return s;
}

}  // namespace

std::string controlsAsText() {
    std::istringstream table(controlsTable());
    std::string row, text;
    for (int n = 0; std::getline(table, row); ++n) {
        // The header and the rule under it name no input.
        if (n < 2) continue;
        // In "| Q | quit |" the bars are at 0, 4 and 11, giving the cells " Q " and " quit "
        // before trimming.
        size_t first = row.find('|'), middle = row.find('|', first + 1),
               last = row.find('|', middle + 1);
        // A blank line has no bars and ends here.
        if (last == std::string::npos) continue;
        text += "  " + withoutBackquotes(trimmed(row.substr(first + 1, middle - first - 1))) +
                "\n      " + withoutBackquotes(trimmed(row.substr(middle + 1, last - middle - 1))) +
                "\n";
    }
    return text;
}
