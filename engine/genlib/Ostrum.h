// Plucked string: an extended Karplus-Strong loop. A circular delay line is
// fed back through a four-tap loop filter (the product of a two-tap tuning
// filter and a symmetric three-tap loss filter) that sets the decay of the
// fundamental and of the highest partials and fine-tunes the pitch, with a
// one-pole DC-blocking highpass inside the loop. Single precision.
//
// Pitch: within 3 cents of the frequency asked for up to about 500 Hz; above
// that the tuning filter's design angle (f / (2 pi rate)) leaves the string
// sharp, by up to about 16 cents toward 2-4 kHz.
#pragma once

// The loop filter and DC blocker for one tuning.
struct StrumLoop {
    float c0, c1, c2, c3;  // loop taps, newest first
    float hpgain;          // DC blocker: gain on the new state
    float hpzero;          // gain on the previous state (-hpgain)
    float hppole;          // feedback of the state
};

class Ostrum {
public:
    // The loop design shared with the score's continuing strings: for a
    // string of `period` samples (rate / freq) whose loop delays `loop`
    // whole samples, with the tuning filter designed at angle w (radians).
    static void design(float rate, float freq, float period, int loop, double w, float fundDecay,
                       float nyqDecay, StrumLoop &out);
    // Smoothing passes beyond this are held to it. A thousand already leave
    // a loop of any length little but its lowest few partials, and each
    // pass sweeps the whole loop on the thread that parses the note, so
    // more would only cost time there.
    static constexpr int kMaxSquish = 1000;

    // Smooths line[0 .. loop) in place, `passes` times (at most
    // kMaxSquish), with a three-point sum scaled to keep the loop's
    // fundamental at unit gain. The scale is held at 1/2, which only loops
    // of 5 samples or fewer reach: at 3 the sum cancels the fundamental and
    // the full scale would be infinite.
    static void squish(float *line, int loop, int passes);

    // The smoothing passes that p-field `field` (value v) of the note named
    // `inst` asks for: 0 (none) for 0 or less, at most kMaxSquish; -1 after
    // the fatal message when v is not a finite number.
    static int squishField(const char *inst, int field, double v);

    // rate: Hz (> 0). freq: Hz, held to 20 .. rate / 3. squish: smoothing
    // passes over the initial noise (0 or less: none; at most kMaxSquish),
    // softening the attack.
    // fundDecay, nyqDecay: seconds for the fundamental and the highest
    // partials to fall by 20 dB (> 0; 0 or less silences that end at once).
    Ostrum(float rate, float freq, int squish, float fundDecay, float nyqDecay);
    ~Ostrum();
    Ostrum(const Ostrum &) = delete;
    Ostrum &operator=(const Ostrum &) = delete;

    // Retunes without clearing the string; does not store the decay times
    // (callers that change them set fundDecayTime / nyqDecayTime first).
    void sset(float freq, float fundDecay, float nyqDecay);

    // One sample; x is excitation added into the loop (0 for a free string).
    float next(float x) {
        return tick(_buf, _len, _loop, _c0, _c1, _c2, _c3, _hpzero, _hppole, _hpgain, _hpstate, _pos, x);
    }

    // count samples of the free string, as count calls of next(0) give them.
    void next(float *out, int count);

    // One sample of a loop of `loop` whole samples in a circular buffer of
    // `len`, with the taps c0 (newest) to c3, the DC blocker's gains and
    // state, and the index last written `pos`: next() on the members, and
    // any string kept elsewhere (a block's locals, the score's continuing
    // strings).
    static float tick(float *buf, int len, int loop, float c0, float c1, float c2, float c3, float hpzero,
                      float hppole, float hpgain, float &state, int &pos, float x) {
        int n = pos + 1;
        if (n >= len) n = 0;
        pos = n;
        int i0 = n - loop;
        if (i0 < 0) i0 += len;
        const int i1 = i0 > 0 ? i0 - 1 : len - 1;
        const int i2 = i1 > 0 ? i1 - 1 : len - 1;
        const int i3 = i2 > 0 ? i2 - 1 : len - 1;
        // A tap may fall on n itself (a loop within three samples of the
        // buffer's length): it is read before n is written.
        const float v = c0 * buf[i0] + (c1 * buf[i1] + (c2 * buf[i2] + c3 * buf[i3]));
        const float held = hpzero * state;
        state = (hppole * state + x) + v;
        const float y = state * hpgain + held;
        buf[n] = y;
        return y;
    }

    // Refills the loop with the same zero-mean noise every time.
    void randfill();

    float fundDecayTime;  // seconds to -20 dB at the fundamental
    float nyqDecayTime;   // seconds to -20 dB at the highest partials

private:
    float _rate;
    float _maxfreq;  // rate / 3
    int _len;        // buffer: 50 ms of samples
    int _loop;       // whole-sample part of the period, 1 .. _len
    int _pos;        // index last written
    float *_buf;
    float _c0, _c1, _c2, _c3;  // loop taps
    float _hpgain;             // M
    float _hpzero;             // -M
    float _hppole;             // (1 - k) M
    float _hpstate;
};
