// Score functions that report on sound files: by file name (filedur,
// filechans, filesr, filepeak, filerms, filedc), on the current input
// (CHANS, DUR, SR, PEAK, LEFT_PEAK, RIGHT_PEAK), and getPFval on a field.
#include "inputqueries.h"

#include <cmath>
#include <cstdint>

#include "Arg.h"
#include "InputFile.h"
#include "PField.h"
#include "Sonovar.h"
#include "message.h"
#include "sflsupport.h"

namespace {

// Opens `path` and closes it again, keeping the header fields.
struct FileFacts {
    // Stays -1 until the open succeeds; the destructor closes only a descriptor that opened, so
    // callers test fd before trusting any other field.
    int fd = -1;
    int format = 0, chans = 0;
    int64_t location = 0, samples = 0;
    double rate = 0;

    // open_sound_file fills the format, data location, rate, channel count and sample count
    // through the pointers; a failed open leaves fd negative.
    FileFacts(const char *caller, const char *path) {
        fd = open_sound_file(caller, path, nullptr, &format, &location, &rate, &chans, &samples);
    }
    ~FileFacts() {
        if (fd >= 0) sfl_close(fd, 0, 0, 0, 0);
    }
    // Samples count every channel, so 88200 samples in 2 channels are 44100 frames; called only
    // after fd was checked.
    int64_t frames() const { return samples / chans; }
};

// Null when there are no arguments or the first is not a string; that null goes on to the open as
// the path.
const char *pathArg(const Arg args[], int nargs) {
    return nargs > 0 && args[0].isType(Arg::String) ? static_cast<const char *>(args[0]) : nullptr;
}

// Seconds to a frame number, to the nearest frame, without overflow.
int64_t toFrame(double seconds, double rate) {
    // Adding 0.5 before truncating rounds positive values to the nearest frame: 0.00001 s at 44100
    // gives 0.941, so frame 0. The clamps keep the cast in range, and NaN fails the first test and
    // gets the lower bound.
    const double f = seconds * rate + 0.5;
    if (!(f > -1e15)) return INT64_C(-1000000000000000);
    if (f > 1e15) return INT64_C(1000000000000000);
    return (int64_t) f;
}

// The peak, RMS and DC average of one channel (or the largest over all,
// chan -1) of frames start .. end (end -1: the file's end). 0, or -1 after a
// message under `caller`.
int findpeakrmsdc(const char *caller, const char *path, double start, double end, int chan, double *peak,
                  double *rms, double *dc) {
    FileFacts file(caller, path);
    if (file.fd < 0) return -1;
    const int64_t frames = file.frames();
    const int64_t startFrame = toFrame(start, file.rate);
    // The count defaults to the rest of the file; an end time makes the span inclusive, so start 0
    // and end 1 s at 44100 give 44101 frames when the file is that long.
    int64_t count = frames - startFrame;
    if (end != -1) {
        const int64_t endFrame = toFrame(end, file.rate);
        if (endFrame - startFrame + 1 < count) count = endFrame - startFrame + 1;
    }
    // The checks run in order: channel, negative start, start past the end, then an end before the
    // start, which shows as a count of zero or less.
    if (chan < -1 || chan >= file.chans)
        return die(caller, "You specified channel %d for a %d-channel file.", chan, file.chans);
    if (start < 0) {
        rterror(caller, "The start time (%g) must not be negative.", start);
        return -1;
    }
    if (startFrame >= frames) {
        rterror(caller, "The start time (%g) is at or past the end of \"%s\" (%g seconds).", start, path,
                (double) frames / file.rate);
        return -1;
    }
    if (count <= 0) {
        rterror(caller, "The end time (%g) is before the start time (%g).", end, start);
        return -1;
    }
    float peaks[MAXCHANS];
    int64_t locs[MAXCHANS];
    double amp[MAXCHANS], dcs[MAXCHANS], rmss[MAXCHANS];
    // Fills one entry per channel; a nonzero result returns -1 with no message of its own here.
    if (sfl_findpeak(file.fd, -1, file.location, 0, file.format, file.chans, startFrame, count, peaks, locs,
                     amp, dcs, rmss) != 0)
        return -1;
    // Channel -1 asks for all channels; any other valid channel copies its three values directly.
    if (chan >= 0) {
        *peak = peaks[chan];
        *rms = rmss[chan];
        *dc = dcs[chan];
        return 0;
    }
    *peak = *rms = *dc = 0.0;
    // Each statistic takes its own largest value starting from 0, so peak, RMS and DC may come
    // from different channels.
    for (int c = 0; c < file.chans; ++c) {
        if (peaks[c] > *peak) *peak = peaks[c];
        if (rmss[c] > *rms) *rms = rmss[c];
        if (dcs[c] > *dc) *dc = dcs[c];
    }
    return 0;
}

enum Stat { kPeak, kRms, kDc };

double fileStat(const char *caller, const char *usage, Stat which, const Arg args[], int nargs) {
    // The usage message goes through die for a call with no file name.
    if (nargs < 1) return die(caller, "%s", usage);
    const double start = nargs > 1 ? (double) args[1] : 0.0;
    // A missing end, or one of 0 or less, becomes -1: up to the file's end.
    const double end = nargs > 2 && (double) args[2] > 0 ? (double) args[2] : -1.0;
    int chan = -1;
    if (nargs > 3) {
        const double c = args[3];
        // A channel outside about a billion becomes -2, which the channel check rejects instead of
        // an int conversion overflowing.
        chan = c > -1e9 && c < 1e9 ? (int) c : -2;
    }
    double peak = 0, rms = 0, dc = 0;
    // Every failure reported by findpeakrmsdc gives the score -1.
    if (findpeakrmsdc(caller, pathArg(args, nargs), start, end, chan, &peak, &rms, &dc) != 0) return -1;
    return which == kPeak ? peak : which == kRms ? rms : dc;
}

// The current input, or null after the warnings shared by the queries.
InputFile *currentInput(const char *caller) {
    const int index = get_last_input_index();
    // No input table, a negative index or an entry not in use all end in the same warning and
    // null.
    InputFile *e = index >= 0 && Sonovar::inputFileTable ? &Sonovar::inputFileTable[index] : nullptr;
    if (!e || !e->inUse()) {
        sonovar_warn(caller, "There are no currently opened input files!\n");
        return nullptr;
    }
    return e;
}

// Arguments the call did not pass read as 0.
float arg(const float *p, int n, int i) { return i < n ? p[i] : 0.0f; }

}  // namespace

