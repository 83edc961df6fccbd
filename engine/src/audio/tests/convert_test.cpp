// The converter family against hand-worked byte patterns: every member is
// run over probes whose bytes were worked out by hand (IEEE floats from
// their bit layout, integers in two's complement) and the members are
// chosen for format words as the device model chooses them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AudioDevice.h"
#include "audio_convert.h"

namespace {

typedef std::vector<uint8_t> Bytes;

enum Kind { FL, FLn, FB, FBn, SL, SB, WL, WB, TL, TB };
enum Layout { I, N };

int sampleBytes(Kind k) { return k == SL || k == SB ? 2 : (k == TL || k == TB ? 3 : 4); }

// One sample of a kind: the engine value sent and the bytes it becomes;
// the bytes read and the engine value they give.
struct Probe {
    float sent;
    Bytes written;
    Bytes read;
    float got;
};

std::vector<Probe> probes(Kind k) {
    switch (k) {
    case FL:
        return {{1234.5f, {0x00, 0x50, 0x9A, 0x44}, {0x00, 0x50, 0x9A, 0x44}, 1234.5f},
                {-2.25f, {0x00, 0x00, 0x10, 0xC0}, {0x00, 0x00, 0x10, 0xC0}, -2.25f}};
    case FB:
        return {{1234.5f, {0x44, 0x9A, 0x50, 0x00}, {0x44, 0x9A, 0x50, 0x00}, 1234.5f},
                {-2.25f, {0xC0, 0x10, 0x00, 0x00}, {0xC0, 0x10, 0x00, 0x00}, -2.25f}};
    case FLn:  // 1.5 / 32768 = 4.57763671875e-5 is 0x38400000; 1.0 reads as 32767
        return {{1.5f, {0x00, 0x00, 0x40, 0x38}, {0x00, 0x00, 0x80, 0x3F}, 32767.0f}};
    case FBn:
        return {{1.5f, {0x38, 0x40, 0x00, 0x00}, {0x3F, 0x80, 0x00, 0x00}, 32767.0f}};
    case SL:  // 1234 = 0x04D2, -1234 = 0xFB2E, 40000 wraps to -25536 = 0x9C40
        return {{1234.9f, {0xD2, 0x04}, {0xD2, 0x04}, 1234.0f},
                {-1234.9f, {0x2E, 0xFB}, {0x2E, 0xFB}, -1234.0f},
                {40000.0f, {0x40, 0x9C}, {0x40, 0x9C}, -25536.0f}};
    case SB:
        return {{1234.9f, {0x04, 0xD2}, {0x04, 0xD2}, 1234.0f},
                {-1234.9f, {0xFB, 0x2E}, {0xFB, 0x2E}, -1234.0f},
                {40000.0f, {0x9C, 0x40}, {0x9C, 0x40}, -25536.0f}};
    case WL:  // 32767 x 65536 = 0x7FFF0000; -1 x 65536 = 0xFFFF0000
        return {{32767.0f, {0x00, 0x00, 0xFF, 0x7F}, {0x00, 0x00, 0xFF, 0x7F}, 32767.0f},
                {-1.0f, {0x00, 0x00, 0xFF, 0xFF}, {0x00, 0x00, 0xFF, 0xFF}, -1.0f}};
    case WB:
        return {{32767.0f, {0x7F, 0xFF, 0x00, 0x00}, {0x7F, 0xFF, 0x00, 0x00}, 32767.0f},
                {-1.0f, {0xFF, 0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0x00, 0x00}, -1.0f}};
    case TL:  // 1.5 x 256 = 384 = 0x000180; -384 = 0xFFFE80
        return {{1.5f, {0x80, 0x01, 0x00}, {}, 0}, {-1.5f, {0x80, 0xFE, 0xFF}, {}, 0}};
    case TB:
        return {{1.5f, {0x00, 0x01, 0x80}, {}, 0}, {-1.5f, {0xFF, 0xFE, 0x80}, {}, 0}};
    }
    return {};
}

// A stream of `chans` channels and `frames` frames in a layout, filled
// sample by sample.
struct Stream {
    Layout layout;
    int chans, frames, bytes;
    std::vector<Bytes> channels;  // non-interleaved
    Bytes whole;                  // interleaved
    std::vector<void *> pointers;

