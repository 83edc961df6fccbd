// SPECTACLE2_BASE: the frame engine of the second spectral processors
// (SPECTACLE2, SPECTEQ2). One input channel is collected a hop at a time,
// each hop's window of W samples is folded onto N points and becomes a
// magnitude and a phase per bin, the subclass changes those once per hop
// (modify_analysis), and the frames are transformed back, unfolded,
// overlap-added and mixed with a dry copy of the input.
//
// Frame sizes: FFT length N (a power of two, 1 to 16,384), window length W
// (N times a power of two, at most 131,072), integer overlap (1 to 64) and
// hop D = N / overlap. The processed signal leaves W frames after its input,
// the dry one W - D frames after; the note lasts the input, W - D frames and
// the ring-down, so the last D frames of processed input fall after it.
//
// The subclass's control tables may have any number of entries: each bin is
// mapped to an entry through bin groups, computed from a frequency range
// (one bin per entry at the bottom, wider groups towards the top) or from a
// bin-mapping table of bin counts. Each computation of the groups is listed
// on standard output.
//
// Controls are p-fields re-read once per control period. Everything is
// allocated in init/configure; per frame run() touches only members, and
// process() runs once per hop.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "Odelay.h"
#include "Ofilter.h"
#include "QzInstrument.h"
#include "objlib_fft.h"

class SPECTACLE2_BASE : public QzInstrument {
public:
    SPECTACLE2_BASE();
    ~SPECTACLE2_BASE() override;
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

    static constexpr int kMaxFFTLen = 16384;
    static constexpr int kMaxWindowLen = 131072;
    static constexpr int kMaxOverlap = 64;

protected:
    // Checks the p-field count and sets _fftlen, _window_len, _window_pfield,
    // _inamp_pfield, _int_overlap, _inchan and _pan; below 0 refuses.
    virtual int getargs(double p[], int n) = 0;
    // After the frame sizes are checked: fetches the tables, sets
    // _group_table_size and _ringdur; below 0 refuses.
    virtual int subinit(double p[], int n) = 0;
    // Allocates the subclass's buffers; nonzero fails configure.
    virtual int subconfigure() = 0;
    // Once per control period, before the frame is computed.
    virtual void subupdate() = 0;
    // Once per hop: changes _anal_chans in place. inputPresent is false once
    // the analysis has passed the input, so that the subclass can ring out.
    virtual void modify_analysis(bool inputPresent) = 0;
    // The note's score name, used for every message.
    virtual const char *instname() = 0;

    // dB as a linear factor: 10^(dB / 20) as e^(dB ln 10 / 20).
    static float dbToGain(float db) { return std::exp(db * 0.11512925464970229f); }
    // The table behind p-field `index` when the note (of n p-fields) has that
    // field and it holds a table of at least one point; its length in
    // `length` (0 without one).
    const double *pfieldTable(int n, int index, int &length) const;

    // Fills both windows (from `table` of `length` points, or Hamming when
    // table is null) and normalises them for the fold and overlap-add.
    int make_windows(const double *table, int length);

    static void process_wrapper(const float *samples, int count, void *context);
    void process(const float *samples, int count);
    void prepare_input(const float *samples);
    void cartesian_to_polar();
    void polar_to_cartesian();
    void prepare_output();

    // Recomputes (and, while _print is set, lists) _bin_groups for the range
    // low..high Hz (high 0: the Nyquist frequency) when either moved; true
    // when it did.
    bool set_freqrange(float low, float high, const char *text);
    // The same for any groups with their own range cache and table size:
    // the cache keeps the values as given, so that a range outside 0 ..
    // Nyquist is clamped once and not recomputed at every update.
    bool set_range(float low, float high, float &cacheLow, float &cacheHigh, int *groups, int tableSize,
                   const char *text);
    // groups[0 .. N/2] from entries 0 .. tableSize - 1 for the (clamped)
    // range lo..hi, or from _bin_map when there is one (its entries read
    // whole: a sounding note may be drawing into it); nothing for size 0.
    void update_bin_groups(int *groups, float lo, float hi, int tableSize, const char *text);

    FRAMETYPE _input_frames = 0;  // (int)(input duration x SR + 0.5)
    int _decimation = 0;          // D
    int _int_overlap = 0;
    int _half_fftlen = 0;  // N / 2
    float _inputdur = 0.0f;
    float _fund_anal_freq = 0.0f;  // bin width, SR / N
    float _nyquist = 0.0f;
    // (magnitude, phase) for bins 0 .. N/2: bin k at 2k and 2k + 1.
    std::vector<float> _anal_chans;
    int _group_table_size = 0;
    std::vector<int> _bin_groups;  // N/2 + 1 entries
    bool _print = false;
    int _fftlen = 0;          // N
    int _window_len = 0;      // W
    FRAMETYPE _anal_end = 0;  // input frames + W - D
    int _last_ignored = -1;
    int _latency = 0;        // W - D
    int _inamp_pfield = 0;   // 0: no input amplitude
    int _window_pfield = 0;  // 0: Hamming
    float _wet = kLowestFloat;
    float _dry = 0.0f;
    float _ringdur = 0.0f;
    float _inamp = 1.0f;
    float _rangeLow = kLowestFloat, _rangeHigh = kLowestFloat;
    const double *_bin_map = nullptr;  // borrowed; counts of bins per entry

private:
    std::vector<float> _anal_window, _synth_window, _input, _output;
    float *_fft_buf = nullptr;      // N floats: the Offt's, or _tiny for N = 1
    float _tiny[2] = {0.0f, 0.0f};  // a one-point transform is its own
    std::vector<float> _outring;    // D + 2
    int _outReadIndex = 2, _outWriteIndex = 0;
    // The note frame whose sample fills the bucket: the hop is computed at it.
    FRAMETYPE _hopFrame = 0;
    std::unique_ptr<Offt> _fft;
    std::unique_ptr<Obucket> _bucket;
    std::unique_ptr<Odelay> _dryDelay;

    void printGroups(const int *groups, const char *text);
};
