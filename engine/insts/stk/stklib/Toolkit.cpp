/*
 * Keeps the one sampling rate that all models read, turns an error report into printed text or a
 * thrown ToolkitError according to its type, and sends model advice to sonovar_advise. AdviceScope
 * installs a per-thread AdviceLog and restores the previous one when it ends, so scopes nest.
 * Inside a scope, each format is said once and under the note's instrument name.
 */
#include "Toolkit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "message.h"

std::atomic<double> Toolkit::srate{44100.0};
thread_local Toolkit::AdviceLog *Toolkit::adviceLog = nullptr;

ToolkitError::ToolkitError(const char *message, TYPE type) : type_(type) {
    if (message == nullptr) message = "";
    // strncpy leaves no terminator when the text has kMaxMessage characters or more, so the spare
    // last byte is set; longer messages are cut to 256 characters.
    std::strncpy(message_, message, kMaxMessage);
    message_[kMaxMessage] = '\0';
}

void ToolkitError::printMessage() { std::printf("\n%s\n\n", message_); }

void Toolkit::setSampleRate(double rate) {
    // An infinite rate would make every coefficient degenerate, so it is
    // refused like zero and NaN.
    if (std::isfinite(rate) && rate > 0.0) srate.store(rate, std::memory_order_relaxed);
}

void Toolkit::handleError(const char *message, ToolkitError::TYPE type) {
    if (type == ToolkitError::DEBUG_WARNING) return;
    std::fprintf(stderr, "\n%s\n\n", message ? message : "");
    if (type == ToolkitError::WARNING) return;
    throw ToolkitError(message, type);
}

Toolkit::AdviceScope::AdviceScope(AdviceLog &log) : _outer(adviceLog) { adviceLog = &log; }

Toolkit::AdviceScope::~AdviceScope() { adviceLog = _outer; }

void Toolkit::advise(const char *model, const char *format, ...) {
    AdviceLog *log = adviceLog;
    if (log) {
        // Pointers are compared, not text: one format called with different arguments, such as two
        // delay values, counts as a single advice.
        for (int i = 0; i < log->count; ++i)
            if (log->said[i] == format) return;
        // Once kMaxAdvice distinct formats are recorded, any further new one returns here without
        // output.
        if (log->count == AdviceLog::kMaxAdvice) return;
        log->said[log->count++] = format;
    }
    char text[ToolkitError::kMaxMessage];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (log && log->instrument)
        sonovar_advise(log->instrument, "%s: %s", model, text);
    else
        sonovar_advise(model, "%s", text);
}
