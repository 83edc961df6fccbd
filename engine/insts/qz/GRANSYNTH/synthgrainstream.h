// The scheduler and voice pool of GRANSYNTH: at a jittered hop it starts a
// grain on the first idle voice of 50, with duration, amplitude, pan and
// pitch jitter drawn from their own random sources, the pitch optionally
// snapped to a collection of transpositions.
#pragma once

#include <memory>
#include <vector>

#include "pfield_random.h"
#include "synthgrainvoice.h"

class SynthGrainStream {
public:
    static constexpr int kVoices = 50;

    // rate: Hz (> 0); waveTable: `waveLength` points (2 .. Ooscili::kMaxLength),
    // not copied; outChans: 1 or 2; seed: of the five random sources.
    SynthGrainStream(double rate, double *waveTable, int waveLength, int outChans, int seed);
    // Reports the voices used.
    ~SynthGrainStream();

    void setGrainEnvelopeTable(double *envTable, int length);
    // Transpositions in octave.pitch-class, copied as linear octaves (each
    // read whole: a sounding note may be drawing into the table); null
    // clears the collection.
    void setGrainTranspositionCollection(const double *table, int length);

    // hop: frames; seconds for the jitter, durations; octaves for pitches.
    void setGrainHop(int frames) { _hop = frames; }
    void setOutputJitter(double seconds);
    void setGrainDuration(double min, double max) {
        _durSource.setmin(min);
        _durSource.setmax(max);
    }
    void setGrainAmp(double min, double max) {
        _ampSource.setmin(min);
        _ampSource.setmax(max);
    }
    void setGrainPitch(double octaves) { _pitch = octaves; }
    void setGrainPitchJitter(double octaves);
    void setGrainPan(double min, double max) {
        _panSource.setmin(min);
        _panSource.setmax(max);
    }

    // Renders `frames` frames (1 .. the buffer's) into `buffer`, replacing it.
    void processBlock(float *buffer, int frames, float amp);

private:
    void maybeStartGrain(int offset);
    // The collection entry nearest to t (the first of equally near ones).
    double nearest(double t) const;

    double _rate;
    int _outChans;
    int _hop = 0;
    double _outJitter = 0.0;
    double _pitch = 8.0;
    double _pitchJitter = 0.0;
    std::vector<double> _collection;  // linear octaves
    std::vector<std::unique_ptr<SynthGrainVoice>> _voices;
    // Held by value and called by their own class, so that a draw on every
    // frame costs no virtual call.
    LinearRandom _jitterSource, _durSource, _ampSource, _pitchSource, _panSource;
    long long _currentFrame = 0;
    long long _nextGrainFrame = 0;
    int _highestVoice = -1;
    int _busy = 0;  // voices sounding
};
