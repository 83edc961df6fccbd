// The input side shared by the transposing instruments: input taken one
// frame at a time as far as the read position asks, and the newest samples
// kept for interpolation between them.
//
// The read position x counts input frames; k counts frames taken. Input is
// taken until x - k falls below the interpolator's threshold, so the latest
// samples always straddle x.
#pragma once

#include "Instrument.h"
#include "message.h"

class TransReader {
public:
    // threshold: 0.5 for the quadratic (three points), 0 for the cubic.
    explicit TransReader(double threshold) : _threshold(threshold) {}

    // The block's frames held in `in` (frames x channels, interleaved); b
    // starts at the end so that the first frame reads a block.
    void attach(Instrument *note, float *in, int channels, int channel) {
        _note = note;
        _in = in;
        _channels = channels;
        _channel = channel;
        _b = Instrument::RTBUFSAMPS;
    }

    // Takes input when the last advance asked for it. Returns the buffer
    // position after the step.
    int take() {
        if (!_get) return _b;
        const int frames = Instrument::RTBUFSAMPS;
        do {
            if (_b >= frames) {
                Instrument::rtgetin(_in, _note, frames * _channels);
                _b = 0;
            }
            _s3 = _s2;
            _s2 = _s1;
            _s1 = _s0;
            _s0 = _in[_b * _channels + _channel];
            ++_b;
            ++_k;
        } while (!(_x - _k < _threshold));
        _get = false;
        return _b;
    }

    // The quadratic through (0, s2), (1, s1), (2, s0) at x.
    float quadratic() const {
        const float f = static_cast<float>(_x - _k + 2);
        return (_s2 * 0.5f - _s1 + _s0 * 0.5f) * f * f + (2.0f * _s1 - 1.5f * _s2 - _s0 * 0.5f) * f + _s2;
    }

    // The cubic Lagrange polynomial through (-1, s3), (0, s2), (1, s1),
    // (2, s0) at x.
    float cubic() const {
        const float f = static_cast<float>(_x - _k + 1);
        const float a = f * (f + 1.0f);
        const float b = (f - 1.0f) * (f - 2.0f);
        return (a * (f - 1.0f) * _s0 - b * f * _s3) * 0.16666667f +
               ((f + 1.0f) * b * _s2 - (f - 2.0f) * a * _s1) * 0.5f;
    }

    // The most input frames a step may take: ten octaves up. A step that
    // passes the input in one output frame is pointless, and take() reads
    // every frame stepped over, so a huge one would hold the audio thread
    // for ever. A larger increment (an infinite one too) gives this one,
    // and the first time in a note `name` says so.
    static constexpr double kMaxIncrement = 1024.0;
    double limit(double increment, const char *name) {
        if (!(increment > kMaxIncrement)) return increment;
        if (!_limitSaid) {
            _limitSaid = true;
            sonovar_warn(name, "Transposition above ten octaves up; limited to ten octaves.");
        }
        return kMaxIncrement;
    }

    // Moves the read position on by `increment` input frames.
    void advance(double increment) {
        _x += increment;
        if (_x - _k >= -_threshold) _get = true;
    }

private:
    Instrument *_note = nullptr;
    float *_in = nullptr;
    int _channels = 1;
    int _channel = 0;
    int _b = 0;
    long long _k = 1;
    double _x = 0.0;
    double _threshold;
    bool _get = true;
    bool _limitSaid = false;
    float _s0 = 0.0f, _s1 = 0.0f, _s2 = 0.0f, _s3 = 0.0f;
};
