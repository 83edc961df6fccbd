/*
 * Runs one input channel through the gverbdsp reverberator into two outputs. The constructor
 * declares the p-fields. init sizes the note, sets up the network, and refuses the note if any of
 * p4 to p10 is out of range. doupdate rereads p0 to p10 and retunes the network only for fields
 * that changed, and it warns rather than refuses. run mixes the dry input with the wet stereo tail
 * span by span.
 */
#include "GVERB.h"

#include "message.h"
#include "numeric.h"

namespace {

// p-field index, its range and the words that report a value outside it.
struct Check {
    int index;
    double low, high;
    const char *message;
};

// Each entry is checked twice: at init, where a failure refuses the note, and in doupdate, where a
// failure only warns and the setter clamps the value.
constexpr Check kChecks[] = {
    {4, 1.0, 300.0, "bogus roomsize: %f\n"},    {5, 0.1, 360.0, "bad revtime: %f\n"},
    {6, 0.0, 1.0, "incorrect damping: %f\n"},   {7, 0.0, 1.0, "input bandwith problem: %f\n"},
    {8, -90.0, 0.0, "dry level wrong: %f\n"},   {9, -90.0, 0.0, "problem with early reflection level: %f\n"},
    {10, -90.0, 0.0, "bogus tail level: %f\n"},
};

bool inRange(double v, const Check &c) { return v >= c.low && v <= c.high; }

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 wet amplitude
    {PRead::kChanges, 0},  // p4 room size, m (1 to 300)
    {PRead::kChanges, 0},  // p5 reverb time, s (0.1 to 360)
    {PRead::kChanges, 0},  // p6 damping (0 to 1)
    {PRead::kChanges, 0},  // p7 input bandwidth (0 to 1)
    {PRead::kChanges, 0},  // p8 dry level, dB (-90 to 0)
    {PRead::kChanges, 0},  // p9 early reflections' level, dB (-90 to 0)
    {PRead::kChanges, 0},  // p10 tail level, dB (-90 to 0)
    {PRead::kAtStart, 0},  // p11 ring-down, s
    {PRead::kAtStart, 0},  // p12 input channel
};

}  // namespace

GVERB::GVERB() { declare(kFields); }

int GVERB::init(double p[], int /*n*/) {
    // The note lasts the input duration plus the ring-down. A p2 of 1 and a p11 of 3 give 4 s of
    // output, while only 44,100 input frames are read at 44.1 kHz.
    if (rtsetoutput(static_cast<float>(p[0]), static_cast<float>(p[2] + p[11]), this) == -1) return -1;
    if (outputChannels() != 2) return die(name(), "stereo output required");
    if (initInput(static_cast<float>(p[1]), saturate_int(p[12])) == -1) return -1;
    _inputFrames = static_cast<FRAMETYPE>(saturate_int64(SR * p[2]));
    _wet = static_cast<float>(p[3]);

    // Set-up returns a message only when an allocation failed. It also fixes the line and diffuser
    // sizes, and later room sizes can never grow beyond them.
    if (const char *failed = gverb_setup(_verb, static_cast<int>(SR))) return die(name(), "%s", failed);

    for (const Check &c : kChecks)
        if (!inRange(p[c.index], c)) return die(name(), c.message, p[c.index]);
    gverb_set_roomsize(_verb, static_cast<float>(p[4]));
    gverb_set_revtime(_verb, static_cast<float>(p[5]));
    gverb_set_damping(_verb, static_cast<float>(p[6]));
    gverb_set_inputbandwidth(_verb, static_cast<float>(p[7]));
    _verb.drylevel = gverb_level(static_cast<float>(p[8]));
    _verb.earlylevel = gverb_level(static_cast<float>(p[9]));
    _verb.taillevel = gverb_level(static_cast<float>(p[10]));
    // Recording p0 to p10 as applied lets doupdate skip every unchanged field, so a steady field
    // is neither reapplied nor reported again at each update.
    for (int i = 0; i < 11; ++i) _last[i] = p[i];
    return static_cast<int>(nSamps());
}

void GVERB::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _wet = static_cast<float>(p[3]);
    for (const Check &c : kChecks) {
        const double v = p[c.index];
        // NaN never equals itself: a NaN field would report at every update.
        if (v == _last[c.index] || (v != v && _last[c.index] != _last[c.index])) continue;
        _last[c.index] = v;
        // A value out of range during the note only warns. The setter then clamps it, so a room
        // gliding to 0.5 m plays on in a 1 m room.
        if (!inRange(v, c)) sonovar_warn(name(), c.message, v);
        const float f = static_cast<float>(v);
        switch (c.index) {
        case 4:
            gverb_set_roomsize(_verb, f);
            break;
        case 5:
            gverb_set_revtime(_verb, f);
            break;
        case 6:
            gverb_set_damping(_verb, f);
            break;
        case 7:
            gverb_set_inputbandwidth(_verb, f);
            break;
        case 8:
            _verb.drylevel = gverb_level(f);
            break;
        case 9:
            _verb.earlylevel = gverb_level(f);
            break;
        case 10:
            _verb.taillevel = gverb_level(f);
            break;
        default:
            break;
        }
    }
}

int GVERB::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float out[2 * kSpanFrames];
                           // The gains are copied once per span, so a retuning takes effect from
                           // the next span. drylevel is already a gain from gverb_level, not dB.
                           const float wet = _wet, drylevel = _verb.drylevel;
                           for (int i = 0; i < count; ++i) {
                               const float x = inputSample(offset + i);
                               float left, right;
                               _verb.step(x, left, right);
                               const float dry = x * drylevel;
                               // Frames are interleaved left then right, so out holds two floats
                               // per span frame.
                               out[2 * i] = dry + left * wet;
                               out[2 * i + 1] = dry + right * wet;
                           }
                           emitFrames(out, count);
                       });
}

Instrument *makeGVERB() {
    GVERB *inst = new GVERB;
    inst->set_bus_config("GVERB");
    return inst;
}
