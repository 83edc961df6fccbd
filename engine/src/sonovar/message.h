// The engine's message functions and its message buffer.
//
// Everything the engine says goes into one bounded in-memory buffer of
// NUL-terminated messages, ended by an empty string. The host reads it with
// get_print() and empties it with reset_print(). Outside text (file names,
// score strings) is always passed as an argument, never as the format.
#pragma once

#include <cstddef>
#include <string>

#include "sonovar_api.h"

extern "C" {
// Advice: shown at print level 4 and above. "%s:  %s\n" with a tag.
void sonovar_advise(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Warning: shown at print level 3 and above.
void sonovar_warn(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Error: shown at print level 2 and above; ends the process only when the
// score has turned on exit_on_error (from the audio thread's calls, at the
// next parse instead: see AudioThreadCall).
void rterror(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Fatal error for the current command or note: always shown; returns -1,
// which the caller passes on as its own failure result. Ends the process
// under exit_on_error as rterror does.
int die(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Sets what the error reports run before they end the process under
// exit_on_error (null: nothing). It runs on the score side, never inside
// pullTraverse or flush_sched.
void set_exit_cleanup(void (*cleanup)());
// Ends the process (status 1, after the cleanup) when an error under
// exit_on_error was raised inside pullTraverse or flush_sched since; called
// as a parse starts.
void exit_if_error_pending();
// Writes "name: <text of mixerr>\n" straight to standard error.
int merror(const char *name);

// Reports the exception being handled (call it only inside a catch block)
// as a fatal error under `name`, saying that `abandoned` (e.g. "the call")
// was abandoned: what a host call or a note does instead of letting the
// exception reach the host.
void report_failed_call(const char *name, const char *abandoned);

// Process-wide code of the last registry or note-creation failure.
extern int mixerr;
}

enum MixError { MX_NOERR = 0, MX_DUPLICATE = 1, MX_FNAME = 2, MX_NOMEM = 3, MX_FAIL = 4 };

// Marks the extent of a call the host may make on its audio thread
// (pullTraverse, flush_sched): an error under exit_on_error raised on this
// thread meanwhile does not end the process there, where the exit handlers
// would run beside the host's own audio code, but leaves that to the next
// parse (exit_if_error_pending). Nests.
class AudioThreadCall {
public:
    AudioThreadCall();
    ~AudioThreadCall();
    AudioThreadCall(const AudioThreadCall &) = delete;
    AudioThreadCall &operator=(const AudioThreadCall &) = delete;
};

namespace MMPrint {
constexpr std::size_t kBufferSize = SONOVAR_PRINT_BUFFER_SIZE;
// The print level from which warnings are shown.
constexpr int kWarningLevel = 3;
// The last bytes of the buffer, which only errors, warnings and advisories
// may take: whatever else is written (what a score prints, a table dumped,
// a report) stops short of them, so the errors that follow any amount of
// printed output still reach the host. An error's body is cut to 1,023
// characters, so the reserve holds at least one whole error.
constexpr std::size_t kErrorReserve = 2048;
// Appends one finished message (the text and its NUL) if the print level is
// at least `level` and it fits outside the reserve; returns false when it
// was gated or did not fit.
bool append(int level, const char *text);
// The bytes of text one more message other than an error can hold now at
// `level`: what fits with its NUL and the empty string that ends the buffer,
// outside the reserve; 0 when the print level is below `level`.
std::size_t room(int level);

// What ends a text cut short to fit the room the buffer has left.
constexpr char kCutMark[] = " ...(cut)";

// The text of one message, built no further than the room the buffer had
// when it began, as no more than that can be written: past it the text
// takes nothing more and remembers that it was cut. Building one so costs
// work and memory bounded by the buffer, whatever the number, length, depth
// or sharing of the values written into it.
class MessageText {
public:
    explicit MessageText(int level) : _limit(room(level)) {}
    void add(const char *text);
    void add(const char *text, std::size_t length);
    void add(char c) { add(&c, 1); }
    // Past the room: whatever is added now is dropped.
    bool full() const { return _cut; }
    bool empty() const { return _text.empty() && !_cut; }
    // Appends the text as one message if the print level is at least
    // `level`: whole where it fits outside the reserve; else as much of it as
    // fits there with kCutMark after it, then a newline when the whole text
    // would have ended with one (`endsInNewline`). A text that came out
    // empty writes nothing: an empty message would end the buffer's listing.
    // False when it was gated or not even the mark fits. Called once, at
    // the end.
    bool write(int level, bool endsInNewline);

private:
    std::string _text;
    std::size_t _limit;
    bool _cut = false;
};
// A copy of the current contents, for tests and hosts that want one.
std::size_t snapshot(char *dest, std::size_t size);
// Empties the buffer.
void clear();
}  // namespace MMPrint

// The host reads the buffer with get_print() and empties it with
// reset_print() (sonovar_api.h); what was appended after the host's last
// get_print() is kept, so that no message is lost between the two calls.
