// Sample-format conversion between the engine's float frames and a
// device's samples: the converter family, the choice of a converter for a
// pair of formats and the conversion buffers.
//
// Every converter takes (in, out, inChannels, outChannels, frames): channel
// c of frame f is converted for c below the smaller channel count, and the
// remaining output channels are written as silence. An interleaved stream
// is one buffer of whole frames; a non-interleaved one is an array of
// channel pointers. Converters allocate nothing and touch each sample once.
#pragma once

#include <cstdint>

typedef void (*AudioConverter)(void *in, void *out, int inChannels, int outChannels, int frames);

// The converter family by member number, 1 to 52; null for other numbers.
// Members 8, 9, 32 and 33 write 24-bit samples; the others are one
// template over the stream kinds.
AudioConverter audio_converter(int member);
constexpr int kAudioConverterMembers = 52;

// The converters for frames in `frameFormat` and a device in
// `deviceFormat` (format words). 0 with *record and *play set (either may
// be null when that direction has none); -1 when the frames are not floats.
// 24-bit writers are offered only when frame and device channels agree.
int audio_choose_converters(int frameFormat, int frameChannels, int deviceFormat, int deviceChannels,
                            AudioConverter *record, AudioConverter *play);

// Bytes per sample of a device sample format code; 0 for codes that no
// conversion buffer serves.
int audio_bytes_per_sample(int code);

// Float to integer without undefined conversions: NaN gives 0, values
// beyond 32 bits saturate, others truncate toward zero.
inline int32_t audio_float_to_int32(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}
