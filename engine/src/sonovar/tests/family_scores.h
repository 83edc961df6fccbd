// One score per instrument family that calls each of the family's
// instruments, together covering every instrument of the table, with the
// input file and the linear-prediction analysis they read: shared by the
// tests that render every instrument (pinned to the bit, and at the block
// sizes and rates at the ends of what the engine takes).
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sonovar_test {
namespace families {

// The rate the input and the analysis are made for.
constexpr int kRate = 44100;

// ---- the inputs ------------------------------------------------------------

inline void putLE(FILE *f, uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) std::fputc(static_cast<int>((v >> (8 * b)) & 0xff), f);
}

// 4 s of 16-bit stereo: on the left a 220 Hz tone with noise under a 2 Hz
// swell, on the right a three-note chord; every sample from a formula and a
// fixed generator, so the file is the same on every machine.
inline bool writeInput(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t frames = 4 * kRate, bytes = frames * 4;
    std::fputs("RIFF", f);
    putLE(f, 36 + bytes, 4);
    std::fputs("WAVEfmt ", f);
    putLE(f, 16, 4);
    putLE(f, 1, 2);  // integer samples
    putLE(f, 2, 2);
    putLE(f, kRate, 4);
    putLE(f, kRate * 4, 4);
    putLE(f, 4, 2);
    putLE(f, 16, 2);
    std::fputs("data", f);
    putLE(f, bytes, 4);
    uint32_t seed = 12345;
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<int16_t>(seed >> 16) / 32768.0;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 2 * t);
        const double left = swell * (6000 * std::sin(2 * M_PI * 220 * t) + 3000 * noise);
        const double right = 2500 * (std::sin(2 * M_PI * 277.2 * t) + std::sin(2 * M_PI * 329.6 * t) +
                                     std::sin(2 * M_PI * 1100 * t));
        putLE(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(left))), 2);
        putLE(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(right))), 2);
    }
    return std::fclose(f) == 0;
}

inline void putBE(FILE *f, float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    for (int s = 24; s >= 0; s -= 8) std::fputc(static_cast<int>((u >> s) & 0xff), f);
}

// A linear-prediction analysis of 100 frames with four poles: two
// resonances (500 and 1500 Hz, radius 0.97) whose filter is the product of
// their two-pole sections, a pitch gliding about 150 Hz, every fourth frame
// unvoiced. Coefficients are stored oldest output first.
inline bool writeAnalysis(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const double r = 0.97, w1 = 2 * M_PI * 500 / kRate, w2 = 2 * M_PI * 1500 / kRate;
    // (1 + a1 z^-1 + a2 z^-2)(1 + b1 z^-1 + b2 z^-2)
    const double a1 = -2 * r * std::cos(w1), a2 = r * r, b1 = -2 * r * std::cos(w2), b2 = r * r;
    const double d[5] = {1, a1 + b1, a2 + b2 + a1 * b1, a1 * b2 + a2 * b1, a2 * b2};
    for (int k = 0; k < 100; ++k) {
        putBE(f, 0.05f);
        putBE(f, 1.0f);
        putBE(f, k % 4 == 3 ? 0.5f : 0.0f);
        putBE(f, static_cast<float>(150 + 20 * std::sin(k * 0.1)));
        for (int c = 4; c >= 1; --c) putBE(f, static_cast<float>(-d[c]));
    }
    return std::fclose(f) == 0;
}

// ---- the families ----------------------------------------------------------

// A family's score. In the text, $IN stands for the input file (every note
// reading it hears both its channels, whatever in bus it names), $LPC for
// the analysis file. An instrument that needs two outputs, or as many
// outputs as inputs, writes aux buses 10 and 11, and $MIXDOWN, a MIX note,
// brings those to the outputs there are, so that one score serves both
// channel counts.
struct Family {
    const char *name;
    const char *score;
    bool bangs;  // the score ends with MAXBANG
};

