// The input side of a note: attaching to an input source when the note is
// initialised, and pulling interleaved input frames while it runs.
//
// A note's routing gives it either aux-in buses or in buses, never both.
// Aux-in buses need no source: the notes that write them run in an earlier
// pass of the same block, so a reader simply copies the bus buffers. In buses
// carry the current input opened by rtinput: a sound file, read through the
// note's own position in the input-file table entry, or the audio input,
// whose buffers the renderer fills from the host's input block while
// recording. A note that reads its in buses without attaching hears the
// audio-input buffers.
#include <cstdio>
#include <cstring>

#include "InputFile.h"
#include "Instrument.h"
#include "Sonovar.h"
#include "message.h"

namespace {

// Copies `frames` frames of the one-channel bus buffers named by `buses`
// into `dest`, interleaved with `stride` channels, reading each bus from
// `offset` (the note's place in the block). Channels without a bus, buses
// without a buffer and frames past the end of the block read 0: an
// instrument may ask for more frames than remain of the block after its
// offset, and the bus buffers hold exactly one block.
void readBuses(float *dest, int stride, float *const *buffers, const short *buses, int count, int offset,
               int frames) {
    const int blockFrames = Sonovar::RTBUFSAMPS;
    if (offset < 0) offset = 0;
    if (offset > blockFrames) offset = blockFrames;
    const int available = frames < blockFrames - offset ? frames : blockFrames - offset;
    for (int c = 0; c < stride; ++c) {
        const int bus = c < count ? buses[c] : -1;
        const float *src = bus >= 0 && bus < MAXBUS ? buffers[bus] : nullptr;
        float *d = dest + c;
        int f = 0;
        if (src)
            for (src += offset; f < available; ++f, d += stride) *d = src[f];
        for (; f < frames; ++f, d += stride) *d = 0.0f;
    }
}

// Frames a request of `nsamps` samples asks for; -1 when it cannot be served
// (negative, or more than one block). A note without input channels reads
// its request as one channel of silence.
int requestedFrames(const Instrument *inst, int nsamps) {
    const int chans = inst->inputChannels() > 0 ? inst->inputChannels() : 1;
    if (nsamps < 0 || nsamps / chans > Sonovar::RTBUFSAMPS) return -1;
    return nsamps / chans;
}

int outOfRange(const Instrument *inst) {
    return die(inst->name(), "Internal Error: rtgetin: nsamps out of range!");
}

}  // namespace

int Instrument::rtsetinput(float start, Instrument *inst) {
    if (!inst) return -1;
    const char *name = inst->_instName;
    const BusSlot *slot = inst->_busSlot;
    const int inCount = slot ? slot->in_count : 0;
    const int auxinCount = slot ? slot->auxin_count : 0;
    if (inCount == 0 && auxinCount == 0)
        return die(name,
                   "This instrument requires input from either an in bus or an aux bus.\n"
                   "Change this with bus_config().");
    // An aux bus holds only the current block; there is nothing to skip into.
    if (auxinCount > 0 && start != 0.0f)
        return die(name, "Input start must be 0 when reading from an aux bus.");
    if (inCount == 0) return 0;
    switch (Sonovar::attachInput(start, inst->_inputState)) {
    case -1:
        return die(name, "No input source open for this instrument!");
    case -2:
        return die(name, "Input start must be 0 when reading from the real-time audio device.");
    case -3: {
        const char *path = Sonovar::getInputPath(inst->_inputState.fileIndex);
        sonovar_warn(name, "Attempt to read past end of input file '%s'\n", path ? path : "");
        break;
    }
    default:
        break;
    }
    inst->_inputAttached = 1;
    return 0;
}

int Instrument::rtgetin(float *inarr, Instrument *inst, int nsamps) {
    if (!inst) return -1;
    if (!inst->_inputBlock) return inst->rtgetin(inarr, nsamps);
    const int frames = requestedFrames(inst, nsamps);
    if (frames < 0) return outOfRange(inst);
    if (nsamps == 0) return 0;
    if (!inarr) return -1;
    const int n = frames * inst->_inputState.inputChannels;
    std::memcpy(inarr, inst->_inputBlock, sizeof(float) * n);
    for (int i = n; i < nsamps; ++i) inarr[i] = 0.0f;
    return nsamps;
}

int Instrument::rtgetin(float *inarr, int nsamps) {
    const int frames = requestedFrames(this, nsamps);
    if (frames < 0) return outOfRange(this);
    if (nsamps == 0) return 0;
    if (!inarr) return -1;
    const int chans = _inputState.inputChannels;
    const BusSlot *slot = _busSlot;
    const int index = _inputState.fileIndex;
    InputFile *file =
        index >= 0 && index < Sonovar::max_input_fds ? &Sonovar::inputFileTable[index] : nullptr;
    int filled = 0;
    if (chans > 0 && file && file->inUse() && file->_fileType != InputFile::InputFromAudioDevice) {
        _inputState.readPosition += file->readSamps(_inputState.readPosition, inarr, chans, frames,
                                                    slot ? slot->in : nullptr, slot ? slot->in_count : 0);
        filled = frames * chans;
    } else if (chans > 0 && slot && index != kHostBufferInput) {
        // Aux buses, or the in buses of the audio input.
        if (slot->auxin_count > 0)
            readBuses(inarr, chans, Sonovar::aux_buffer, slot->auxin, slot->auxin_count, _outputOffset,
                      frames);
        else
            readBuses(inarr, chans, Sonovar::audioin_buffer, slot->in, slot->in_count, _outputOffset, frames);
        filled = frames * chans;
    }
    // A note without input buses hears silence; so does the partial frame
    // of a request that is not a whole number of frames.
    for (int i = filled; i < nsamps; ++i) inarr[i] = 0.0f;
    return nsamps;
}

int Instrument::rtinrepos(Instrument *inst, int frames, int whence) {
    if (!inst) return -1;
    const int index = inst->_inputState.fileIndex;
    InputFile *file =
        index >= 0 && index < Sonovar::max_input_fds ? &Sonovar::inputFileTable[index] : nullptr;
    if (!file || !file->inUse() || file->_fileType == InputFile::InputFromAudioDevice) {
        sonovar_warn("rtinrepos", "request to reposition input, but input is not a file.");
        return -1;
    }
    const int64_t bytes = (int64_t) frames * inst->_inputState.inputChannels * file->bytesPerSample();
    FRAMETYPE &position = inst->_inputState.readPosition;
    switch (whence) {
    case SEEK_SET:
        if (bytes < 0) {
            sonovar_warn("rtinrepos", "Can't move input to frame %d, before the start of the file.", frames);
            return -1;
        }
        position = file->_dataLocation + bytes;
        break;
    case SEEK_CUR:
        // A move back past the first frame stops there.
        position += bytes;
        if (position < file->_dataLocation) position = file->_dataLocation;
        break;
    case SEEK_END:
        sonovar_warn("rtinrepos", "SEEK_END unimplemented\n");
        break;
    default:
        sonovar_warn("rtinrepos", "invalid <whence>\n");
        break;
    }
    return 0;
}
