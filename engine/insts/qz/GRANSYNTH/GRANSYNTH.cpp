#include "GRANSYNTH.h"

#include "BufferTally.h"
#include "Ooscil.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kAtStart, 0},  // p3 waveform table
    {PRead::kAtStart, 0},  // p4 grain envelope table
    {PRead::kChanges, 0},  // p5 hop, s
    {PRead::kChanges, 0},  // p6 output jitter, s
    {PRead::kChanges, 0},  // p7 grain duration minimum, s
    {PRead::kChanges, 0},  // p8 grain duration maximum, s
    {PRead::kChanges, 0},  // p9 grain amplitude minimum
    {PRead::kChanges, 0},  // p10 grain amplitude maximum
    {PRead::kChanges, 8},  // p11 grain pitch, linear octaves
    {PRead::kAtStart, 0},  // p12 transposition collection table
    {PRead::kChanges, 0},  // p13 pitch jitter, octaves
    {PRead::kAtStart, 0},  // p14 seed
    {PRead::kChanges, 0},  // p15 pan minimum (stereo)
    {PRead::kChanges, 0},  // p16 pan maximum (stereo; absent: p15)
};
}  // namespace

GRANSYNTH::GRANSYNTH() { declare(kFields); }

GRANSYNTH::~GRANSYNTH() = default;

int GRANSYNTH::init(double p[], int n) {
    _nargs = n;
    if (n < 11 || n > 17)
        return die(name(),
                   "Usage:\n  GRANSYNTH(start, dur, amp, waveform, grain_env, grain_hoptime,\n"
                   "    grain_output_jitter, grain_dur_min, grain_dur_max, grain_amp_min,\n"
                   "    grain_amp_max, grain_pitch, grain_transposition_collection,\n"
                   "    grain_pitch_jitter, random_seed, grain_pan_min, grain_pan_max\n");
    const int seed = toInt(field(p, 14));
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "You can have only mono or stereo output.");
    _stereo = outputChannels() == 2;

    int waveLength = 0;
    const double *wave = getPFieldTable(3, &waveLength);
    if (!wave) return die(name(), "You must create a table containing the oscillator waveform.");
    // The oscillator interpolates between two points and counts its phase
    // in 16.16 fixed point: tables outside that are refused before it sees
    // them.
    if (waveLength < 2) return die(name(), "The oscillator waveform table must have at least 2 points.");
    if (!Ooscili::fits(waveLength)) return die(name(), "wavetable must have fewer than 32768 samples.");
    _stream = std::make_unique<SynthGrainStream>(SR, const_cast<double *>(wave), waveLength, outputChannels(),
                                                 seed);

    int envLength = 0;
    const double *env = getPFieldTable(4, &envLength);
    if (!env) return die(name(), "You must create a table containing the grain envelope.");
    if (!Ooscili::fits(envLength)) return die(name(), "wavetable must have fewer than 32768 samples.");
    _stream->setGrainEnvelopeTable(const_cast<double *>(env), envLength);

    if (has(12)) {
        int length = 0;
        if (const double *collection = getPFieldTable(12, &length))
            _stream->setGrainTranspositionCollection(collection, length);
    }
    return static_cast<int>(nSamps());
}

int GRANSYNTH::configure() {
    _block.reset(tallyNew<float>(static_cast<size_t>(RTBUFSAMPS) * outputChannels()));
    return 0;
}

void GRANSYNTH::doupdate() {
    double p[17];
    updateDeclared(p, 17);
    _noteAmp = p[2];
    _stream->setGrainHop(toInt(p[5] * SR + 0.5));
    _stream->setOutputJitter(p[6]);
    _stream->setGrainDuration(p[7], p[8]);
    _stream->setGrainAmp(p[9], p[10]);
    _stream->setGrainPitch(field(p, 11));
    if (has(13)) _stream->setGrainPitchJitter(p[13]);
    if (has(15) && _stereo) _stream->setGrainPan(p[15], has(16) ? p[16] : p[15]);
}

// The stream starts the grains of a whole run between updates before it
// renders them, so the runs are not cut into spans: the block holds one.
int GRANSYNTH::run() {
    const int frames = framesToRun();
    float *block = _block.get();
    for (int done = 0; done < frames;) {
        if (updateDue()) doupdate();
        const int run = framesBeforeUpdate(frames - done);
        _stream->processBlock(block, run, static_cast<float>(_noteAmp));
        emitFrames(block, run);
        done += run;
    }
    return frames;
}

Instrument *makeGRANSYNTH() {
    GRANSYNTH *inst = new GRANSYNTH;
    inst->set_bus_config("GRANSYNTH");
    return inst;
}
