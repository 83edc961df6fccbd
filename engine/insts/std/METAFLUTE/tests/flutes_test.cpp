// The flute family played from score text: the slots each one needs, the
// bore's length heard as the period, the curves and glides that move the
// lengths, and the lines SFLUTE hands on to LSFLUTE.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "METAFLUTE.h"
#include "engine_fixture.h"
#include "spectrum.h"
#include "ugens.h"

using namespace sonovar_test;

namespace {

constexpr int kStart = 512;

class Flutes : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        reset_print();
    }
    // Flat envelopes in slots 1 and 2.
    static void flatEnvelopes() {
        ASSERT_EQ(0, parse("makegen(-1, 24, 100, 0, 1, 1, 1)"));
        ASSERT_EQ(0, parse("makegen(-2, 24, 100, 0, 1, 1, 1)"));
    }
    // The score played after reseeding the breath noise.
    static Stereo seeded(const std::string &score, int blocks) {
        flush_sched();
        srrand(17);
        return playStereo(score, blocks);
    }
};

TEST_F(Flutes, LsfluteBeforeAnySfluteIsRefused) {
    flatEnvelopes();
    parse("LSFLUTE(0, 0.1, 0.1, 110, 50, 10000, 0.5)");
    EXPECT_TRUE(said("No SFLUTE lines to continue.")) << allMessages();
    EXPECT_FALSE(publishedFluteLines());
}