    Stream(Layout l, int c, int f, int b) : layout(l), chans(c), frames(f), bytes(b) {
        if (l == I) {
            whole.assign(size_t(c) * f * b, 0xAA);
        } else {
            channels.assign(c, Bytes(size_t(f) * b, 0xAA));
            for (Bytes &ch : channels) pointers.push_back(ch.data());
        }
    }
    void *data() { return layout == I ? (void *) whole.data() : (void *) pointers.data(); }
    uint8_t *at(int f, int c) {
        return layout == I ? &whole[(size_t(f) * chans + c) * bytes] : &channels[c][size_t(f) * bytes];
    }
};

float floatAt(Stream &s, int f, int c) {
    float v;
    std::memcpy(&v, s.at(f, c), 4);
    return v;
}

struct Member {
    int number;
    Layout inLayout;
    Kind in;
    Layout outLayout;
    Kind out;
};

const Member kMembers[] = {
    {1, I, FL, I, FL},   {2, I, FLn, I, FL},  {3, I, FL, I, FLn},  {4, I, FB, I, FL},   {5, I, FL, I, FB},
    {6, I, FBn, I, FL},  {7, I, FL, I, FBn},  {8, I, FL, I, TL},   {9, I, FL, I, TB},   {10, I, SL, I, FL},
    {11, I, FL, I, SL},  {12, I, SB, I, FL},  {13, I, FL, I, SB},  {14, N, FL, I, FL},  {15, I, FL, N, FL},
    {16, N, FLn, I, FL}, {17, I, FL, N, FLn}, {18, N, FB, I, FL},  {19, I, FL, N, FB},  {20, N, FBn, I, FL},
    {21, I, FL, N, FBn}, {22, N, SL, I, FL},  {23, I, FL, N, SL},  {24, N, SB, I, FL},  {25, I, FL, N, SB},
    {26, I, FLn, N, FL}, {27, N, FL, I, FLn}, {28, I, FB, N, FL},  {29, N, FL, I, FB},  {30, I, FBn, N, FL},
    {31, N, FL, I, FBn}, {32, N, FL, I, TB},  {33, N, FL, I, TL},  {34, I, SL, N, FL},  {35, N, FL, I, SL},
    {36, I, SB, N, FL},  {37, N, FL, I, SB},  {38, N, FL, N, FL},  {39, N, FLn, N, FL}, {40, N, FL, N, FLn},
    {41, N, FB, N, FL},  {42, N, FL, N, FB},  {43, N, FBn, N, FL}, {44, N, FL, N, FBn}, {45, N, WL, N, FL},
    {46, N, FL, N, WL},  {47, N, WB, N, FL},  {48, N, FL, N, WB},  {49, N, SL, N, FL},  {50, N, FL, N, SL},
    {51, N, SB, N, FL},  {52, N, FL, N, SB},
};

TEST(AudioConvert, EveryMemberGivesTheHandWorkedBytes) {
    ASSERT_EQ(sizeof kMembers / sizeof kMembers[0], size_t(kAudioConverterMembers));
    const int frames = 3, chans = 2;
    for (const Member &m : kMembers) {
        SCOPED_TRACE(m.number);
        AudioConverter fn = audio_converter(m.number);
        ASSERT_NE(fn, nullptr);
        Stream in(m.inLayout, chans, frames, sampleBytes(m.in));
        Stream out(m.outLayout, chans, frames, sampleBytes(m.out));
        // Writing towards the device when the engine's floats are the source
        // (member 1 and 38 copy floats both ways).
        const bool writing = m.in == FL && m.out != FL;
        const std::vector<Probe> p = probes(writing ? m.out : m.in);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < chans; ++c) {
                const Probe &q = p[(f + c) % p.size()];
                if (writing)
                    std::memcpy(in.at(f, c), &q.sent, 4);
                else
                    std::memcpy(in.at(f, c), q.read.data(), q.read.size());
            }
        fn(in.data(), out.data(), chans, chans, frames);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < chans; ++c) {
                const Probe &q = p[(f + c) % p.size()];
                if (writing)
                    EXPECT_EQ(Bytes(out.at(f, c), out.at(f, c) + q.written.size()), q.written)
                        << f << "," << c;
                else
                    EXPECT_EQ(floatAt(out, f, c), q.got) << f << "," << c;
            }
    }
}

