// The converter family. Each stream kind reads and writes one sample in the
// engine's 16-bit scale: normalized floats are taken times 32767 and
// written times 2^-15, 16-bit integers are the scale itself (written with
// their low 16 bits kept, so values outside wrap), normalized 32-bit
// integers are taken times 2^-16 and written times 65536. Big-endian
// samples are byte-swapped on the way in and out; loads and stores go
// through memcpy so that no buffer needs any alignment.
#include "audio_convert.h"

#include <cstring>

#include "AudioDevice.h"

namespace {

enum Layout { I, N };

// The shifts are done in int after promotion, and the cast keeps the low 16 bits: 0x1234 becomes
// 0x3412.
inline uint16_t swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

template <bool BE>
struct Float {
    typedef float Sample;
    // The bytes are read as an integer first, so that the swap acts on the bit pattern before it
    // is reinterpreted as a float.
    static float load(const void *p) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        if (BE) u = swap32(u);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    static void store(void *p, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        if (BE) u = swap32(u);
        std::memcpy(p, &u, 4);
    }
};

template <bool BE, bool Norm>
struct FloatKind : Float<BE> {
    static constexpr int bytes = 4;
    // For example, a normalized 0.5 reads as 16383.5, and a put of 16384 writes 0.5.
    static float get(const void *p) { return Norm ? Float<BE>::load(p) * 32767.0f : Float<BE>::load(p); }
    static void put(void *p, float v) { Float<BE>::store(p, Norm ? v * (1.0f / 32768.0f) : v); }
};

template <bool BE>
struct Int16Kind {
    static constexpr int bytes = 2;
    static float get(const void *p) {
        uint16_t u;
        std::memcpy(&u, p, 2);
        if (BE) u = swap16(u);
        // The int16_t cast restores the sign: 0xFFFF reads as -1.0.
        return float(int16_t(u));
    }
    static void put(void *p, float v) {
        // Truncates toward zero, then keeps the low 16 bits: 40000.7 becomes 40000, stored as
        // 0x9C40, which reads back as -25536.
        uint16_t u = uint16_t(uint32_t(audio_float_to_int32(v)));
        if (BE) u = swap16(u);
        std::memcpy(p, &u, 2);
    }
};

template <bool BE>
struct Int32NormKind {
    static constexpr int bytes = 4;
    static float get(const void *p) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        if (BE) u = swap32(u);
        // For example, 0x7FFF0000 (2147418112) reads as 32767.
        return float(int32_t(u)) * (1.0f / 65536.0f);
    }
    static void put(void *p, float v) {
        // 32767 is stored as 2147418112; 32768 and above reach 2^31 and saturate to INT32_MAX.
        uint32_t u = uint32_t(audio_float_to_int32(v * 65536.0f));
        if (BE) u = swap32(u);
        std::memcpy(p, &u, 4);
    }
};

// The address of sample (f, c) of a stream.
template <Layout L, int Bytes>
inline unsigned char *at(void *stream, int chans, int f, int c) {
    // For example, frame 2, channel 1 of a 2-channel stream with 4-byte samples lies at byte
    // (2*2+1)*4 = 20; size_t keeps the product from overflowing int.
    if (L == I) return static_cast<unsigned char *>(stream) + (size_t(f) * chans + c) * Bytes;
    // Here chans is not used: each channel pointer addresses its own buffer.
    return static_cast<unsigned char **>(stream)[c] + size_t(f) * Bytes;
}

template <Layout LI, class KI, Layout LO, class KO>
void convert(void *in, void *out, int inChans, int outChans, int frames) {
    // Input channels beyond the output's count are dropped; output channels beyond the input's
    // count are zero-filled by the second loop.
    const int common = inChans < outChans ? inChans : outChans;
    // The loops run channel by channel, so each buffer of a non-interleaved stream is walked in
    // order.
    for (int c = 0; c < common; ++c)
        for (int f = 0; f < frames; ++f)
            KO::put(at<LO, KO::bytes>(out, outChans, f, c), KI::get(at<LI, KI::bytes>(in, inChans, f, c)));
    for (int c = common; c < outChans; ++c)
        for (int f = 0; f < frames; ++f) std::memset(at<LO, KO::bytes>(out, outChans, f, c), 0, KO::bytes);
}

