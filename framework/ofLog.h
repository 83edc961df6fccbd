// One log line: "[" level name padded to 7 "] " text. Errors and fatal errors
// go to standard error, the rest to standard output. Safe from any thread.
#pragma once

#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
};

void ofLog(ofLogLevel level, const std::string &text);

namespace ofw {
// The line ofLog writes for level and text, with its newline. Trailing
// newlines of the text are dropped so that a message is always one line.
std::string formatLogLine(ofLogLevel level, const std::string &text);
}  // namespace ofw
