/*
 * Runs one input channel through a reverberator chosen by p4 and writes mono or stereo. init
 * checks the pfields, sizes the output as the input duration plus the reverb time, and builds the
 * reverberator once. run then dispatches on the stored kind to a render instantiated for that
 * concrete type. That render re-reads amplitude and wet share at each control update and ticks the
 * reverberator once per input frame.
 */
#include "REV.h"

#include <cmath>

#include "message.h"
#include "objlib_reverb.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 inskip, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude, over the input
    {PRead::kAtStart, 0},  // p4 reverberator: 1 PRCRev, 2 JCRev, 3 NRev
    {PRead::kAtStart, 0},  // p5 reverb time, s
    {PRead::kChanges, 0},  // p6 wet share
    {PRead::kAtStart, 0},  // p7 input channel
};
}  // namespace

REV::REV() { declare(kFields); }

REV::~REV() { delete _reverb; }

int REV::init(double p[], int n) {
    _nargs = n;
    // The note reads p3 and p6 during the note and p7 here.
    if (n < 8) return die(name(), "Usage: REV(outskip, inskip, dur, amp, type, rvbtime, mix, inchan)");
    const double dur = p[2], rvbtime = p[5];
    // The reverb time sizes the output span as the ring-down.
    if (!(rvbtime > 0.0)) return die(name(), "Reverb time must be greater than 0.");
    // The output runs on past the input for the reverb time: 0.3 s of input with a 1.5 s reverb
    // time gives 1.8 s.
    if (rtsetoutput(p[0], dur + rvbtime, this) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(dur);

    _inchan = toInt(p[7]);
    // Valid channels are 0 through _inChannels - 1, and they are checked only once the input is
    // attached.
    if (_inchan < 0 || _inchan >= _inChannels)
        return die(name(), "You asked for channel %d of a %d-channel file", _inchan, _inChannels);

    const int type = toInt(p[4]);
    switch (type) {
    case kN:
        _reverb = new NRev(SR, rvbtime);
        break;
    case kJC:
        _reverb = new JCRev(SR, rvbtime);
        break;
    case kPRC:
        _reverb = new PRCRev(SR, rvbtime);
        break;
    default:
        return die(name(), "Unknown reverb type %d.", type);
    }
    // This is set only after a reverberator was built, so the kind matches the object _reverb
    // points to.
    _kind = static_cast<Kind>(type);
    initAmpEnvelope(static_cast<float>(dur));
    return static_cast<int>(nSamps());
}

template <class R>
int REV::render(R *reverb) {
    readInput(_inputFrames);
    const bool stereo = outputChannels() == 2;
    return renderSpans(
        [this, reverb] {
            // Amplitude is read over the input's frames, the span its envelope was set on in init.
            _amp = formAmp(update(3, _inputFrames));
            reverb->setEffectMix(update(6));
        },
        [this, reverb, stereo](int offset, int count) {
            const float amp = _amp;
            float out[2 * kSpanFrames];
            for (int f = 0; f < count; ++f) {
                reverb->R::tick(inputSample(offset + f) * amp);
                // Stereo output takes the reverberator's two outputs; mono output takes its single
                // one.
                if (stereo) {
                    out[2 * f] = static_cast<float>(reverb->lastOutputL());
                    out[2 * f + 1] = static_cast<float>(reverb->lastOutputR());
                } else {
                    out[f] = static_cast<float>(reverb->lastOutput());
                }
            }
            emitFrames(out, count);
        });
}

int REV::run() {
    switch (_kind) {
    case kN:
        return render(static_cast<NRev *>(_reverb));
    case kJC:
        return render(static_cast<JCRev *>(_reverb));
    default:
        return render(static_cast<PRCRev *>(_reverb));
    }
}

Instrument *makeREV() {
    REV *inst = new REV;
    inst->set_bus_config("REV");
    return inst;
}
