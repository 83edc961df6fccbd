// FREEVERB's delay lengths are sample counts, not times: at 48 kHz an
// impulse still first arrives 1,116 frames later on the left and 1,139 on
// the right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine_fixture.h"
#include "processor_fixture.h"

namespace {

TEST(Freeverb48k, CombLengthsDoNotFollowTheSampleRate) {
    if (!qztest::haveSox()) GTEST_SKIP() << "sox missing";
    sonovarmain();
    // The engine is set to 48 kHz, two channels and blocks of 512 frames, so both comb arrivals
    // below are measured at a rate other than 44.1 kHz.
    maxmsp_rtsetparams(48000, 2, 512, nullptr, nullptr);
    reset_print();
    char pattern[] = "/tmp/sonovar-qz-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern, raw = dir + "/click.raw", wav = dir + "/click.wav";
    {
        std::ofstream out(raw, std::ios::binary);
        const unsigned char click[2] = {0x10, 0x27};  // 10,000
        out.write(reinterpret_cast<const char *>(click), 2);
        const unsigned char zero[2] = {0, 0};
        // The file is 4,800 frames in all, 0.1 s at 48 kHz, with only the first frame non-zero.
        for (int i = 1; i < 4800; ++i) out.write(reinterpret_cast<const char *>(zero), 2);
    }
    // The -L flag reads the samples as little-endian, matching the byte order the click was
    // written in.
    ASSERT_EQ(0, qztest::runTool({"sox", "-t", "raw", "-r", "48000", "-e", "signed-integer", "-b", "16", "-c",
                                  "1", "-L", raw, wav}));
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + wav + "\")").c_str()));
    const sonovar_test::Stereo s =
        sonovar_test::playStereo("FREEVERB(0, 0, 0.05, 1, 1.0, 0, 0.05, 0, 0, 100, 100)", 8);
    // The directory is removed before any assertion can return early, so a failing check leaves
    // nothing behind.
    qztest::runTool({"rm", "-rf", dir});
    ASSERT_GT(s.left.size(), 512u + 2000u);
    auto first = [](const std::vector<double> &x) {
        // The first 512 frames are passed over, and arrivals are counted from frame 512.
        for (std::size_t i = 512; i < x.size(); ++i)
            if (x[i] != 0.0) return static_cast<long>(i - 512);
        return -1L;
    };
    EXPECT_EQ(1116, first(s.left));
    EXPECT_EQ(1139, first(s.right));
    // The expected level is 10,000 x 2 x 0.015 x 3 = 900.
    EXPECT_EQ(900, s.left[512 + 1116]);
}

}  // namespace
