// What the eight notes on the shared string have in common: taking or
// starting the string and feedback line, the feedback path, the glide along
// a slot curve and the random-rate vibrato, and one render loop for all.
#pragma once

#include "StdInstrument.h"
#include "strum.h"

// The p-fields of one of the eight notes, N of them: every one read once,
// when the note starts, and a missing one reading 0, but for the update
// period's (field `periodField`), whose 0 means `period`.
template <int N>
struct StrumFields {
    PFieldDecl rows[N];
    constexpr explicit StrumFields(int periodField = -1, double period = 0.0) : rows{} {
        for (int i = 0; i < N; ++i) rows[i] = {PRead::kAtStart, i == periodField ? period : 0.0};
    }
};

class StrumNote : public StdInstrument {
public:
    int run() override;

protected:
    ~StrumNote() override;

    // A new string plucked with noise of `amp` and `passes` smoothing passes,
    // made current.
    void startString(float amp, int passes);
    // A new feedback line at one period of `hz`, cleared, made current.
    void startDelay(float hz);
    // The current string (or feedback line); -1 after the message when none
    // has been started.
    int takeString();
    int takeDelay();
    // Parse-time retunes, each under its queue's lock.
    void retune(float hz);
    void setDelay(float hz);

    // The string's tuning: `pch` octave.pitch-class; the decay times in
    // seconds for the fundamental and the highest partials to fall 20 dB.
    void setTuning(double pch, double fundDecay, double nyqDecay);
    // START1 and VSTART1 read p2 to p11 alike: the tuning (p2 to p4),
    // distortion gain p5, feedback gain p6, feedback pitch p7, clean level
    // p8, distortion level p9, amplitude p10 and the pluck's smoothing
    // passes p11. Plucks a new string at full amplitude and starts a new
    // feedback line, both made current. 0, or -1 after the message when
    // p11 is not a finite number.
    int startFeedbackNote(const double p[]);
    // BEND and BEND1: a glide from the tuned pitch to `toPch` along the
    // curve in legacy slot `slot`, over `dur` seconds. 0, or -1 after the
    // message when the slot is empty.
    int initGlide(double toPch, double slot, double dur);

    // Distortion gain, feedback gain, clean level, distortion level and the
    // amplitude multiplier of a feedback variant.
    void setFeedback(double distGain, double fbGain, double clean, double distLevel, double amp);
    // The random-rate vibrato between rates a and b Hz, `depth` Hz deep;
    // slot 2 holds its waveform, slot 3 its envelope. 0, or -1 after the
    // message. A `seed` reseeds the shared generator before the first draw.
    int initVibrato(double a, double b, double depth, const int *seed = nullptr);
    // (int)v, or `zeroMeans` when that is 0.
    static int periodOf(double v, int zeroMeans);
    // (int)(rate / control rate).
    static int controlPeriodOf();

    StrumQueue *_string = nullptr;
    DelayQueue *_delay = nullptr;
    float _freq = 0.0f;  // base (or start) frequency, Hz
    float _fundDecay = 0.0f;
    float _nyqDecay = 0.0f;
    int _period = 1;

    StrumFeedback _feedback;

    bool _bend = false;
    SlotCurve _gliss;
    float _diff = 0.0f;  // end minus start frequency, Hz

    bool _vibrato = false;
    double *_vibTable = nullptr;
    int _vibLength = 0;
    SlotCurve _vibEnv;
    float _depth = 0.0f;
    float _lowest = 0.0f;  // increments in table points per sample
    float _range = 0.0f;
    float _inc = 0.0f;
    float _phase = 0.0f;
    int _rateCountdown = 0;
    int _ratesAhead = 0;  // frames of the next span whose rate is drawn already

private:
    int initVibratoEnvelope();
    void render(int count);
    void stepRates(int frames);
    void controlUpdate();
    int cycleOf(float inc) const;
};

// FRET1 and VFRET1: a fret on the current string and feedback line. Both
// take their new tunings when the line is parsed, also for any note still
// sounding on them; the feedback line keeps its contents, only its delay is
// reset.
class FeedbackFret : public StrumNote {
public:
    int configure() override;

protected:
    // p2 to p10 as START1 reads them, but p7 retunes the current feedback
    // line and nothing is plucked. 0, or -1 after the message when there is
    // no current string or feedback line.
    int takeFeedbackNote(const double p[]);

    float _fbFreq = 0.0f;  // feedback line pitch, Hz
};
