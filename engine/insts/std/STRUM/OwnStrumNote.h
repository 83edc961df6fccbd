// What STRUM2 and STRUMFB have in common: a plucked string of the note's
// own, retuned at control rate when its pitch p-field changes, and a pan
// p-field that is the middle when the note lacks it.
#pragma once

#include "Ostrum.h"
#include "StdInstrument.h"

class OwnStrumNote : public StdInstrument {
protected:
    ~OwnStrumNote() override { delete _strum; }

    // Plucks the note's string at the pitch p-field value `pitch`, with the
    // smoothing passes of p-field `squishField` (value `squish`) and the
    // decay times in seconds. 0, or -1 after the message when the passes
    // are not a finite number.
    int pluck(double pitch, int squishField, double squish, double fundDecay, double nyqDecay) {
        const int passes = Ostrum::squishField(name(), squishField, squish);
        if (passes == -1) return -1;
        _lastPitch = pitch;
        _strum = new Ostrum(SR, static_cast<float>(pitchHz(pitch)), passes, static_cast<float>(fundDecay),
                            static_cast<float>(nyqDecay));
        return 0;
    }

    // Retunes the string to the pitch p-field value `pitch` (octave.pitch-
    // class, or Hz from 15 up), keeping its decay times.
    void retunePitch(double pitch) {
        _lastPitch = pitch;
        _strum->sset(static_cast<float>(pitchHz(pitch)), _strum->fundDecayTime, _strum->nyqDecayTime);
    }
    // The same, only when the field has changed since it was last applied:
    // a retune redesigns the loop filter.
    void followPitch(double pitch) {
        if (pitch != _lastPitch) retunePitch(pitch);
    }

    Ostrum *_strum = nullptr;
    double _lastPitch = 0.0;  // pitch p-field as last applied
};
