// The engine object. The engine exists once per process: its state is the
// set of static members of `Sonovar`; the host never holds a handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Arg.h"
#include "sonovar_api.h"

class Instrument;
class heap;
class RTQueue;
class AudioDevice;
struct InputFile;
struct InputState;

typedef int64_t FRAMETYPE;

// Score-function shapes. A string argument lasts for the call (a legacy
// function's string id reads as its text at least as long): what a function
// keeps past it, it copies or holds in the table of string ids. A string
// function's result must stay valid after the call; one that points into an
// argument is copied by the score language.
typedef double (*LegacyFunction)(float *p, int n, double *pp);
typedef double (*NumberFunction)(const Arg args[], int nargs);
typedef const char *(*StringFunction)(const Arg args[], int nargs);
typedef Handle (*HandleFunction)(const Arg args[], int nargs);

enum FunctionReturnKind { kNumberReturn = 1, kStringReturn = 2, kHandleReturn = 3 };

// The call arrays of legacy score functions.
constexpr int kMaxLegacyArgs = 1024;

// The p-fields of an instrument that take a name (a type word) as well as a
// number: p[first], and when step is above 0 every step-th field after it.
// A string anywhere else refuses the note: taken as a number it would be
// the string's id, a value in the millions.
struct NameFields {
    int first = -1;  // -1: the instrument takes no name
    int step = 0;
    bool has(int field) const {
        if (first < 0 || field < first) return false;
        return field == first || (step > 0 && (field - first) % step == 0);
    }
};

// An instrument record: {next, factory, name, the p-fields taking names}.
typedef Instrument *(*InstrumentFactory)();
struct rt_item {
    rt_item *next;
    InstrumentFactory rt_ptr;
    const char *rt_name;
    NameFields names{};
};

// A registered score function, in registration order from
// `Sonovar::_func_list`. The node's function is the one of its return kind
// (the legacy one when `legacyFlag` is set).
struct FunctionNode {
    FunctionNode *next;
    LegacyFunction legacy;
    NumberFunction number;
    StringFunction string;
    HandleFunction handle;
    int returnKind;
    int legacyFlag;
    const char *name;
};

class Sonovar {
public:
    virtual ~Sonovar() = default;
    virtual int run();

    // Audio parameters, copied into each note when it is created.
    static float SR;
    static int NCHANS;
    static int RTBUFSAMPS;

    // The sample clock (written by the render thread only).
    static FRAMETYPE bufStartSamp;
    static FRAMETYPE elapsed;

    static std::atomic<int> rtInteractive;
    static std::atomic<int> rtsetparams_called;
    static int audioLoopStarted;
    static int audio_config;
    static std::atomic<int> run_status;
    static AudioDevice *audioDevice;

    // Registries (built at engine creation, read-only afterwards).
    static rt_item *rt_list;
    static FunctionNode *_func_list;

    static std::mutex audio_config_lock;

    static void init_globals(bool fromEntry, const char *defaultDSOPath);
    static int runMainLoop();
    static int waitForMainLoop();
    static double mm_rtsetparams(float sr, int nchans, int vecsize, float *in, float *out);

    // Registries and dispatch.
    static int addfunc(const char *name, LegacyFunction legacy, NumberFunction number, StringFunction string,
                       HandleFunction handle, int returnKind, int legacyFlag);
    static void freefuncs();
    // Calls the function named `name`: 0 when it was called, kNoSuchFunction
    // when no function has the name, -1 when the function refused the
    // arguments without being called (it has said why).
    static constexpr int kNoSuchFunction = -2;
    static int checkfunc(const char *name, const Arg args[], int nargs, Arg *retval);
    static int dispatch(const char *name, const Arg args[], int nargs, Arg *retval);
    // Creates a note when `name` is an instrument (sets mixerr: 0 created,
    // 2 no such instrument, 4 creation failed).
    static double checkInsts(const char *name, const Arg args[], int nargs, Arg *retval);
    static rt_item *findInstrument(const char *name);
    // A text begins (a parse, or a call run as one): the first note it finds
    // over the waiting limit (Option::maxWaitingNotes) is reported again,
    // and the text's clock is read once: `elapsedShared` now. Every note the
    // text makes counts its start from that clock, however many blocks are
    // rendered while the text runs.
    static void beginParse();
    // The text begun on this thread has ended: notes made here from now on
    // count from the live clock again.
    static void endParse();
    // The frames a note made now on this thread counts its start from (its
    // time 0 is RTBUFSAMPS later): the text's clock inside a text, else the
    // frames rendered so far.
    static FRAMETYPE noteClock();

    static int set_option(int nargs, const char *const *args);

    // Drops every pending and sounding note (the host's stop).
    static void resetQueueHeap();