double filedur(const Arg args[], int nargs) {
    if (nargs != 1) return die("filedur", "Usage:  duration = filedur(\"filename\")");
    FileFacts file("filedur", pathArg(args, nargs));
    if (file.fd < 0) return -1;
    // Duration is frames over rate: 441000 frames at 44100 give 10 seconds; a failed open gives
    // -1.
    return (double) file.frames() / file.rate;
}

double filechans(const Arg args[], int nargs) {
    if (nargs != 1) return die("filechans", "Usage:  chans = filechans(\"filename\")");
    FileFacts file("filechans", pathArg(args, nargs));
    return file.fd < 0 ? -1 : file.chans;
}

double filesr(const Arg args[], int nargs) {
    if (nargs != 1) return die("filesr", "Usage:  sr = filesr(\"filename\")");
    FileFacts file("filesr", pathArg(args, nargs));
    return file.fd < 0 ? -1 : file.rate;
}

double filepeak(const Arg args[], int nargs) {
    return fileStat("filepeak", "Usage:  peak = filepeak(\"filename\"[, start[, end[, chan]]])", kPeak, args,
                    nargs);
}

double filerms(const Arg args[], int nargs) {
    return fileStat("filerms", "Usage:  rms = filerms(\"filename\"[, start[, end[, chan]]])", kRms, args,
                    nargs);
}

double filedc(const Arg args[], int nargs) {
    return fileStat("filedc", "Usage:  rms = filedc(\"filename\"[, start[, end[, chan]]])", kDc, args, nargs);
}

double getPFval(const Arg args[], int nargs) {
    const Handle h = nargs > 0 ? static_cast<Handle>(args[0]) : nullptr;
    // The handle must be of PField type and point at a field; otherwise a warning and 0.
    if (!h || h->type != PFieldType || !h->ptr) {
        sonovar_warn("getPFVal", "PField is not initialized");
        return 0;
    }
    // Only the field's value at 0 is read.
    return static_cast<const PField *>(h->ptr)->doubleValue(0);
}

double Sonovar::input_chans(float *, int, double *) {
    InputFile *e = currentInput("input_chans");
    if (!e) return 0;
    // A live audio device has no channel count here, so it warns and gives 0, as the other
    // failures do.
    if (e->_fileType == InputFile::InputFromAudioDevice) {
        sonovar_warn("input_chans", "Requesting channels of audio input device, (not sound file)!\n");
        return 0;
    }
    return e->_chans;
}