inline const Family kFamilies[] = {
    // The physical models, with the two host-signal instruments.
    {"stk", R"(
        ampenv = maketable("line", 1000, 0,0, 0.1,1, 0.8,1, 1,0)
        vib = maketable("wave", 1000, "sine")
        MMODALBAR(0, 1, 8000, 440, 0.5, 0.5, 1, 0.5)
        MBRASS(0.3, 1, 10000*ampenv, 220, 2*44100/220 + 3, 440, 1, 0.4, ampenv)
        MCLAR(0.6, 1, 2000*ampenv, 247, 0.2, 1, 0.5, 0.4, ampenv)
        MBLOWBOTL(0.9, 1, 20000*ampenv, 262, 0.2, 1, 0.4, ampenv)
        MBLOWHOLE(1.2, 1, 5000*ampenv, 294, 0.2, 1, 0.5, 0.3, 0.2, 0.4, ampenv)
        MSAXOFONY(1.5, 1, 5000*ampenv, 330, 0.2, 1, 0.5, 0.5, 0.2, 0.4, ampenv)
        MBOWED(1.8, 1, 10000*ampenv, 349, 4, 6, 0.01, 0.4, 0.2, 0.5, 0.5, vib)
        MBANDEDWG(2.1, 1, 2000*ampenv, 392, 0.5, 1, 1, 3, 0, 1, 0, 0.4)
        MMESH2D(2.4, 1, 30000*ampenv, 12, 12, 0.3, 0.6, 0.8, 1, 0.4)
        MSHAKERS(2.7, 1, 20000*ampenv, 1, 0.5, 0.5, 0.5, 0, 0.4)
        MSITAR(3.0, 1, 4000*ampenv, 440, 1, 0.4)
        MAXMESSAGE(3.5, 1, 2, 3)
        MAXBANG(4.5)
    )",
     true},
    {"std oscillators", R"(
        ampenv = maketable("line", 1000, 0,0, 1,1, 9,1, 10,0)
        sine = maketable("wave", 1000, 1)
        guide = maketable("line", 1000, 0,1, 1,0)
        WAVETABLE(0, 1, 3000 * ampenv, 330, 0.5, sine)
        AMINST(0.5, 1, 3000 * ampenv, 440, 60, 0.3, 0.8, sine, sine)
        FMINST(1.0, 1, 3000 * ampenv, 262, 367, 0, 4, 0.7, sine, guide)
        NOISE(1.5, 0.5, 2000 * ampenv, 0.2)
        makegen(2, 10, 1024, 1, 0.3, 0.1)
        makegen(-3, 2, 4, 262, 330, 392, 523)
        makegen(-4, 2, 4, -60, -63, -66, -60)
        SCULPT(2.0, 0.25, 3000, 4, 0.5)
        WAVESHAPE(3.0, 1, 8.00, 0, 1, 3000, 0.5, sine, maketable("cheby", 1024, 1, 0.5, 0.3), guide)
    )",
     false},
    // The shared plucked string and its two relatives.
    {"std strings", R"(
        makegen(1, 24, 1000, 0,0, 0.05,1, 0.8,1, 1,0)
        makegen(2, 10, 1000, 1)
        makegen(3, 24, 1000, 0,0, 0.3,1, 1,1)
        makegen(4, 24, 1000, 0,0, 1,1)
        START(0, 0.6, 8.00, 1, 0.1, 2000, 1, 0.5)
        FRET(0.3, 0.5, 8.02, 1, 0.1, 0.5)
        BEND(0.6, 0.5, 8.02, 8.07, 4, 1, 0.1, 0, 0.5)
        START1(1.0, 0.6, 7.09, 1, 0.1, 2, 1, 7.00, 1, 0.2, 200, 1, 0.3)
        FRET1(1.3, 0.5, 7.11, 1, 0.1, 2, 1, 7.00, 1, 0.2, 200, 0.3)
        BEND1(1.6, 0.5, 7.11, 8.04, 4, 1, 0.1, 2, 1, 7.00, 1, 0.2, 200, 0, 0.3)
        VSTART1(2.0, 0.6, 8.04, 1, 0.1, 2, 1, 7.00, 1, 0.2, 200, 1, 5, 7, 3, 1, 0, 0.7)
        VFRET1(2.3, 0.5, 8.05, 1, 0.1, 2, 1, 7.00, 1, 0.2, 200, 5, 7, 3, 0, 0.7)
        STRUM2(3.0, 0.8, 2000, 8.07, 1, 1, 0.5)
        STRUMFB(3.8, 0.8, 2000, 7.07, 7.00, 1, 1, 0.1, 2, 0.05, 1, 0.2, 0.5)
    )",
     false},
    {"std winds", R"(
        makegen(1, 24, 1000, 0, 1, 1, 1)
        makegen(2, 25, 1000, 1)
        makegen(3, 10, 1000, 1)
        makegen(4, 10, 1000, 1)
        CLAR(0, 1, 0.2, 70, 35, 3000, 0.5, 0.5)
        SFLUTE(1.0, 0.8, 0.1, 60, 30, 3000, 0.3)
        LSFLUTE(1.9, 0.8, 0.1, 66, 33, 3000, 0.5)
        BSFLUTE(2.8, 0.8, 0.1, 60, 70, 30, 35, 3000, 0.7)
        VSFLUTE(3.7, 1, 0.1, 60, 63, 30, 32, 3000, 4, 6, 4, 6, 0.5)
    )",
     false},
    // The input processors, the mixer, the ring modulator and the resonator
    // bank.
    {"std processors", R"(
        rtinput("$IN")
        sine = maketable("wave", 1000, 1)
        bus_config("DEL1", "in 0", "aux 10-11 out")
        bus_config("MULTICOMB", "in 0", "aux 10-11 out")
        bus_config("PANECHO", "in 0", "aux 10-11 out")
        bus_config("STEREO", "in 0", "aux 12-13 out")
        bus_config("HOLO", "aux 12-13 in", "aux 10-11 out")
        $MIXDOWN
        setup(440, 20, 1, 880, 40, 0.5)
        COMBIT(0, 0, 0.4, 0.1, 220, 0.5, 0, 0.5)
        DEL1(0.4, 0, 0.4, 0.3, 0.1, 0.3, 1)
        DELAY(0.8, 0, 0.4, 0.3, 0.1, 0.5, 0.3, 1, 0.5)
        FIR(1.2, 0, 0.4, 0.5, 4, 0, 0.25, 0.25, 0.25, 0.25)
        STEREO(1.6, 0, 0.4, 0.3, 0.2, 0.8)
        HOLO(1.6, 0, 0.4, 0.3, 1)
        LOOP(2.0, 0, 0.4, 0.3, 0.07, 4410, 4410, 0, 0.5)
        INPUTSIG(2.3, 0, 0.4, 0.2, 0, 0.5)
        PULSE(2.6, 0.4, 3000, 220, 0.5)
        IINOISE(2.9, 0.4, 1000, 0.5)
        BUZZ(3.0, 0.3, 2000, 330, 0.5)
        MULTICOMB(3.2, 0, 0.3, 0.1, 200, 300, 0.4, 0)
        PANECHO(3.5, 0, 0.3, 0.3, 0.2, 0.3, 0.5, 0.4, 0)
        AM(4.3, 0, 0.5, 0.5, 60, 1, 0.5, sine)
    )",
     false},
    // The input transformers.
    {"std transformers", R"(
        rtinput("$IN")
        makegen(-5, 24, 1000, 0, 0, 1, 0.5)
        makegen(-6, 24, 1000, 0, 0.05, 1, -0.05)
        TRANS(0, 0, 0.7, 0.5, 0.07, 0, 0.5)
        TRANS3(0.8, 0, 0.7, 0.5, -0.05, 1, 0.5)
        TRANSBEND(1.6, 0, 0.7, 0.5, 5, 0, 0.3)
        MOCKBEND(2.4, 0, 0.7, 0.5, 6, 1, 0.7)
        REVMIX(3.2, 1, 0.7, 0.5, 0, 0.5)
        SCRUB(4.0, 0.5, 0.9, 0.5, 1.5, 4, 20, 1, 0.5)
    )",
     false},
    // A source placed in a room and one moving through it.
    {"std room", R"(
        rtinput("$IN")
        space(20, 15, -20, -15, 12, 3, 1)
        path(0, 10, 45, 1, 10, 225)
        bus_config("MOVE", "in 0", "aux 10-11 out")
        bus_config("PLACE", "in 0", "aux 10-11 out")
        $MIXDOWN
        MOVE(0, 0, 1.5, 0.5, 0.5, 0.3, 0)
        PLACE(2.2, 0, 1, 0.5, 8, -60, 1, 0.3, 1)
    )",
     false},
    {"std granular", R"(
        rtinput("$IN")
        makegen(2, 10, 1024, 1, 0.5, 0.3)
        makegen(3, 25, 1000, 1)
        SGRANR(0, 2, 4000, 0.004, 0, 0.5, 1, 1, 0.002, 0.003, 0.004, 1, 0, 0.5, 1, 1, 8.00, 8.07, 9.00, 2, 0, 1)
        STGRANR(2.2, 0, 2, 1, 0.004, 0, 0.5, 1, 1, 0.002, 0.003, 0.004, 1, 0, 0.5, 1, 1, -0.05, 0, 0.07, 2, 0, 7)
    )",
     false},
    // Resynthesis: the phase vocoder and linear prediction, one output each.
    {"pvoc lpc", R"(
        rtinput("$IN")
        bus_config("PVOC", "in 0", "out 0")
        bus_config("LPCPLAY", "out 0")
        bus_config("LPCIN", "in 0", "out 0")
        PVOC(0, 0, 1.5, 0.5, 0, 1024, 1024, 256, 256)
        PVOC(1.5, 0, 1, 0.5, 0, 1024, 1024, 256, 256, 1.5, 12)
        dataset("$LPC", 4)
        lpcstuff(0.1, 0.2, 0, 0.01, 0.05)
        LPCPLAY(2.5, 1, 1000, 0.07, 0, 99)
        LPCIN(3.6, 0, 1, 40, 0, 99)
    )",
     false},
    // The filters of the signal-processing set.
    {"qz filters", R"(
        rtinput("$IN")
        ellset(1000, 2000, 800, 1, 60)
        impulse = maketable("line", "nonorm", 4410, 0,1, 1,0)
        response = maketable("line", "nonorm", 1000, 0,1, 0.2,1, 0.25,0, 1,0)
        bus_config("DCBLOCK", "in 0", "aux 10-11 out")
        bus_config("MULTEQ", "in 0", "aux 10-11 out")
        $MIXDOWN
        BUTTER(0, 0, 0.5, 1, "lowpass", 4, 0, 0, 0.5, 0, 800)
        EQ(0.4, 0, 0.5, 1, "peaknotch", 0, 0.5, 0, 1000, 2, 6)
        FILTERBANK(0.8, 0, 0.5, 0.1, 0.1, 0, 0.5, 220, 0.01, 0.5, 440, 0.01, 0.5, 1100, 0.01, 0.5)
        FILTSWEEP(1.2, 0, 0.5, 0.3, 0.1, 3, 1, 0, 0.5, 0, 700, -0.1)
        DCBLOCK(1.6, 0, 0.4, 1)
        DECIMATE(2.0, 0, 0.4, 1, 1, 8, 5000, 0, 0.5)
        MOOGVCF(2.4, 0, 0.4, 1, 0, 0.5, 0, 1200, 0.6)
        ELL(2.8, 0, 0.4, 1, 0.1, 0, 0.5)
        JFIR(3.2, 0, 0.4, 1, 100, 0, 0.5, 0, response)
        CONVOLVE1(3.6, 0, 0.4, 1, impulse, 0, 0.1, 1, 0, 0.5, 0, 0.5)
        MULTEQ(4.1, 0, 0.4, 1, 0, "lowshelf", 200, 1, 3, 0, "peaknotch", 1000, 1, -6, 0, "highshelf", 4000, 1, 3, 0)
    )",
     false},
    {"qz dynamics", R"(
        rtinput("$IN")
        COMPLIMIT(0, 0, 1.2, 0, 0, 0.004, 0.05, -20, 4, 0.004, 128, 0, 0, 0, 0.5)
        FOLLOWER(1.2, 0, 1.2, 1, 1, 1, 0.5, 0.5)
        FOLLOWBUTTER(2.4, 0, 1.2, 1, 4, 1, 0, "lowpass", 200, 5000, 4, 0.5)
        FOLLOWGATE(3.6, 0, 1.2, 1, 2, 1, 0, 0.004, 0.05, 0.5, 0.1, 0)
    )",
     false},
    {"qz delays", R"(
        rtinput("$IN")
        env = maketable("window", 1000, "hanning")
        JDELAY(0, 0, 1.3, 0.5, 0.1, 0.6, 0.5, 2000, 0.5)
        JCHOR(1.6, 0, 1.3, 0.1, 0, 0.07, 8, 0.3, 1, 0, 0.05, 0.5, -1, 0.5, env)
        FLANGE(3.2, 0, 1.3, 1, 0.2, 0.004, 80, 0.5, 0.5, "IIR", 0, 0.5)
    )",
     false},
    // The reverberators and rooms.
    {"qz reverbs", R"(
        rtinput("$IN")
        roomset(40, 30, 0.3, 0.6, 0.8, 0.7, 0.8, 0.7, 1.5)
        timeset(0, -8, 10)
        timeset(1, 8, 4)
        bus_config("FREEVERB", "in 0", "aux 10-11 out")
        bus_config("REV", "in 0", "aux 10-11 out")
        bus_config("REVERBIT", "in 0", "aux 10-11 out")
        bus_config("ROOM", "in 0", "aux 10-11 out")
        bus_config("MROOM", "in 0", "aux 10-11 out")
        $MIXDOWN
        FREEVERB(0, 0, 0.5, 0.5, 0.7, 0.01, 0.5, 30, 20, 80, 100)
        REV(1.0, 0, 0.5, 0.5, 3, 1.5, 0.3, 0)
        REVERBIT(2.0, 0, 0.5, 0.5, 1.5, 0.3, 0.05, 4000)
        ROOM(3.0, 0, 0.5, 0.5)
        MROOM(3.8, 0, 0.5, 0.5, 10, 12, 1.5, 70, 0.3)
    )",
     false},
    {"qz spectral", R"(
        rtinput("$IN")
        makegen(3, 18, 1000, 0, 0, 0.5, -6, 1, -12)
        makegen(4, 18, 1000, 0, 0.05, 1, 0.5)
        makegen(5, 18, 1000, 0, 0.5, 1, 0.5)
        makegen(6, 18, 1000, 0, -12, 1, 0)
        makegen(7, 18, 1000, 0, 0.5, 1, 0.05)
        makegen(8, 18, 1000, 0, 0.3, 1, 0.3)
        makegen(10, 18, 100, 0, 0, 1, 1)
        eq = maketable("line", "nonorm", 16, 0, 0, 0.5, -6, 1, -12)
        SPECTEQ(0, 0, 0.8, 1, 0, 1024, 1024, 0, 4, 0, 0.5)
        SPECTACLE(1.0, 0, 0.8, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)
        TVSPECTACLE(2.0, 0, 0.8, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)
        SPECTACLE2(3.0, 0, 0.8, 1, 1, 0.5, 1024, 1024, 0, 4, eq,
                   maketable("line", "nonorm", 16, 0, 0.05, 1, 0.5), maketable("line", "nonorm", 16, 0, 0.5, 1, 0.5),
                   100, 0, 0, 0, 0, 0.8, 0, 0.5)
        SPECTEQ2(4.0, 0, 0.8, 1, 1024, 1024, 0, 4, eq, 100, 0, 0, 0, 0, 0.5)
    )",
     false},
    {"qz vocoders", R"(
        rtinput("$IN")
        sine = maketable("wave", 1024, "sine")
        flat = maketable("line", 100, 0,1, 1,1)
        centres = maketable("literal", "nonorm", "nointerp", 8, 200, 300, 450, 700, 1000, 1500, 2200, 3300)
        VOCODE2(0, 0, 1.4, 1, 8, 200, 1.5, 0, 0.1, 0.01, 0, 5000, 0, 1, 0.5)
        VOCODE3(1.6, 0, 1.4, 1, centres, centres, 0, 0, 0, 0, 10, 10, 0.01, 0, 0.5)
        VOCODESYNTH(3.2, 0, 1.4, 1, 8, 200, 1.5, 0, 0.1, 0.01, 0.5, 0.001, 0.001, 0.01, 0, 5000, 1, 0.5, sine, flat)
    )",
     false},
    // The synthesisers of the signal-processing set.
    {"qz synths", R"(
        sine = maketable("wave", 1000, "sine")
        env = maketable("window", 1000, "hanning")
        WIGGLE(0, 1, 3000, 220, 2, 1, 4, 0, sine, sine, -1.5, 3, 2000, 0.5)
        QZRAN(1.2, 1, 3000, 17, 1, 1, env, sine, 1.5, 2, 300, 2000, 10, 40, -20, 0, 0.9, 0.5, 0.3)
        GRANSYNTH(2.4, 1, 300, sine, env, 0, 0, 0.05, 0.1, 0.5, 1, 8, 0, 0.1, 1)
        MULTIWAVE(3.6, 1, 3000, sine, 220, 1, 0, 0.3, 440, 0.5, 0, 0.7, 660, 0.33, 0, 0.5)
    )",
     false},
    // Shaping and placing one signal.
    {"qz shapers", R"(
        rtinput("$IN")
        bus_config("PAN", "in 0", "aux 10-11 out")
        bus_config("SPLITTER", "in 0", "aux 10-11 out")
        $MIXDOWN
        t = maketable("cheby", 1001, 1, 0.5, 0.3, 0.2)
        DISTORT(0, 0, 1, 0.5, 1, 2, 3000, 0, 0.5)
        SHAPE(1.2, 0, 1, 0.5, 0.5, 2, 0, 0, 0.5, t)
        PAN(2.4, 0, 1, 1, 0, 0, 0.3)
        SPLITTER(3.6, 0, 1, 1, 0, 1, -0.5)
    )",
     false},
    // The oscillators and reverberator of the vector set; the p-field bus
    // curve drives a wavetable's amplitude.
    {"vqt", R"(
        rtinput("$IN")
        sine = maketable("wave", 1000, 1)
        up = maketable("wave3", 1000, 0.5, 1, 0)
        down = maketable("wave3", 1000, 0.5, -1, 0)
        sweep = maketable("line", "nonorm", 1000, 0,0, 1,1)
        w2 = maketable("wave", 1000, 1, 0.5)
        w3 = maketable("wave", 1000, 0, 1, 0, 0.25)
        bus_config("GVERB", "in 0", "aux 10-11 out")
        $MIXDOWN
        HALFWAVE(0, 1, 220, 3000, up, down, 0.3, 0.5)
        SYNC(1.0, 1, 220, 3000, 506, sine, 0.5)
        VWAVE(2.0, 1, 262, 3000, sweep, 0.5, sine, w2, w3)
        GVERB(3.0, 0, 0.5, 0.5, 30, 1, 0.3, 0.7, -10, -12, -8, 1, 0)
        amp = makeconnection("pfbus", 1, 0)
        PFSCHED(0, 5, 1, maketable("line", "nonorm", 1000, 0,0, 1,3000))
        WAVETABLE(4.0, 0.8, amp, 660, 0.5, sine)
    )",
     false},
};