// Floats to interleaved 24-bit samples: the value times 256, its low three
// bytes in the given order.
template <Layout LI, bool BE>
void write24(void *in, void *out, int inChans, int outChans, int frames) {
    // The output is always one interleaved buffer of three bytes per sample, whatever LI is; BE
    // only orders the bytes.
    unsigned char *o = static_cast<unsigned char *>(out);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < outChans; ++c, o += 3) {
            // The input is always read as little-endian float; output channels that have no input
            // channel get 0.
            const float x = c < inChans ? Float<false>::load(at<LI, 4>(in, inChans, f, c)) : 0.0f;
            // For example, 1.5 times 256 is 384, giving bytes 0x80 0x01 0x00. -1.0 gives -256,
            // which is 0xFFFFFF00, so its low three bytes 0x00 0xFF 0xFF keep the sign in 24 bits.
            const uint32_t v = uint32_t(audio_float_to_int32(x * 256.0f));
            const unsigned char b0 = v & 0xff, b1 = (v >> 8) & 0xff, b2 = (v >> 16) & 0xff;
            if (BE) {
                o[0] = b2, o[1] = b1, o[2] = b0;
            } else {
                o[0] = b0, o[1] = b1, o[2] = b2;
            }
        }
}

// These are the stream kinds used by the table: plain and normalized floats in either byte order,
// 16-bit integers and normalized 32-bit integers.
typedef FloatKind<false, false> FL;
typedef FloatKind<false, true> FLn;
typedef FloatKind<true, false> FB;
typedef FloatKind<true, true> FBn;
typedef Int16Kind<false> SL;
typedef Int16Kind<true> SB;
typedef Int32NormKind<false> WL;
typedef Int32NormKind<true> WB;

// Entry 0 is null, so a member number indexes the table directly. The order fixes the numbers that
// audio_choose_converters hands out, so inserting or moving an entry renumbers every member after
// it.
const AudioConverter kMembers[kAudioConverterMembers + 1] = {
    nullptr,
    convert<I, FL, I, FL>,   // 1
    convert<I, FLn, I, FL>,  // 2
    convert<I, FL, I, FLn>,  // 3
    convert<I, FB, I, FL>,   // 4
    convert<I, FL, I, FB>,   // 5
    convert<I, FBn, I, FL>,  // 6
    convert<I, FL, I, FBn>,  // 7
    write24<I, false>,       // 8
    write24<I, true>,        // 9
    convert<I, SL, I, FL>,   // 10
    convert<I, FL, I, SL>,   // 11
    convert<I, SB, I, FL>,   // 12
    convert<I, FL, I, SB>,   // 13
    convert<N, FL, I, FL>,   // 14
    convert<I, FL, N, FL>,   // 15
    convert<N, FLn, I, FL>,  // 16
    convert<I, FL, N, FLn>,  // 17
    convert<N, FB, I, FL>,   // 18
    convert<I, FL, N, FB>,   // 19
    convert<N, FBn, I, FL>,  // 20
    convert<I, FL, N, FBn>,  // 21
    convert<N, SL, I, FL>,   // 22
    convert<I, FL, N, SL>,   // 23
    convert<N, SB, I, FL>,   // 24
    convert<I, FL, N, SB>,   // 25
    convert<I, FLn, N, FL>,  // 26
    convert<N, FL, I, FLn>,  // 27
    convert<I, FB, N, FL>,   // 28
    convert<N, FL, I, FB>,   // 29
    convert<I, FBn, N, FL>,  // 30
    convert<N, FL, I, FBn>,  // 31
    write24<N, true>,        // 32
    write24<N, false>,       // 33
    convert<I, SL, N, FL>,   // 34
    convert<N, FL, I, SL>,   // 35
    convert<I, SB, N, FL>,   // 36
    convert<N, FL, I, SB>,   // 37
    convert<N, FL, N, FL>,   // 38
    convert<N, FLn, N, FL>,  // 39
    convert<N, FL, N, FLn>,  // 40
    convert<N, FB, N, FL>,   // 41
    convert<N, FL, N, FB>,   // 42
    convert<N, FBn, N, FL>,  // 43
    convert<N, FL, N, FBn>,  // 44
    convert<N, WL, N, FL>,   // 45
    convert<N, FL, N, WL>,   // 46
    convert<N, WB, N, FL>,   // 47
    convert<N, FL, N, WB>,   // 48
    convert<N, SL, N, FL>,   // 49
    convert<N, FL, N, SL>,   // 50
    convert<N, SB, N, FL>,   // 51
    convert<N, FL, N, SB>,   // 52
};

