/*
 * Runs a spectral processor on the input's channel, one hop at a time, and leaves the per-bin
 * changes to a subclass. init checks the FFT length N, window length W and overlap, derives the
 * hop D = N / overlap and a latency of W - D, lets the subclass read its fields, and sets the
 * note's length. configure makes the buffers and windows. run drops each input frame into a bucket
 * of D samples, and each full bucket calls process. process windows and folds W samples into N,
 * transforms them, converts to magnitude and phase, calls modify_analysis, converts back, unfolds
 * into an overlap-add accumulator and hands D finished samples to a ring that run reads one per
 * frame. set_range and update_bin_groups map the bins onto control-table entries.
 */
#include "SPECTACLE2_BASE.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "PField.h"
#include "SPECTACLE_BASE.h"
#include "message.h"

namespace {

// Clearing the lowest set bit leaves 0 only for a single bit: 8 & 7 = 0, but 12 & 11 = 8; zero and
// negatives are refused by v > 0.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// NaN never equals itself, so without the isnan test a NaN range would count as changed on every
// update and rebuild the groups each time.
bool sameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

SPECTACLE2_BASE::SPECTACLE2_BASE() = default;

SPECTACLE2_BASE::~SPECTACLE2_BASE() = default;

// getargs must fill _fftlen, _window_len and _int_overlap before the checks below; subinit runs
// only after _half_fftlen, _decimation and _bin_groups exist. Returns the note's sample count.
int SPECTACLE2_BASE::init(double p[], int n) {
    _nargs = n;
    _print = true;
    if (getargs(p, n) < 0) return -1;

    const float outskip = static_cast<float>(field(p, 0));
    const float inskip = static_cast<float>(field(p, 1));
    _inputdur = static_cast<float>(field(p, 2));
    _amp = static_cast<float>(field(p, 3));

    if (!powerOfTwo(_fftlen) || _fftlen > kMaxFFTLen)
        return die(instname(), "FFT length must be a power of two <= %d", kMaxFFTLen);
    _half_fftlen = _fftlen / 2;
    // The width of one bin, e.g. 44,100 / 1,024 ≈ 43.07 Hz.
    _fund_anal_freq = SR / static_cast<float>(_fftlen);
    _nyquist = SR * 0.5f;
    // W must be N times a power of two: for N = 1,024, W = 3,072 divides evenly but gives 3, so it
    // is refused, as is W = 512.
    if (_window_len < _fftlen || _window_len > kMaxWindowLen || _window_len % _fftlen != 0 ||
        !powerOfTwo(_window_len / _fftlen))
        return die(instname(), "Window length must be a power of two >= FFT length (%d)\nand <= %d.", _fftlen,
                   kMaxWindowLen);
    if (!powerOfTwo(_int_overlap) || _int_overlap > kMaxOverlap)
        return die(instname(), "Overlap must be a power of two between %d and %d.", 1, kMaxOverlap);
    // Integer division, e.g. 1,024 / 4 = 256; N = 32 with overlap 64 gives 0, refused next.
    _decimation = _fftlen / _int_overlap;
    // A hop of 0 would never fill the bucket, so nothing would be analysed.
    if (_decimation < 1)
        return die(instname(),
                   "Overlap gives a hop of %d samples; it must be between 1 and the window length (%d).",
                   _decimation, _window_len);
    // The frames, windows, transform and dry delay that configure makes.
    if (holdBytes((5.0 * _window_len + 5.0 * _fftlen + _decimation + 4.0) * sizeof(float)) == -1) return -1;
    try {
        // One table-entry index for each bin from 0 to N/2.
        _bin_groups.assign(static_cast<size_t>(_half_fftlen + 1), 0);
    } catch (const std::bad_alloc &) {
        return die(instname(), "Not enough memory for the bin groups.");
    }

    if (subinit(p, n) < 0) return -1;

    if (attachInput(inskip) == -1) return -1;
    if (checkInputChannel(_inchan, InputWord::kInput) == -1) return -1;
    // E.g. W = N = 1,024 and D = 256 give 768 frames. The dry delay uses it, and so does the note
    // length with the subclass's _ringdur.
    _latency = _window_len - _decimation;
    if (rtsetoutput(outskip, _inputdur + static_cast<float>(_latency / SR) + _ringdur, this) == -1) return -1;
    _input_frames = framesOf(_inputdur);
    _inputFrames = _input_frames;
    // While the hop frame is below this, the frames are analysed; after it, process skips the
    // analysis, so delays and feedback can ring out.
    _anal_end = _input_frames + _latency;
    return static_cast<int>(nSamps());
}

// Allocation order matters only in that any failure returns -1 and the note is dropped.
int SPECTACLE2_BASE::configure() {
    // A failed allocation drops the note instead of leaving the engine.
    try {
        if (configureInput() != 0) return -1;
        const size_t w = static_cast<size_t>(_window_len);
        _input.assign(w, 0.0f);
        _output.assign(w, 0.0f);
        _anal_window.assign(w, 0.0f);
        _synth_window.assign(w, 0.0f);
        _anal_chans.assign(static_cast<size_t>(_fftlen + 2), 0.0f);
        // The dry signal is delayed by the latency before run mixes it with the wet one.
        _dryDelay.reset(new Odelay(_window_len));
        if (_dryDelay->length() < _window_len) return -1;
        _dryDelay->setdelay(_latency);
        // The ring holds D + 2 samples; reads start two slots ahead of writes. Both indices
        // advance D slots per hop.
        _outring.assign(static_cast<size_t>(_decimation + 2), 0.0f);
        _outReadIndex = 2;
        _outWriteIndex = 0;
        // The bucket calls process_wrapper with this object each time it has gathered D samples.
        _bucket.reset(new Obucket(_decimation, process_wrapper, this));
        // With N = 1 there is no transform: _tiny serves as the frame, and process skips r2c and
        // c2r because _fft stays null.
        if (_fftlen >= 2) {
            _fft.reset(new Offt(_fftlen));
            if (!_fft->valid()) return -1;
            _fft_buf = _fft->getbuf();
        } else {
            _fft_buf = _tiny;
        }
        int length = 0;
        // A window table is used only when its p-field was given; otherwise make_windows builds a
        // Hamming curve.
        const double *table =
            _window_pfield > 0 && has(_window_pfield) ? getPFieldTable(_window_pfield, &length) : nullptr;
        if (length < 1) table = nullptr;
        if (make_windows(table, length) != 0) return -1;
        if (subconfigure() != 0) return -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// Both windows start as the same curve: the table resampled to W points, or Hamming. When folding,
// each is multiplied by a sinc; then both are scaled.
int SPECTACLE2_BASE::make_windows(const double *table, int length) {
    const int w = _window_len;
    float *anal = _anal_window.data();
    float *synth = _synth_window.data();
    if (table) {
        const std::vector<double> points = SPECTACLE_BASE::resample_functable(table, length, w);
        for (int i = 0; i < w; ++i) anal[i] = synth[i] = static_cast<float>(points[i]);
    } else {
        // A one-point window has no span: its single value is normalised
        // away below, whatever it is.
        const double span = w > 1 ? w - 1 : 1;
        for (int i = 0; i < w; ++i)
            anal[i] = synth[i] = static_cast<float>(0.5400000214576721 -
                                                    0.46000000834465027 * std::cos(2.0 * M_PI * i / span));
    }
    if (_fftlen < w) {
        // The sinc factors make the folded window's spectrum that of an
        // N-point frame (analysis) and a D-point one (synthesis).
        constexpr double pi = 3.141592653589793;
        const double nlen = _fftlen, dlen = _decimation;
        for (int i = 0; i < w; ++i) {
            // x is the distance from the window's centre: for W = 2,048, i = 0 gives -1,023.5.
            const float x = (1.0f - static_cast<float>(w)) * 0.5f + static_cast<float>(i);
            if (x == 0.0f) continue;
            const double px = pi * x;
            // The factor is N sin(πx/N)/(πx) for analysis and the same with D for synthesis.
            anal[i] = static_cast<float>(anal[i] * (nlen * std::sin(px / nlen) / px));
            synth[i] = static_cast<float>(synth[i] * (dlen * std::sin(px / dlen) / px));
        }
    }
    double sum = 0.0;
    for (int i = 0; i < w; ++i) sum += anal[i];
    // A window summing to 0 (or a table holding NaN) silences the processed
    // signal rather than filling it with infinities.
    const bool usable = std::isfinite(sum) && sum != 0.0;
    // Scaling by 2 / sum makes the analysis window sum to 2.
    const float a = usable ? static_cast<float>(2.0 / sum) : 0.0f;
    for (int i = 0; i < w; ++i) anal[i] *= a;
    if (_fftlen < w) {
        const float s = usable ? static_cast<float>(sum / 2.0) : 0.0f;
        for (int i = 0; i < w; ++i) synth[i] *= s;
    } else {
        for (int i = 0; i < w; ++i) synth[i] *= a;
        double squares = 0.0;
        // Dividing by the sum of squares taken every D samples makes the two windows' product,
        // summed over the hops that overlap at sample 0, come to 1.
        for (int i = 0; i < w; i += _decimation) squares += static_cast<double>(synth[i]) * synth[i];
        const double f = squares > 0.0 && std::isfinite(squares) ? 1.0 / squares : 0.0;
        for (int i = 0; i < w; ++i) synth[i] = static_cast<float>(synth[i] * f);
    }
    return 0;
}

// Gives a table only when p-field index exists and has at least one point; otherwise null with
// length 0.
const double *SPECTACLE2_BASE::pfieldTable(int n, int index, int &length) const {
    length = 0;
    if (n <= index) return nullptr;
    const double *t = getPFieldTable(index, &length);
    if (t && length >= 1) return t;
    length = 0;
    return nullptr;
}

void SPECTACLE2_BASE::process_wrapper(const float *samples, int count, void *context) {
    static_cast<SPECTACLE2_BASE *>(context)->process(samples, count);
}

// After _anal_end the frame is not refilled, and modify_analysis hears that no input is present,
// but synthesis still runs.
void SPECTACLE2_BASE::process(const float *samples, int) {
    const bool inputPresent = _hopFrame < _anal_end;
    if (inputPresent) {
        prepare_input(samples);
        if (_fft) _fft->r2c();
        cartesian_to_polar();
    }
    modify_analysis(inputPresent);
    polar_to_cartesian();
    if (_fft) _fft->c2r();
    prepare_output();
}

void SPECTACLE2_BASE::prepare_input(const float *samples) {
    const int w = _window_len, d = _decimation, n = _fftlen;
    float *input = _input.data();
    // Slides the W-sample history by one hop and appends the D new samples.
    std::memmove(input, input + d, static_cast<size_t>(w - d) * sizeof(float));
    std::memcpy(input + (w - d), samples, static_cast<size_t>(d) * sizeof(float));
    float *fft = _fft_buf;
    std::fill(fft, fft + n, 0.0f);
    // Folded from the cursor's phase, so that the unfolding in
    // prepare_output puts every sample back where it came from.
    const float *window = _anal_window.data();
    // Folding starts at _hopFrame % N, which run sets to the frame that filled the bucket. With W
    // = 2,048 and N = 1,024, each slot sums two windowed samples.
    int k = static_cast<int>(_hopFrame % n);
    for (int i = 0; i < w; ++i) {
        fft[k] += input[i] * window[i];
        if (++k == n) k = 0;
    }
}

void SPECTACLE2_BASE::cartesian_to_polar() {
    const float *fft = _fft_buf;
    float *chans = _anal_chans.data();
    const int half = _half_fftlen;
    constexpr float pi = 3.1415927f;
    // Bin 0 and the Nyquist bin are real; the code takes fft[1] as the Nyquist value. Magnitude is
    // the absolute value, and phase is 0 or π for the sign.
    chans[0] = std::fabs(fft[0]);
    chans[1] = fft[0] < 0.0f ? pi : 0.0f;
    // For N = 1 bin 0 is also the Nyquist bin.
    if (half > 0) {
        chans[2 * half] = std::fabs(fft[1]);
        chans[2 * half + 1] = fft[1] < 0.0f ? pi : 0.0f;
    }
    for (int k = 1; k < half; ++k) {
        const float re = fft[2 * k], im = fft[2 * k + 1];
        chans[2 * k] = std::hypot(re, im);
        // The phase is negated here, and polar_to_cartesian negates the sine back, so an unchanged
        // bin returns re and im exactly.
        chans[2 * k + 1] = -std::atan2(im, re);
    }
}

void SPECTACLE2_BASE::polar_to_cartesian() {
    float *fft = _fft_buf;
    const float *chans = _anal_chans.data();
    const int half = _half_fftlen;
    // cos of 0 or π restores the sign of the two real bins.
    fft[0] = chans[0] * std::cos(chans[1]);
    if (half > 0) fft[1] = chans[2 * half] * std::cos(chans[2 * half + 1]);
    for (int k = 1; k < half; ++k) {
        const float mag = chans[2 * k], phase = chans[2 * k + 1];
        fft[2 * k] = mag * std::cos(phase);
        fft[2 * k + 1] = -mag * std::sin(phase);
    }
}

// Unfolds the N-point result over W samples from the same phase as prepare_input and adds it to
// the accumulator. The first D samples are then finished and go to the ring, and the accumulator
// shifts by D with its tail cleared.
void SPECTACLE2_BASE::prepare_output() {
    const int w = _window_len, d = _decimation, n = _fftlen;
    const float *fft = _fft_buf;
    const float *window = _synth_window.data();
    float *output = _output.data();
    int k = static_cast<int>(_hopFrame % n);
    for (int i = 0; i < w; ++i) {
        output[i] += fft[k] * window[i];
        if (++k == n) k = 0;
    }
    float *ring = _outring.data();
    const int size = d + 2;
    int j = _outWriteIndex;
    for (int i = 0; i < d; ++i) {
        ring[j] = output[i];
        if (++j == size) j = 0;
    }
    _outWriteIndex = j;
    std::memmove(output, output + d, static_cast<size_t>(w - d) * sizeof(float));
    std::fill(output + (w - d), output + w, 0.0f);
}

// The first callback refreshes the controls for a span; the second renders its frames.
int SPECTACLE2_BASE::run() {
    const bool inputPresent = readInput(_input_frames);
    return renderSpans(
        [this] {
            // The input amplitude is read only while frames lie inside the input duration, and
            // keeps its last value afterwards.
            if (_inamp_pfield != 0 && _currentFrame < _input_frames)
                _inamp = static_cast<float>(update(_inamp_pfield, _input_frames));
            subupdate();
        },
        [this, inputPresent](int offset, int count) {
            // The bucket's hop may fill the ring as the frames go, so each
            // frame drops its sample before it reads the ring.
            const float *ring = _outring.data();
            const int ringSize = _decimation + 2;
            const float inamp = _inamp, wetGain = _wet, dry = _dry, amp = _amp;
            Obucket &bucket = *_bucket;
            Odelay &dryDelay = *_dryDelay;
            int read = _outReadIndex;
            const FRAMETYPE first = _currentFrame;
            float x[kSpanFrames];
            for (int f = 0; f < count; ++f) {
                const float s = inputPresent ? inputSample(offset + f) * inamp : 0.0f;
                _hopFrame = first + f;
                // Dropping may fill the bucket and run process, which writes the ring before this
                // frame reads it.
                bucket.drop(s);
                const float wet = ring[read] * wetGain;
                if (++read == ringSize) read = 0;
                // Odelay's own, not through the vtable.
                const float d = dryDelay.Odelay::next(s);
                x[f] = (wet + dry * d) * amp;
            }
            _outReadIndex = read;
            emit(x, count, _pan);
        });
}

bool SPECTACLE2_BASE::set_freqrange(float low, float high, const char *text) {
    return set_range(low, high, _rangeLow, _rangeHigh, _bin_groups.data(), _group_table_size, text);
}

// Returns false without touching the groups when neither bound changed since the last call.
bool SPECTACLE2_BASE::set_range(float low, float high, float &cacheLow, float &cacheHigh, int *groups,
                                int tableSize, const char *text) {
    if (sameValue(low, cacheLow) && sameValue(high, cacheHigh)) return false;
    cacheLow = low;
    cacheHigh = high;
    // High 0 means Nyquist. Reversed bounds swap: low 5,000 and high 2,000 give 2,000 to 5,000.
    // Negative lows become 0.
    float hi = high == 0.0f ? _nyquist : high;
    float lo = std::min(hi, low);
    hi = std::min(_nyquist, std::max(low, hi));
    lo = lo < 0.0f ? 0.0f : std::min(hi, lo);
    // NaN compares false everywhere above: settle it on the full range.
    if (!(hi >= 0.0f && hi <= _nyquist)) hi = _nyquist;
    if (!(lo >= 0.0f && lo <= hi)) lo = 0.0f;
    update_bin_groups(groups, lo, hi, tableSize, text);
    return true;
}

// Three cases: a bin-mapping table, a full range with at least one entry per bin, or a sub-range
// spread over the bins.
void SPECTACLE2_BASE::update_bin_groups(int *groups, float lo, float hi, int size, const char *text) {
    if (size <= 0) return;
    const int half = _half_fftlen;
    const int bins = half + 1;
    const float bw = _fund_anal_freq;
    const char *warning = "Control table of size %d too large for frequency range...ignoring last %d values";

    if (_bin_map) {
        int bin = 0;
        for (int m = 0; m < size && bin < bins; ++m) {
            const double c = loadTableValue(_bin_map, m);
            // Negative and NaN counts give no bins.
            const int count = c >= 1.0 ? static_cast<int>(std::min(c, static_cast<double>(bins))) : 0;
            for (int j = 0; j < count && bin < bins; ++j) groups[bin++] = m;
        }
        while (bin < bins) groups[bin++] = size - 1;
    } else if (lo == 0.0f && hi == _nyquist && size >= half) {
        for (int k = 0; k < half; ++k) groups[k] = k;
        groups[half] = std::max(half - 1, 0);
        if (size > half) {
            const int excess = size - half;
            if (excess != _last_ignored) sonovar_warn(instname(), warning, size, excess);
            _last_ignored = excess;
        }
    } else {
        const int given = size;
        bool oneBinEach = false;
        // top is where the table would end with one bin per entry from lo. Entries past hi are
        // warned about and dropped from size, leaving at least 1.
        const float top = static_cast<float>(size) * bw + lo;
        if (top > hi - bw) {
            oneBinEach = true;
            const int excess = static_cast<int>((top - hi) / bw);
            if (excess >= 1) {
                if (excess != _last_ignored) sonovar_warn(instname(), warning, given, excess);
                _last_ignored = excess;
                size = std::max(size - excess, 1);
            }
        }
        // The bins are clamped to the groups: a range near the Nyquist
        // frequency may round one bin past it.
        const int loBin = std::min(static_cast<int>(lo / bw + 0.5f), half);
        const int hiBin = std::min(static_cast<int>(hi / bw + 0.5f), bins);
        for (int k = 0; k <= loBin; ++k) groups[k] = 0;
        // Bins at or above hiBin take entry size - 1, so the range itself uses entries up to size
        // - 2.
        const int last = std::max(size - 2, 0);  // the highest entry inside the range
        int bin = loBin + 1;
        const int extra = hiBin - loBin - size;
        if (!oneBinEach && extra <= 0) oneBinEach = true;
        if (oneBinEach) {
            for (int e = 1; bin < hiBin; ++bin) {
                groups[bin] = std::min(e, last);
                if (e < last) ++e;
            }
        } else {
            // The spare bins go to the top entries in runs of width 1, 2, 3 and so on. E.g. extra
            // = 10 gives v = 6, then g = 5, since 4 × 5 / 2 is not above 10; so m = size - 6.
            const int v = static_cast<int>(std::sqrt(2.0 * extra) + 2.0);
            const int g = (v - 2) * (v - 1) / 2 > extra ? v - 2 : v - 1;
            int m = size - 1 - g;
            if (m >= 2) {
                for (int e = 1; e < m && bin < hiBin; ++e) groups[bin++] = std::min(e, last);
            } else {
                m = 1;
            }
            int entry = std::min(m, last);
            for (int width = 1; bin < hiBin; ++width) {
                for (int j = 0; j < width && bin < hiBin; ++j) groups[bin++] = entry;
                if (entry < last) ++entry;
            }
        }
        for (int k = hiBin; k < bins; ++k) groups[k] = size - 1;
    }
    if (_print) printGroups(groups, text);
}

// Prints one line per run of bins sharing an entry. A run ends only where the entry rises, and the
// last run is reported up to the Nyquist frequency.
void SPECTACLE2_BASE::printGroups(const int *groups, const char *text) {
    const int half = _half_fftlen;
    const float bw = _fund_anal_freq;
    const char *name = instname();
    std::printf("\n%s:  %s table bin groups\n", name, text);
    std::printf("------------------------------------------\n");
    int first = 0, entry = groups[0];
    for (int l = 1; l <= half; ++l) {
        if (groups[l] <= entry) continue;
        if (l - first > 1)
            std::printf("  [%d]\t%d-%d Hz (%d bins)\n", entry, static_cast<int>(first * bw + 0.5f),
                        static_cast<int>((l - 1) * bw + 0.5f), l - first);
        else
            std::printf("  [%d]\t%d Hz\n", entry, static_cast<int>(first * bw + 0.5f));
        first = l;
        entry = groups[l];
    }
    if (half + 1 - first > 1)
        std::printf("  [%d]\t%d-%d Hz (%d bins)\n\n", entry, static_cast<int>(first * bw + 0.5f),
                    static_cast<int>(_nyquist), half + 1 - first);
    else
        std::printf("  [%d]\t%d Hz\n\n", entry, static_cast<int>(first * bw + 0.5f));
    std::fflush(stdout);
}
