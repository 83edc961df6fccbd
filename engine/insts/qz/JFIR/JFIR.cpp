#include "JFIR.h"

#include "ftable.h"
#include "message.h"

JFIR::JFIR() = default;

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
    update(p, 8, (1u << 6) | (1u << 7));
    _amp = formAmp(update(3, _inputFrames));
    _pan = panOf(p, 6);
    _bypass = flagOf(p, 7, false);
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
