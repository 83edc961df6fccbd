// Base class of every note. An instrument reads its parameters in `init`,
// renders in `run`, and leaves timing, bus routing, buffering and mixing to
// this class and the block renderer.
//
// What an instrument does:
//   int init(double p[], int n): read p (p[0] start, p[1] duration by
//     convention), call rtsetoutput(start, duration, this) (and rtsetinput
//     when it reads input), build its state; return nSamps(), or -1 to
//     refuse the note.
//   int configure(): allocate what depends on the block size; 0 or non-zero.
//   int run(): render exactly framesToRun() frames into the note's output,
//     one frame or a span of frames at a time, advancing the note's frame
//     count by as many; refresh control values every _controlPeriod frames.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RefCounted.h"
#include "bus.h"

class PField;
class PFieldSet;
class heap;
struct heapslot;
struct RunEntry;

typedef int64_t FRAMETYPE;

// Control rate in updates per second (1000 at start); the control period of
// a note is derived from it when the note is set up.
extern int resetval;

// Most values a note's fields are evaluated into at once.
constexpr int kMaxPFields = 1024;

// A note's input position.
struct InputState {
    int fileIndex = -1;          // input-file table index; -1 none; -777 host buffer
    FRAMETYPE readPosition = 0;  // byte position in the file (frames for a host buffer)
    double inputRate = 0.0;
    int inputChannels = 0;
    void *hostBuffer = nullptr;
};

constexpr int kHostBufferInput = -777;

class Instrument : public RefCounted {
public:
    Instrument();

    // Binds the note to the routing of `name` (a copy of the name is kept);
    // returns the note's output channel count.
    int set_bus_config(const char *name);

    // Evaluates the fields at position 0 and calls init with them.
    virtual int setup(PFieldSet *set);
    virtual int init(double p[], int n);
    // Refreshes p[i] for each field selected by `fields` (bit i mod 32; 0
    // selects all) at the note's current position; zeroes p[k..n-1] where
    // k is the field count.
    virtual int update(double p[], int n, unsigned fields = 0);
    // One field at min(1, currentFrame / totalFrames) (0 means nSamps()).
    double update(int index, FRAMETYPE totalFrames = 0);
    virtual int configure();
    // Allocates the output buffer and calls configure().
    int configure(int bufferFrames);
    virtual int run() = 0;

    // Sets start and duration (seconds) of `inst`; 0, or -1 after a fatal
    // message. Refuses negative, NaN and out-of-range times.
    static int rtsetoutput(double start, double dur, Instrument *inst);

    // Computes start and end frames and inserts the note into `h`.
    int schedule(heap *h);
    // Score side, with the render lock held: takes the note out of `h` if
    // it still waits there for its start; true when it did, and the
    // scheduler's reference is then the caller's to let go of.
    bool unschedule(heap *h);
    // Computes start and end frames without scheduling.
    void configureEndSamp(FRAMETYPE *startOut = nullptr);

    // Render thread: runs the chunk on its first bus and adds the matching
    // channel into `bus`; 1 once every channel of the chunk is added.
    int exec(BusType type, int bus);
    void addout(BusType type, int bus);

    // Copies one frame of outputChannels() samples; returns that count.
    int rtaddout(const float *frame) {
        const int n = _outputChannels;
        for (int i = 0; i < n; ++i) _outputCursor[i] = frame[i];
        _outputCursor += n;
        return n;
    }
    int rtbaddout(const float *buf, int frames);

    PField *getPField(int index) const;
    const double *getPFieldTable(int index, int *tableLen) const;

