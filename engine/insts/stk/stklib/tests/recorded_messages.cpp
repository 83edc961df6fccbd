/*
 * Replaces the engine's C message functions with versions that format their arguments and append a
 * "name: text" line to one process-wide vector. Tests read and clear that vector through
 * recorded::messages(). Every function here goes through record(), so advice, warnings, errors and
 * die() land in the same list, in call order.
 */
#include "recorded_messages.h"

#include <cstdarg>
#include <cstdio>

#include "message.h"

namespace recorded {
std::vector<std::string> &messages() {
    // A function-local static is built on first use, so a message sent during another object's
    // static initialization still finds the vector ready.
    static std::vector<std::string> all;
    return all;
}
}  // namespace recorded

namespace {
void record(const char *name, const char *format, va_list ap) {
    char text[1024];
    // Text past 1023 characters is cut off by vsnprintf, so very long messages are recorded
    // truncated.
    std::vsnprintf(text, sizeof text, format, ap);
    recorded::messages().push_back(std::string(name) + ": " + text);
}
}  // namespace

extern "C" {
int mixerr = 0;

void sonovar_advise(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(name, format, ap);
    va_end(ap);
}

void sonovar_warn(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(name, format, ap);
    va_end(ap);
}

void rterror(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(name, format, ap);
    va_end(ap);
}

// die() only records and returns -1, so a test keeps running after a fatal message and can check
// what was said.
int die(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(name, format, ap);
    va_end(ap);
    return -1;
}
}
