#include "Toolkit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::atomic<double> Toolkit::srate{44100.0};

ToolkitError::ToolkitError(const char *message, TYPE type) : type_(type) {
    if (message == nullptr) message = "";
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
