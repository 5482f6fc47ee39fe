// The program clock: seconds on the wall clock since the view woke.
#include "view/BasicOpenGLView.h"

#include <climits>

#include "platform/Date.h"
#include "view/ViewState.h"

using namespace platform;

namespace view_state {

double gStartTime = 0.0;

// This follows the system's clock, so a change to that clock moves the elapsed time too.
double secondsSince1970() {
    std::optional<Date> now = Date::date();
    return now ? now->timeIntervalSince1970() : 0.0;
}

// The range is checked before the cast, which is undefined for a value that does not fit: 3e9
// gives INT_MAX, -2.7 gives -2, NaN gives 0.
GLint truncateToGLint(double v) {
    if (!(v == v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return static_cast<GLint>(v);
}

}  // namespace view_state

using view_state::gStartTime;
using view_state::secondsSince1970;

void setStartTime() {
    gStartTime = secondsSince1970();
}

double getElapsedTime() {
    return secondsSince1970() - gStartTime;
}
