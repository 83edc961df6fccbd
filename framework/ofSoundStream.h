// One output stream on the default device, run on its own thread.
#pragma once

#include <cstddef>
#include <vector>

class ofBaseSoundOutput;

// Opens the default output device (float32, interleaved). When the device
// cannot be opened it logs an error and the program runs silent.
// nInputChannels must be 0: the stream has no input. nBuffers is a hint.
void ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseSoundOutput *output, int sampleRate,
                        int bufferSize, int nBuffers);
void ofSoundStreamStart();
void ofSoundStreamStop();
void ofSoundStreamClose();

namespace ofw {

// Keeps the application's callback at exactly `frames` x `channels` whatever
// buffer size the device asks for: whole application blocks are rendered into
// the FIFO and handed out in the device's pieces.
class BlockFifo {
public:
    BlockFifo(int frames, int channels);
    // Fills nFrames frames of out, calling app->audioRequested as often as needed.
    void pull(float *out, unsigned nFrames, ofBaseSoundOutput *app);

private:
    int frames_, channels_;
    std::vector<float> block_;  // one application block
    std::vector<float> fifo_;   // samples not yet handed to the device
    size_t head_ = 0;           // next sample of fifo_ to hand out
};

}  // namespace ofw
