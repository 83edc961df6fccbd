/*
 * Routes genlib's warnings and fatal errors to one host-installed reporter held in an atomic
 * function pointer. Each message is dropped while none is set. The release store pairs with the
 * acquire load in say.
 */
#include "genlib_report.h"

#include <atomic>

namespace {
// Constant-initialised, so that it is null before any start-up code runs.
std::atomic<GenlibReporter> g_reporter{nullptr};

void say(GenlibSeverity severity, const char *name, const char *format, va_list ap) {
    const GenlibReporter reporter = g_reporter.load(std::memory_order_acquire);
    if (reporter) reporter(severity, name, format, ap);
}
}  // namespace

void genlib_set_reporter(GenlibReporter reporter) { g_reporter.store(reporter, std::memory_order_release); }

void genlib_warn(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    say(kGenlibWarning, name, format, ap);
    va_end(ap);
}

int genlib_fatal(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    say(kGenlibFatal, name, format, ap);
    va_end(ap);
    // Callers return this directly as their failure value, as squishField does.
    return -1;
}
