// PLACE on clicks written by sox: image-source delays, inverse-distance
// attenuation through the air filter, microphone patterns and ear filters,
// against values worked out by hand from the room's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Instrument.h"
#include "common.h"
#include "engine_fixture.h"
#include "sox_files.h"

Instrument *makePLACE();

using namespace sonovar_test;

namespace {

constexpr double kRate = 44100.0;
constexpr int kClick = 30000;

// The air absorption at d feet worked from its breakpoints: (feet,
// fraction) pairs spread over 0 to 95 units, 512 points covering 0 to 300 ft,
// raised to 1 - 0.42 (SR - 25,000) / 25,000.
double airAbsorption(double d) {
    const double pts[8][2] = {{0, 0.001}, {10, 0.1}, {25, 0.225}, {35, 0.28},
                              {50, 0.35}, {65, 0.4}, {85, 0.45},  {95, 0.475}};
    const double t = d * 511.0 / 300.0 * 95.0 / 512.0;
    double v = pts[7][1];
    for (int i = 0; i < 7; ++i)
        if (t >= pts[i][0] && t <= pts[i + 1][0])
            v = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * (t - pts[i][0]) / (pts[i + 1][0] - pts[i][0]);
    return std::pow(v, 1.0 - 0.42 * (kRate - 25000.0) / 25000.0);
}

class Place : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        startEngine();
        flush_sched();
        ASSERT_TRUE(dir.ok());
        std::vector<int16_t> click(2 * 44100, 0);
        click[0] = kClick;
        path = dir.wave("click.wav", click);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(0, parse("bus_config(\"PLACE\", \"in 0\", \"out 0-1\")"));
        ASSERT_EQ(0, parse(("rtinput(\"" + path + "\")").c_str()));
        parse("mikes_off()");
        parse("matrix(0)");
        reset_print();
    }
    void TearDown() override { Option::print(2); }
    SoxDir dir;
    std::string path;
};

double sum(const std::vector<double> &x, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i) s += x[i];
    return s;
}

TEST_F(Place, ImageSourcesArriveAtTheirPathDelays) {
    ASSERT_EQ(0, parse("space(20, 15, -20, -15, 12, 3, 1.5)"));
    const Stereo s = playStereo("PLACE(0, 0, 2, 1, 10, 0, 1, 0)", 10);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    // Receivers at x = -0.5 and 0.5, the source at (0, 10): direct 10.0125 ft,
    // front wall (0, 30), back wall (0, -50), right wall (30, 10) at 32.10 and
    // 31.15 ft, front-then-back (0, 90); 1,080 ft/s.
    struct Arrival {
        int frames;
        bool left, right;
    };
    const Arrival arrivals[] = {{409, true, true},   {1225, true, true}, {1272, false, true},
                                {1311, true, false}, {2042, true, true}, {3675, true, true}};
    for (const Arrival &a : arrivals) {
        const size_t at = 512 + a.frames;
        if (a.left) {
            EXPECT_NE(0.0, s.left[at]) << a.frames;
            EXPECT_EQ(0.0, s.left[at - 1]) << a.frames;
        }
        if (a.right) {
            EXPECT_NE(0.0, s.right[at]) << a.frames;
            EXPECT_EQ(0.0, s.right[at - 1]) << a.frames;
        }
    }
    EXPECT_EQ(0.0, s.left[512 + 408]);
}

TEST_F(Place, DirectSoundFallsWithDistance) {
    ASSERT_EQ(0, parse("space(20, 15, -20, -15, 12, 3, 1.5)"));
    const Stereo s = playStereo("PLACE(0, 0, 2, 1, 10, 0, 1, 0)", 4);
    ASSERT_FALSE(s.left.empty());
    const double d = std::sqrt(100.0 + 0.25);
    const double v = airAbsorption(d);
    EXPECT_NEAR(kClick * (1 - v) / d, s.left[512 + 409], 2.0);
    EXPECT_NEAR(kClick * (1 - v) / d, s.right[512 + 409], 2.0);
    // The whole direct response sums to x / d.
    EXPECT_NEAR(kClick / d, sum(s.left, 512 + 409, 512 + 1200), 4.0);
    EXPECT_NEAR(kClick / d, sum(s.right, 512 + 409, 512 + 1200), 4.0);
}

