// The engine's run-time switches: one static store, set from score text with
// set_option and read everywhere. Members read on the audio thread are
// atomics so that a score thread may change them while a block renders.
#pragma once

#include <atomic>

class Option {
public:
    static void init();

    static bool audio() { return _audio.load(std::memory_order_relaxed); }
    static bool play() { return _play.load(std::memory_order_relaxed); }
    static bool record() { return _record.load(std::memory_order_relaxed); }
    static bool clobber() { return _clobber.load(std::memory_order_relaxed); }
    static bool reportClipping() { return _reportClipping.load(std::memory_order_relaxed); }
    static bool checkPeaks() { return _checkPeaks.load(std::memory_order_relaxed); }
    static bool exitOnError() { return _exitOnError.load(std::memory_order_relaxed); }
    static bool autoLoad() { return _autoLoad.load(std::memory_order_relaxed); }
    static bool fastUpdate() { return _fastUpdate.load(std::memory_order_relaxed); }
    static double bufferFrames() { return _bufferFrames.load(std::memory_order_relaxed); }
    static int bufferCount() { return _bufferCount.load(std::memory_order_relaxed); }
    static int oscInPort() { return _oscInPort.load(std::memory_order_relaxed); }
    static int print() { return _print.load(std::memory_order_relaxed); }
    // Bytes that the buffers of all notes alive may hold together.
    static long long noteMemory() { return _noteMemory.load(std::memory_order_relaxed); }
    // Most notes waiting in the scheduler for their start; more are refused.
    static int maxWaitingNotes() { return _maxWaitingNotes.load(std::memory_order_relaxed); }

    static void audio(bool v) { _audio = v; }
    static void play(bool v) { _play = v; }
    static void record(bool v) { _record = v; }
    static void clobber(bool v) { _clobber = v; }
    static void reportClipping(bool v) { _reportClipping = v; }
    static void checkPeaks(bool v) { _checkPeaks = v; }
    static void exitOnError(bool v) { _exitOnError = v; }
    static void autoLoad(bool v) { _autoLoad = v; }
    static void fastUpdate(bool v) { _fastUpdate = v; }
    static void bufferFrames(double v) { _bufferFrames = v; }
    static void bufferCount(int v) { _bufferCount = v; }
    static void oscInPort(int v) { _oscInPort = v; }
    static void print(int v) { _print = v; }
    static void noteMemory(long long v) { _noteMemory = v; }
    static void maxWaitingNotes(int v) { _maxWaitingNotes = v; }

    // String settings: each copies with its bound and always terminates.
    // These are written only from the score thread.
    static const char *device() { return _device; }
    static const char *inDevice() { return _inDevice; }
    static const char *outDevice(int index) { return _outDevice[index]; }
    static const char *midiInDevice() { return _midiInDevice; }
    static const char *midiOutDevice() { return _midiOutDevice; }
    static const char *oscHost() { return _oscHost; }
    static const char *dsoPath() { return _dsoPath; }
    static const char *homeDir() { return _homeDir; }
    static const char *rcName() { return _rcName; }

    static char *device(const char *s);
    static char *inDevice(const char *s);
    static char *outDevice(const char *s, int index);
    static char *midiInDevice(const char *s);
    static char *midiOutDevice(const char *s);
    static char *oscHost(const char *s);
    static char *dsoPath(const char *s);
    static char *dsoPathPrepend(const char *s);
    static char *rcName(const char *s);

    // Applies each key = value text or on/off word in turn; 0 when all were
    // applied, -1 at the first failure (later ones are not applied).
    static int set_option(int nargs, const char *const *args);

private:
    static std::atomic<bool> _audio, _play, _record, _clobber, _reportClipping, _checkPeaks, _exitOnError,
        _autoLoad, _fastUpdate;
    static std::atomic<double> _bufferFrames;
    static std::atomic<int> _bufferCount, _oscInPort, _print;
    static std::atomic<long long> _noteMemory;
    static std::atomic<int> _maxWaitingNotes;
    static char _device[64], _inDevice[64], _outDevice[3][64];
    static char _midiInDevice[64], _midiOutDevice[64];
    static char _oscHost[128], _dsoPath[2048], _homeDir[1024], _rcName[1024];
};

extern "C" {
int get_print_option();
// "report_clipping", "check_peaks", "clobber", "audio", "play", "record",
// "exit_on_error", "auto_load" or "fast_update"; any other name reads false.
int get_bool_option(const char *name);
// "buffer_frames", "buffer_count" or "print"; other names are ignored.
void set_double_option(const char *name, double value);
}
