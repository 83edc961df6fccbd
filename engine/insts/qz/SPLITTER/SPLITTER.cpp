/*
 * Sends one chosen input channel to every output channel, scaling each output by the overall
 * amplitude p3 and by that channel's own multiplier. init checks that one multiplier was given per
 * output channel and sizes _multipliers to match. run reads the input, then renderSpans calls
 * doupdate to refresh _amp and the multipliers before it renders the spans. The render step
 * interleaves frames in chunks inside a fixed stack buffer and hands each chunk to emitFrames.
 */
#include "SPLITTER.h"

#include "message.h"

namespace {

// Only the first multiplier is declared here; any fields past p5 carry the further multipliers,
// and doupdate reads them by index.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 input channel
    {PRead::kChanges, 0},  // p5 multiplier of output channel 0, then one per further channel
};

}  // namespace

SPLITTER::SPLITTER() { declare(kFields); }

SPLITTER::~SPLITTER() = default;

int SPLITTER::init(double p[], int n) {
    // Kept so that doupdate reads every supplied field, including the undeclared multipliers.
    _nargs = n;
    const int inchan = toInt(field(p, 4));
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkInputChannel(inchan, InputWord::kInput) == -1) return -1;
    const int channels = outputChannels();
    // The multipliers fill p5 through p[n-1], so there are n - 5 of them. For example, a stereo
    // note "SPLITTER(0, 0, 0.5, 0.5, 1, 2, -0.25)" has n = 7, which gives 2 multipliers.
    if (n - 5 != channels)
        return die(
            name(),
            "You supplied amp multipliers for %d output channels, but the instrument is configured for %d "
            "channels.",
            n - 5, channels);
    // Starts at zero until the first doupdate copies in the real values.
    _multipliers.assign(channels, 0.0f);
    return static_cast<int>(nSamps());
}

void SPLITTER::doupdate() {
    double p[5 + MAXBUS];
    // Every field: the multipliers run on past the declared ones.
    update(p, _nargs);
    _amp = static_cast<float>(p[3]);
    for (std::size_t c = 0; c < _multipliers.size(); ++c) _multipliers[c] = static_cast<float>(p[5 + c]);
}

int SPLITTER::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           // Many channels take a few pieces, so that the
                           // buffer stays small.
                           constexpr int kSamples = 2048;
                           float out[kSamples];
                           const int channels = outputChannels();
                           // Frames are interleaved, so a chunk holds 2048 / channels frames: 1024
                           // for stereo and 512 for four channels.
                           const int step = kSamples / channels;
                           const float *multipliers = _multipliers.data();
                           const float amp = _amp;
                           for (int done = 0; done < count; done += step) {
                               // The last chunk is shorter. With count 1500 in stereo, the chunks
                               // are 1024 and then 476 frames.
                               const int n = count - done < step ? count - done : step;
                               float *o = out;
                               for (int i = 0; i < n; ++i, o += channels) {
                                   const float s = inputSample(offset + done + i) * amp;
                                   for (int c = 0; c < channels; ++c) o[c] = multipliers[c] * s;
                               }
                               emitFrames(out, n);
                           }
                       });
}

// Creates the instrument and applies the bus configuration registered under "SPLITTER".
Instrument *makeSPLITTER() {
    Instrument *inst = new SPLITTER;
    inst->set_bus_config("SPLITTER");
    return inst;
}
