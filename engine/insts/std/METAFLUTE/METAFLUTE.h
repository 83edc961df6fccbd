// The flute family: a jet of enveloped noise blown across two short delay
// lines (the bore, line 1, and the jet, line 2) with a cubic nonlinearity.
// SFLUTE plays fixed lengths and publishes its lines; LSFLUTE plays on the
// lines the last SFLUTE note published, gliding their lengths one sample per
// frame towards its own; BSFLUTE moves its lengths between a shortest and a
// longest along the curves of legacy slots 3 and 4; VSFLUTE sweeps them with
// the vibrato waveforms of slots 3 and 4 at rates drawn anew at each update.
// Their p-fields are declared in METAFLUTE.cpp; all are read once, when the
// note starts. All of them take the noise envelope from legacy slot 1 and
// the output envelope from slot 2.
#pragma once

#include <memory>

#include "StdInstrument.h"

// The two lines of a flute voice with their records and current lengths.
// Shared: the SFLUTE note that made them and every LSFLUTE note playing on
// them hold a reference, as does the published record until the next
// SFLUTE note replaces it.
struct FluteLines {
    static constexpr int kLength = 500;
    float line1[kLength] = {};
    float line2[kLength] = {};
    int record1[3] = {};
    int record2[3] = {};
    int length1 = 0;  // the glide's current lengths, samples
    int length2 = 0;
};

// The lines the most recently initialised SFLUTE note published, or none.
std::shared_ptr<FluteLines> publishedFluteLines();

class FluteVoice : public StdInstrument {
protected:
    // rtsetoutput and the two envelope slots every flute needs; 0 or -1.
    int initVoice(const double p[]);
    // Allocates and clears the note's own lines.
    void makeLines();
    // count frames of the voice. Each frame line 1 is read as b by
    // `readBore`, the breath written into line 2, which is then read as j by
    // `readJet`; the frame's output comes from both, and the loop filter
    // feeds back into line 1. The readers may move the lines' lengths.
    template <class ReadBore, class ReadJet>
    void render(int count, ReadBore readBore, ReadJet readJet) {
        FluteLines &l = *_lines;
        float x[kSpanFrames];
        const float noise = _noise, noiseAmp = _noiseAmp, outAmp = _outAmp, amp = _amp;
        float state = _state;
        for (int i = 0; i < count; ++i) {
            const float b = readBore(l);
            const float breath = rrand() * noise * noiseAmp + noiseAmp;
            delput(b * -0.35f + breath, l.line2, l.record2);
            const float j = readJet(l);
            const float t = 0.9f * b + 0.4f * (j * j * j - j);
            x[i] = amp * t * outAmp;
            state = state * (1.0f - 0.7f) + t * 0.7f;
            delput(state, l.line1, l.record1);
        }
        _state = state;
        emit(x, count, _pan);
    }
    // The envelopes at a control update.
    void updateEnvelopes() {
        _noiseAmp = _noiseEnv.at(_currentFrame);
        _outAmp = _outEnv.at(_currentFrame);
    }

    std::shared_ptr<FluteLines> _lines;
    SlotCurve _noiseEnv, _outEnv;
    float _noiseAmp = 0.0f, _outAmp = 0.0f;
    float _noise = 0.0f;
    float _state = 0.0f;  // the loop filter
};

class SFLUTE : public FluteVoice {
public:
    SFLUTE();
    int init(double p[], int n) override;
    int run() override;

private:
    int _length1 = 0, _length2 = 0;
};

class LSFLUTE : public FluteVoice {
public:
    LSFLUTE();
    int init(double p[], int n) override;
    int run() override;

private:
    int _target1 = 0, _target2 = 0;
};

// The voices whose lengths move between a shortest and a longest each,
// read from p3 to p6 (min1, max1, min2, max2), with the amplitude in p7.
class RangedFluteVoice : public FluteVoice {
protected:
    // Makes the note's lines and reads the ranges and the amplitude; 0, or
    // -1 after the refusal of a negative length.
    int initRanges(const double p[]);

    float _min1 = 0, _max1 = 0, _min2 = 0, _max2 = 0;
};

class BSFLUTE : public RangedFluteVoice {
public:
    BSFLUTE();
    int init(double p[], int n) override;
    int run() override;

private:
    SlotCurve _curve1, _curve2;
    float _length1 = 0, _length2 = 0;
};

class VSFLUTE : public RangedFluteVoice {
public:
    VSFLUTE();
    int init(double p[], int n) override;
    int run() override;

private:
    double *_wave1 = nullptr, *_wave2 = nullptr;
    int _waveLength1 = 0, _waveLength2 = 0;
    float _low1 = 0, _high1 = 0, _low2 = 0, _high2 = 0;  // increments, points per sample
    float _increment1 = 0, _increment2 = 0;
    float _phase1 = 0, _phase2 = 0;
};

Instrument *makeSFLUTE();
Instrument *makeLSFLUTE();
Instrument *makeBSFLUTE();
Instrument *makeVSFLUTE();
