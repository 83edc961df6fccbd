// WIGGLE: a wavetable carrier whose frequency may follow a pitch curve and be
// frequency-modulated by a second wavetable oscillator, then an optional
// cascade of low-pass or high-pass Butterworth sections with an optional
// level balance against the unfiltered carrier. It reads no input. Its
// moving controls come from legacy slots when those hold a table, and from
// p-fields otherwise.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"
#include "objlib_generators.h"

class WIGGLE : public QzInstrument {
public:
    static constexpr int kMaxSections = 50;

    WIGGLE();
    ~WIGGLE() override;
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    void render(int count);
    // The table of a table p-field `index` (when the note has it), else of
    // legacy slot `slot`; false when neither holds one.
    bool findTable(int index, int slot, double *&table, int &length);
    // A curve over the note from legacy slot `slot`, or null when it is empty.
    TableL *slotCurve(int slot, double dur);

    enum DepthType { kNoModulation = 0, kPercent = 1, kIndex = 2 };
    enum FilterType { kNoFilter = 0, kLowPass = 1, kHighPass = 2 };

    bool _balance = false;
    int _depthType = kNoModulation;
    int _sections = 0;
    int _filterType = kNoFilter;
    double _reference = 0.0;  // cpsoct(10): the pitch curve's zero
    float _freqCache = kLowestFloat;
    double _baseFreq = 0.0;
    double _carFreq = 0.0;
    double _modFreq = 0.0;
    double _depth = 0.0;
    float _nyquist;
    float _cutoffCache = kLowestFloat;

    Butter *_filt[kMaxSections] = {};
    Balance *_balancer = nullptr;
    OscilL *_carrier = nullptr;
    OscilL *_modulator = nullptr;
    TableL *_ampTable = nullptr;
    TableN *_pitchTable = nullptr;
    TableL *_modFreqTable = nullptr;
    TableL *_depthTable = nullptr;
    TableL *_cutoffTable = nullptr;
    TableL *_panTable = nullptr;
};
