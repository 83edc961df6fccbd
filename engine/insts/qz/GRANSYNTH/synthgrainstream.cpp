/*
 * Grains are scheduled and mixed here for GRANSYNTH. processBlock steps a frame counter through
 * the block, and at each due frame maybeStartGrain claims the first idle voice. Each grain draws
 * its duration, amplitude, pan and pitch jitter from separate seeded sources, and the call
 * schedules the next start at the hop plus the output jitter. The block is then zeroed, and every
 * active voice is mixed in, which also recounts how many voices are busy. The setters only change
 * the sources' ranges and the stored values, and they take effect at the next start.
 */
#include "synthgrainstream.h"

#include <cmath>

#include "PField.h"
#include "message.h"
#include "ugens.h"

SynthGrainStream::SynthGrainStream(double rate, double *waveTable, int waveLength, int outChans, int seed)
    : _rate(rate),
      _outChans(outChans),
      _jitterSource(0.0, 1.0, static_cast<uint32_t>(seed) * 2u),
      _durSource(0.0, 1.0, static_cast<uint32_t>(seed) * 3u),
      _ampSource(0.0, 1.0, static_cast<uint32_t>(seed) * 4u),
      _pitchSource(0.0, 1.0, static_cast<uint32_t>(seed) * 5u),
      _panSource(0.0, 1.0, static_cast<uint32_t>(seed) * 6u) {
    _voices.reserve(kVoices);
    // All voices are built here, so starting a grain never allocates.
    for (int i = 0; i < kVoices; ++i)
        _voices.push_back(std::make_unique<SynthGrainVoice>(rate, waveTable, waveLength, outChans));
}

SynthGrainStream::~SynthGrainStream() { sonovar_advise("GRANULATE", "Used %d voices", _highestVoice + 1); }

void SynthGrainStream::setGrainEnvelopeTable(double *envTable, int length) {
    for (auto &v : _voices) v->setGrainEnvelopeTable(envTable, length);
}

void SynthGrainStream::setGrainTranspositionCollection(const double *table, int length) {
    _collection.clear();
    if (!table) return;
    _collection.reserve(static_cast<size_t>(length));
    // Each entry is converted from octave.pitch-class, e.g. 0.07 becomes 7/12 of an octave.
    for (int i = 0; i < length; ++i) _collection.push_back(octpch(loadTableValue(table, i)));
    _pitchSource.setmin(0.0);
}

void SynthGrainStream::setOutputJitter(double seconds) {
    _outJitter = seconds;
    _jitterSource.setmin(-seconds);
    _jitterSource.setmax(seconds);
}

void SynthGrainStream::setGrainPitchJitter(double octaves) {
    _pitchJitter = octaves;
    // With a collection the jitter picks among transpositions upward only.
    _pitchSource.setmin(_collection.empty() ? -octaves : 0.0);
    _pitchSource.setmax(octaves);
}

double SynthGrainStream::nearest(double t) const {
    // A collection must not be empty here; the only caller checks this first.
    double best = _collection[0];
    double distance = std::fabs(t - best);
    for (size_t i = 1; i < _collection.size(); ++i) {
        const double d = std::fabs(t - _collection[i]);
        if (d < distance) {
            distance = d;
            best = _collection[i];
        }
    }
    return best;
}

void SynthGrainStream::maybeStartGrain(int offset) {
    if (_currentFrame < _nextGrainFrame) return;
    // With every voice busy no grain starts, but the hop and its jitter go on.
    for (int i = _busy < kVoices ? 0 : kVoices; i < kVoices; ++i) {
        SynthGrainVoice &voice = *_voices[i];
        if (voice.inUse()) continue;
        // The voice is recorded as used even if its grain then fails to start, so zero-frame
        // grains still report 1 voice.
        if (i > _highestVoice) _highestVoice = i;
        const double duration = _durSource.LinearRandom::value();
        const double amp = _ampSource.LinearRandom::value();
        // Mono uses pan 1, which gives a norm of 1, a left gain of 1 and a right gain of 0.
        const double pan = _outChans == 2 ? _panSource.LinearRandom::value() : 1.0;
        // Without jitter, the pitch source is not drawn, so its sequence does not advance; with a
        // collection, a transposition of 0 still snaps to the nearest entry.
        double transposition = _pitchJitter != 0.0 ? _pitchSource.LinearRandom::value() : 0.0;
        if (!_collection.empty()) transposition = nearest(transposition);
        // A grain of no frames would never reach its end: its draws are
        // spent, but it does not start.
        if (duration >= 0.0 && SynthGrainVoice::grainFrames(_rate, duration) >= 1) {
            voice.startGrain(offset, 0.0, duration, static_cast<float>(amp), _pitch + transposition,
                             static_cast<float>(pan));
            ++_busy;
        }
        break;
    }
    double next = static_cast<double>(_currentFrame) + _hop;
    // The jitter is in seconds, scaled to frames and truncated toward zero.
    if (_outJitter != 0.0) next += std::trunc(_jitterSource.LinearRandom::value() * _rate);
    // Held in range so that no jitter or hop makes the frame count undefined.
    const double limit = 9.0e18;
    // When the hop plus the jitter is 0 or less, the next attempt is the following frame; with hop
    // 0 the 50 voices fill one per frame.
    _nextGrainFrame = next > static_cast<double>(_currentFrame)
                          ? static_cast<long long>(next < limit ? next : limit)
                          : _currentFrame + 1;
}

void SynthGrainStream::processBlock(float *buffer, int frames, float amp) {
    // Only the frames from the next grain's on can start one: the frames
    // between are passed over.
    const long long start = _currentFrame, end = start + frames;
    while (_nextGrainFrame < end) {
        // A grain that was due before this block starts at offset 0.
        _currentFrame = _nextGrainFrame > start ? _nextGrainFrame : start;
        maybeStartGrain(static_cast<int>(_currentFrame - start));
    }
    _currentFrame = end;
    const int samples = frames * _outChans;
    for (int i = 0; i < samples; ++i) buffer[i] = 0.0f;
    // The count is rebuilt after mixing, so voices whose grains ended in this block become free.
    _busy = 0;
    for (auto &v : _voices) {
        if (!v->inUse()) continue;
        v->next(buffer, frames, amp);
        if (v->inUse()) ++_busy;
    }
}
