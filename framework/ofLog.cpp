/*
 * formatLogLine builds the text and ofLog only picks the stream and writes it, so the exact line
 * can be checked without capturing output. The write and the flush happen under one mutex.
 */
#include "ofLog.h"

#include <cstdio>
#include <mutex>

namespace {

const char *levelName(ofLogLevel level) {
    switch (level) {
    case OF_LOG_VERBOSE:
        return "verbose";
    case OF_LOG_NOTICE:
        return "notice";
    case OF_LOG_WARNING:
        return "warning";
    case OF_LOG_ERROR:
        return "error";
    case OF_LOG_FATAL_ERROR:
        return "fatal";
    }
    // Reached only for a value outside the enum; such a value is labelled as a notice.
    return "notice";
}

std::mutex logMutex;

}  // namespace

std::string ofw::formatLogLine(ofLogLevel level, const std::string &text) {
    std::string name = levelName(level);
    // resize pads shorter names with spaces to seven characters, so "error" becomes "error  ";
    // "verbose" and "warning" are already seven and stay as they are.
    name.resize(7, ' ');
    std::string body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    return "[" + name + "] " + body + "\n";
}

void ofLog(ofLogLevel level, const std::string &text) {
    const std::string line = ofw::formatLogLine(level, text);
    // This depends on the enum's order: ERROR and FATAL_ERROR are the only values at or above
    // ERROR.
    FILE *out = level >= OF_LOG_ERROR ? stderr : stdout;
    // One lock for both streams keeps lines from the two threads whole and in
    // the order they were logged.
    std::lock_guard<std::mutex> lock(logMutex);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}
