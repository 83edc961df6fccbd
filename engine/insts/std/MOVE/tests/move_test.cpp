// MOVE on inputs written by sox: the Doppler shift of a receding source,
// the position step set by threshold, and notes refused or silenced by
// invalid positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "instfuncs.h"
#include "path.h"
#include "sox_files.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Move : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        startEngine();
        flush_sched();
        ASSERT_TRUE(dir.ok());
        tone = dir.make("tone.wav", {"-n", "-r", "44100", "-b", "16", "-c", "1", "tone.wav", "synth", "1.5",
                                     "sine", "1000", "vol", "0.5"});
        ASSERT_FALSE(tone.empty());
        ASSERT_EQ(0, parse("bus_config(\"MOVE\", \"in 0\", \"out 0-1\")"));
        ASSERT_EQ(0, parse(("rtinput(\"" + tone + "\")").c_str()));
        parse("mikes_off()");
        parse("matrix(0)");
        parse("threshold(0)");
        reset_print();
    }
    void TearDown() override { Option::print(2); }
    SoxDir dir;
    std::string tone;
};

// Runs first in this program: no room has been set yet.
TEST_F(Move, ANoteBeforeTheRoomIsRefused) {
    parse("MOVE(0, 0, 1, 1, 1, 0)");
    EXPECT_TRUE(said("*** FATAL ERROR [MOVE]:  You must call setup routine `space' first.")) << allMessages();
    pull(1);
}

TEST_F(Move, ARecedingSourceIsHeardLower) {
    // Walls absorbing all but a few hertz leave the direct sound alone at
    // 1 kHz. 108 ft/s away at 1,080 ft/s: f (1 - 0.1) = 900 Hz.
    parse("space(200, 50, -50, -50, 20, 0.1, 1)");
    parse("path(0, 5, 0, 1, 113, 0)");
    const Stereo s = playStereo("MOVE(0, 0, 1, 1, 1, 0)", 90);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    EXPECT_NEAR(900.0, measure::pitch(s.left, 8000, 16384, 44100, 500, 2000), 4.5);
    EXPECT_NEAR(900.0, measure::pitch(s.right, 20000, 16384, 44100, 500, 2000), 4.5);
}

TEST_F(Move, ASourceStandingStillKeepsItsPitch) {
    parse("space(200, 50, -50, -50, 20, 0.1, 1)");
    parse("path(0, 20, 30, 1, 20, 30)");
    const Stereo s = playStereo("MOVE(0, 0, 1, 1, 1, 0)", 90);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    EXPECT_NEAR(1000.0, measure::pitch(s.left, 8000, 16384, 44100, 500, 2000), 2.0);
}

TEST_F(Move, ThresholdSetsTheStepAndItsPeriod) {
    // 0.1 s = 4,410 frames: 18 chunks of 245 frames. A source that jumps
    // 30 ft slides its delay over the one step that first sees the jump:
    // placed just after the step at 20,458 (the last 22 frames of a block),
    // that step is the whole chunk from 20,480.
    parse("space(200, 50, -50, -50, 20, 0.1, 1)");
    Option::print(4);
    parse("threshold(0.1)");
    EXPECT_TRUE(said("threshold:  Source location updated every 100.00 msec.")) << allMessages();
    parse("path(0, 10, 0, 0.4641113, 10, 0, 0.4641113, 40, 0, 1, 40, 0)");
    const Stereo s = playStereo("MOVE(0, 0, 1, 1, 0, 0)", 90);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    // Reading back over 1,225 samples in 245 frames plays the tone reversed
    // at 4 kHz: count the frames of that window by their short zero-crossing
    // spacing.
    std::vector<size_t> crossings;
    for (size_t i = 1; i < s.left.size(); ++i)
        if ((s.left[i - 1] < 0) != (s.left[i] < 0)) crossings.push_back(i);
    size_t first = 0, last = 0;
    for (size_t k = 1; k < crossings.size(); ++k)
        if (crossings[k] - crossings[k - 1] <= 8 && crossings[k] > 1000) {
            if (!first) first = crossings[k - 1];
            last = crossings[k];
        }
    ASSERT_GT(first, 0u);
    EXPECT_NEAR(245.0, static_cast<double>(last - first), 12.0);
    EXPECT_NEAR(20480.0, static_cast<double>(first - 512), 12.0);
}

