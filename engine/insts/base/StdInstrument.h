// The conventions every standard and signal-processing instrument shares,
// on top of the render frame (BlockInstrument): the three ways of forming
// the amplitude, input reading with its channel check and ring-down, the
// output channel checks, pitch reading and wavetable lookup. An instrument derives from
// StdInstrument, reads its own p-fields and calls these; it never copies them.
//
// Thread contract: everything ending in init/configure runs on the parsing
// thread before the scheduler first sees the note; the rest runs on the
// render thread. Nothing here allocates, locks or writes a message after
// configure().
#pragma once

#include <cmath>
#include <vector>

#include "BlockInstrument.h"
#include "Odelay.h"
#include "bus.h"
#include "numeric.h"
#include "ugens.h"

// A curve read over a note from a table: a legacy function-table slot or a
// table p-field. Borrowed: the table is never freed here. Holds its last
// point once the note has passed the span it was set over.
struct SlotCurve {
    double *table = nullptr;
    float record[2] = {0.0f, 0.0f};

    // The table in legacy slot `slot` spread over `dur` seconds; false (and
    // no table) when the slot is empty.
    bool openSlot(int slot, float rate, float dur);
    // A table of `length` points spread over `dur` seconds.
    void open(double *points, int length, float rate, float dur);
    bool present() const { return table != nullptr; }
    // The curve at frame `frame` of the note, linearly interpolated.
    float at(FRAMETYPE frame) {
        return tablei(static_cast<int>(frame < 0x7fffffff ? frame : 0x7fffffff), table, record);
    }
};

// A wavetable found for a note: borrowed from a table p-field or a legacy
// slot, or the note's own one-cycle sine, which it then owns.
struct Wavetable {
    double *data = nullptr;
    int length = 0;
    bool ownSine = false;
    std::vector<double> own;
};

class StdInstrument : public BlockInstrument {
protected:
    StdInstrument();
    ~StdInstrument() override;

    // ---- Amplitude -----------------------------------------------------
    // Updated amplitude: reads legacy slot 1 as the envelope over dur when
    // it holds a table; no message when it is empty.
    void initAmpEnvelope(float dur);
    // The amplitude at this frame for amplitude field value `amp`: amp times
    // the envelope, or amp alone without one.
    float formAmp(double amp) {
        return _ampEnv.present() ? static_cast<float>(amp * _ampEnv.at(_currentFrame))
                                 : static_cast<float>(amp);
    }

    // Fast-update amplitude. With the engine option fast_update off this is
    // initAmpEnvelope over `slot`; with it on the note's amplitude comes from
    // a table p-field at ampIndex (multiplier 1), or else the field's value
    // at the note's start times the slot's table, or that value alone.
    void initamp(float dur, const double p[], int ampIndex, int slot);
    // In a fast-update note's control update: the new amplitude.
    float fastAmp() { return _ampEnv.present() ? _ampMult * _ampEnv.at(_currentFrame) : _ampMult; }
    // The start of every control update of a note that may fast-update:
    // under fast update only the amplitude moves, so it is set and the
    // update is over (true); otherwise false, and nothing is done.
    bool fastUpdateAmp() {
        if (!_fastUpdate) return false;
        _amp = fastAmp();
        return true;
    }

    // Phrase curve: the envelope comes from slot 1 alone; without it the note
    // advises and uses a curve of constant 1.
    void initPhraseCurve(float dur);
    float phraseCurve() { return _ampEnv.present() ? _ampEnv.at(_currentFrame) : 1.0f; }

