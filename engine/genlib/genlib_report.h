// What the unit generators say. genlib keeps no message buffer of its own
// and knows nothing of the engine that links it: its few messages go to a
// reporter that the host installs, and nowhere while none is. The engine
// installs its message functions, so they read as the engine's own.
#pragma once

#include <cstdarg>

extern "C" {
enum GenlibSeverity {
    kGenlibWarning,  // the call goes on with a stand-in value
    kGenlibFatal     // the caller's command or note fails
};
// name: who speaks (an instrument, a conversion); format and ap: printf-style,
// genlib's own format with the outside text as arguments.
typedef void (*GenlibReporter)(GenlibSeverity severity, const char *name, const char *format, va_list ap);
// Installs `reporter` (null: say nothing). Meant for start-up, before any
// unit generator runs.
void genlib_set_reporter(GenlibReporter reporter);
}

// genlib's own voice: a warning, and a fatal error that returns -1 for the
// caller to pass on.
void genlib_warn(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
int genlib_fatal(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
