#include "JFIR.h"

#include "ftable.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 inskip, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude, over the input
    {PRead::kAtStart, 0},    // p4 taps
    {PRead::kAtStart, 0},    // p5 input channel
    {PRead::kChanges, 0.5},  // p6 pan
    {PRead::kChanges, 0},    // p7 bypass (flag)
    {PRead::kAtStart, 0},    // p8 frequency response table, else slot 2
};
}  // namespace

JFIR::JFIR() { declare(kFields); }

JFIR::~JFIR() { delete _filter; }

int JFIR::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const int order = toInt(p[4]);
    const int inchan = toInt(p[5]);

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(dur);
    if (checkInputChannel(inchan) == -1) return -1;
    if (capAbove("Order (p4)", order, kMaxOrder, "taps") == -1) return -1;
    // The last taps ring out on zeros after the input ends.
    if (rtsetoutput(p[0], dur + static_cast<double>(order) / SR, this) == -1) return -1;
    // The output frame holds two samples.
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    int length = 0;
    const double *response = fieldOrSlotTable(8, 2, &length);
    if (!response)
        return die(
            name(),
            "Either use the frequency response pfield (p8) or make an old-style gen function in slot 2.");
    if (order <= 0) return die(name(), "Order must be greater than 0.");

    // The taps and their history.
    if (holdBytes(2.0 * order * sizeof(double)) == -1) return -1;
    _filter = new NZero(SR, order);
    _filter->designFromFunctionTable(response, length, 0.0, 0.0);
    initAmpEnvelope(static_cast<float>(dur));
    return static_cast<int>(nSamps());
}

void JFIR::doupdate() {
    double p[8];
    // The amplitude is read over the input alone.
    update(p, 8, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));
    _pan = static_cast<float>(field(p, 6));
    _bypass = field(p, 7) != 0.0;
}

int JFIR::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames];
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i) * amp;
                           if (!_bypass) {
                               NZero &filter = *_filter;
                               for (int i = 0; i < count; ++i) x[i] = static_cast<float>(filter.tick(x[i]));
                           }
                           emit(x, count, _pan);
                       });
}

Instrument *makeJFIR() {
    JFIR *inst = new JFIR;
    inst->set_bus_config("JFIR");
    return inst;
}