TEST_F(Place, NoteLastsInputPlusLongestPathPlusReverberation) {
    ASSERT_EQ(0, parse("space(20, 15, -20, -15, 12, 3, 1.5)"));
    Instrument *note = makePLACE();
    RefCounted::ref(note);
    double p[kMaxPFields] = {0, 0, 2, 1, 10, 0, 1, 0};
    // 2 s of input, 3,675 samples of the longest path, 1.5 s of reverberation.
    EXPECT_EQ(88200 + 3675 + 66150, note->init(p, 8)) << allMessages();
    note->unref();
}

TEST_F(Place, MicrophonePatternWeighsASourceAtTheLeft) {
    ASSERT_EQ(0, parse("space(20, 15, -20, -15, 12, 3, 1.5)"));
    parse("mikes(45, 0)");
    const Stereo omni = playStereo("PLACE(0, 0, 2, 1, 10, 270, 0, 0)", 4);
    flush_sched();
    parse("mikes(45, 0.5)");
    const Stereo half = playStereo("PLACE(0, 0, 2, 1, 10, 270, 0, 0)", 4);
    parse("mikes_off()");
    ASSERT_FALSE(omni.left.empty());
    ASSERT_FALSE(half.left.empty());
    const size_t at = 512 + 408;  // 10 ft
    ASSERT_GT(omni.left[at], 1000.0);
    // 0.5 cos(90 - 45 degrees) + 0.5 and 0.5 cos(270 - 45 degrees) + 0.5.
    EXPECT_NEAR(0.5 + 0.5 * std::cos(M_PI / 4), half.left[at] / omni.left[at], 0.003);
    EXPECT_NEAR(0.5 - 0.5 * std::cos(M_PI / 4), half.right[at] / omni.right[at], 0.003);
}

TEST_F(Place, EarsFilterTheDirectSoundAboutTheTrueDelay) {
    ASSERT_EQ(0, parse("space(50, 50, -50, -50, 12, 3, 1)"));
    Option::print(4);
    const Stereo s = playStereo("PLACE(0, 0, 2, 1, 5, 90, 0.5, 0)", 4);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    EXPECT_TRUE(said("PLACE:  Running in binaural mode.")) << allMessages();
    // Right ear faces the source (90 degrees): 4.75 ft; the left ear hears it
    // round the head, 4.75 + 0.25 (pi / 2 + 1) ft, from 270 degrees.
    const double near = 4.75, far = 4.75 + 0.25 * (M_PI / 2 + 1);
    double farRow = 0.0;
    for (int j = 0; j < kFirTaps; ++j) farRow += FIRDATA[18][j];
    struct Ear {
        const std::vector<double> &x;
        double d, rowSum;
    };
    const Ear ears[] = {{s.right, near, 1.59}, {s.left, far, farRow}};
    for (const Ear &e : ears) {
        const double centre = 512 + e.d / 1080.0 * kRate;
        const size_t from = static_cast<size_t>(centre) - 60, to = static_cast<size_t>(centre) + 60;
        const double total = sum(e.x, from, to);
        // Each 16-bit output sample may lose up to one count to quantisation.
        int heard = 0;
        for (size_t i = from; i < to; ++i) heard += e.x[i] != 0.0;
        EXPECT_NEAR(e.rowSum * kClick / e.d, total, 0.6 * heard + 2.0) << e.d;
        double moment = 0.0;
        for (size_t i = from; i < to; ++i) moment += e.x[i] * static_cast<double>(i);
        EXPECT_NEAR(centre, moment / total, 1.0) << e.d;
    }
}