TEST(AudioConvert, FewerInputChannelsPadWithSilenceAndExtraOnesAreDropped) {
    // Two frame channels to a one-channel 16-bit device: channel 1 dropped.
    float two[4] = {100.0f, 7.0f, -100.0f, 9.0f};
    int16_t one[2] = {1, 1};
    audio_converter(11)(two, one, 2, 1, 2);
    EXPECT_EQ(one[0], 100);
    EXPECT_EQ(one[1], -100);
    // One frame channel (per-channel buffers) to a two-channel device.
    float mono[2] = {5.0f, -5.0f};
    float *chans[1] = {mono};
    int16_t stereo[4] = {1, 1, 1, 1};
    audio_converter(35)(chans, stereo, 1, 2, 2);
    EXPECT_EQ(std::vector<int16_t>(stereo, stereo + 4), (std::vector<int16_t>{5, 0, -5, 0}));
}

TEST(AudioConvert, OutOfRangeFloatsConvertWithoutUndefinedBehaviour) {
    // Beyond 32 bits the value saturates first; NaN becomes 0.
    const float in[4] = {3.0e9f, -3.0e9f, std::nanf(""), 1.0e30f};
    int16_t out[4];
    audio_converter(11)(const_cast<float *>(in), out, 1, 1, 4);
    EXPECT_EQ(out[0], int16_t(0xFFFF));  // low 16 bits of 0x7FFFFFFF
    EXPECT_EQ(out[1], 0);                // low 16 bits of 0x80000000
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], int16_t(0xFFFF));
}

struct Choice {
    int frameFormat, frameChans, deviceFormat, deviceChans;
    int record, play;  // member numbers, 0 for none
};

TEST(AudioConvert, ConvertersAreChosenByLayoutCodeAndNormalization) {
    const int NI = AudioDevice::kNonInterleaved, IL = AudioDevice::kInterleaved,
              NORM = AudioDevice::kNormalized;
    const Choice cases[] = {
        {NI | 12, 2, IL | 10, 2, 34, 35},         // the engine's frames to a 16-bit WAVE file
        {IL | 12, 2, IL | 1, 2, 12, 13},          // interleaved frames, 16-bit big-endian
        {NI | 12, 2, IL | 12 | NORM, 2, 26, 27},  // normalized float file
        {NI | 12 | NORM, 2, IL | 12, 2, 0, 0},    // only the frames normalized: none
        {NI | 12, 2, IL | 8, 2, 0, 32},           // 24-bit big-endian: playback only
        {IL | 12, 2, IL | 16, 2, 0, 8},           // 24-bit little-endian
        {NI | 12, 1, IL | 8, 2, 0, 0},            // 24-bit with differing channels: none
        {IL | 12, 2, IL | 5, 2, 0, 0},            // interleaved 32-bit integers: none
        {NI | 12, 2, NI | 11, 2, 45, 46},         // per-channel 32-bit little-endian
        {NI | 12, 2, NI | 12, 2, 38, 38},         // plain copy
        {IL | 12, 2, NI | 4, 2, 18, 19},
    };
    for (const Choice &c : cases) {
        AudioConverter rec = nullptr, play = nullptr;
        ASSERT_EQ(
            audio_choose_converters(c.frameFormat, c.frameChans, c.deviceFormat, c.deviceChans, &rec, &play),
            0);
        EXPECT_EQ(rec, audio_converter(c.record)) << std::hex << c.deviceFormat;
        EXPECT_EQ(play, audio_converter(c.play)) << std::hex << c.deviceFormat;
    }
    AudioConverter rec, play;
    EXPECT_EQ(audio_choose_converters(NI | 1, 2, IL | 10, 2, &rec, &play), -1);
}

}  // namespace
