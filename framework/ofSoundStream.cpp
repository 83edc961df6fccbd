#include "ofSoundStream.h"

#include <RtAudio.h>

#include <algorithm>
#include <memory>

#include "ofBaseApp.h"
#include "ofLog.h"

ofw::BlockFifo::BlockFifo(int frames, int channels)
    : frames_(frames), channels_(channels), block_(static_cast<size_t>(frames) * channels) {
    fifo_.reserve(block_.size() * 2);
}

void ofw::BlockFifo::pull(float *out, unsigned nFrames, ofBaseSoundOutput *app) {
    size_t want = static_cast<size_t>(nFrames) * channels_;
    while (fifo_.size() - head_ < want) {
        // Move what is left to the front before appending, so the FIFO never
        // holds more than one device buffer plus one application block.
        fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<long>(head_));
        head_ = 0;
        std::fill(block_.begin(), block_.end(), 0.0f);
        if (app) app->audioRequested(block_.data(), frames_, channels_);
        fifo_.insert(fifo_.end(), block_.begin(), block_.end());
    }
    std::copy_n(fifo_.begin() + static_cast<long>(head_), want, out);
    head_ += want;
}

namespace {

struct Stream {
    std::unique_ptr<RtAudio> audio;
    std::unique_ptr<ofw::BlockFifo> fifo;
    ofBaseSoundOutput *output = nullptr;
    int channels = 0;
};
Stream stream;

int callback(void *out, void *in, unsigned int nFrames, double time, RtAudioStreamStatus status, void *user) {
    (void) in, (void) time, (void) status;
    auto *s = static_cast<Stream *>(user);
    s->fifo->pull(static_cast<float *>(out), nFrames, s->output);
    return 0;
}

// Tries to open the stream on api's default output; on failure the RtAudio
// object is dropped and the reason logged.
bool openOn(RtAudio::Api api, int channels, int sampleRate, int bufferSize, int nBuffers) {
    try {
        auto audio = std::make_unique<RtAudio>(api);
        audio->showWarnings(false);
        if (audio->getDeviceCount() == 0) return false;
        RtAudio::StreamParameters params;
        params.deviceId = audio->getDefaultOutputDevice();
        params.nChannels = static_cast<unsigned>(channels);
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        // A desktop mixer with only two 512-frame buffers queued underruns as soon
        // as the machine is busy; eight (93 ms at 44.1 kHz) keep it fed.
        options.numberOfBuffers = static_cast<unsigned>(std::max(nBuffers, 8));
        options.streamName = "sonovar";
        unsigned frames = static_cast<unsigned>(bufferSize);
        audio->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(sampleRate), &frames,
                          &callback, &stream, &options);
        stream.audio = std::move(audio);
        return true;
    } catch (const std::exception &e) {
        ofLog(OF_LOG_VERBOSE, std::string("ofSoundStream: ") + RtAudio::getApiName(api) + ": " + e.what());
        return false;
    }
}

}  // namespace

void ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseSoundOutput *output, int sampleRate,
                        int bufferSize, int nBuffers) {
    ofSoundStreamClose();
    if (nInputChannels != 0) ofLog(OF_LOG_WARNING, "ofSoundStream: input is not supported; ignored");
    stream.output = output;
    stream.channels = nOutputChannels;
    stream.fifo = std::make_unique<ofw::BlockFifo>(bufferSize, nOutputChannels);
    // PulseAudio first: it is the desktop's mixer, and a bare ALSA or JACK
    // probe tends to find no device or to grab one exclusively.
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::stable_partition(apis.begin(), apis.end(), [](RtAudio::Api a) { return a == RtAudio::LINUX_PULSE; });
    for (RtAudio::Api api : apis) {
        if (api == RtAudio::UNIX_JACK || api == RtAudio::RTAUDIO_DUMMY) continue;
        if (openOn(api, nOutputChannels, sampleRate, bufferSize, nBuffers)) {
            ofLog(OF_LOG_NOTICE, std::string("ofSoundStream: output on ") + RtAudio::getApiDisplayName(api));
            return;
        }
    }
    ofLog(OF_LOG_ERROR, "ofSoundStream: no audio output device; running silent");
}

void ofSoundStreamStart() {
    if (!stream.audio) return;
    try {
        stream.audio->startStream();
    } catch (const std::exception &e) {
        ofLog(OF_LOG_ERROR, std::string("ofSoundStream: cannot start: ") + e.what());
    }
}

void ofSoundStreamStop() {
    if (!stream.audio) return;
    try {
        if (stream.audio->isStreamRunning()) stream.audio->stopStream();
    } catch (const std::exception &e) {
        ofLog(OF_LOG_ERROR, std::string("ofSoundStream: cannot stop: ") + e.what());
    }
}

void ofSoundStreamClose() {
    if (!stream.audio) return;
    ofSoundStreamStop();
    try {
        if (stream.audio->isStreamOpen()) stream.audio->closeStream();
    } catch (const std::exception &e) {
        ofLog(OF_LOG_ERROR, std::string("ofSoundStream: cannot close: ") + e.what());
    }
    stream.audio.reset();
    stream.output = nullptr;
}
