// Sound-file output: the score function rtoutput, the file-device factory
// and the hand-over of each pulled block to the open file.
//
// In the embedded engine no live device exists, so the file device is
// passive: the renderer sends it every block the host pulls and patches the
// header's sizes at once, so that the file is complete after every pull
// and nothing has to close it. The device is installed and read under
// Sonovar::render_lock.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "AudioFileDevice.h"
#include "AudioIODevice.h"
#include "Option.h"
#include "Sonovar.h"
#include "bus.h"
#include "message.h"
#include "sfheaders.h"
#include "stringids.h"
#include "ugens.h"

// The name from the last successful parse_rtoutput_args. rtsendfile uses it in its messages.
std::string Sonovar::rtoutsfname;
// Stays -1 until an rtoutput call has parsed its arguments successfully.
int Sonovar::output_header_type = -1;
int Sonovar::output_data_format = -1;
int Sonovar::normalize_output_floats = 0;
// Clearing bit 3 lets a format that differs from SFH_32_FLOAT only in that bit also count as
// float.
int Sonovar::is_float_format = 0;

namespace {

// Endian words are accepted by parse_rtoutput_args but have no effect there.
enum WordClass { kHeaderWord, kFormatWord, kNormFloatWord, kEndianWord };

struct Word {
    const char *word;
    WordClass cls;
    int value;
};

// Matched without regard to case. "short" and "16" select the same format, and a header word
// overrides the file's extension.
const Word kParamList[14] = {
    {"next", kHeaderWord, SFH_NEXT},
    {"sun", kHeaderWord, SFH_NEXT},
    {"aiff", kHeaderWord, SFH_AIFF},
    {"aifc", kHeaderWord, SFH_AIFC},
    {"wav", kHeaderWord, SFH_RIFF},
    {"ircam", kHeaderWord, SFH_IRCAM},
    {"raw", kHeaderWord, SFH_RAW},
    {"short", kFormatWord, SFH_16_LINEAR},
    {"float", kFormatWord, SFH_32_FLOAT},
    {"normfloat", kNormFloatWord, SFH_32_FLOAT},
    {"16", kFormatWord, SFH_16_LINEAR},
    {"24", kFormatWord, SFH_24_LINEAR},
    {"big", kEndianWord, 0},
    {"little", kEndianWord, 0},
};

struct Extension {
    const char *ext;
    int kind;
};

// Matched without regard to case against the text after the last dot of the file's own name, so
// ".WAV" gives SFH_RIFF.
const Extension kFormatExtensionList[8] = {
    {"au", SFH_NEXT},   {"snd", SFH_NEXT}, {"aif", SFH_AIFF}, {"aiff", SFH_AIFF},
    {"aifc", SFH_AIFC}, {"wav", SFH_RIFF}, {"sf", SFH_IRCAM}, {"raw", SFH_RAW},
};

// The open output file as the renderer feeds it (null when none), and
// whether a refused block has been reported: one report per file, not one
// per block.
AudioFileDevice *g_file = nullptr;
bool g_fileFailed = false;

// The message printed when the output file exists and clobber mode is off.
const char *kExistsText =
    "Specified output file already exists! \n\nTurn on \"clobber mode\" in your score to overwrite it.\n"
    "(Put \"set_option(\"clobber_on\")\" before call to rtoutput).\n";

}  // namespace

