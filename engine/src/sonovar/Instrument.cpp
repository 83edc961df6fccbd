#include "Instrument.h"

#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PFBusData.h"
#include "PField.h"
#include "Sonovar.h"
#include "heap.h"
#include "message.h"

int resetval = 1000;

float Instrument::SR = 0.0f;
int Instrument::NCHANS = 0;
int Instrument::RTBUFSAMPS = 0;
double Instrument::s_dArray[kMaxPFields];

namespace {
// Times whose frame numbers would no longer be exact in a double, or would
// overflow the clock once the block offset is added, are refused.
constexpr double kMaxFrames = 9007199254740992.0 / 4;  // 2^51
// Instruments give a note's frame count back from init as an int: a longer
// note would come back negative and be dropped without a word.
constexpr double kMaxNoteFrames = 2147483647.0;

// Refuses a time (seconds) that is not a number, negative, or more than
// `maxFrames` frames once rounded; true after the message.
bool refuseTime(const char *name, const char *what, double t, double maxFrames, double sr) {
    if (std::isnan(t))
        die(name, "rtsetoutput: %s is not a number", what);
    else if (t < 0.0)
        die(name, "rtsetoutput: %s must be >= 0.0", what);
    else if (std::isinf(t))
        die(name, "rtsetoutput: %s is infinite", what);
    else if (!(t * sr + 0.5 < maxFrames + 1.0))
        die(name, "rtsetoutput: %s %g is too large; the limit is %g seconds (%.0f frames)", what, t,
            maxFrames / sr, maxFrames);
    else
        return false;
    return true;
}
}  // namespace

Instrument::Instrument() {
    for (bool &b : _busDone) b = false;
    // Notes are made on the score thread while the render thread may read
    // these; writing only on change keeps the common case a pure read.
    if (SR != Sonovar::SR) SR = Sonovar::SR;
    if (NCHANS != Sonovar::NCHANS) NCHANS = Sonovar::NCHANS;
    if (RTBUFSAMPS != Sonovar::RTBUFSAMPS) RTBUFSAMPS = Sonovar::RTBUFSAMPS;
    // A bus link set by the score applies to exactly the next note made.
    _pfbusIndex = PFBusData::connect_val;
    PFBusData::connect_val = -1;
}

Instrument::~Instrument() {
    if (_inputAttached && _inputState.fileIndex >= 0) {
        Sonovar::releaseInput(_inputState.fileIndex);
        _inputState.fileIndex = -1;
    }
    leaveRanges();
    releaseBytes();
    for (RefCounted *kept : _kept) kept->unref();
    delete[] _runEntries;
    delete[] _outputBuffer;
    RefCounted::unref(_busSlot);
    // The render thread let go of the note before this (notes are destroyed
    // on the score side): its fields no longer count it.
    if (_readsFields) _fieldSet->dropReaders();
    delete _fieldSet;
    delete[] _instName;
}

int Instrument::set_bus_config(const char *name) {
    const char *n = name ? name : "";
    const size_t len = std::strlen(n);
    delete[] _instName;
    _instName = new char[len + 1];
    std::memcpy(_instName, n, len + 1);
    BusSlot *slot = RefCounted::ref(Sonovar::get_bus_config(_instName));
    RefCounted::unref(_busSlot);
    _busSlot = slot;
    _inputState.inputChannels = slot->in_count + slot->auxin_count;
    _outputChannels = slot->out_count + slot->auxout_count;
    const int entries = _outputChannels > 0 ? _outputChannels : 1;
    if (entries != _runEntryCount) {
        delete[] _runEntries;
        _runEntries = new RunEntry[entries];
        _runEntryCount = entries;
    }
    return _outputChannels;
}

RunEntry *Instrument::freeRunEntry() {
    for (int i = 0; i < _runEntryCount; ++i)
        if (!_runEntries[i].queued) return &_runEntries[i];
    return nullptr;
}