    // Buffers sized from p-fields. Each such size has a cap far above any
    // musical use, and all notes alive share one budget of bytes (the option
    // note_memory), so that no score can make the engine's memory grow
    // without bound. A note checks its caps, then holds the bytes it is
    // about to allocate; it gives them back when the scheduler lets go of
    // it (it has ended, was killed or flushed), or when it is destroyed if
    // it never was scheduled.
    //
    // 0, or -1 after "<what> must be at most <cap> <unit>." (`what` names
    // the p-field, e.g. "Delay time (p4)"). NaN is left to the instrument's
    // own checks.
    int capAbove(const char *what, double value, double cap, const char *unit);
    // The same for a value that must not fall below `floor` (a frequency
    // whose period sizes a line): "<what> must be at least <floor> <unit>.".
    int capBelow(const char *what, double value, double floor, const char *unit);
    // Init or configure: counts `bytes` against the budget before they are
    // allocated. 0, or -1 after the budget's message (nothing counted).
    int holdBytes(double bytes);
    // Init or configure, for a buffer sized as far as the budget allows:
    // counts `bytes` more and answers true, or false (silently) when that
    // would pass the budget. `note` is the Instrument.
    static bool growBytes(void *note, long bytes);
    // Score side, outside init and configure, for a longer buffer a note
    // gets while it may be sounding: counts `bytes` more and answers true,
    // or false (nothing counted) when that would pass the budget or the note
    // plays no more. They are given back with the note's other bytes (when
    // the scheduler lets go of it, or when it is destroyed), or by a call
    // with the negative of what an earlier one held.
    bool holdLaterBytes(double bytes);
    // False once the note will not run again: it was killed, it has ended
    // or was flushed, or it was made never to play (makeinstrument). Any
    // thread.
    bool playsOn() const { return !killed() && _laterBytes.load(std::memory_order_acquire) >= 0; }
    // Score side: the note is one that never plays; it gets no longer
    // buffers.
    void neverPlays() { endLaterBytes(); }
    // Bytes the buffers of all notes alive hold now.
    static long long heldBytesTotal();
    // Every buffer a note makes in its constructor, init and configure is
    // tallied where it is made (BufferTally) and held against the budget
    // when init or configure ends, less what the note held itself for it
    // with holdBytes; a note whose buffers pass the budget is refused there.
    //
    // A note's own object is tallied too, beyond the few kilobytes every
    // note has: some models keep their lines inside it.
    static void *operator new(std::size_t size);
    static void operator delete(void *p) noexcept;
    // The bytes its constructor tallied (the note's maker passes them on).
    void madeInConstructor(double bytes) { _constructedBytes += bytes; }
    // The note in init or configure on this thread, or null.
    static Instrument *beingMade();
    // Keeps `obj` (taking a reference) until the note is destroyed: a shared
    // table the note reads from init on outlives its replacement.
    void keep(RefCounted *obj);

    // A note whose buffers were sized as it started from the values its
    // fields can give follows later texts that widen them: each field made
    // to draw into a table array (which other fields may read) calls
    // rangesWidened(), and every following note sizes its buffers again
    // (widenBuffers). Score side, under the parse lock, where notes are also
    // made and destroyed.
    static void rangesWidened();

    // Input side (sound files, audio input, aux buses).
    static int rtsetinput(float start, Instrument *inst);
    static int rtgetin(float *inarr, Instrument *inst, int nsamps);
    int rtgetin(float *inarr, int nsamps);
    static int rtinrepos(Instrument *inst, int frames, int whence);

    // Ends the note at its next chunk; it will not run again. Its bytes of
    // the budget stay held until the scheduler lets go of it: at that chunk
    // for a sounding note; killit takes a note still waiting for its start
    // out of the scheduler at once (unschedule). Render thread, or with the
    // render lock held.
    void kill() {
        _endFrame = 0;
        _killed = true;
    }
    bool killed() const { return _killed; }

    const char *name() const { return _instName; }
    int framesToRun() const { return _chunkFrames; }
    FRAMETYPE currentFrame() const { return _currentFrame; }
    FRAMETYPE nSamps() const { return _frameCount; }
    void increment(int n = 1) { _currentFrame += n; }
    int outputChannels() const { return _outputChannels; }
    int inputChannels() const { return _inputState.inputChannels; }
    int outputOffset() const { return _outputOffset; }
    FRAMETYPE getendsamp() const { return _endFrame; }
    FRAMETYPE chunkStart() const { return _chunkStart; }
    double getstart() const { return _startTime; }
    double getdur() const { return _duration; }
    BusSlot *getBusSlot() const { return _busSlot; }
    float *outputBuffer() const { return _outputBuffer; }
    int controlPeriod() const { return _controlPeriod; }
    PFieldSet *fieldSet() const { return _fieldSet; }

    // Render thread: set by the block renderer before exec().
    void setChunk(FRAMETYPE chunkStart, int chunkFrames, int outputOffset) {
        _chunkStart = chunkStart;
        _chunkFrames = chunkFrames;
        _outputOffset = outputOffset;
    }
    // The note's run queues, fixed when it becomes due.
    BusClass busClass() const { return _busClass; }
    void setBusClass(BusClass c) { _busClass = c; }
    // Run-queue entries the note holds (render thread only).
    int queueEntries = 0;
    // One of the note's own run-queue entries that is not queued, or null.
    RunEntry *freeRunEntry();

