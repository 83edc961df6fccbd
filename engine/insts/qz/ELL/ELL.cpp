/*
 * Runs one input channel, or each channel, through a cascade of sections copied at init from the
 * design ellset last stored, then scales, places and emits the result. init sizes the output to
 * the input duration plus the ring-down and works out which channels are filtered. It also decides
 * whether p6 places a single channel on stereo output, and gives each filtered channel its own
 * section array, with one shared gain. run reads only the input frames, and amplitude and
 * placement are updated while input remains, then held. Filtering every channel needs a mono
 * input, treated as channel 0, or equal input and output channel counts.
 */
#include "ELL.h"

#include "message.h"
#include "setell.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude, read over the input
    {PRead::kAtStart, 0},    // p4 ring-down, s
    {PRead::kAtStart, -1},   // p5 input channel, -1 every channel
    {PRead::kChanges, 0.5},  // p6 share on output channel 0, read over the input
};

}  // namespace

ELL::ELL() { declare(kFields); }

ELL::~ELL() = default;

int ELL::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const double ringdown = p[4];
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    // The note lasts for the input plus the ring-down, but run reads only _inputFrames of input.
    if (rtsetoutput(p[0], dur + ringdown, this) == -1) return -1;
    _inputFrames = framesOf(dur);

    _channel = toInt(field(p, 5));
    // -1 asks for every channel; any other channel must exist.
    if (_channel != -1 && (_channel < 0 || _channel >= _inChannels))
        return die(name(), "You asked for channel %d of a %d-channel file.", _channel, _inChannels);
    // A given p6 is refused outside 0 .. 1, including NaN, even where it will be ignored later.
    if (has(6)) {
        _pctleft = static_cast<float>(p[6]);
        if (!(_pctleft >= 0.0f && _pctleft <= 1.0f))
            return die(name(), "pctleft must be between 0 and 1 (inclusive).");
    }
    if (_channel == -1) {
        if (_inChannels == 1)
            _channel = 0;
        else if (_inChannels != outputChannels())
            return die(name(),
                       "Input and output files have differing numbers of channels,so you have to specify 1 "
                       "input channel.");
    }
    // p6 is used only for stereo output from one filtered channel. A p6 given in any other case is
    // warned about and dropped, and a stereo placement without p6 sits at 0.5.
    const bool placed = outputChannels() == 2 && _channel != -1;
    if (!placed && _pctleft != -1.0f) {
        sonovar_warn(name(), "pctleft ignored unless output is stereo and there's 1 input channel.");
        _pctleft = -1.0f;
    } else if (placed && !has(6)) {
        _pctleft = 0.5f;
    }

    _sections = get_nsections();
    // ellset has never produced a design, so there are no sections to copy.
    if (_sections == 0) return die(name(), "You haven't called ellset to specify filter.");
    _inchan = _channel == -1 ? 0 : _channel;
    const int filters = _channel == -1 ? _inChannels : 1;
    // Each array keeps its own filter state. For example, 3 sections in every-channel mode on
    // stereo give two arrays of 3 x kEllSectionFloats floats.
    _filters.assign(filters, std::vector<float>(static_cast<size_t>(_sections) * kEllSectionFloats));
    for (std::vector<float> &f : _filters) ellpset(f.data(), &_gain);
    sonovar_advise(name(), "Filter: %d sections, normalization factor: %.9f", _sections, _gain);

    initAmpEnvelope(static_cast<float>(dur));
    return static_cast<int>(nSamps());
}

void ELL::doupdate() {
    _amp = formAmp(update(3, _inputFrames));
    // Placement is reread even for mono output, where it goes unused.
    if (_channel != -1) _pctleft = static_cast<float>(has(6) ? update(6, _inputFrames) : kFields[6].absent);
}

int ELL::run() {
    readInput(_inputFrames);
    return renderSpans(
        [this] {
            // The amplitude holds its last value through the ring-down.
            if (_currentFrame < _inputFrames) doupdate();
        },
        [this](int offset, int count) {
            const int outputs = outputChannels();
            const int sections = _sections;
            const float amp = _amp, gain = _gain;
            // One filtered channel on mono or stereo output; larger layouts go to the frame loop
            // below.
            if (_channel != -1 && outputs <= 2) {
                float y[kSpanFrames];
                float *s = _filters[0].data();
                for (int i = 0; i < count; ++i)
                    y[i] = ellipse(inputSample(offset + i) * amp, sections, s, gain);
                if (outputs == 2)
                    emit(y, count, _pctleft);
                else
                    emitMono(y, count);
                return;
            }
            // Many channels take a few pieces, so that the buffer stays small.
            constexpr int kSamples = 2048;
            float out[kSamples];
            // For example, 8 outputs give pieces of 256 frames.
            const int step = kSamples / outputs;
            for (int done = 0; done < count; done += step) {
                const int n = count - done < step ? count - done : step;
                float *o = out;
                for (int f = offset + done; f < offset + done + n; ++f, o += outputs) {
                    // One filtered channel is copied to every output.
                    if (_channel != -1) {
                        const float y = ellipse(inputSample(f) * amp, sections, _filters[0].data(), gain);
                        for (int c = 0; c < outputs; ++c) o[c] = y;
                    } else {
                        // In every-channel mode init made the outputs equal to the input channels
                        // and the filter count, so input channel c feeds filter c and output c.
                        for (int c = 0; c < outputs; ++c)
                            o[c] = ellipse(inputSample(f, c) * amp, sections, _filters[c].data(), gain);
                    }
                }
                emitFrames(out, n);
            }
        });
}

Instrument *makeELL() {
    ELL *inst = new ELL;
    inst->set_bus_config("ELL");
    return inst;
}