double Sonovar::input_dur(float *, int, double *) {
    InputFile *e = currentInput("DUR");
    if (!e) return 0;
    if (e->_fileType == InputFile::InputFromAudioDevice) {
        sonovar_warn("input_dur", "Requesting duration of audio input device (not sound file)!\n");
        return 0;
    }
    return e->_duration;
}

double Sonovar::input_sr(float *, int, double *) {
    InputFile *e = currentInput("SR");
    // Unlike channels and duration, a sample rate is returned for an audio-device input too.
    return e ? e->_srate : 0;
}

// Channel -1 takes the largest over all channels; 0 and 1 are the left and right peaks.
double Sonovar::input_peak(float *p, int n, double *) { return get_peak(arg(p, n, 0), arg(p, n, 1), -1); }
double Sonovar::left_peak(float *p, int n, double *) { return get_peak(arg(p, n, 0), arg(p, n, 1), 0); }
double Sonovar::right_peak(float *p, int n, double *) { return get_peak(arg(p, n, 0), arg(p, n, 1), 1); }

double Sonovar::get_peak(float start, float end, int chan) {
    InputFile *e = currentInput("get_peak");
    if (!e) return 0;
    if (e->_fileType == InputFile::InputFromAudioDevice) {
        sonovar_warn("get_peak", "Requesting peak of audio input device (not sound file)!\n");
        return 0;
    }
    // An end of 0 means the whole input.
    if (end == 0) end = (float) e->_duration;
    const int chans = e->_chans;
    const int rate = (int) e->_srate;
    const int64_t frames = e->_frames;
    // Frames to the nearest, the products in single precision.
    const float startProduct = start * (float) rate, endProduct = end * (float) rate;
    const int64_t startFrame = toFrame(startProduct, 1.0);
    int64_t endFrame = toFrame(endProduct, 1.0);
    if (chan < -1 || chan >= chans) {
        sonovar_warn("get_peak", "Channel %d does not exist in a %d-channel input.", chan, chans);
        return 0;
    }
    if (!(start >= 0)) {
        sonovar_warn("get_peak", "The start time (%g) must not be negative.", (double) start);
        return 0;
    }
    if (startFrame >= frames) {
        sonovar_warn("get_peak", "The start time (%g) is at or past the end of the input.", (double) start);
        return 0;
    }
    if (endFrame < startFrame) {
        sonovar_warn("get_peak", "The end time (%g) is before the start time (%g).", (double) end,
                     (double) start);
        return 0;
    }
    // An end past the input is cut to its last frame rather than refused.
    if (endFrame > frames - 1) endFrame = frames - 1;

    // No lock: notes read the entry's descriptor by position, with a buffer
    // that the entry's mutex guards, and the scan reads by position too, into
    // a buffer of its own; the entry's fields stay put while it is in use.
    // Holding the mutex here would stall every block that reads the input
    // for as long as the scan takes.
    SFCOMMENT sfc;
    // A header comment that cannot be read ends the query with -0.0 and no scan.
    if (sfl_get_header_comment(e->_fd, &sfc) != 0) return -0.0;
    // Stored peak stats are used only when current and when the peak's frame lies inside the asked
    // span; otherwise the span is scanned.
    if (sfc.offset != -1 && sfcomment_peakstats_current(&sfc, e->_fd)) {
        int c = chan;
        if (c < 0) {
            c = 0;
            // For channel -1 the stored channel with the largest peak is chosen, so its location
            // decides whether the stored value can answer.
            for (int k = 1; k < chans && k < MAXCHANS; ++k)
                if (sfc.peak[k] > sfc.peak[c]) c = k;
        }
        if (c < MAXCHANS && sfc.peakloc[c] >= startFrame && sfc.peakloc[c] <= endFrame) return sfc.peak[c];
    }
    float peaks[MAXCHANS];
    int64_t locs[MAXCHANS];
    // The span is inclusive, endFrame - startFrame + 1 frames; RMS and DC are not asked for.
    if (sfl_findpeak(e->_fd, -1, e->_dataLocation, 0, e->_dataFormat, chans, startFrame,
                     endFrame - startFrame + 1, peaks, locs, nullptr, nullptr, nullptr) != 0)
        return 0;
    if (chan >= 0) return peaks[chan];
    // Starting from 0, the largest channel peak is returned for channel -1.
    float peak = 0;
    for (int c = 0; c < chans; ++c)
        if (peaks[c] > peak) peak = peaks[c];
    return peak;
}
