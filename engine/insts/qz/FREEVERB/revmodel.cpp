/*
 * Builds and runs the room model. The constructor carves the comb and allpass buffers out of the
 * object's fixed arrays. The setters scale user values into coefficients and call update, which
 * pushes them to every comb. processreplace mixes the input into one scaled mono feed and runs it
 * through each side's parallel combs and series allpasses. It then cross-mixes the two sides by
 * width, delays the wet signal when a pre-delay is set and adds the dry input.
 */
#include "revmodel.h"

constexpr int revmodel::kCombLengths[];
constexpr int revmodel::kAllpassLengths[];

revmodel::revmodel() {
    float *mem = _combMemory;
    // Each left buffer takes its length and each right one 23 samples more, packed end to end; the
    // header sizes the arrays to exactly these sums.
    for (int i = 0; i < kCombs; ++i) {
        _combL[i].setbuffer(mem, kCombLengths[i]);
        mem += kCombLengths[i];
        _combR[i].setbuffer(mem, kCombLengths[i] + kStereoSpread);
        mem += kCombLengths[i] + kStereoSpread;
    }
    mem = _allpassMemory;
    for (int i = 0; i < kAllpasses; ++i) {
        _allpassL[i].setbuffer(mem, kAllpassLengths[i]);
        mem += kAllpassLengths[i];
        _allpassR[i].setbuffer(mem, kAllpassLengths[i] + kStereoSpread);
        mem += kAllpassLengths[i] + kStereoSpread;
        _allpassL[i].setfeedback(0.5f);
        _allpassR[i].setfeedback(0.5f);
    }
    _delayL.setbuffer(_delayMemoryL, kMaxPredelay);
    _delayR.setbuffer(_delayMemoryR, kMaxPredelay);
    update();
    mute();
}

void revmodel::setroomsize(float v) {
    // A size of 0 gives a feedback of 0.7, 1 gives 0.98, and kMaxRoomSize gives 1.
    _roomsize = v * 0.28f + 0.7f;
    update();
}

void revmodel::setdamp(float v) {
    _damp = v * 0.4f;
    update();
}

void revmodel::setwet(float v) {
    _wet = v * 3.0f;
    update();
}

void revmodel::setwidth(float v) {
    _width = v;
    update();
}

void revmodel::setpredelay(int n) {
    if (n > kMaxPredelay) return;
    _predelay = n;
    _delayL.setdelaysamps(n);
    _delayR.setdelaysamps(n);
}

void revmodel::update() {
    // Width 1 gives wet1 = wet and wet2 = 0, keeping the sides apart; width 0 gives both wet / 2,
    // so each output gets the same mix of both sides.
    _wet1 = _wet * (_width * 0.5f + 0.5f);
    _wet2 = _wet * (1.0f - _width) * 0.5f;
    _feedback = _roomsize;
    _dampEffective = _damp;
    _gain = 0.015f;
    for (int i = 0; i < kCombs; ++i) {
        _combL[i].setfeedback(_feedback);
        _combR[i].setfeedback(_feedback);
        _combL[i].setdamp(_dampEffective);
        _combR[i].setdamp(_dampEffective);
    }
}

void revmodel::mute() {
    for (int i = 0; i < kCombs; ++i) {
        _combL[i].mute();
        _combR[i].mute();
    }
    for (int i = 0; i < kAllpasses; ++i) {
        _allpassL[i].mute();
        _allpassR[i].mute();
    }
    _delayL.mute();
    _delayR.mute();
}

void revmodel::processreplace(const float *inL, const float *inR, float *outL, float *outR, int frames,
                              int inStep, int outStep) {
    for (int f = 0; f < frames; ++f) {
        const float input = (*inL + *inR) * _gain;
        float sumL = 0.0f, sumR = 0.0f;
        for (int i = 0; i < kCombs; ++i) {
            sumL += _combL[i].process(input);
            sumR += _combR[i].process(input);
        }
        for (int i = 0; i < kAllpasses; ++i) {
            sumL = _allpassL[i].process(sumL);
            sumR = _allpassR[i].process(sumR);
        }
        float wetL = sumL * _wet1 + sumR * _wet2;
        float wetR = sumR * _wet1 + sumL * _wet2;
        // A line with a delay of 0 would return the previous frame's sample, a one-frame delay, so
        // a pre-delay of 0 bypasses the line instead.
        if (_predelay != 0) {
            wetL = _delayL.process(wetL);
            wetR = _delayR.process(wetR);
        }
        *outL = wetL + *inL * _dry;
        *outR = wetR + *inR * _dry;
        inL += inStep;
        inR += inStep;
        outL += outStep;
        outR += outStep;
    }
}