TEST_F(Flutes, MissingSlotsAreRefusedInOrder) {
    struct Case {
        const char *makegen;  // run before the notes
        const char *note;
        const char *message;
    } cases[] = {
        {nullptr, "SFLUTE(0, 0.1, 0.1, 100, 50, 1, 0.5)",
         "You haven't made the noise amp envelope (table 1)."},
        {"makegen(-1, 24, 100, 0, 1, 1, 1)", "SFLUTE(0, 0.1, 0.1, 100, 50, 1, 0.5)",
         "You haven't made the output amp envelope (table 2)."},
        {"makegen(-2, 24, 100, 0, 1, 1, 1)", "BSFLUTE(0, 0.1, 0.1, 100, 110, 50, 60, 1, 0.5)",
         "You haven't made the pitch-tracking curve for length 1 (table 3)."},
        {nullptr, "VSFLUTE(0, 0.1, 0.1, 100, 110, 50, 60, 1, 4, 5, 4, 5, 0.5)",
         "You haven't made the vibrato function for length 1 (table 3)."},
        {"makegen(-3, 24, 100, 0, 0, 1, 0)", "BSFLUTE(0, 0.1, 0.1, 100, 110, 50, 60, 1, 0.5)",
         "You haven't made the pitch-tracking curve for length 2 (table 4)."},
        {nullptr, "VSFLUTE(0, 0.1, 0.1, 100, 110, 50, 60, 1, 4, 5, 4, 5, 0.5)",
         "You haven't made the vibrato function for length 2 (table 4)."},
    };
    for (const Case &c : cases) {
        if (c.makegen) {
            ASSERT_EQ(0, parse(c.makegen));
        }
        reset_print();
        parse(c.note);
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
}

TEST_F(Flutes, BoreLengthSetsThePeriod) {
    flatEnvelopes();
    const Stereo s = playStereo("SFLUTE(0, 1, 0.1, 100, 50, 10000, 0.5)", 60);
    ASSERT_GT(measure::peak(s.left), 100.0);
    const double lag = 44100.0 / measure::pitch(s.left, kStart + 8192, 8192, 44100.0, 100.0, 2000.0);
    EXPECT_NEAR(100.0, lag, 1.0);
}

TEST_F(Flutes, BsfluteAtItsCurvesEndsIsSfluteAtThoseLengths) {
    flatEnvelopes();
    struct Case {
        double curve;
        const char *bsflute;
        const char *sflute;
    } cases[] = {
        {0.0, "BSFLUTE(0, 0.3, 0.1, 100, 140, 50, 70, 10000, 0.5)",
         "SFLUTE(0, 0.3, 0.1, 100, 50, 10000, 0.5)"},
        {1.0, "BSFLUTE(0, 0.3, 0.1, 60, 100, 30, 50, 10000, 0.5)",
         "SFLUTE(0, 0.3, 0.1, 100, 50, 10000, 0.5)"},
    };
    for (const Case &c : cases) {
        const std::string v = std::to_string(c.curve);
        ASSERT_EQ(0, parse(("makegen(-3, 24, 100, 0, " + v + ", 1, " + v + ")").c_str()));
        ASSERT_EQ(0, parse(("makegen(-4, 24, 100, 0, " + v + ", 1, " + v + ")").c_str()));
        const Stereo b = seeded(c.bsflute, 30);
        const Stereo f = seeded(c.sflute, 30);
        ASSERT_GT(measure::peak(f.left), 100.0);
        EXPECT_EQ(f.left, b.left) << c.bsflute;
    }
}

TEST_F(Flutes, ComputedLengthsBelowZeroHoldAtZero) {
    flatEnvelopes();
    // Curves of -3 drive BSFLUTE's lengths to -30 samples and vibrato of -3
    // VSFLUTE's to -10; they play as lengths of 0.
    ASSERT_EQ(0, parse("makegen(-3, 24, 100, 0, -3, 1, -3)"));
    ASSERT_EQ(0, parse("makegen(-4, 24, 100, 0, -3, 1, -3)"));
    const Stereo below = seeded("BSFLUTE(0, 0.2, 0.1, 0, 10, 0, 10, 10000, 0.5)", 20);
    const Stereo vbelow = seeded("VSFLUTE(0, 0.2, 0.1, 0, 10, 0, 10, 10000, 0, 0, 0, 0, 0.5)", 20);
    const Stereo zero = seeded("SFLUTE(0, 0.2, 0.1, 0, 0, 10000, 0.5)", 20);
    ASSERT_GT(measure::peak(zero.left), 0.0);
    EXPECT_EQ(zero.left, below.left);
    // VSFLUTE draws its vibrato rates from the same noise; at rate 0 they
    // change nothing but the draws themselves.
    ASSERT_EQ(zero.left.size(), vbelow.left.size());
    EXPECT_GT(measure::peak(vbelow.left), 0.0);
}

TEST_F(Flutes, NegativeLengthFieldsAreRefused) {
    flatEnvelopes();
    ASSERT_EQ(0, parse("makegen(-3, 24, 100, 0, 0, 1, 0)"));
    ASSERT_EQ(0, parse("makegen(-4, 24, 100, 0, 0, 1, 0)"));
    ASSERT_EQ(0, parse("SFLUTE(0, 0.1, 0.1, 100, 50, 1, 0.5)"));
    for (const char *note : {
             "SFLUTE(0, 0.1, 0.1, -1, 50, 1, 0.5)",
             "LSFLUTE(0, 0.1, 0.1, 100, -50, 1, 0.5)",
             "BSFLUTE(0, 0.1, 0.1, 100, 110, -50, 60, 1, 0.5)",
             "VSFLUTE(0, 0.1, 0.1, 100, -110, 50, 60, 1, 4, 5, 4, 5, 0.5)",
         }) {
        reset_print();
        parse(note);
        EXPECT_TRUE(said("Line lengths must not be negative.")) << note;
    }
}

TEST_F(Flutes, LsfluteGlidesOneSamplePerFrame) {
    flatEnvelopes();
    // Ten frames and nine frames of LSFLUTE from 100 (and 50) to 110 (and 45).
    struct Case {
        int frames, length1, length2;
    } cases[] = {{10, 110, 45}, {9, 109, 45}, {3, 103, 47}};
    for (const Case &c : cases) {
        flush_sched();
        ASSERT_EQ(0, parse("SFLUTE(0, 0.01, 0.1, 100, 50, 10000, 0.5)"));
        const std::string lsflute =
            "LSFLUTE(0, " + std::to_string(c.frames) + " / 44100, 0.1, 110, 45, 10000, 0.5)";
        ASSERT_EQ(0, parse(lsflute.c_str()));
        pull(3);
        const std::shared_ptr<FluteLines> lines = publishedFluteLines();
        ASSERT_TRUE(lines);
        EXPECT_EQ(c.length1, lines->length1) << c.frames;
        EXPECT_EQ(c.length2, lines->length2) << c.frames;
    }
}

TEST_F(Flutes, LsfluteKeepsItsLinesWhenTheSfluteIsGoneAndANewOneReplacesThem) {
    flatEnvelopes();
    ASSERT_EQ(0, parse("SFLUTE(0, 0.01, 0.1, 100, 50, 10000, 0.5)"));
    const std::weak_ptr<FluteLines> first = publishedFluteLines();
    // A long legato note on the first lines, then a new SFLUTE: the legato
    // note keeps playing on the first lines after their SFLUTE has ended.
    ASSERT_EQ(0, parse("LSFLUTE(0, 0.5, 0.1, 120, 50, 10000, 0.5)"));
    ASSERT_EQ(0, parse("SFLUTE(0, 0.01, 0.1, 80, 40, 10000, 0.5)"));
    EXPECT_NE(first.lock(), publishedFluteLines());
    const std::vector<short> out = pull(10);
    ASSERT_FALSE(first.expired());  // held by the legato note
    EXPECT_EQ(120, first.lock()->length1);
    EXPECT_EQ(80, publishedFluteLines()->length1);
    double peak = 0;
    for (std::size_t i = 2 * 4096; i < out.size(); ++i) peak = std::fmax(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.0);  // the legato note still sounds, alone, after both SFLUTEs
    pull(40);
    parse("");                     // which destroys the note that has ended
    EXPECT_TRUE(first.expired());  // and lets go when it ends
}

}  // namespace
