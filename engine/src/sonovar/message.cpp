#include "message.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <unistd.h>

#include "Option.h"
#include "genlib_report.h"

int mixerr = MX_NOERR;

namespace {

void (*g_beforeExit)() = nullptr;

// Bodies longer than this are cut, as the host shows one line per message.
constexpr std::size_t kBodySize = 1024;

std::mutex g_lock;
char g_buf[MMPrint::kBufferSize];       // live buffer, written by the engine
std::size_t g_pos = 0;                  // write position in g_buf
char g_hostCopy[MMPrint::kBufferSize];  // what get_print() handed out
std::size_t g_mark = 0;                 // g_pos at the host's last get_print()
bool g_marked = false;                  // get_print() was called since the last reset

// Writes text at the write position when it fits with its NUL and the
// closing empty string, leaving `reserve` bytes after them.
bool put(const char *text, std::size_t reserve = 0) {
    const std::size_t len = std::strlen(text);
    if (g_pos + len + 2 + reserve > MMPrint::kBufferSize) return false;
    std::memcpy(g_buf + g_pos, text, len);
    g_buf[g_pos + len] = '\0';
    g_buf[g_pos + len + 1] = '\0';
    g_pos += len + 1;
    return true;
}

// The room a message begun at the write position has for its text, when it
// leaves `reserve` bytes after it.
std::size_t roomLeft(std::size_t reserve) {
    const std::size_t used = g_pos + 2 + reserve;
    return used <= MMPrint::kBufferSize ? MMPrint::kBufferSize - used : 0;
}

// Where a text cut at `keep` bytes must end instead so that no character
// written in UTF-8 is split: before the last character when that is
// incomplete.
std::size_t wholeCharacters(const char *text, std::size_t keep) {
    std::size_t lead = keep;
    while (lead > 0 && keep - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return keep;
    --lead;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return keep - lead < length ? lead : keep;
}
std::size_t wholeCharacters(const std::string &text, std::size_t keep) {
    return wholeCharacters(text.c_str(), keep);
}

void vreport(int level, const char *name, const char *withTag, const char *withoutTag, const char *format,
             va_list ap) {
    if (Option::print() < level) return;
    char body[kBodySize];
    const int length = std::vsnprintf(body, sizeof body, format ? format : "", ap);
    if (length >= static_cast<int>(kBodySize)) {
        // Cut as a printed text is: on a whole character, with the mark,
        // and no longer than a whole body, which the reserve holds.
        const std::size_t keep = wholeCharacters(body, kBodySize - sizeof MMPrint::kCutMark);
        std::memcpy(body + keep, MMPrint::kCutMark, sizeof MMPrint::kCutMark);
    }
    char whole[kBodySize + 128 + 64];
    if (name)
        std::snprintf(whole, sizeof whole, withTag, name, body);
    else
        std::snprintf(whole, sizeof whole, withoutTag, body);
    std::lock_guard<std::mutex> guard(g_lock);
    put(whole);
}

// How deep this thread is in calls the host may make on its audio thread.
thread_local int t_audioThreadCalls = 0;
// An error under exit_on_error was raised inside one of them.
std::atomic<bool> g_exitPending{false};

[[noreturn]] void exitNow() {
    if (g_beforeExit) g_beforeExit();
    std::fflush(stdout);
    std::exit(1);
}

// Only a score that turned exit_on_error on gets here.
void exitForError() {
    if (t_audioThreadCalls > 0) {
        g_exitPending.store(true);
        return;
    }
    exitNow();
}

void vwarn(const char *name, const char *format, va_list ap) {
    vreport(MMPrint::kWarningLevel, name, "\n*** WARNING [%s]:  %s\n\n", "\n*** WARNING:  %s\n\n", format,
            ap);
}

int vdie(const char *name, const char *format, va_list ap) {
    vreport(-0x7fffffff, name, "*** FATAL ERROR [%s]:  %s\n", "*** FATAL ERROR:  %s\n", format, ap);
    if (Option::exitOnError()) exitForError();
    return -1;
}

void genlibReport(GenlibSeverity severity, const char *name, const char *format, va_list ap) {
    if (severity == kGenlibFatal)
        vdie(name, format, ap);
    else
        vwarn(name, format, ap);
}

// The unit generators speak through these message functions. Installed as
// the program starts, from the file that holds the message buffer: any
// program that can read the messages hears genlib's too.
struct GenlibVoice {
    GenlibVoice() { genlib_set_reporter(genlibReport); }
} g_genlibVoice;

}  // namespace

void set_exit_cleanup(void (*cleanup)()) { g_beforeExit = cleanup; }

void exit_if_error_pending() {
    if (g_exitPending.load()) exitNow();
}

AudioThreadCall::AudioThreadCall() { ++t_audioThreadCalls; }
AudioThreadCall::~AudioThreadCall() { --t_audioThreadCalls; }

namespace MMPrint {

bool append(int level, const char *text) {
    if (Option::print() < level || !text) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    return put(text, kErrorReserve);
}

std::size_t room(int level) {
    if (Option::print() < level) return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    return roomLeft(kErrorReserve);
}

void MessageText::add(const char *text) {
    if (_cut || !text) return;
    // Reads no further than one byte past the room: enough to know that
    // the text does not fit.
    add(text, strnlen(text, _limit - _text.size() + 1));
}

void MessageText::add(const char *text, std::size_t length) {
    if (_cut) return;
    const std::size_t left = _limit - _text.size();
    if (length > left) {
        _text.append(text, left);
        _cut = true;
        return;
    }
    _text.append(text, length);
}

bool MessageText::write(int level, bool endsInNewline) {
    if (Option::print() < level) return false;
    if (empty()) return true;
    std::lock_guard<std::mutex> guard(g_lock);
    // The room is asked again: other messages may have come since.
    const std::size_t left = roomLeft(kErrorReserve);
    if (!_cut && _text.size() <= left) return put(_text.c_str(), kErrorReserve);
    const std::size_t mark = sizeof kCutMark - 1 + (endsInNewline ? 1 : 0);
    if (mark > left) return false;
    _text.resize(wholeCharacters(_text, std::min(_text.size(), left - mark)));
    _text += kCutMark;
    if (endsInNewline) _text += '\n';
    _cut = true;
    return put(_text.c_str(), kErrorReserve);
}

std::size_t snapshot(char *dest, std::size_t size) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::size_t n = g_pos + 1 < size ? g_pos + 1 : size;
    std::memcpy(dest, g_buf, n);
    if (n > 0) dest[n - 1] = '\0';
    return g_pos;
}

void clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::memset(g_buf, 0, sizeof g_buf);
    g_pos = 0;
    g_mark = 0;
    g_marked = false;
}

}  // namespace MMPrint

