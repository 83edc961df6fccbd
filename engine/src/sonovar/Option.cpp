/*
 * Holds the engine's option store and turns score text into settings. The statics begin at fixed
 * defaults, and init() fills the string defaults that depend on the environment, so it must run
 * before those strings are read. Each set_option text has its spaces removed, is split at '=' and
 * is looked up case-insensitively in kRows, whose code picks the setter; a text without '='
 * applies that row's fixed value. String settings are copied into fixed arrays and truncated to
 * fit, and the C functions at the end read or write a few settings by their key.
 */
#include "Option.h"
#include "numeric.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "message.h"

std::atomic<bool> Option::_audio{true};
std::atomic<bool> Option::_play{true};
std::atomic<bool> Option::_record{false};
std::atomic<bool> Option::_clobber{false};
std::atomic<bool> Option::_reportClipping{true};
std::atomic<bool> Option::_checkPeaks{true};
std::atomic<bool> Option::_exitOnError{false};
std::atomic<bool> Option::_autoLoad{false};
std::atomic<bool> Option::_fastUpdate{false};
std::atomic<double> Option::_bufferFrames{4096};
std::atomic<int> Option::_bufferCount{2};
std::atomic<int> Option::_oscInPort{7770};
std::atomic<int> Option::_print{2};
// 1LL << 30 is 1,073,741,824 bytes, the default budget shared by the buffers of all notes alive.
std::atomic<long long> Option::_noteMemory{1LL << 30};
// Each waiting note holds its instrument's state and an output buffer (about
// 5 to 15 KB for most instruments at 512 frames in stereo): 50,000 of them
// stay well under a gigabyte.
std::atomic<int> Option::_maxWaitingNotes{50000};
// Empty until init() or a setter runs; the array sizes are the bounds copyBounded enforces.
char Option::_device[64];
char Option::_inDevice[64];
char Option::_outDevice[3][64];
char Option::_midiInDevice[64];
char Option::_midiOutDevice[64];
char Option::_oscHost[128];
char Option::_dsoPath[2048];
char Option::_homeDir[1024];
char Option::_rcName[1024];

