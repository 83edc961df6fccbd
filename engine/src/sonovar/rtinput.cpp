// rtinput: opening sound files and the audio input as the current input,
// the input-file table, and attaching notes to the current input.
#include <sys/resource.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "Instrument.h"
#include "InputFile.h"
#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "sfheaders.h"
#include "sflopen.h"
#include "stringids.h"

// Made by table() on its first call and never freed, so it is null until table() or entry() has
// run; every slot that is not inUse() is free for rtinput to fill.
InputFile *Sonovar::inputFileTable = nullptr;
// The number of slots in inputFileTable. It is set together with the table and stays 0 until
// table() has run, so loops over it must call table() first, as rtinput does.
int Sonovar::max_input_fds = 0;
// The channel count of the last "AUDIO" rtinput call: p[2] when it lies between 1 and MAXBUS - 1,
// otherwise NCHANS.
int Sonovar::audioNCHANS = 0;

namespace {

// The slot chosen by the last successful rtinput, which is the "current input" that attachInput
// and last_input_channels read. It stays -1 until an rtinput call succeeds, and a failed call
// leaves it unchanged.
std::atomic<int> last_input_index{-1};

// The table is made once, as large as the process may open files (less a
// margin for everything else), at most kMaxInputFiles.
InputFile *table() {
    static std::once_flag once;
    // call_once makes sure that a single table is built, even when several threads reach here at
    // the same moment.
    std::call_once(once, [] {
        // This fallback of 128 slots applies when getrlimit fails or the soft limit is 20 or
        // lower.
        int n = 128;
        struct rlimit rl;
        // The 20 descriptors are held back for everything else. For example, a soft limit of 256
        // gives 236 slots, or kMaxInputFiles if that is smaller.
        if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 20)
            n = rl.rlim_cur - 20 < rlim_t(kMaxInputFiles) ? int(rl.rlim_cur - 20) : kMaxInputFiles;
        else if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur == RLIM_INFINITY)
            n = kMaxInputFiles;
        Sonovar::inputFileTable = new InputFile[n];
        Sonovar::max_input_fds = n;
    });
    return Sonovar::inputFileTable;
}

// Returns null for -1 (no input chosen yet) and for any index outside the table. Callers still
// have to check inUse() themselves.
InputFile *entry(int index) {
    InputFile *t = table();
    return index >= 0 && index < Sonovar::max_input_fds ? &t[index] : nullptr;
}

// Finds "mem" anywhere in the text, ignoring case, so "MEM", "memory" and "inmem" all match. The
// && chain stops at the terminating NUL, so it never reads past the end. A null text gives false.
bool containsMem(const char *s) {
    if (!s) return false;
    for (; *s; ++s)
        if (std::tolower((unsigned char) s[0]) == 'm' && std::tolower((unsigned char) s[1]) == 'e' &&
            std::tolower((unsigned char) s[2]) == 'm')
            return true;
    return false;
}

// The audio input: record with the host's device, or refuse.
int openAudioInput() {
    // Before rtsetparams has been called, this only records that input is wanted and reports
    // success without creating a device.
    if (!Sonovar::rtsetparams_called) {
        Option::record(true);
        Sonovar::rtrecord = 1;
        return 0;
    }
    // When a device already exists or playback is on, input works only if the record option is
    // already set. Otherwise the call fails and rtrecord is cleared.
    if (Sonovar::audioDevice || Option::play()) {
        if (!Option::record()) {
            die("rtinput", "Audio already configured for playback only via rtsetparams()");
            Sonovar::rtrecord = 0;
            return -1;
        }
        return 0;
    }
    int frames = Sonovar::RTBUFSAMPS;
    AudioDevice *device =
        create_audio_devices(true, false, Sonovar::NCHANS, Sonovar::SR, &frames, Option::bufferCount());
    // If no device can be made, recording is switched back off so nothing expects input buffers.
    if (!device) {
        Sonovar::rtrecord = 0;
        return -1;
    }
    Sonovar::audioDevice = device;
    Option::record(true);
    sonovar_advise("Input audio set", "%g sampling rate, %d channels\n", (double) Sonovar::SR,
                   Sonovar::NCHANS);
    return 0;
}

}  // namespace

int get_last_input_index() { return last_input_index.load(); }

// Returns -1 when no input is current or its slot has been released.
int last_input_channels() {
    InputFile *e = entry(last_input_index.load());
    return e && e->inUse() ? e->_chans : -1;
}

