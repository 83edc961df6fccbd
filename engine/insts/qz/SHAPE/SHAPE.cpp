/*
 * Waveshapes one input channel. init checks the fields, gathers the tables (envelope from slot 1,
 * transfer function from p9 or slot 2, index guide from p10 or slot 3, normalisation from p6) and
 * builds the shapers and DC blocker, which the object owns and frees. run reads the input and,
 * through renderSpans, calls doupdate every _period frames to refresh amplitude, index and pan
 * before rendering each span.
 */
#include "SHAPE.h"

#include <algorithm>

#include "ftable.h"
#include "message.h"

namespace {

// The kChanges fields are reread at each update during the note; the kAtStart ones only at the
// start.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 minimum index
    {PRead::kChanges, 0},    // p5 maximum index
    {PRead::kAtStart, 0},    // p6 normalisation: a table, a slot, or 0
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
    {PRead::kAtStart, 0},    // p9 transfer function, else slot 2
    {PRead::kChanges, 0},    // p10 index guide, else slot 3
};

}  // namespace

SHAPE::SHAPE() { declare(kFields); }

SHAPE::~SHAPE() {
    delete _ampTable;
    delete _guideTable;
    delete _shaper;
    delete _normShaper;
    delete _blocker;
}

int SHAPE::init(double p[], int n) {
    _nargs = n;
    const int inchan = toInt(field(p, 7));
    if (n < 7) return die(name(), "Needs at least 7 arguments.");

    const double dur = p[2];
    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    // The output frame is placed on at most two channels.
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    if (p[4] > p[5]) return die(name(), "Max. distortion index must not be less than min. index.");

    if (double *env = floc(1)) _ampTable = new TableL(SR, dur, env, fsize(1));

    int length = 0;
    double *transfer = has(9) ? const_cast<double *>(getPFieldTable(9, &length)) : nullptr;
    if (!transfer) {
        transfer = floc(2);
        length = fsize(2);
    }
    if (!transfer || length < 1)
        return die(
            name(),
            "Either use the transfer function pfield (p9) or make an old-style gen function in slot 2.");
    _shaper = new WavShape;
    _shaper->setTransferFunc(transfer, length);

    // With ten or fewer arguments there is no p10, so slot 3 guides the index; otherwise p10 is
    // read at each update and no guide table is made.
    if (n <= 10) {
        if (double *guide = floc(3))
            _guideTable = new TableL(SR, dur, guide, fsize(3));
        else
            sonovar_advise(name(), "Setting distortion index curve to all 1's.");
    }

    int normLength = 0;
    double *norm = const_cast<double *>(getPFieldTable(6, &normLength));
    if (!norm) {
        // When p6 is not a table, a positive number names a slot and 0 means no normalisation.
        const int slot = toInt(p[6]);
        if (slot > 0) {
            norm = floc(slot);
            normLength = fsize(slot);
            if (!norm)
                return die(name(),
                           "You specified table %d as the amplitude normalization function, but you didn't "
                           "create the table.",
                           slot);
        }
    }
    if (norm) {
        _normShaper = new WavShape;
        _normShaper->setTransferFunc(norm, normLength);
    }

    _blocker = new DCBlock;
    // Frames between updates: with SR 44100 and resetval 1000, 44.
    _period = static_cast<int>(SR / resetval);
    return static_cast<int>(nSamps());
}

void SHAPE::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = static_cast<float>(_ampTable ? p[3] * _ampTable->tick(_currentFrame, 1.0) : p[3]);
    _minIndex = static_cast<float>(p[4]);
    // p4 and p5 can change during the note, so the maximum is held at least at the minimum here as
    // well as in init.
    _maxIndex = std::max(_minIndex, static_cast<float>(p[5]));
    double guide = 1.0;
    if (has(10))
        guide = p[10];
    else if (_guideTable)
        guide = _guideTable->tick(_currentFrame, 1.0);
    // Guide 0 gives the minimum and 1 the maximum: min 1, max 3 and guide 0.5 give 2.
    _index = static_cast<float>((_maxIndex - _minIndex) * guide + _minIndex);
    // Indexes 0 .. maximum span the normalisation table from end to end.
    if (_normShaper) _normPosition = _index / (_maxIndex * 0.5f) - 1.0f;
    _pan = static_cast<float>(field(p, 8));
}

int SHAPE::run() {
    readInput();
    return renderSpans(
        _period, [this] { doupdate(); },
        [this](int offset, int count) {
            float out[kSpanFrames];
            WavShape &shaper = *_shaper;
            DCBlock &blocker = *_blocker;
            WavShape *norm = _normShaper;
            const float index = _index, normPosition = _normPosition;
            const double amp = _amp;
            for (int i = 0; i < count; ++i) {
                // Input is scaled to a full scale of 1 and multiplied by the index: the test's
                // 16384 at index 2 reaches exactly plus or minus 1.
                double y = shaper.tick(inputSample(offset + i) * (1.0f / 32768.0f) * index);
                // Exact silence stays silence: it skips the blocker,
                // whose state therefore holds until sound returns.
                if (y != 0.0) {
                    y = blocker.tick(y);
                    if (norm) y *= norm->tick(normPosition);
                }
                // Back to the 32768 sample scale.
                out[i] = static_cast<float>(y * amp * 32768.0);
            }
            emit(out, count, _pan);
        });
}

Instrument *makeSHAPE() {
    SHAPE *inst = new SHAPE;
    // Uses the bus configuration the score set for the name SHAPE.
    inst->set_bus_config("SHAPE");
    return inst;
}