TEST_F(Place, RefusalsLeaveTheEngineRendering) {
    struct Case {
        const char *score;
        const char *message;
    };
    parse("space(20, 15, -20, -15, 12, 3, 1)");
    const Case cases[] = {
        {"PLACE(0, 0, 1, 1, 10, 0, 1)", "*** FATAL ERROR [PLACE]:  Wrong number of args."},
        {"PLACE(0, 0, 1, 1, 30, 0, 1, 0)", "*** ERROR [PLACE]: Source location is outside room bounds!!"},
        {"PLACE(0, 0, 1, 1, 30, 0, 1, 0)", "*** FATAL ERROR [PLACE]:  roomtrig failed."},
        {"PLACE(0, 0, 1, 1, 30, 0, 1, 0)", "*** FATAL ERROR [PLACE]:  localInit failed."},
        {"PLACE(0, 0, 1, 1, 0.0005, 0, 0, 0)", "*** ERROR [PLACE]: Zero source distance not allowed!"},
        {"PLACE(0, 0, 1, 1, 10, 0, 1, 0, 1)",
         "*** FATAL ERROR [PLACE]:  You asked for channel 1 of a 1-channel input file."},
        {"PLACE(0, 0, 1, 1, 10, 0, 1, 0, -2)",
         "*** FATAL ERROR [PLACE]:  You asked for channel -2 of a 1-channel input file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << ": " << allMessages();
        pull(1);
    }
}

// An angle is reduced to a turn in one step, so a huge one sets up as fast
// as any; a distance or angle that is not a finite number is no place in the
// room, and a separation that is not one, or so wide that its paths could
// not be delayed, refuses the note too.
TEST_F(Place, HugeAnglesPlayAndLocationsOrSeparationsThatAreNotFiniteAreRefused) {
    parse("space(20, 15, -20, -15, 12, 3, 1)");
    ASSERT_EQ(0, parse("nan = (-1) ** 0.5 inf = 10 ** 400"));
    const char *const notFinite = "*** ERROR [PLACE]: Source location is not a finite number.";
    const char *const separation = "*** FATAL ERROR [PLACE]:  Separation must be a finite number.";
    const struct {
        int field;
        const char *value;
        const char *message;  // null: the note plays
    } cases[] = {
        {5, "1.0e30", nullptr},
        {5, "-1.0e30", nullptr},
        {5, "inf", notFinite},
        {5, "-inf", notFinite},
        {5, "nan", notFinite},
        {4, "inf", notFinite},
        {4, "nan", notFinite},
        {6, "nan", separation},
        {6, "inf", "*** FATAL ERROR [PLACE]:  Separation (p6) must be at most 1000 feet."},
        {6, "1.0e30", "*** FATAL ERROR [PLACE]:  Separation (p6) must be at most 1000 feet."},
        {6, "1000", nullptr},
    };
    for (const auto &c : cases) {
        std::vector<std::string> fields = {"0", "0", "0.1", "1", "10", "30", "1", "0"};
        fields[c.field] = c.value;
        std::string note = "PLACE(" + fields[0];
        for (size_t i = 1; i < fields.size(); ++i) note += ", " + fields[i];
        note += ")";
        reset_print();
        const Stereo s = playStereo(note, 4);
        ASSERT_EQ(4u * 512u, s.left.size()) << note;
        if (c.message) {
            EXPECT_TRUE(said(c.message)) << note << ": " << allMessages();
        } else {
            EXPECT_FALSE(said("ERROR")) << note << ": " << allMessages();
        }
        flush_sched();
    }
}

TEST_F(Place, CartesianFormReadsXAndY) {
    parse("space(20, 15, -20, -15, 12, 3, 1)");
    Option::print(4);
    // (-6, 8) is 10 ft away: the direct sound after 408 samples on the left
    // (its receiver 0.25 ft nearer), cartesian and in ear mode.
    const Stereo s = playStereo("PLACE(0, 0, 2, 1, -6, 8, -0.5, 0)", 4);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    EXPECT_TRUE(said("PLACE:  Using cartesian coordinate system.")) << allMessages();
    EXPECT_TRUE(said("PLACE:  Running in binaural mode."));
}

}  // namespace