    // Scheduler, buses and rendering
    static heap *rtHeap;
    static RTQueue *rtQueue;  // kNumRunQueues queues, by class offset + bus
    static FRAMETYPE bufEndSamp;
    // `elapsed` as published after each block, for threads that make notes.
    static std::atomic<FRAMETYPE> elapsedShared;
    // Per-bus sample buffers of RTBUFSAMPS floats (null until needed).
    static float *out_buffer[65];
    static float *aux_buffer[65];
    static float *audioin_buffer[65];
    static std::atomic<int> rtrecord;
    // 1 while a sound file is open for output, -1 after rtoutput failed
    // (notes are then refused), 0 before any rtoutput.
    static std::atomic<int> rtfileit;
    // Bus play orders, ended by -1; each published under its own lock.
    static short ToAuxPlayList[65];
    static short AuxToAuxPlayList[65];
    static short ToOutPlayList[65];
    static std::mutex to_aux_lock, aux_to_aux_lock, to_out_lock;
    // Held for a whole bus configuration and while a due note is queued.
    static std::mutex bus_slot_lock;
    // Held by the renderer for a whole block; flush_sched and killit take
    // it so that they never change the schedule under a rendering block.
    static std::mutex render_lock;
    static short *maxmsp_inbuf;
    static short *maxmsp_outbuf;
    // The end signal raised by MAXBANG and read (and cleared) by check_bang.
    static std::atomic<int> bang_ready;

    // Renders one block; 1 to go on, 0 to stop.
    static int inTraverse(AudioDevice *device, void *arg);
    static int rtsendsamps(AudioDevice *device);
    static int rtgetsamps(AudioDevice *device);
    // Sends the output buses of the block just rendered to the open output
    // file and patches its header (render lock held).
    static void rtsendfile();
    // Prints each output channel's peak as the device measured it (with
    // the check_peaks option on).
    static void rtreportstats(AudioDevice *device);

    // Sound-file output (rtoutput.cpp): the score function, its argument
    // parse and the settings the parse leaves.
    static double rtoutput(float *p, int n, double *pp);
    static int parse_rtoutput_args(int nargs, double pp[]);
    static std::string rtoutsfname;
    static int output_header_type;
    static int output_data_format;
    static int normalize_output_floats;
    static int is_float_format;
    static int allocate_out_buffer(short chan, int frames);
    static int allocate_aux_buffer(short chan, int frames);
    static int allocate_audioin_buffer(short chan, int frames);
    static void clear_aux_buffers();
    static void clear_output_buffers();
    static void free_buffers();
    // Mixes frames [from, to) of `src` (every `stride`-th float) into a bus.
    static void addToBus(int type, int bus, const float *src, int from, int to, int stride);
    // Routing of an instrument name (the default routing when none is bound).
    static class BusSlot *get_bus_config(const char *name);
    static void free_bus_config();
    // Creates the heap and the run queues when they do not exist yet.
    static void ensure_scheduler();

    // Input sources (rtinput.cpp, inputqueries.cpp): the input-file table
    // (made on first use), the audio input's channel count, and the score
    // functions that open and ask about the current input.
    static InputFile *inputFileTable;
    static int max_input_fds;
    static int audioNCHANS;
    static double rtinput(float *p, int n, double *pp);
    // 0 attached, -1 no input open, -2 audio input with a start other than
    // 0, -3 start at or past the end.
    static int attachInput(float start, InputState &state);
    static void releaseInput(int index);
    static const char *getInputPath(int index);
    static bool isInputAudioDevice(int index);
    static double input_chans(float *p, int n, double *pp);
    static double input_dur(float *p, int n, double *pp);
    static double input_sr(float *p, int n, double *pp);
    static double input_peak(float *p, int n, double *pp);
    static double left_peak(float *p, int n, double *pp);
    static double right_peak(float *p, int n, double *pp);
    static double get_peak(float start, float end, int chan);
};

class SonovarMain : public Sonovar {
public:
    SonovarMain();
    int run() override;
    static int xargc;
    static char *xargv[33];
    // The call listener: a host that wants it runs sockit on a thread of its
    // own (nothing in the engine starts it). It serves one connection from
    // this machine on 127.0.0.1, port 1102 + socknew, and returns when the
    // listener ends: 0 after "Sonovar_off" or when the peer closes between
    // records, -1 after a failure. With noParse set its first record is
    // taken in the configuration phase, the only one that runs the string
    // commands.
    static int noParse;
    static int socknew;
    static int sockit(void *engine);
    // What the listeners have taken off their connections so far: bytes
    // read, and records handled (each counted once its call has returned).
    // A test waits on them instead of sleeping.
    static std::atomic<long long> listener_bytes;
    static std::atomic<long long> listener_records;
};

extern SonovarMain *app;

// The audio-device factory (record, play, channels, rate, frames per block
// in and out, buffer count): always null in the embedded engine.
AudioDevice *create_audio_devices(bool record, bool play, int nchans, float sr, int *frames, int bufferCount);

// The sound-file output device for `path` (header kind, data format,
// channels, rate), paired with `inDevice` when one exists; null after an
// error message.
AudioDevice *create_audio_file_device(AudioDevice *inDevice, const char *path, int headerType,
                                      int sampleFormat, int chans, double srate, int normalize,
                                      int checkPeaks);

// Allocates the output bus buffers for the audio parameters in force.
void sonovar_allocate_output_buffers();

extern "C" {
// Registration, in the forms score-function vocabularies use.
int addfunc(const char *name, LegacyFunction legacy, NumberFunction number, StringFunction string,
            HandleFunction handle, int returnKind, int legacyFlag);
int addLegacyfunc(const char *name, LegacyFunction legacy);
int addNumberfunc(const char *name, NumberFunction fn);
int addStringfunc(const char *name, StringFunction fn);
int addHandlefunc(const char *name, HandleFunction fn);
int addrtInst(rt_item *item);
int rtprofile();
double SR();
void set_SR(float sr);
int rtsetparams_was_called();
// The listener form: doubles in, a double out.
double dispatch(const char *name, double *pp, int nargs, void **inst);
}
