// Placeholder until note creation lands.
#include "Sonovar.h"
#include "message.h"

double Sonovar::checkInsts(const char *, const Arg[], int, Arg *retval) {
    mixerr = MX_FNAME;
    if (retval) *retval = 0.0;
    return 0;
}