// pp[0] is the string id of the name, and the return value is the table slot (or -1). The name
// "AUDIO" selects the input device, "MMBUF" is always refused, and for any other name pp[1] is
// checked for "mem" to decide whether the file is loaded into memory.
double Sonovar::rtinput(float *p, int n, double *pp) {
    // A call with no arguments counts as a null name.
    const char *name = n > 0 ? string_from_id(pp[0]) : nullptr;
    if (!name) {
        rterror("rtinput", "NULL filename!");
        return -1;
    }
    InputFile *t = table();
    bool audio = false, inMemory = false;
    int chans = 0;
    // The match is exact and case-sensitive, so "audio" is treated as a file name.
    if (std::strcmp(name, "AUDIO") == 0) {
        audio = true;
    } else if (std::strcmp(name, "MMBUF") == 0) {
        // No host buffer can be registered through the embedding interface.
        const char *buffer = n > 1 ? string_from_id(pp[1]) : nullptr;
        return die("rtinput", "no max/msp buffer named %s is set", buffer ? buffer : "");
    } else {
        inMemory = n > 1 && containsMem(string_from_id(pp[1]));
    }
    if (audio) {
        rtrecord = 1;
        // p[2] gives the channel count. For example, p[2] = 0 or p[2] = MAXBUS both fall back to
        // NCHANS.
        chans = n > 2 ? (int) p[2] : NCHANS;
        if (chans < 1 || chans > MAXBUS - 1) chans = NCHANS;
        audioNCHANS = chans;
    }

    // If a name already has an open slot, that slot is reused: nothing is reopened and the slot
    // becomes current again. For "AUDIO" the rtrecord and channel settings above have already been
    // applied at this point. For a file, rtrecord is left as it was.
    for (int i = 0; i < max_input_fds; ++i)
        if (t[i].inUse() && t[i]._filename && std::strcmp(t[i]._filename, name) == 0) {
            last_input_index = i;
            return i;
        }

    int fd;
    InputFile::Type type;
    int headerType = -1, format = -1;
    int64_t location = 0, samples = 0, frames = 0;
    double rate = SR, duration = 0;
    if (audio) {
        // If the device cannot be opened, the call fails before any slot is taken.
        if (openAudioInput() != 0) return -1;
        // Each audio channel gets its own buffer of one block (RTBUFSAMPS samples).
        for (short c = 0; c < chans; ++c) allocate_audioin_buffer(c, RTBUFSAMPS);
        // An audio slot holds 1 rather than an opened file, and the failure path below never
        // closes it.
        fd = 1;
        type = InputFile::InputFromAudioDevice;
    } else {
        rtrecord = 0;
        fd = open_sound_file("rtinput", name, &headerType, &format, &location, &rate, &chans, &samples);
        if (fd < 0) return -1;
        type = inMemory ? InputFile::InputFromMemory : InputFile::InputFromFile;
        // For example, 88200 samples in 2 channels give 44100 frames, which at a rate of 44100 is
        // a duration of 1.0 second.
        frames = samples / chans;
        duration = (double) frames / rate;
        sonovar_advise(nullptr, "Input file set for reading:");
        sonovar_advise(nullptr, "      name:  %s", name);
        sonovar_advise(nullptr, "      type:  %s", sfh_header_type_name(headerType));
        sonovar_advise(nullptr, "    format:  %s", sfh_data_format_name(format));
        sonovar_advise(nullptr, "     srate:  %g", rate);
        sonovar_advise(nullptr, "     chans:  %d", chans);
        sonovar_advise(nullptr, "  duration:  %g", duration);
        if (inMemory) sonovar_advise(nullptr, "Loading file into memory");
        // A different sampling rate only produces a warning; the file is still opened at its own
        // rate.
        if (rate != SR)
            sonovar_warn("rtinput",
                         "The input file sampling rate is %g, but the output rate is currently %g.", rate,
                         (double) SR);
    }

    // The first free slot is used.
    int index = -1;
    for (int i = 0; i < max_input_fds && index < 0; ++i)
        if (!t[i].inUse()) index = i;
    // If there is no free slot or init fails, a sound file is closed again, the call returns -1,
    // and the current input is left unchanged.
    if (index < 0 || t[index].init(fd, name, type, headerType, format, location, frames, (float) rate, chans,
                                   duration) != 0) {
        if (index < 0)
            die("rtinput", "You have exceeded the maximum number of input files (%ld)!",
                (long) max_input_fds);
        if (!audio) sfl_close(fd, 0, 0, 0, 0);
        return -1;
    }
    last_input_index = index;
    return index;
}

// Returns 0 on success, -1 when there is no current input, -2 for an audio input with a nonzero
// start, and -3 when the start is at or past the file's end. On both 0 and -3 a reference has been
// taken, so the caller must call releaseInput in those cases too.
int Sonovar::attachInput(float start, InputState &state) {
    InputFile *e = entry(last_input_index.load());
    if (!e || !e->inUse()) return -1;
    state.fileIndex = last_input_index.load();
    state.inputRate = e->_srate;
    if (e->_fileType == InputFile::InputFromAudioDevice) {
        if (start != 0.0f) return -2;
        e->reference();
        return 0;
    }
    state.inputChannels = e->_chans;
    // A start before the file reads from its first frame; one far past its
    // end is held where the byte position cannot overflow.
    double frame = state.inputRate * start + 0.5;
    // A negative or NaN start reads from frame 0.
    if (!(frame > 0)) frame = 0;
    if (frame > 1e15) frame = 1e15;
    const int64_t first = (int64_t) frame;
    // For example, at a rate of 44100 a start of 0.5 gives frame 22050. With bytesPerSample 2,
    // stereo and data starting at byte 44, the read position is 22050*2*2 + 44 = 88244.
    state.readPosition = first * e->bytesPerSample() * e->_chans + e->_dataLocation;
    e->reference();
    return start >= e->_duration ? -3 : 0;
}

// Gives back one reference taken by attachInput. An index that is out of range or whose slot is
// free is ignored.
void Sonovar::releaseInput(int index) {
    // An interactive engine keeps its inputs open for good: a later note may
    // still select them.
    if (rtInteractive) return;
    if (InputFile *e = entry(index))
        if (e->inUse()) e->unreference();
}

const char *Sonovar::getInputPath(int index) {
    InputFile *e = entry(index);
    return e && e->inUse() ? e->_filename : nullptr;
}

bool Sonovar::isInputAudioDevice(int index) {
    InputFile *e = entry(index);
    return e && e->inUse() && e->_fileType == InputFile::InputFromAudioDevice;
}