    // ---- Input ---------------------------------------------------------
    enum class InputWord { kFile, kInput };
    // Attaches the note's input at inskip and checks the input channel:
    // one at or past the input's channel count, or below 0, refuses the
    // note. 0, or -1 after the message.
    int initInput(float inskip, int inchan, InputWord word = InputWord::kFile);
    // The check of initInput alone, for a note that attaches its input
    // itself and checks the channel later: takes the input's channel count
    // and refuses inchan as initInput does. 0, or -1 after the message.
    int checkInputChannel(int inchan, InputWord word = InputWord::kFile);
    // A note with a ring-down: p[2] seconds of input channel `inchan` read
    // from p[1] (refused as initInput refuses), the note sounding from p[0]
    // for `ringdown` seconds more. Sets inputFrames to the frames of input,
    // for readInput. 0, or -1 after the message.
    int initRingDownInput(const double p[], int inchan, double ringdown, FRAMETYPE &inputFrames);
    // Allocates the input buffer: input channels x the block's frames.
    int configureInput();
    // Reads this block's frames of input (every frame, or only while the
    // cursor is before `inputFrames` for notes with a ring-down). Returns
    // false when nothing was read this block.
    bool readInput(FRAMETYPE inputFrames = -1);
    // Input channel ch (or the note's own channel) of frame f of the block;
    // 0 for frames at or past the input frames of a ring-down note.
    float inputSample(int f) const { return _in[static_cast<size_t>(f) * _inChannels + _inchan]; }
    float inputSample(int f, int ch) const { return _in[static_cast<size_t>(f) * _inChannels + ch]; }
    // (int)(seconds x rate + 0.5): the frames of the input portion; NaN
    // gives 0 and a portion beyond int's range its nearest end.
    int framesOf(double seconds) const { return saturate_int(seconds * SR + 0.5); }
    // A channel p-field as an int: NaN gives -1 and values beyond int's
    // range its nearest end, so that the input checks above refuse them as
    // any other channel outside the input, and an output channel reached by
    // none of them stays silent.
    static int channelOf(double v) { return std::isnan(v) ? -1 : saturate_int(v); }

    // ---- Output --------------------------------------------------------
    enum class Outputs {
        kAtMostTwo,    // "Can't handle more than 2 output channels."
        kStereo,       // "Output must be stereo."
        kMonoOrStereo  // "Use mono or stereo output only."
    };
    // After rtsetoutput: 0, or -1 after the rule's message under the
    // note's name.
    int checkOutputs(Outputs rule);
    // Refuses any input channel count but 2: "Input must be stereo."
    int checkStereoInput();

    // ---- Pitch and wavetables ------------------------------------------
    // Below 15 a pitch is octave.pitch-class; from 15 up it is Hz.
    static double pitchHz(double v) { return v < 15.0 ? cpspch(v) : v; }

    // The wavetable of a note: the table p-field at `index` when the note has
    // that field and it is a table, else legacy slot `slot` (none when
    // slot <= 0), else a one-cycle sine of 1,024 points after `advisory`.
    void findWavetable(Wavetable &wt, int index, int n, int slot,
                       const char *advisory = "No wavetable specified, so using sine wave.");
    // Refuses a table the interpolating oscillator cannot read: 0, or -1
    // after "wavetable must have fewer than 32768 samples.".
    int checkOscTable(const Wavetable &wt);
    // For instruments whose wavetable must come from a p-field: the table
    // p-field at `index`, checked as checkOscTable does. 0, or -1 after
    // "Wavetable p-field p%d is not a table." when the note lacks that field
    // or it holds no table.
    int tableField(Wavetable &wt, int index, int n);

    // ---- Control curves from p-fields or legacy slots ------------------
    // Opens the curve of legacy slot `slot` over dur for a control whose
    // p-field index the note lacks; 0, or -1 after `message` (a format
    // holding one %d for the slot) when the slot is empty.
    int openSlotCurve(SlotCurve &curve, int slot, float dur, const char *message);