TEST_F(Move, InvalidPositionsRefuseOrSilenceTheNote) {
    parse("space(20, 15, -20, -15, 12, 3, 1)");
    // Separation 0 at distance 0 is refused at set-up.
    parse("path(0, 0, 0, 1, 0, 0)");
    reset_print();
    parse("MOVE(0, 0, 1, 1, 0, 0)");
    EXPECT_TRUE(said("*** ERROR [MOVE]: Zero source distance not allowed!")) << allMessages();
    EXPECT_TRUE(said("*** FATAL ERROR [MOVE]:  roomtrig failed.")) << allMessages();
    pull(1);
    // A path that leaves the room during the note: reported once, then
    // silence, and the engine renders on.
    parse("path(0, 5, 0, 1, 60, 0)");
    reset_print();
    const Stereo s = playStereo("MOVE(0, 0, 1, 1, 1, 0)", 90);
    ASSERT_FALSE(s.left.empty());
    const std::string all = allMessages();
    const size_t at = all.find("Source location is outside room bounds!!");
    ASSERT_NE(std::string::npos, at) << all;
    EXPECT_EQ(std::string::npos, all.find("Source location is outside room bounds!!", at + 1));
    double before = 0.0, after = 0.0;
    for (size_t i = 3000; i < 5000; ++i) before += std::fabs(s.left[i]);
    for (size_t i = 30000; i < s.left.size(); ++i) after += std::fabs(s.left[i]);
    EXPECT_GT(before, 0.0);
    EXPECT_EQ(0.0, after);
    parse("MOVE(0, 0, 1, 1)");
    EXPECT_TRUE(said("*** FATAL ERROR [MOVE]:  Wrong number of args."));
    pull(1);
}

// Path angles are reduced to a turn in one step, so huge ones set up and
// update as fast as any; an angle that is not finite refuses the note, and
// so does a separation whose paths no delay line could hold.
TEST_F(Move, HugePathAnglesPlayAndAnglesThatAreNotFiniteAreRefused) {
    parse("space(20, 15, -20, -15, 12, 3, 1)");
    const struct {
        const char *angles;  // at the start and at the end of the path
        bool refused;
    } cases[] = {
        {"1.0e30, 1, 10, -1.0e30", false},
        {"30, 1, 10, 1.0e30", false},
        {"10 ** 400, 1, 10, 30", true},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, parse((std::string("path(0, 10, ") + c.angles + ")").c_str())) << c.angles;
        reset_print();
        const Stereo s = playStereo("MOVE(0, 0, 0.3, 1, 1, 0)", 30);
        ASSERT_EQ(30u * 512u, s.left.size()) << c.angles;
        EXPECT_EQ(c.refused, said("*** ERROR [MOVE]: Source location is not a finite number."))
            << c.angles << ": " << allMessages();
        flush_sched();
    }
    // A separation past its cap, so wide that no delay line could hold its paths.
    reset_print();
    parse("MOVE(0, 0, 0.3, 1, 1.0e30, 0)");
    EXPECT_TRUE(said("*** FATAL ERROR [MOVE]:  Separation (p4) must be at most 1000 feet.")) << allMessages();
    pull(1);
}

TEST_F(Move, ParamTablesShorterThanThePathHoldTheirLastValue) {
    parse("space(200, 50, -50, -50, 20, 0.1, 1)");
    Option::print(4);
    parse("makegen(-3, 24, 8, 0, 20, 1, 20)");
    parse("makegen(-4, 24, 8, 0, 0.5, 1, 0.5)");
    reset_print();
    parse("param(3, 4)");
    EXPECT_TRUE(said("param:  Functions loaded.")) << allMessages();
    const Stereo s = playStereo("MOVE(0, 0, 1, 1, 1, 0)", 90);
    ASSERT_FALSE(s.left.empty()) << allMessages();
    EXPECT_NEAR(1000.0, measure::pitch(s.left, 8000, 16384, 44100, 500, 2000), 2.0);
}

