#include "FILTERBANK.h"

#include "message.h"

namespace {

constexpr int kFirstBand = 7;
constexpr int kFieldsPerBand = 3;

}  // namespace

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 ring-down, s
    {PRead::kAtStart, 0},  // p5 input channel
    {PRead::kChanges, 0},  // p6 pan
    {PRead::kChanges, 0},  // p7 first band's centre: Hz, or octave.pitch-class
    {PRead::kChanges, 0},  // p8 first band's bandwidth, a fraction of its centre
    {PRead::kChanges, 0},  // p9 first band's level; three fields more for each further band
};

}  // namespace

FILTERBANK::FILTERBANK() { declare(kFields); }

FILTERBANK::~FILTERBANK() = default;

int FILTERBANK::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const double ringdown = p[4];
    const int inchan = toInt(p[5]);

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    // A channel outside the input would be read outside the input buffer.
    if (checkInputChannel(inchan) == -1) return -1;
    _inputFrames = framesOf(dur);
    if (rtsetoutput(p[0], dur + ringdown, this) == -1) return -1;

    // Fewer than 7 fields would make a negative band count.
    if (n < kFirstBand || (n - kFirstBand) % kFieldsPerBand != 0)
        return die(name(), "For each band, need cf, bw, and amp.");

    const int bands = (n - kFirstBand) / kFieldsPerBand;
    _bands.reserve(bands);
    for (int b = 0; b < bands; ++b) {
        const double *f = p + kFirstBand + kFieldsPerBand * b;
        const float cf = static_cast<float>(pitchHz(f[0]));
        // The first update sets the bandwidth in Hz from this relative one.
        _bands.push_back(Band{Oreson(SR, cf, static_cast<float>(f[1]), Oreson::kRMSResponse), kLowestFloat,
                              kLowestFloat, static_cast<float>(f[2])});
    }
    _p.assign(n, 0.0);
    return static_cast<int>(nSamps());
}

void FILTERBANK::doupdate() {
    double *p = _p.data();
    // Every field: the bands run on past the declared ones.
    update(p, _nargs);
    _amp = static_cast<float>(p[3]);
    _pan = static_cast<float>(p[6]);
    const float nyquist = SR * 0.5f;
    for (std::size_t b = 0; b < _bands.size(); ++b) {
        const double *f = p + kFirstBand + kFieldsPerBand * b;
        Band &band = _bands[b];
        float freq = static_cast<float>(pitchHz(f[0]));
        if (freq > nyquist) freq = nyquist;
        float bw = static_cast<float>(freq * f[1]);
        if (!(bw > 0.0f)) bw = 1.17549435e-38f;
        band.level = static_cast<float>(f[2]);
        if (freq != band.freq || bw != band.bandwidth) {
            band.freq = freq;
            band.bandwidth = bw;
            band.filter.setparams(freq, bw);
        }
    }
}

int FILTERBANK::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames], sum[kSpanFrames];
                           for (int i = 0; i < count; ++i) {
                               x[i] = inputSample(offset + i);
                               sum[i] = 0.0f;
                           }
                           // Band by band: each frame still sums its bands in order.
                           for (Band &band : _bands) band.filter.accumulate(x, band.level, sum, count);
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) sum[i] *= amp;
                           emit(sum, count, _pan);
                       });
}

Instrument *makeFILTERBANK() {
    FILTERBANK *inst = new FILTERBANK;
    inst->set_bus_config("FILTERBANK");
    return inst;
}
