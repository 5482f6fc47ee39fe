// Every input of the program, kept in one place (data/controls.md): the Help menu's Keyboard and
// Mouse window, --help and the README's Controls table all show it.
#pragma once

#include <string>

// The Markdown table: a header row, a rule, then one row per input ("| input | does |").
const std::string& controlsTable();
// The same rows as plain text for a terminal, each input on a line of its own and what it does
// indented below it; backquotes dropped.
std::string controlsAsText();
