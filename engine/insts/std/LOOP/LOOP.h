// LOOP: one channel of a sound file, transposed, repeating a segment of it
// for as long as the note lasts. It keeps its own input buffer and moves
// the note's input position itself.
#pragma once

#include "StdInstrument.h"

class LOOP : public StdInstrument {
public:
    LOOP();
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

private:
    // Reads increment, loop points and pan from the fields; false when the
    // loop start is negative (the previous loop then stays).
    bool setLoop(const double p[]);
    void doupdate();
    void refill(FRAMETYPE frame);
    static int bufferFrames();

    float _loopStart = 0.0f;  // frames, a whole number
    float _loopEnd = 0.0f;    // loop start + loop length - 1
    double _readPos = 0.0;    // the input frame being read, with a fraction
    double _incr = 1.0;       // input frames per output frame
    FRAMETYPE _bufStart = 0;  // input frame held at buffer frame 0
    int _bufFrames = 0;       // frames the buffer holds from _bufStart
};
