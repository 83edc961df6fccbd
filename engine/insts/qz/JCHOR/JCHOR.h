// JCHOR: a chorus of grains. One grain of input is read once, transposed
// and shaped by an envelope; then a number of voices replay it over and
// over, each after a random wait, at a random amplitude and (in stereo) a
// random pan, all drawn from one chain of crandom steps.
#pragma once

#include <memory>

#include "QzInstrument.h"

class JCHOR : public QzInstrument {
public:
    JCHOR();
    ~JCHOR() override;
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

    // Most voices (p6), each replaying the grain at every frame.
    static constexpr int kMaxVoices = 1000;
    // Longest grain, in seconds, both as read from the input and as stored
    // after transposition: the whole grain is made within one block.
    static constexpr double kMaxGrainSeconds = 10.0;

private:
    struct Voice {
        int position;  // negative while waiting
        float left, right;
        float amp;
    };

    void doupdate();
    void render(int count);
    float readOne();  // the next input sample of the chosen channel, or the mean
    void makeGrain();
    void makeVoices();
    // A new place and level for a voice: in stereo a random pan, then a
    // random amplitude, each taking the next number of the chain.
    void placeVoice(Voice &voice, bool stereo);

    bool _grainAsTransposed = false;  // p3 is the transposed grain's duration
    int _voiceCount = 0;
    int _grainLength = 0;
    float _grainDur = 0.0f;  // the p3 given
    double _ratio = 1.0;     // the transposition as a speed
    float _minAmp = 0.0f, _ampRange = 0.0f;
    float _minWait = 0.0f, _waitRange = 0.0f;  // frames
    float _seed = 0.0f;                        // the state of the crandom chain
    float _noteAmp = 1.0f;
    const double *_grainEnv = nullptr;
    int _grainEnvLength = 0;
    std::unique_ptr<float[]> _grain;
    std::unique_ptr<Voice[]> _voices;
    bool _grainMade = false;
    // Input reading for the grain, one sample at a time.
    int _inFrame = 0, _inFramesRead = 0;
};
