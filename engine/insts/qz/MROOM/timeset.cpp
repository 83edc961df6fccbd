/*
 * Appends one (time, x, y) point per timeset call to a single function-local static path; calls
 * past kMaxPoints are warned about and dropped, and missing arguments become 0.
 */
#include "timeset.h"

#include "message.h"

namespace mroom {

Path &path() {
    static Path p;
    return p;
}

}  // namespace mroom

double timeset(float *p, int n, double * /*pp*/) {
    mroom::Path &path = mroom::path();
    if (path.count >= mroom::kMaxPoints) {
        sonovar_warn("MROOM", "Can only have %d timeset calls for each MROOM.", mroom::kMaxPoints);
        return 0.0;
    }
    path.time[path.count] = n > 0 ? p[0] : 0.0f;
    path.x[path.count] = n > 1 ? p[1] : 0.0f;
    path.y[path.count] = n > 2 ? p[2] : 0.0f;
    ++path.count;
    return 0.0;
}