int Instrument::setup(PFieldSet *set) {
    _fieldSet = set;
    const PField::SetUpReads setUpReads;
    update(s_dArray, kMaxPFields, 0);
    const int nfields = set ? set->size() : 0;
    // Constant fields among the first 32 keep the value just read: update()
    // copies it instead of asking the field again every control period.
    _constantFields = 0;
    for (int i = 0; i < nfields && i < kCachedFields; ++i)
        if (dynamic_cast<const ConstPField *>(set->get(i))) {
            _constantValues[i] = s_dArray[i];
            _constantFields |= 1u << i;
        }
    // init sees at most the values that were evaluated.
    const int r = initMaking(s_dArray, nfields < kMaxPFields ? nfields : kMaxPFields);
    // From here until it is destroyed the note may sound and read its fields
    // and tables on the render thread: the score no longer moves them or
    // draws into them. Its own set-up readings above did as they always did.
    if (r >= 0 && set) {
        set->addReaders();
        _readsFields = true;
    }
    // Computed in floating point and clamped before conversion: a tiny
    // control rate must not overflow the period.
    double period = (double) SR / (double) (resetval > 0 ? resetval : 1);
    if (!(period >= 1.0))
        period = 1.0;
    else if (period > (double) _frameCount)
        period = (double) _frameCount;
    if (period > 2147483647.0) period = 2147483647.0;
    _controlPeriod = (int) period;
    return r;
}

int Instrument::init(double[], int) {
    sonovar_warn(_instName, "You haven't defined an init() member for this class!");
    return -1;
}

int Instrument::update(double p[], int n, unsigned fields) {
    const double pos =
        _currentFrame == 0 || _frameCount == 0 ? 0.0 : (double) _currentFrame / (double) _frameCount;
    const int nfields = _fieldSet ? _fieldSet->size() : 0;
    const int k = n < nfields ? n : nfields;
    for (int i = 0; i < k; ++i) {
        if (fields == 0 || (fields & (1u << (i % 32)))) {
            if (i < kCachedFields && (_constantFields & (1u << i))) {
                p[i] = _constantValues[i];
                continue;
            }
            const PField *f = _fieldSet->get(i);
            p[i] = f ? f->doubleValue(pos) : 0.0;
        }
    }
    for (int i = k < 0 ? 0 : k; i < n; ++i) p[i] = 0.0;
    if (_pfbusIndex >= 0 && _pfbusIndex < kNumPFBuses && PFBusData::dq_now[_pfbusIndex] == 1) _endFrame = 0;
    return 0;
}

double Instrument::update(int index, FRAMETYPE totalFrames) {
    if (!_fieldSet || index < 0 || index >= _fieldSet->size() || !_fieldSet->get(index)) return 0.0;
    if (totalFrames == 0) totalFrames = _frameCount;
    if (_pfbusIndex >= 0 && _pfbusIndex < kNumPFBuses && PFBusData::dq_now[_pfbusIndex] == 1) _endFrame = 0;
    double pos = totalFrames > 0 ? (double) _currentFrame / (double) totalFrames : 0.0;
    if (pos > 1.0) pos = 1.0;
    return _fieldSet->get(index)->doubleValue(pos);
}

int Instrument::configure() { return 0; }

int Instrument::configure(int bufferFrames) {
    assert(_outputBuffer == nullptr);
    return configureMaking(bufferFrames);
}

int Instrument::rtsetoutput(double start, double dur, Instrument *inst) {
    const char *name = inst ? inst->_instName : nullptr;
    if (Sonovar::rtfileit == -1)
        return die(name, "rtsetoutput: No output open for this instrument (rtoutput failed?)!");
    const double sr = Sonovar::SR;
    // The start time is checked first.
    if (refuseTime(name, "start time", start, kMaxFrames, sr) ||
        refuseTime(name, "duration", dur, kMaxNoteFrames, sr))
        return -1;
    if (!inst) return -1;
    inst->_startTime = start;
    inst->_duration = dur;
    inst->_frameCount = (FRAMETYPE) (dur * sr + 0.5);
    return 0;
}