inline std::string replaced(std::string text, const std::string &key, const std::string &value) {
    for (std::string::size_type at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// The family's score for an engine of `chans` output channels (1 or 2),
// reading the input `in` and the analysis `lpc`.
inline std::string scoreOf(const Family &family, int chans, const std::string &in, const std::string &lpc) {
    const std::string mixdown =
        chans == 1 ? "bus_config(\"MIX\", \"aux 10-11 in\", \"out 0\")  MIX(0, 0, 5, 1, 0, 0)"
                   : "bus_config(\"MIX\", \"aux 10-11 in\", \"out 0-1\")  MIX(0, 0, 5, 1, 0, 1)";
    return replaced(replaced(replaced(family.score, "$MIXDOWN", mixdown), "$IN", in), "$LPC", lpc);
}

// The input and the analysis in a fresh folder, removed with the object.
class FamilyFiles {
public:
    FamilyFiles() {
        char tmpl[] = "/tmp/sonovar_family_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        _dir = tmpl;
        in = _dir + "/in.wav";
        lpc = _dir + "/voice.lpc";
        _ok = writeInput(in) && writeAnalysis(lpc);
    }
    ~FamilyFiles() {
        if (_dir.empty()) return;
        std::remove(in.c_str());
        std::remove(lpc.c_str());
        rmdir(_dir.c_str());
    }
    FamilyFiles(const FamilyFiles &) = delete;
    FamilyFiles &operator=(const FamilyFiles &) = delete;
    bool ok() const { return _ok; }

    std::string in, lpc;

private:
    std::string _dir;
    bool _ok = false;
};

}  // namespace families
}  // namespace sonovar_test