// A slot that is not a number names no table: param and cparam refuse it in
// either place as makegen does, and load nothing (as an int, NaN would be
// slot 0, which holds a table here). Infinite and huge slots name no table
// either.
TEST_F(Move, ParamAndCparamRefuseASlotThatIsNotANumber) {
    using Fn = double (*)(float *, int, double *);
    const double bad = 1234.5;  // stands for the slot under test
    const struct {
        const char *name;
        Fn fn;
        double a, b;
    } cases[] = {
        {"param distance", m_param, bad, 4}, {"param angle", m_param, 3, bad},
        {"param both", m_param, bad, bad},   {"cparam x", m_cparam, bad, 4},
        {"cparam y", m_cparam, 3, bad},
    };
    Option::print(4);
    parse("makegen(-0, 24, 8, 0, 7, 1, 7)");
    parse("makegen(-3, 24, 8, 0, 20, 1, 20)");
    parse("makegen(-4, 24, 8, 0, 0.5, 1, 0.5)");
    parse("path(0, 10, 0, 1, 10, 0)");
    const PathSetup set = currentPath();
    ASSERT_EQ(10.0, set.rho[0]);
    ASSERT_EQ(10.0, set.rho[kPathPoints - 1]);
    ASSERT_FALSE(set.cartesian);
    const std::vector<double> rho(set.rho, set.rho + kPathPoints), theta(set.theta, set.theta + kPathPoints);
    const double nan = std::nan("");
    for (const auto &c : cases) {
        for (const double slotValue : {nan, -nan, HUGE_VAL, -HUGE_VAL, 1.0e10, -1.0e10}) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(slotValue));
            parse("path(0, 10, 0, 1, 10, 0)");
            double pp[2] = {c.a == bad ? slotValue : c.a, c.b == bad ? slotValue : c.b};
            float p[2] = {static_cast<float>(pp[0]), static_cast<float>(pp[1])};
            reset_print();
            EXPECT_EQ(-1.0, c.fn(p, 2, pp)) << allMessages();
            if (std::isnan(slotValue)) {
                EXPECT_TRUE(said("No more simultaneous function tables available!")) << allMessages();
            }
            EXPECT_FALSE(said("Functions loaded.")) << allMessages();
            const PathSetup now = currentPath();
            EXPECT_EQ(rho, std::vector<double>(now.rho, now.rho + kPathPoints));
            EXPECT_EQ(theta, std::vector<double>(now.theta, now.theta + kPathPoints));
            EXPECT_FALSE(now.cartesian);
        }
    }
}

}  // namespace

namespace {

TEST_F(Move, OddRoomsAndStepsStayInsideTheirBuffers) {
    // A tiny room (reverberator units of a few dozen samples, shorter than
    // their modulation), receivers outside the room, a head nearer the
    // source than its filters' group delay, and a step below half a sample.
    const char *scores[] = {
        "space(1, 1, -1, -1, 1, 3, 1)",      "path(0, 0.5, 0, 1, 0.9, 180)",
        "MOVE(0, 0, 0.3, 1, 0.5, 1)",        "space(100, 15, 90, -15, 12, 3, 1)",
        "path(0, 95, 0, 1, 99, 10)",         "MOVE(0, 0, 0.3, 1, 1, 1)",
        "space(20, 15, -20, -15, 12, 3, 1)", "path(0, 0.1, 0, 1, 0.2, 90)",
        "MOVE(0, 0, 0.3, 1, 0.5, 1)",        "threshold(0.000001)",
        "MOVE(0, 0, 0.1, 1, 1, 1)",
    };
    for (const char *score : scores) parse(score);
    parse("threshold(0)");
    const std::vector<short> out = pull(120);
    double energy = 0.0;
    for (short v : out) energy += std::fabs(v);
    EXPECT_GT(energy, 0.0);
    EXPECT_FALSE(said("*** FATAL")) << allMessages();
}

}  // namespace
