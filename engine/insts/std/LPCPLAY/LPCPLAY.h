// Linear-prediction resynthesis. LPCPLAY excites each interpolated analysis
// frame's all-pole filter with a pulse train and noise, at the analysis
// pitch transposed, reshaped by pitch curves or fixed; LPCIN filters a
// channel of input through the frames. Both play the data set current when
// the note is set up, with the settings of that moment, on one output
// channel.
//
// They work in synthesis stretches of about half a pitch period: the frame,
// its filter set-up, the voicing and the p-fields are computed once per
// stretch, and a stretch that runs past the block is output first in the
// next one.
#pragma once

#include <vector>

#include "StdInstrument.h"
#include "lpcdefs.h"
#include "setup.h"

class DataSet;

class LPCINST : public StdInstrument {
public:
    int init(double p[], int n) override;
    int configure() override;

protected:
    LPCINST() = default;
    ~LPCINST() override;

    virtual int localInit(double p[], int n) = 0;
    virtual int SetupArrays() = 0;

    // Reads the first and last frame and the span; 0, or -1 after the
    // message.
    int readFrames(const double p[]);
    // Pre-warps the current frame's coefficients for warp w and returns the
    // gain g it takes; sets the warped filter's gain.
    float prewarp(float w);
    // The warped all-pole filter over n samples of `in` into `out`.
    void warpedFilter(const float *in, float *out, int n, float w);
    // Writes `frames` zero frames: the silent rest of a block.
    void silence(int frames);

    DataSet *_dataSet = nullptr;
    int _nPoles = 0;
    double _ampMultiplier = 0.0;
    int _frame1 = 0;
    int _frame2 = 0;
    float _span = 0.0f;
    float _frameno = 0.0f;
    double _curAmp = 0.0;
    float _coeffs[MAXPOLES + kFrameHeadValues] = {};
    float _past[2 * MAXPOLES] = {};
    int _jcount = 0;
    double _warp = 0.0;
    float _warpGain = 0.0f;
    float _warpPast[MAXPOLES + 1] = {};
    bool _resonOn = false;
    double _cf = 0.0;
    double _bw = 0.0;
    float _rsnetc[9] = {};
    float *_alpvals = nullptr;
    float *_buzvals = nullptr;
    int _arraySize = 0;
    int _leftOver = 0;
    int _savedOffset = 0;
    bool _autoCorrect = false;
};

class LPCPLAY : public LPCINST {
public:
    LPCPLAY();
    int run() override;

protected:
    ~LPCPLAY() override;
    int localInit(double p[], int n) override;
    int SetupArrays() override;

private:
    // The pitch a p3 of -1 or below fixes.
    static double fixedPitch(double p3);
    // The pitch table at frame `frame` of the note.
    float tablePitchAt(FRAMETYPE frame) const;
    // Weighted average pitch of frames [from, to) (counted as the pitch
    // analysis counts them), or 0 when no frame weighs anything.
    double weightedAverage(int from, int to) const;
    void readjust(double average);
    void applyPitchCurves(const double p[], int n, double factor);

    double _pitchField = 0.0;
    double _transposition = 1.0;
    std::vector<double> _pitchTable;
    // Level, error (0 and up) and pitch of each frame of the note, read once
    // at set-up; `_readable` of them could be read.
    std::vector<float> _levels, _errors, _pitches;
    int _readable = 0;
    float _tblvals[2] = {};
    float *_noise = nullptr;
    LPCStuff _stuff;
    LPCConfiguration _conf;
    int _unvoicedFlag = 0;
    float _evals[5] = {};
    float _phase = 0.0f;
    float _phaseScale = 0.0f;
    float _srd2 = 0.0f;
    double *_sineTable = nullptr;
    double *_envTable = nullptr;
    bool _voiced = true;
};

class LPCIN : public LPCINST {
public:
    LPCIN();
    int run() override;

protected:
    ~LPCIN() override = default;
    int localInit(double p[], int n) override;
    int SetupArrays() override;

private:
    float _cutoff = 0.0f;
};

Instrument *makeLPCPLAY();
Instrument *makeLPCIN();
