// The engine object: start-up, the audio-parameter call and the main-loop
// bookkeeping of the embedded engine.
#include "Sonovar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/resource.h>

#include "Option.h"
#include "message.h"

float Sonovar::SR = 0;
int Sonovar::NCHANS = 2;
int Sonovar::RTBUFSAMPS = 0;
FRAMETYPE Sonovar::bufStartSamp = 0;
FRAMETYPE Sonovar::elapsed = 0;
std::atomic<int> Sonovar::rtInteractive{0};
std::atomic<int> Sonovar::rtsetparams_called{0};
int Sonovar::audioLoopStarted = 0;
int Sonovar::audio_config = 1;
std::atomic<int> Sonovar::run_status{0};
AudioDevice *Sonovar::audioDevice = nullptr;
std::mutex Sonovar::audio_config_lock;

SonovarMain *app = nullptr;
int SonovarMain::xargc = 0;
char *SonovarMain::xargv[33];
int SonovarMain::noParse = 0;
int SonovarMain::socknew = 0;

// Registration of the score-function vocabulary and the instrument table.
int ug_intro();
int profile();

namespace {
constexpr int kMaxChannels = 64;
// Every audio interface's block fits; a larger one would only let a bad
// call allocate without bound.
constexpr int kMaxBlockFrames = 8192;
// The rates the instruments are built for: their delay lines, reverberators
// and tables are sized from the rate, and far outside these ends the sizes
// come to no sample at all or to more memory than a host has.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
// The buses are sized once, by the first accepted call.
int g_configuredBlockSize = 0;
}  // namespace

int Sonovar::run() { return 0; }

// The embedded engine never owns a sound card: the host pulls every block.
AudioDevice *create_audio_devices(bool, bool, int, float, int *, int) { return nullptr; }

void Sonovar::init_globals(bool fromEntry, const char *defaultDSOPath) {
    Option::init();
    if (defaultDSOPath && *defaultDSOPath) Option::dsoPathPrepend(defaultDSOPath);
    if (fromEntry) {
        Option::exitOnError(false);
        rtInteractive = 0;
    } else {
        SR = 44100;
        Option::print(0);
        Option::reportClipping(false);
    }
    const double frames = Option::bufferFrames();
    RTBUFSAMPS = (frames >= 1 && frames <= 1 << 20) ? static_cast<int>(frames) : 4096;
    // Modules are never loaded: auto_load stays inert in the embedded engine.
}

int Sonovar::runMainLoop() {
    audioLoopStarted = 1;
    { std::lock_guard<std::mutex> guard(audio_config_lock); }
    // No device exists in the embedded engine: switch to interactive mode and
    // let the host pull every block.
    rtInteractive = 1;
    bufStartSamp = 0;
    return -1;
}

int Sonovar::waitForMainLoop() { return 0; }

double Sonovar::mm_rtsetparams(float sr, int nchans, int vecsize, float *, float *) {
    if (!(sr > 0) || !std::isfinite(sr)) return die("rtsetparams", "Sampling rate must be greater than 0.");
    if (sr < kMinRate || sr > kMaxRate)
        return die("rtsetparams", "Sampling rate must be from %d to %d Hz.", kMinRate, kMaxRate);
    if (nchans < 1) return die("rtsetparams", "You must have at least 1 output channel.");
    if (nchans > kMaxChannels)
        return die("rtsetparams", "You can only have up to %d output channels.", kMaxChannels);
    if (vecsize < 1) return die("rtsetparams", "Block size must be at least 1.");
    if (vecsize > kMaxBlockFrames)
        return die("rtsetparams", "Block size must be at most %d frames.", kMaxBlockFrames);
    if (g_configuredBlockSize && vecsize != g_configuredBlockSize)
        return die("rtsetparams", "The block size is already set to %d frames.", g_configuredBlockSize);
    if (rtsetparams_called && nchans != NCHANS)
        return die("rtsetparams", "The channel count is already set to %d.", NCHANS);

    Option::record(true);
    SR = sr;
    NCHANS = nchans;
    int frames = vecsize;
    create_audio_devices(true, Option::play(), nchans, sr, &frames, Option::bufferCount());
    RTBUFSAMPS = frames;
    {
        std::lock_guard<std::mutex> guard(audio_config_lock);
        audio_config = 1;
    }
    if (Option::print() >= 5)
        sonovar_advise(nullptr, "Audio set:  %g sampling rate, %d channels\n", SR, NCHANS);
    sonovar_allocate_output_buffers();
    g_configuredBlockSize = vecsize;
    rtsetparams_called = 1;
    return 0;
}

int Sonovar::set_option(int nargs, const char *const *args) { return Option::set_option(nargs, args); }

SonovarMain::SonovarMain() {
    init_globals(true, nullptr);
    for (int i = 1; i < 33; ++i) xargv[i] = nullptr;
    xargc = 1;
    char banner[128];
    std::snprintf(banner, sizeof banner, "--------> %s %s <--------\n", "Sonovar-mm", "4.0.1.8");
    MMPrint::append(-0x7fffffff, banner);
    ug_intro();
    profile();
    rtprofile();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

int SonovarMain::run() {
    if (rtInteractive == 0) {
        int r = runMainLoop();
        if (r == 0) r = waitForMainLoop();
        return r;
    }
    return 0;
}

extern "C" {

// No exception leaves a host call: each reports it and returns its error
// value.
int sonovarmain() {
    try {
        if (app) return 0;  // the engine exists once per process
        MMPrint::clear();
        app = new SonovarMain;
        app->run();
        return 0;
    } catch (...) {
        report_failed_call("sonovarmain", "the call");
        return -1;
    }
}

int maxmsp_rtsetparams(float sr, int nchans, int vecsize, float *inbuf, float *outbuf) {
    try {
        return static_cast<int>(Sonovar::mm_rtsetparams(sr, nchans, vecsize, inbuf, outbuf));
    } catch (...) {
        report_failed_call("rtsetparams", "the call");
        return -1;
    }
}

double SR() { return Sonovar::SR; }
void set_SR(float sr) { Sonovar::SR = sr; }
int rtsetparams_was_called() { return Sonovar::rtsetparams_called ? 1 : 0; }

}  // extern "C"
