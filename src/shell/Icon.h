// The program's icon as PNG bytes, for the window system.
#pragma once

#include <vector>

const std::vector<unsigned char>& iconPNG();