namespace {

// Needs size of at least 1: it copies at most size - 1 characters and always terminates, so a
// 70-character name in a 64-byte array keeps its first 63. A null source is stored as empty.
char *copyBounded(char *dest, const char *src, std::size_t size) {
    if (!src) src = "";
    std::size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
    return dest;
}

// key is matched case-insensitively; code picks the branch in applyOne; value is what an on/off
// word sets and is unused for key = value rows.
struct OptionRow {
    const char *key;
    int code;
    bool value;
};

// Key = value rows first, then the on/off words with their value.
const OptionRow kRows[] = {
    {"audio", 0, false},
    {"play", 1, false},
    {"record", 2, false},
    {"clobber", 3, false},
    {"report_clipping", 5, false},
    {"check_peaks", 6, false},
    {"exit_on_error", 8, false},
    {"auto_load", 9, false},
    {"fast_update", 10, false},
    {"buffer_frames", 11, false},
    {"buffer_count", 12, false},
    {"osc_inport", 13, false},
    {"print", 4, false},
    {"device", 14, false},
    {"indevice", 15, false},
    {"outdevice", 16, false},
    {"midi_indevice", 17, false},
    {"midi_outdevice", 18, false},
    {"localhost", 19, false},
    {"dso_path", 20, false},
    {"rcname", 21, false},
    {"note_memory", 40, false},
    {"max_waiting_notes", 22, false},
    {"AUDIO_ON", 0, true},
    {"AUDIO_OFF", 0, false},
    {"RECORD_ON", 2, true},
    {"RECORD_OFF", 2, false},
    {"PLAY_ON", 0, true},
    {"PLAY_OFF", 0, false},
    {"CLOBBER_ON", 3, true},
    {"CLOBBER_OFF", 3, false},
    {"REPORT_CLIPPING_ON", 5, true},
    {"REPORT_CLIPPING_OFF", 5, false},
    {"CHECK_PEAKS_ON", 6, true},
    {"CHECK_PEAKS_OFF", 6, false},
    {"FULL_DUPLEX_ON", 7, true},
    {"FULL_DUPLEX_OFF", 7, false},
};

// Linear scan in table order; the first match wins.
const OptionRow *findRow(const char *key) {
    for (const OptionRow &row : kRows)
        if (strcasecmp(row.key, key) == 0) return &row;
    return nullptr;
}

// true/false in *out; returns false when the text is not a boolean.
bool parseBool(const char *s, bool *out) {
    // The words match in any case, but the digits must be exactly "1" or "0", so "2" or "01" is
    // not a boolean.
    if (!strcasecmp(s, "yes") || !strcasecmp(s, "true") || !strcasecmp(s, "on") || !std::strcmp(s, "1")) {
        *out = true;
        return true;
    }
    if (!strcasecmp(s, "no") || !strcasecmp(s, "false") || !strcasecmp(s, "off") || !std::strcmp(s, "0")) {
        *out = false;
        return true;
    }
    *out = false;
    return false;
}

bool parseInt(const char *s, long *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // Rejects empty text, trailing characters ("512k") and values outside long; a sign is
    // accepted, so "-3" parses and the caller rejects it.
    if (end == s || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

// Applies one text; 0 on success, -1 after a fatal report.
int applyOne(const char *arg) {
    char buf[128];
    std::size_t n = 0;
    bool seenEquals = false, copying = false;
    if (arg) {
        // Spaces are dropped until the first character after '=', then kept: "buffer_frames = 512"
        // becomes "buffer_frames=512", and "device = my card" keeps the space inside "my card".
        // Text past 127 characters is cut off.
        for (const char *p = arg; *p && n < sizeof buf - 1; ++p) {
            if (!copying && std::isspace(static_cast<unsigned char>(*p))) continue;
            buf[n++] = *p;
            if (*p == '=')
                seenEquals = true;
            else if (seenEquals)
                copying = true;
        }
    }
    buf[n] = '\0';

    char *eq = std::strchr(buf, '=');
    // An on/off word such as CLOBBER_ON, whose row carries the value to set.
    if (!eq) {
        const OptionRow *row = findRow(buf);
        if (!row) return die("set_option", "Unrecognized option \"%s\"", buf);
        const bool v = row->value;
        switch (row->code) {
        case 0:
            Option::play(v);
            break;
        case 2:
            Option::record(v);
            break;
        case 3:
            Option::clobber(v);
            break;
        case 5:
            Option::reportClipping(v);
            break;
        case 6:
            Option::checkPeaks(v);
            break;
        case 7:
            // FULL_DUPLEX_ON turns record on. FULL_DUPLEX_OFF keeps record on only while play is
            // off: with record and play both on, record goes off; with play off, record stays on.
            Option::record(v ? true : (Option::record() && !Option::play()));
            break;
        default:
            break;
        }
        return 0;
    }

    *eq = '\0';
    const char *key = buf;
    const char *value = eq + 1;
    // "key=" with nothing after it fails here; "=5" leaves an empty key, which no row matches.
    if (*value == '\0') return die("set_option", "Missing value for key \"%s\"", key);
    const OptionRow *row = findRow(key);
    if (!row) return die("set_option", "Unrecognized option \"%s\"", key);

    switch (row->code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10: {
        bool b;
        // On a value that is not a boolean, b is false, so the setting is turned off below before
        // the failure is reported.
        const bool ok = parseBool(value, &b);
        if (row->code == 10 && b)
            sonovar_warn("set_option",
                         "With \"%s\" on, certain instruments run faster at the expense "
                         "of reduced capabilities.\n",
                         key);
        switch (row->code) {
        case 0:
            Option::audio(b);
            break;
        case 1:
            Option::play(b);
            break;
        case 2:
            Option::record(b);
            break;
        case 3:
            Option::clobber(b);
            break;
        case 5:
            Option::reportClipping(b);
            break;
        case 6:
            Option::checkPeaks(b);
            break;
        case 8:
            Option::exitOnError(b);
            break;
        case 9:
            Option::autoLoad(b);
            break;
        case 10:
            Option::fastUpdate(b);
            break;
        }
        if (!ok) return die("set_option", "Trouble parsing value \"%s\"", value);
        return 0;
    }
    // A print value that does not parse sets print to 0 before reporting the failure.
    case 4: {
        long v;
        if (!parseInt(value, &v)) {
            Option::print(0);
            return die("set_option", "Trouble parsing value \"%s\"", value);
        }
        Option::print(static_cast<int>(v));
        return 0;
    }
    case 11:
    case 12:
    case 13:
    case 22: {
        long v;
        if (!parseInt(value, &v)) return die("set_option", "Trouble parsing value \"%s\"", value);
        if (v <= 0) return die("set_option", "\"%s\" value must be > 0", key);
        // Clamps to the largest int so the casts below keep their sign: where long is 64-bit,
        // "buffer_count=3000000000" stores 2147483647.
        if (v > 0x7fffffffL) v = 0x7fffffffL;
        if (row->code == 11)
            Option::bufferFrames(static_cast<double>(v));
        else if (row->code == 12)
            Option::bufferCount(static_cast<int>(v));
        else if (row->code == 22)
            Option::maxWaitingNotes(static_cast<int>(v));
        else
            Option::oscInPort(static_cast<int>(v));
        return 0;
    }
    case 14:
        Option::device(value);
        return 0;
    case 15:
        Option::inDevice(value);
        return 0;
    case 16:
        // The key sets only the first of the three output devices.
        Option::outDevice(value, 0);
        return 0;
    case 17:
        Option::midiInDevice(value);
        return 0;
    case 18:
        Option::midiOutDevice(value);
        return 0;
    case 19:
        Option::oscHost(value);
        return 0;
    case 20:
        Option::dsoPath(value);
        return 0;
    case 21:
        Option::rcName(value);
        return 0;
    // Stored as a long with no int clamp, since the budget may exceed 2 GB.
    case 40: {
        long v;
        if (!parseInt(value, &v)) return die("set_option", "Trouble parsing value \"%s\"", value);
        if (v <= 0) return die("set_option", "\"%s\" value must be > 0", key);
        Option::noteMemory(v);
        return 0;
    }
    }
    return 0;
}

}  // namespace

void Option::init() {
    _device[0] = _inDevice[0] = _midiInDevice[0] = _midiOutDevice[0] = '\0';
    for (auto &d : _outDevice) d[0] = '\0';
    copyBounded(_oscHost, "localhost", sizeof _oscHost);
    _dsoPath[0] = _homeDir[0] = _rcName[0] = '\0';
    const char *home = std::getenv("HOME");
    // The 256-character limit leaves room for "/.sonovarrc" within the 1024-byte rcName. A longer
    // or missing HOME leaves homeDir and rcName empty.
    if (home && std::strlen(home) <= 256) {
        copyBounded(_homeDir, home, sizeof _homeDir);
        std::snprintf(_rcName, sizeof _rcName, "%s/.sonovarrc", home);
    }
}

char *Option::device(const char *s) { return copyBounded(_device, s, sizeof _device); }
char *Option::inDevice(const char *s) { return copyBounded(_inDevice, s, sizeof _inDevice); }
char *Option::outDevice(const char *s, int index) {
    // Any index outside 0..2 writes the first device instead.
    if (index < 0 || index > 2) index = 0;
    return copyBounded(_outDevice[index], s, sizeof _outDevice[index]);
}
char *Option::midiInDevice(const char *s) { return copyBounded(_midiInDevice, s, sizeof _midiInDevice); }
char *Option::midiOutDevice(const char *s) { return copyBounded(_midiOutDevice, s, sizeof _midiOutDevice); }
char *Option::oscHost(const char *s) { return copyBounded(_oscHost, s, sizeof _oscHost); }
char *Option::dsoPath(const char *s) { return copyBounded(_dsoPath, s, sizeof _dsoPath); }
char *Option::rcName(const char *s) { return copyBounded(_rcName, s, sizeof _rcName); }

// Puts the new text before the old path with a ':' between them: old "/a" and new "/b" give
// "/b:/a". If the new text fills the array, the old path is dropped, and if only part of it fits,
// it is cut off.
char *Option::dsoPathPrepend(const char *s) {
    char old[sizeof _dsoPath];
    copyBounded(old, _dsoPath, sizeof old);
    copyBounded(_dsoPath, s, sizeof _dsoPath);
    if (old[0]) {
        // Append ":" and the old path within the bound.
        std::size_t n = std::strlen(_dsoPath);
        if (n + 1 < sizeof _dsoPath) {
            _dsoPath[n++] = ':';
            copyBounded(_dsoPath + n, old, sizeof _dsoPath - n);
        }
    }
    return _dsoPath;
}

int Option::set_option(int nargs, const char *const *args) {
    for (int i = 0; i < nargs; ++i)
        if (applyOne(args[i]) != 0) return -1;
    return 0;
}

extern "C" int get_print_option() { return Option::print(); }

// Unlike set_option, names here are matched case-sensitively, so "Clobber" reads 0.
extern "C" int get_bool_option(const char *name) {
    if (!name) return 0;
    if (!std::strcmp(name, "report_clipping")) return Option::reportClipping();
    if (!std::strcmp(name, "check_peaks")) return Option::checkPeaks();
    if (!std::strcmp(name, "clobber")) return Option::clobber();
    if (!std::strcmp(name, "audio")) return Option::audio();
    if (!std::strcmp(name, "play")) return Option::play();
    if (!std::strcmp(name, "record")) return Option::record();
    if (!std::strcmp(name, "exit_on_error")) return Option::exitOnError();
    if (!std::strcmp(name, "auto_load")) return Option::autoLoad();
    if (!std::strcmp(name, "fast_update")) return Option::fastUpdate();
    return 0;
}

extern "C" void set_double_option(const char *name, double value) {
    if (!name) return;
    // buffer_frames keeps the double as given; buffer_count and print pass through saturate_int
    // first.
    const auto toInt = saturate_int;
    if (!std::strcmp(name, "buffer_frames"))
        Option::bufferFrames(value);
    else if (!std::strcmp(name, "buffer_count"))
        Option::bufferCount(toInt(value));
    else if (!std::strcmp(name, "print"))
        Option::print(toInt(value));
}