FRAMETYPE Instrument::startFrame() const {
    FRAMETYPE frame = (FRAMETYPE) (_startTime * (double) SR + 0.5);
    if (!Sonovar::rtInteractive) return frame;
    // Inside a text, from the clock the text read as it began: its notes keep
    // their times from one another however long the text takes to run.
    frame += Sonovar::RTBUFSAMPS + Sonovar::noteClock();
    // A note whose time has passed by the time it is made starts whole with
    // the block after the one that may be rendering now, as a note at time
    // 0 made now does: placed earlier, the renderer would find it begun
    // already and crowd what it missed into one block.
    const FRAMETYPE next = Sonovar::RTBUFSAMPS + Sonovar::elapsedShared.load();
    return frame < next ? next : frame;
}

void Instrument::configureEndSamp(FRAMETYPE *startOut) {
    const FRAMETYPE start = startFrame();
    _endFrame = start + _frameCount;
    if (startOut) *startOut = start;
}

int Instrument::schedule(heap *h) {
    const FRAMETYPE start = startFrame();
    _endFrame = start + _frameCount;
    h->insert(this, start, &_heapSlot);
    return 0;
}

bool Instrument::unschedule(heap *h) { return h && h->remove(this, &_heapSlot); }

namespace {

// True when any of the n samples is an infinity or NaN: exponent bits all
// set. Integer tests keep the scan cheap and free of floating-point traps.
bool holdsNonFinite(const float *x, int n) {
    uint32_t bad = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)), exponent);
        any = _mm_or_si128(any, _mm_cmpeq_epi32(v, exponent));
    }
    bad = static_cast<uint32_t>(_mm_movemask_epi8(any));
#endif
    for (; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bad |= (bits & 0x7f800000u) == 0x7f800000u;
    }
    return bad != 0;
}

}  // namespace

int Instrument::exec(BusType type, int bus) {
    if (_mustRun) {
        _outputCursor = _outputBuffer;
        for (int c = 0; c < _outputChannels; ++c) _busDone[c] = false;
        run();
        _mustRun = false;
        // One bad note must not poison its buses: a chunk holding a
        // non-finite sample is never mixed, and the note stops here.
        if (holdsNonFinite(_outputBuffer, _chunkFrames * _outputChannels)) {
            sonovar_warn(_instName, "%s", "output is not a finite number; the note stops.");
            kill();
        }
    }
    if (_killed) {
        for (int c = 0; c < _outputChannels; ++c) _busDone[c] = true;
        _mustRun = true;
        return 1;
    }
    addout(type, bus);
    for (int c = 0; c < _outputChannels; ++c)
        if (!_busDone[c]) return 0;
    _mustRun = true;
    return 1;
}

void Instrument::addout(BusType type, int bus) {
    if (type == BUS_CHAIN_OUT || bus < 0 || bus >= MAXBUS || !_busSlot) return;
    const bool aux = type == BUS_AUX_OUT;
    const short *list = aux ? _busSlot->auxout : _busSlot->out;
    const int count = aux ? _busSlot->auxout_count : _busSlot->out_count;
    // Every channel routed to this bus is mixed in (a bus may be named twice).
    for (int c = 0; c < count; ++c) {
        if (list[c] != bus) continue;
        Sonovar::addToBus(type, bus, _outputBuffer + c, _outputOffset, _outputOffset + _chunkFrames,
                          _outputChannels);
        _busDone[c] = true;
    }
}

int Instrument::rtbaddout(const float *buf, int frames) {
    const int n = frames * _outputChannels;
    std::memcpy(_outputCursor, buf, sizeof(float) * (n > 0 ? n : 0));
    _outputCursor += n;
    return n;
}

bool Instrument::adviseNotNumber(int field, const char *what) {
    if (!_notNumberAdvised) {
        _notNumberAdvised = true;
        sonovar_advise(_instName, "%s (p%d) is not a number.", what, field);
    }
    return false;
}

PField *Instrument::getPField(int index) const {
    if (!_fieldSet || index < 0 || index >= _fieldSet->size()) return nullptr;
    return _fieldSet->get(index);
}

const double *Instrument::getPFieldTable(int index, int *tableLen) const {
    const PField *f = getPField(index);
    const double *table = f ? (double *) *f : nullptr;
    *tableLen = table ? f->values() : 0;
    return table;
}