    // ---- Delay lines -----------------------------------------------------
    // The longest delay a note may ask of a delay line when it starts: far
    // beyond any echo, and at every rate the engine takes (384,000,000
    // samples at 768 kHz) within the longest line there is.
    static constexpr double kMaxDelaySeconds = 500.0;
    // Refuses a delay of `seconds`, or a loop of frequency `hz`, beyond it
    // (`what` names the p-field); 0, or -1 after the message.
    int capDelay(const char *what, double seconds) {
        return capAbove(what, seconds, kMaxDelaySeconds, "seconds");
    }
    int capPeriod(const char *what, double hz) { return capBelow(what, hz, 1.0 / kMaxDelaySeconds, "Hz"); }
    // Holds the bytes of a line of `length` samples; 0, or -1 after the
    // budget's message.
    int holdLine(double length) { return holdBytes(length * static_cast<double>(sizeof(float))); }
    // Delay lines never grow while their note plays (that would call the
    // allocator on the render thread): a line is sized when the note starts
    // for the longest delay its p-field can ask, from the range of values
    // the field says it can give (PField::valueRange). A later text can
    // widen that range only by drawing into a table the field reads; the
    // note then gets a longer line, made on the score side and taken by the
    // render thread at the start of a block (makeLine).
    //
    // The line of a field whose range is not known as the note starts: long
    // enough for any echo, chorus, comb or string in musical use (those stay
    // within a few seconds), and short enough (1.76 MB at 44.1 kHz) that
    // hundreds of such notes share the default budget. Every other cap on a
    // delay sized from a p-field in these instruments is 10 seconds too.
    static constexpr double kUnknownDelaySeconds = 10.0;
    // The longest delay in seconds that the delay p-field `index` (`now`
    // as the note starts) can ask while the note plays: the larger of `now`
    // and the top of the field's range, within kMaxDelaySeconds; or of `now`
    // and kUnknownDelaySeconds when the range is not known.
    double longestDelay(int index, double now) const;
    // The same for a line one period long of the frequency p-field `index`
    // (`hz` as the note starts, > 0): the period of the lowest frequency
    // of the field's range. A range that reaches 0 or below, or holds NaN,
    // has no longest period and counts as not known: it would reach as near
    // 0 Hz as it likes. `pitch` reads the values as pitches (pitchHz), whose
    // octave.pitch-class values below 15 are not in the order of their
    // frequencies.
    enum class FrequencyUnit { kHz, kPitch };
    double longestPeriod(int index, double hz, FrequencyUnit unit = FrequencyUnit::kHz) const;
    // The lowest frequency pitchHz gives for any value in lo..hi (lo <= hi):
    // 0 when it comes as near 0 Hz as it likes.
    static double lowestPitchHz(double lo, double hi);
    // A line's length in seconds for a range whose longest delay is
    // `longest` (NaN: not known) and a delay of `now` as the note starts.
    static double lineSeconds(double longest, double now);
    // Samples of a line that holds `least` samples (what the note needs as
    // it starts) and any delay up to `seconds`.
    long lineLength(long least, double seconds) const {
        const double most = std::floor(lineSamples(seconds));
        return most > static_cast<double>(least) ? static_cast<long>(most) : least;
    }
    // Samples a line needs for any delay up to `seconds`: its whole samples,
    // the sample being written and the interpolation's newer neighbour,
    // within the most a line can hold.
    double lineSamples(double seconds) const {
        const double samples = seconds * static_cast<double>(SR) + 2.0;
        const double most = static_cast<double>(Odelay::kMaxLength);
        return samples < most ? samples : most;
    }

    // What a line is sized from: p-field `index`, a delay in seconds or a
    // frequency whose period the line holds; `now` its value as the note
    // starts (seconds, or Hz); `least` the samples the note needs as it
    // starts (at most Odelay::kMaxLength); `extra` samples beyond the
    // longest delay (a comb's rounding).
    enum class LineField { kDelay, kPeriodHz, kPeriodPitch };
    struct LineSize {
        int index;
        LineField field;
        double now;
        long least;
        long extra;
    };
    // The line's samples: `least`, or what the longest delay of the field's
    // range needs when that is more, plus `extra`.
    long lineSize(const LineSize &size) const;
    // Makes the fixed line of `samples` (lineSize's, held by the caller with
    // holdLine) and has it follow later texts: when a field made later
    // widens the range of its field, the note's widenBuffers() gives it the
    // longer line its size then asks, held against the budget (or, when the
    // budget has no room, says so and keeps the line). The instrument owns
    // the line, and calls takeLongerLines() at the start of each run. A line
    // that could not be allocated has length 0.
    Odelayi *makeLine(long samples, const LineSize &size);
    // Render thread, before the note reads its lines in a block. A longer
    // line is taken over as many blocks as its past needs, each copying at
    // most kTakePerFrame samples of it for every frame of a block: a few
    // times what the block writes, so that no block costs much more than
    // another, and a line's past of L samples is taken within about
    // L / (kTakePerFrame + 1) frames: what the note writes meanwhile is
    // past the line's reach and need not be copied.
    void takeLongerLines() {
        const long most = kTakePerFrame * static_cast<long>(RTBUFSAMPS);
        for (int i = 0; i < _followedLines; ++i) _lines[i].line->takeLonger(most);
    }
    static constexpr long kTakePerFrame = 4;
    void widenBuffers() override;

    float _ampMult = 1.0f;
    bool _fastUpdate = false;
    SlotCurve _ampEnv;

    int _inchan = 0;
    int _inChannels = 0;
    float *_in = nullptr;

private:
    // The lines makeLine made that follow their fields' ranges.
    struct FollowedLine {
        Odelay *line;
        LineSize size;
        long samples;  // the longest it has been given, or asked for in vain
    };
    static constexpr int kMaxFollowedLines = 2;
    FollowedLine _lines[kMaxFollowedLines];
    int _followedLines = 0;
};