    static float SR;
    static int NCHANS;
    static int RTBUFSAMPS;
    static double s_dArray[kMaxPFields];

protected:
    ~Instrument() override;

    // For a field the note cannot sound without (a frequency, an energy):
    // true when `value` is a number. A NaN there silences the note, so the
    // first one of the note, at set-up or at any update, is advised under
    // the note's name, naming the field; later ones say nothing more.
    // Makes this note one that rangesWidened() asks (score side).
    void followRanges();
    virtual void widenBuffers() {}

    bool numberOrAdvise(double value, int field, const char *what) {
        return !std::isnan(value) || adviseNotNumber(field, what);
    }

    double _startTime = 0.0;
    double _duration = 0.0;
    FRAMETYPE _currentFrame = 0;
    int _chunkFrames = 0;
    FRAMETYPE _chunkStart = 0;
    FRAMETYPE _endFrame = 0;
    int _outputOffset = 0;
    int _inputAttached = 0;
    InputState _inputState;
    int _outputChannels = 0;
    float *_outputBuffer = nullptr;
    BusSlot *_busSlot = nullptr;
    PFieldSet *_fieldSet = nullptr;
    char *_instName = nullptr;
    float *_outputCursor = nullptr;
    bool _busDone[MAXBUS];
    bool _mustRun = true;
    int _controlPeriod = 0;
    FRAMETYPE _frameCount = 0;
    float *_inputBlock = nullptr;
    int _pfbusIndex = -1;

private:
    // Deletes finished notes on the score side, linked through _releaseNext
    // while they wait.
    friend class NoteRelease;
    Instrument *_releaseNext = nullptr;
    // One run-queue entry per output channel: a note is queued at most once
    // on each bus it writes.
    RunEntry *_runEntries = nullptr;
    int _runEntryCount = 0;
    // Values of the constant fields among the first kCachedFields, read once
    // at set-up (bit i of _constantFields marks field i).
    static constexpr int kCachedFields = 32;
    uint32_t _constantFields = 0;
    double _constantValues[kCachedFields];

    FRAMETYPE startFrame() const;
    // The note's slot while it waits in the scheduler's heap, else null;
    // the heap keeps it, under the heap's lock.
    heapslot *_heapSlot = nullptr;
    // Bytes this note holds against the budget; returned when the scheduler
    // lets go of the note (NoteRelease::finish) or by the destructor.
    long long _heldBytes = 0;
    // Bytes held by holdLaterBytes; below 0 once the note plays no more,
    // when they have gone back with the rest (endLaterBytes). The score side
    // adds and takes away, the scheduler's release ends it from the render
    // thread: one atomic, so that neither can count them twice or miss them.
    std::atomic<long long> _laterBytes{0};
    void endLaterBytes();
    // The notes that follow ranges, doubly linked.
    Instrument *_followPrev = nullptr;
    Instrument *_followNext = nullptr;
    bool _following = false;
    // Destructor: stops following.
    void leaveRanges();
    // Tallied bytes not yet held (below 0: held, not yet made), and what
    // the note keeps alive.
    double _constructedBytes = 0.0;
    std::vector<RefCounted *> _kept;
    // init and configure() as steps of making the note: each tallies the
    // buffers made in it and holds them (see madeInConstructor).
    int initMaking(double p[], int n);
    int configureMaking(int bufferFrames);
    // Holds what a step made beyond what the note held itself in it, when
    // the step succeeded; 0, or -1 after the budget's message.
    int holdMade(double made, long long heldBefore, bool succeeded);
    void releaseBytes();
    bool adviseNotNumber(int field, const char *what);
    bool _notNumberAdvised = false;
    // The note's set-up succeeded and its fields count it as a reader.
    bool _readsFields = false;
    std::atomic<bool> _killed{false};
    BusClass _busClass = UNKNOWN;
};

// Score functions of note creation (handle shape).
Handle makeinstrument(const Arg args[], int nargs);
Handle iwrap(const Arg args[], int nargs);
Handle killit(const Arg args[], int nargs);

// Builds the note's field set from the call's values and runs setup. A
// string is taken only where `names` has its p-field.
struct NameFields;
double loadPFieldsAndSetup(const char *name, Instrument *inst, const Arg args[], int nargs,
                           const NameFields &names);