extern "C" {

void sonovar_advise(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport(4, name, "%s:  %s\n", "%s\n", format, ap);
    va_end(ap);
}

void sonovar_warn(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vwarn(name, format, ap);
    va_end(ap);
}

void rterror(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport(2, name, "*** ERROR [%s]: %s\n", "*** ERROR: %s\n", format, ap);
    va_end(ap);
    if (Option::exitOnError()) exitForError();
}

int die(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int result = vdie(name, format, ap);
    va_end(ap);
    return result;
}

void report_failed_call(const char *name, const char *abandoned) {
    // Reporting must not throw in turn: the message functions only format
    // into fixed buffers.
    try {
        throw;
    } catch (const std::bad_alloc &) {
        die(name, "Out of memory; %s was abandoned.", abandoned);
    } catch (const std::exception &e) {
        die(name, "Internal error (%s); %s was abandoned.", e.what(), abandoned);
    } catch (...) {
        die(name, "Internal error; %s was abandoned.", abandoned);
    }
}

int merror(const char *name) {
    static const char *const kTexts[] = {"Error 0", "This name already defined", "No subroutine by that name",
                                         "No more memory", "Instrument initialization error"};
    ssize_t r = 0;
    if (name && *name) {
        r = write(2, name, std::strlen(name));
        r = write(2, ": ", 2);
    }
    const char *text = (mixerr >= 0 && mixerr <= 4) ? kTexts[mixerr] : "Unknown error";
    r = write(2, text, std::strlen(text));
    r = write(2, "\n", 1);
    return static_cast<int>(r);
}

// Both host calls only copy bytes; the lock is the one thing that could
// throw, and then the host sees an empty buffer.
char *get_print() {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        std::memcpy(g_hostCopy, g_buf, g_pos);
        std::memset(g_hostCopy + g_pos, 0, sizeof g_hostCopy - g_pos);
        g_mark = g_pos;
        g_marked = true;
        return g_hostCopy;
    } catch (...) {
        static char empty[2] = {0, 0};
        return empty;
    }
}

void reset_print() {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        // Keep what arrived after the host took its copy.
        const std::size_t keep = (g_marked && g_pos > g_mark) ? g_pos - g_mark : 0;
        if (keep) std::memmove(g_buf, g_buf + g_mark, keep);
        std::memset(g_buf + keep, 0, sizeof g_buf - keep);
        g_pos = keep;
        g_mark = 0;
        g_marked = false;
        std::memset(g_hostCopy, 0, sizeof g_hostCopy);
    } catch (...) {}
}

}  // extern "C"
