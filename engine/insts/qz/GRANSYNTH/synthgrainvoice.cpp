#include "synthgrainvoice.h"

#include <algorithm>
#include <cmath>

#include "ugens.h"

SynthGrainVoice::SynthGrainVoice(double rate, double *waveTable, int waveLength, int outChans)
    : _rate(rate), _outChans(outChans), _wave(static_cast<float>(rate), 1.0f, waveTable, waveLength) {}

void SynthGrainVoice::setGrainEnvelopeTable(double *envTable, int length) {
    _env = std::make_unique<Ooscili>(static_cast<float>(_rate), 1.0f, envTable, length);
}

int SynthGrainVoice::grainFrames(double rate, double duration) {
    const double frames = rate * duration + 0.5;
    if (!(frames > 0.0)) return 0;
    return frames < 2147483647.0 ? static_cast<int>(frames) : 2147483647;
}

void SynthGrainVoice::startGrain(int offset, double phase, double duration, float amp, double pitch,
                                 float pan) {
    _startOffset = offset;
    _length = grainFrames(_rate, duration);
    _played = 0;
    _wave.setfrequency(static_cast<float>(cpsoct(pitch)));
    _wave.setphasepoints(phase);
    // One pass of the envelope over the grain.
    _env->setfrequency(static_cast<float>(1.0 / duration));
    _env->setphasepoints(phase);
    _amp = amp;
    // Constant power across the pan, for the grain's whole length.
    const float norm = 1.0f / std::sqrt((1.0f - pan) * (1.0f - pan) + pan * pan);
    _left = pan * norm;
    _right = (1.0f - pan) * norm;
    _active = true;
}

void SynthGrainVoice::next(float *buffer, int frames, float amp) {
    // The oscillators run a piece at a time into local buffers, each keeping
    // its phase in a register; the grain ends within the block when its
    // frames run out.
    constexpr int kPiece = 256;
    float env[kPiece], wave[kPiece];
    Ooscili &envelope = *_env;
    const float grainAmp = _amp;
    const int remaining = _length - _played;
    const int end = frames - _startOffset < remaining ? frames : _startOffset + remaining;
    const float left = _left, right = _right;
    for (int f = _startOffset; f < end;) {
        const int n = std::min(kPiece, end - f);
        envelope.next(env, n);
        _wave.next(wave, n);
        if (_outChans == 1) {
            float *out = buffer + f;
            for (int i = 0; i < n; ++i) out[i] += env[i] * grainAmp * (wave[i] * amp);
        } else {
            float *out = buffer + 2 * f;
            for (int i = 0; i < n; ++i) {
                const float s = env[i] * grainAmp * (wave[i] * amp);
                out[2 * i] += left * s;
                out[2 * i + 1] += right * s;
            }
        }
        f += n;
    }
    _played += end - _startOffset;
    if (_played == _length) _active = false;
    _startOffset = 0;
}
