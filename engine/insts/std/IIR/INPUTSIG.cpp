/*
 * Filters one channel of the note's input through the shared resonator bank, with amplitude and
 * pan that can change during the note. init sets the input and output spans, the amplitude and the
 * note's filters, then checks the requested channel against the input. run reads the block's input
 * first, then renders it span by span.
 */
#include "INPUTSIG.h"

#include "numeric.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 input channel
    {PRead::kChanges, 0},  // p5 pan
};
}  // namespace

INPUTSIG::INPUTSIG() { declare(kFields); }

int INPUTSIG::init(double p[], int n) {
    // Stored before field() reads the optional input channel, p4.
    _nargs = n;
    const int inchan = saturate_int(field(p, 4));
    _pan = static_cast<float>(p[5]);
    if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    initamp(static_cast<float>(p[2]), p, 3, 1);
    if (initBank() == -1) return -1;
    // A channel the input lacks is refused here, for example channel 1 of a one-channel file.
    if (checkInputChannel(inchan, InputWord::kInput) == -1) return -1;
    return static_cast<int>(nSamps());
}

void INPUTSIG::doupdate() {
    double p[6] = {};
    updateAmpPan(p, 6, 3, 5);
}

int INPUTSIG::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames];
                           // offset places the span within the block, so each frame reads its own
                           // input sample.
                           for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i);
                           emitBank(x, count);
                       });
}

Instrument *makeINPUTSIG() {
    INPUTSIG *inst = new INPUTSIG();
    inst->set_bus_config("INPUTSIG");
    return inst;
}
