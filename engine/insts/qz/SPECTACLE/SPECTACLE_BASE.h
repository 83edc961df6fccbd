// SPECTACLE_BASE: the frame engine of the spectral processors. One input
// channel is cut into overlapping windowed frames, each frame becomes a
// magnitude and a phase per bin, the subclass changes those
// (modify_analysis), and the frames are transformed back, overlap-added,
// mixed with a dry copy of the input delayed as much, and shaped by an input
// and an output amplitude curve (legacy slots 1 and 2).
//
// Frame sizes: FFT length N (p5), window length W (p6, N times a power of
// two; longer windows are folded onto N and unfolded again), hop D
// (N / overlap, p8). Output is the input delayed by exactly 2W - D frames.
//
// The analysis runs by hops, not by blocks: its stream is W zeros, the input
// times the input curve, then zeros; the frame at cursor c (0, D, 2D, ...)
// yields note frames c .. c + D - 1 and needs input only up to c + D - 1 - W,
// which an earlier or the current block has already delivered. run() makes
// as many frames as its chunk needs, through an input and an output FIFO,
// so any hop, block size or start offset gives the same samples.
//
// The p-fields are read once, in init; only the two amplitude curves move
// during a note. Everything is allocated in init/configure: run() allocates
// nothing and writes no message.
#pragma once

#include <vector>

#include "BufferTally.h"

#include "QzInstrument.h"
#include "objlib_filters.h"

class SPECTACLE_BASE : public QzInstrument {
public:
    SPECTACLE_BASE();
    ~SPECTACLE_BASE() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

    // `table` (len points) read at newlen evenly spaced positions with
    // linear interpolation: one value per bin when newlen is N / 2. Each
    // point is read whole: the table may be one a sounding note draws into.
    static std::vector<double> resample_functable(const double *table, int len, int newlen);

protected:
    // The p-fields of SPECTACLE and TVSPECTACLE (wet/dry, input channel and
    // pan after the shared p0 to p8), and of SPECTEQ (input channel, pan).
    static const PFieldDecl kDelayFields[12];
    static const PFieldDecl kEqFields[11];

    // Reads the subclass's p-fields (p9 on) and tables, sets _wetdry, _inchan
    // and _pan and may raise _ringdown; 0, or the result of die.
    virtual int pre_init(double p[], int n) = 0;
    virtual int post_init(double p[], int n) = 0;
    // Once per frame: changes the analysis channels in place.
    virtual void modify_analysis() = 0;
    virtual const char *instname() = 0;
    virtual void dump_anal_channels() = 0;

    // The table of legacy slot `slot` resampled to one value per bin
    // (N / 2); false when the slot holds none.
    bool binTable(int slot, std::vector<double> &out) const;
    // The EQ of slot 3, dB per bin, as linear factors; false when the slot
    // holds none. The factors are made once, at init: the table never
    // changes during the note.
    bool eqGains(std::vector<float> &gains) const;

    // A delay in seconds as whole hops, lowered to a multiple of the integer
    // overlap so that the delayed frame unfolds at the phase it was folded
    // at.
    int hopsOf(double seconds) const {
        int t = static_cast<int>(seconds * SR + 0.5) / _decimation;
        if (_int_overlap >= 2) t -= t % _int_overlap;
        return t;
    }
    // The largest delay in seconds and its bound in hops (20 s).
    static constexpr double kMaxDelayTime = 20.0;
    int maxdelsamps() const { return static_cast<int>(SR * kMaxDelayTime / _decimation + 0.5); }
    // The bytes of a magnitude and a phase line of doubles for each of the
    // `bins` lengths that is not 0.
    static double lineBytes(const int *lengths, int bins) {
        double samples = 0.0;
        for (int k = 0; k < bins; ++k)
            if (lengths[k] > 0) samples += lengths[k] + 2.0;
        return 2.0 * samples * sizeof(double);
    }

    int _fftlen = 0;          // N
    int _window_len = 0;      // W
    int _decimation = 0;      // D, the hop
    int _int_overlap = 0;     // the overlap truncated (0 below 1)
    int _half_fftlen = 0;     // N / 2: the bins a subclass changes
    int _latency = 0;         // 2W - D
    FRAMETYPE _cursor = 0;    // the analysis stream's position: 0, D, 2D, ...
    FRAMETYPE _anal_end = 0;  // input frames + 2W - D: the input stage's end
    float _wetdry = 1.0f;     // share of the processed signal, 0 to 1
    float _inputdur = 0.0f;   // p2, seconds
    float _ringdown = 0.0f;   // p4, seconds; a subclass may raise it
    // N / 2 + 1 (magnitude, phase) pairs: bin k at 2k and 2k + 1.
    TalliedVector<float> _anal_chans;

private:
    int make_windows();
    void shiftin();
    void shiftout();
    void computeFrame();

    int _window_type = 0;
    float _inputGain = 1.0f;
    float _outputGain = 1.0f;
    int _inCountdown = 0;
    int _outCountdown = 0;
    int _period = 0;
    double *_inCurve = nullptr;   // borrowed from slot 1
    double *_outCurve = nullptr;  // borrowed from slot 2
    float _inRecord[2] = {0.0f, 0.0f};
    float _outRecord[2] = {0.0f, 0.0f};
    TalliedVector<float> _anal_window, _synth_window, _input, _output, _fft, _dry;
    DLineN *_dryDelay = nullptr;
    // FIFOs indexed by frame number masked to their power-of-two sizes: the
    // input channel by input frame, finished samples by note frame.
    TalliedVector<float> _inRing, _outRing;
    FRAMETYPE _inMask = 0, _outMask = 0;
};