// Record and play members for a device layout and code, frames interleaved
// or not; 0 where there is none.
struct Pair {
    int record, play;
};

}  // namespace

AudioConverter audio_converter(int member) {
    // 0 and out-of-range numbers give null instead of reading past the table.
    return member >= 1 && member <= kAudioConverterMembers ? kMembers[member] : nullptr;
}

int audio_bytes_per_sample(int code) {
    switch (code) {
    case 1:
    case 10:
        return 2;
    case 4:
    case 5:
    case 11:
    case 12:
        return 4;
    case 8:
    case 16:
        return 3;
    default:
        return 0;
    }
}

int audio_choose_converters(int frameFormat, int frameChannels, int deviceFormat, int deviceChannels,
                            AudioConverter *record, AudioConverter *play) {
    *record = *play = nullptr;
    if (!AudioDevice::isFloatFormat(frameFormat)) return -1;
    const bool framesI = AudioDevice::isInterleaved(frameFormat);
    const bool deviceI = AudioDevice::isInterleaved(deviceFormat);
    // Only the code bits select the case; interleaving and normalization are read from their own
    // flags above.
    const int code = deviceFormat & AudioDevice::kFormatCodeMask;
    const bool devNorm = AudioDevice::isNormalized(deviceFormat);
    const bool frameNorm = AudioDevice::isNormalized(frameFormat);
    // Normalized frames have no converter to any float device; a normalized
    // device with plain frames takes the normalizing variant.
    const bool floatNone = frameNorm && !devNorm;
    const bool floatNorm = devNorm && !frameNorm;
    // A member of 0 means none, and audio_converter(0) is null, so any code with no case here
    // leaves both directions null.
    Pair p = {0, 0};
    if (deviceI) {
        switch (code) {
        case 1:
            // The record member turns device samples into frames and the play member turns frames
            // into device samples. For example, interleaved frames on an interleaved code-1 device
            // get 12 (SB to FL) and 13 (FL to SB).
            p = framesI ? Pair{12, 13} : Pair{36, 37};
            break;
        case 10:
            p = framesI ? Pair{10, 11} : Pair{34, 35};
            break;
        case 4:
            if (floatNone) break;
            if (floatNorm)
                p = framesI ? Pair{6, 7} : Pair{30, 31};
            else
                p = framesI ? Pair{4, 5} : Pair{28, 29};
            break;
        case 12:
            if (floatNone) break;
            if (floatNorm)
                p = framesI ? Pair{2, 3} : Pair{26, 27};
            else
                p = framesI ? Pair{1, 1} : Pair{15, 14};
            break;
        case 8:
            // Code 8 gets the big-endian 24-bit writers (9 and 32) and code 16 the little-endian
            // ones (8 and 33); neither has a record member, and a channel mismatch leaves both
            // null.
            if (frameChannels == deviceChannels) p = framesI ? Pair{0, 9} : Pair{0, 32};
            break;
        case 16:
            if (frameChannels == deviceChannels) p = framesI ? Pair{0, 8} : Pair{0, 33};
            break;
        default:
            break;
        }
    } else {
        switch (code) {
        case 1:
            p = framesI ? Pair{24, 25} : Pair{51, 52};
            break;
        case 10:
            p = framesI ? Pair{22, 23} : Pair{49, 50};
            break;
        case 4:
            if (floatNone) break;
            if (floatNorm)
                p = framesI ? Pair{20, 21} : Pair{43, 44};
            else
                p = framesI ? Pair{18, 19} : Pair{41, 42};
            break;
        case 12:
            if (floatNone) break;
            if (floatNorm)
                p = framesI ? Pair{16, 17} : Pair{39, 40};
            else
                p = framesI ? Pair{14, 15} : Pair{38, 38};
            break;
        case 5:
            // Codes 5 and 11 on a non-interleaved device are served only for non-interleaved
            // frames; interleaved frames get none.
            if (!framesI) p = Pair{47, 48};
            break;
        case 11:
            if (!framesI) p = Pair{45, 46};
            break;
        default:
            break;
        }
    }
    *record = audio_converter(p.record);
    *play = audio_converter(p.play);
    // The result is 0 even when both pointers stay null, so the caller must test each pointer.
    return 0;
}