// Sets the output globals only once every argument has been accepted, so on failure they keep
// their earlier values. For example, "take.WAV" with "float" gives SFH_RIFF with SFH_L32_FLOAT.
// "mix.aif" with "float" becomes SFH_AIFC. A name without a dot and without a header word gives
// AIFF with 16-bit samples.
int Sonovar::parse_rtoutput_args(int nargs, double pp[]) {
    if (nargs < 1) {
        rterror("rtoutput", "you didn't specify a file name!");
        return -1;
    }
    const char *name = string_from_id(pp[0]);
    if (!name) {
        rterror("rtoutput", "NULL file name!");
        return -1;
    }
    // The extension is taken from the file's own name: a dot in a folder
    // name is no extension.
    const char *base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    // For example, "out/v1.2/mix" has no extension and so uses the AIFF default.
    const char *dot = std::strrchr(base, '.');
    int kind = SFH_AIFF;
    if (dot) {
        kind = -1;
        for (const Extension &e : kFormatExtensionList)
            if (strcasecmp(dot + 1, e.ext) == 0) kind = e.kind;
        // An extension that is in neither table ends the call through die.
        if (kind < 0) return die("rtoutput", "Unrecognized sound file extension: \".%s\"", dot + 1);
    }
    int format = SFH_16_LINEAR;
    int normalize = 0;
    for (int i = 1; i < nargs; ++i) {
        const char *word = string_from_id(pp[i]);
        const Word *found = nullptr;
        for (const Word &w : kParamList)
            if (word && strcasecmp(word, w.word) == 0) found = &w;
        if (!found) {
            char number[32];
            // An argument that is not a string id is shown as its number, so the message can still
            // name it.
            if (!word) std::snprintf(number, sizeof number, "%g", pp[i]);
            rterror("rtoutput", "unrecognized argument \"%s\"", word ? word : number);
            return -1;
        }
        switch (found->cls) {
        case kHeaderWord:
            kind = found->value;
            break;
        case kNormFloatWord:
            normalize = 1;
            format = found->value;
            break;
        case kFormatWord:
            format = found->value;
            break;
        case kEndianWord:
            break;
        }
    }
    // WAV gets the little-endian variant of each format, and AIFF with float data is written as
    // AIFC.
    if (kind == SFH_RIFF) {
        if (format == SFH_24_LINEAR) format = SFH_L24_LINEAR;
        if (format == SFH_32_FLOAT) format = SFH_L32_FLOAT;
        if (format == SFH_16_LINEAR) format = SFH_L16_LINEAR;
    } else if (kind == SFH_AIFF && format == SFH_32_FLOAT) {
        kind = SFH_AIFC;
    }
    rtoutsfname = name;
    output_header_type = kind;
    output_data_format = format;
    normalize_output_floats = normalize;
    is_float_format = (format & ~8) == SFH_32_FLOAT;
    return 0;
}

// Returns 1 on success and -1 otherwise. rtfileit is set to -1 before any check, so a failed call
// never leaves a file marked open, and a second call after a success is refused.
double Sonovar::rtoutput(float *, int n, double *pp) {
    if (rtfileit == 1) {
        rterror("rtoutput", "A soundfile is already open for writing...");
        return -1;
    }
    rtfileit = -1;
    if (SR == 0 || !rtsetparams_called) return die("rtoutput", "You must call rtsetparams before rtoutput.");
    if (parse_rtoutput_args(n, pp) != 0) return -1;
    const char *name = rtoutsfname.c_str();
    struct stat st;
    // lstat does not follow links, so an existing symbolic link fails the S_ISREG check and is
    // never clobbered.
    if (lstat(name, &st) == 0) {
        if (!Option::clobber()) {
            rterror("rtoutput", "\n%s", kExistsText);
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            rterror("rtoutput", "\"%s\" isn't a regular file; won't clobber it", name);
            return -1;
        }
    } else if (errno != ENOENT) {
        rterror("rtoutput", "Error accessing file \"%s\": %s", name, std::strerror(errno));
        return -1;
    }
    // With neither playback nor recording on, the old device is deleted under the lock, so the
    // renderer never reads a freed pointer. The factory then receives null and builds a passive
    // file device.
    if (!Option::play() && !Option::record()) {
        std::lock_guard<std::mutex> g(render_lock);
        delete audioDevice;
        audioDevice = nullptr;
    }
    AudioDevice *device = create_audio_file_device(audioDevice, name, output_header_type, output_data_format,
                                                   NCHANS, SR, normalize_output_floats, Option::checkPeaks());
    if (!device) return -1;
    {
        std::lock_guard<std::mutex> g(render_lock);
        audioDevice = device;
        g_file = dynamic_cast<AudioFileDevice *>(device);
        g_fileFailed = false;
        rtfileit = 1;
    }
    return 1;
}

