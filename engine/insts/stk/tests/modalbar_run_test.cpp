// The bar rendered a run of samples at a time gives, to the bit, what one
// tick per sample gives: every preset, strikes cut into runs of any length,
// retuning between runs, and per-sample ticks after runs (the state is
// written back).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ModalBar.h"
#include "Toolkit.h"

namespace {

uint64_t bits(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

struct Bar {
    ModalBar model;
    Bar(int preset, double hardness, double position, double frequency) {
        model.setPreset(preset);
        model.setStickHardness(hardness);
        model.setStrikePosition(position);
        model.noteOn(frequency, hardness);
    }
};

// A strike shaped like the instrument's: a rising then falling noisy burst.
std::vector<float> excitation() {
    std::vector<float> e(256);
    uint32_t r = 12345;
    for (int i = 0; i < 256; ++i) {
        r = r * 1664525u + 1013904223u;
        const float noise = static_cast<float>(r >> 8) / 16777216.0f * 2.0f - 1.0f;
        e[i] = noise * (i < 25 ? i / 25.0f : (256 - i) / 231.0f);
    }
    return e;
}

TEST(ModalBarRun, RunsMatchSingleTicksToTheBit) {
    Toolkit::setSampleRate(44100.0);
    const std::vector<float> strike = excitation();
    // Run lengths that cut the strike and the ringing at uneven places.
    const int runs[] = {1, 3, 7, 64, 100, 81, 256, 512, 1, 2000};
    for (int preset = 0; preset < 9; ++preset) {
        for (double amplitude : {1.0, 0.37, -0.5}) {
            Bar single(preset, 0.1 + 0.1 * preset, 0.2 + 0.07 * preset, 98.0 + 61.0 * preset);
            Bar run(preset, 0.1 + 0.1 * preset, 0.2 + 0.07 * preset, 98.0 + 61.0 * preset);
            int frame = 0;
            std::vector<double> out;
            for (int r = 0; r < static_cast<int>(sizeof runs / sizeof runs[0]); ++r) {
                int n = runs[r];
                if (r == 8) {  // retuned between runs, as a control update does
                    single.model.setFrequency(211.5 + preset);
                    run.model.setFrequency(211.5 + preset);
                }
                out.assign(n, 0.0);
                const bool struck = frame < 256;
                if (struck && frame + n > 256) n = 256 - frame;
                run.model.tick(amplitude, struck ? strike.data() + frame : nullptr, out.data(), n);
                for (int i = 0; i < n; ++i, ++frame) {
                    const double x = frame < 256 ? static_cast<double>(strike[frame]) : 0.0;
                    ASSERT_EQ(bits(single.model.tick(amplitude, x)), bits(out[i]))
                        << "preset " << preset << " amplitude " << amplitude << " frame " << frame;
                }
                ASSERT_EQ(bits(single.model.lastOut()), bits(run.model.lastOut()));
            }
            ASSERT_GT(frame, 3000);
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ(bits(single.model.tick(amplitude, 0.0)), bits(run.model.tick(amplitude, 0.0)));
        }
    }
}

}  // namespace
