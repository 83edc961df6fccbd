#include "synthgrainvoice.h"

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
    _pan = pan;
    _active = true;
}

void SynthGrainVoice::next(float *buffer, int frames, float amp) {
    if (_outChans == 1) {
        for (int f = _startOffset; f < frames; ++f) {
            buffer[f] += _env->next() * _amp * (_wave.next() * amp);
            if (++_played == _length) {
                _active = false;
                break;
            }
        }
    } else {
        // Constant power across the pan.
        const float norm = 1.0f / std::sqrt((1.0f - _pan) * (1.0f - _pan) + _pan * _pan);
        const float left = _pan * norm, right = (1.0f - _pan) * norm;
        for (int f = _startOffset; f < frames; ++f) {
            const float s = _env->next() * _amp * (_wave.next() * amp);
            buffer[2 * f] += left * s;
            buffer[2 * f + 1] += right * s;
            if (++_played == _length) {
                _active = false;
                break;
            }
        }
    }
    _startOffset = 0;
}