// Returns the file device itself, or a wrapper of it when a live device is passed in and playback
// or recording is on. On any failure it deletes the file device, reports the error and returns
// null.
AudioDevice *create_audio_file_device(AudioDevice *inDevice, const char *path, int headerType,
                                      int sampleFormat, int chans, double srate, int normalize,
                                      int checkPeaks) {
    if (!rtsetparams_was_called())
        return die("rtoutput", "You must call rtsetparams before rtoutput."), nullptr;
    const bool play = Option::play();
    AudioFileDevice *file = new AudioFileDevice(path, headerType, Option::clobber());
    // The low 12 bits are kept and bit 3 is cleared before comparing, so the float test ignores
    // the higher flag bits and bit 3.
    const bool isFloat = (sampleFormat & 0xfff & ~8) == SFH_32_FLOAT;
    // Without a live device to drive it, the file is fed by the renderer
    // and is passive whatever the play option says.
    int mode = (play || !inDevice) ? AudioDevice::Playback | AudioDevice::Passive : AudioDevice::Playback;
    // Peaks are checked for every integer format, and for float formats that are normalized or
    // whose peaks are wanted while playback is off. Unnormalized float output has no peak check
    // when peak checking is off or playback is on.
    if (!(isFloat && !normalize && (!checkPeaks || play))) mode |= AudioDevice::CheckPeaks;
    // Clipping is reported only when there is no playback.
    if (Option::reportClipping() && !play) mode |= AudioDevice::ReportClipping;
    // A live device takes clipped floats; the renderer's buses are not
    // clipped, so the file device clips them itself.
    const int frameFormat = (play && inDevice) ? 0x10100c : 0x100c;
    // If setFrameFormat fails, open is not attempted.
    int r = file->setFrameFormat(frameFormat, chans);
    if (r == 0)
        r = file->open(mode,
                       sampleFormat | (normalize ? AudioDevice::kNormalized | AudioDevice::kInterleaved
                                                 : AudioDevice::kInterleaved),
                       chans, srate);
    if (r != 0) {
        rterror("rtoutput", "Can't create output for \"%s\": %s", path, file->getLastError());
        delete file;
        return nullptr;
    }
    // The file gets a queue of one buffer of one block.
    int frames = Sonovar::RTBUFSAMPS, count = 1;
    if (file->setQueueSize(&frames, &count) != 0) {
        rterror("rtoutput", "Failed to set queue size on file device:  %s", file->getLastError());
        delete file;
        return nullptr;
    }
    AudioDevice *result = file;
    // With playback on, the live device and the file both receive the output. With recording on,
    // the file is paired with the input device. The third argument is false only for unnormalized
    // float output.
    if (inDevice && play)
        result = new DualOutputAudioDevice(inDevice, file, !(isFloat && !normalize));
    else if (inDevice && Option::record())
        result = new AudioIODevice(inDevice, file, true);
    if (Option::print() != 0) {
        std::printf("Output file set for writing:\n");
        std::printf("      name:  %s\n", path);
        std::printf("      type:  %s\n", sfh_header_type_name(headerType));
        std::printf("    format:  %s\n", sfh_data_format_name(sampleFormat));
        std::printf("     srate:  %g\n", srate);
        std::printf("     chans:  %d\n", chans);
    }
    return result;
}

// Sends one block of all NCHANS output buses. Nothing is sent when no file is being written, no
// device exists, or any bus buffer is still null.
void Sonovar::rtsendfile() {
    AudioDevice *device = audioDevice;
    if (rtfileit != 1 || !device) return;
    const int nch = NCHANS;
    float *chans[MAXBUS];
    for (int c = 0; c < nch && c < MAXBUS; ++c) {
        if (!out_buffer[c]) return;
        chans[c] = out_buffer[c];
    }
    const int frames = RTBUFSAMPS;
    // A short write or a failed header update is reported only once per file; later blocks are
    // still sent.
    if (device->sendFrames(chans, frames) != frames || (g_file && g_file->updateHeader() != 0)) {
        if (!g_fileFailed)
            rterror("rtoutput", "Can't write to \"%s\": %s", rtoutsfname.c_str(), device->getLastError());
        g_fileFailed = true;
    }
}

// Does nothing unless peak checking is on. A peak of 32768 is 0 dBFS, a silent channel shows minus
// infinity, and the frame is converted to seconds at SR, so frame 44100 at 44100 Hz is 1 second.
void Sonovar::rtreportstats(AudioDevice *device) {
    static const double reference = dbamp(32768.0f);
    if (!Option::checkPeaks() || !device) return;
    MMPrint::append(1, "\nPeak amplitudes of output:");
    for (int c = 0; c < NCHANS; ++c) {
        int64_t location = 0;
        const double peak = device->getPeak(c, &location);
        const double db = peak > 0 ? dbamp(float(peak)) - reference : -INFINITY;
        char line[160];
        std::snprintf(line, sizeof line, "  channel %d: %12.6f (%6.2f dBFS) at frame %ld (%g seconds)\n", c,
                      peak, db, long(location), double(location) / SR);
        MMPrint::append(1, line);
    }
}
