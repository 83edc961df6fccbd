// The linear-prediction settings functions: their results, their reports,
// and what later notes copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "setup.h"

using namespace sonovar_test;

namespace {

// Each test starts a fresh engine, so the settings checked here begin at their start values and
// build up only within that test.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        // Print level 5 is held for the whole test so the settings' reports reach said(); TearDown
        // sets level 2 back.
        Option::print(5);
        reset_print();
    }
    void TearDown() override { Option::print(2); }

    // Evaluates a score expression and returns the number it yields.
    static double value(const std::string &expr) { return scoreValue(expr); }
};

// The cases run in order on one engine, so each one sees what the earlier ones left, and the
// checks after the loop read what is left at the end.
TEST_F(Settings, FunctionsReturnAndReportAsDefined) {
    struct Case {
        const char *call;
        double result;
        const char *message;
    } cases[] = {
        {"lpcstuff(0.5, 0.25)", 0, "Thresh: 0.5  Randamp: 0.25  EnvRise: 0.01  EnvDecay: 0.1"},
        {"lpcstuff(0.5, 0.25, 1, 0.5, 0.75)", 0, "Unvoiced rate option not yet working."},
        {"lpcstuff(0.5)", 0, "Adjusting settings for ."},
        {"set_thresh(0.25, 0.5)", 0.25, "lower error threshold: 0.250000  upper error threshold: 0.500000"},
        {"set_thresh(0.3, 0.3)", -1, "upper thresh must be >= lower!"},
        {"set_thresh(0.75, 0.5)", -1, "upper thresh must be >= lower!"},
        {"set_hnfactor(0.005)", 0.005, "hnfactor must be greater than 0.01...ignoring"},
        {"set_hnfactor(0.5)", 0.5, "Harmonic count factor set to 0.5"},
        {"freset(2)", 2, "Frame reinitialization reset to 2.000000 times per period."},
        {"freset(0)", -1, "Frame reinitialization rate must be greater than 0."},
        {"freset(-0.5)", -1, "Frame reinitialization rate must be greater than 0."},
        {"setdev(20)", 20, "pitch deviation set to 20 Hz"},
        {"setdevfactor(2)", 2, "pitch deviation factor: 2"},
        {"autocorrect(1)", 1, "auto-frame-correction turned on"},
        {"autocorrect(0)", 0, "auto-frame-correction turned off"},
        {"autocorrect(3)", 3, "auto-frame-correction turned on"},
    };
    for (const Case &c : cases) {
        // The tolerance lets values such as 0.005, stored in single precision and read back,
        // compare equal.
        EXPECT_NEAR(c.result, value(c.call), 1e-6) << c.call;
        EXPECT_TRUE(said(c.message)) << c.call << ": " << c.message;
    }
    // What a note set up now would copy.
    LPCStuff stuff;
    GetLPCStuff(&stuff);
    // thresh is 0.5 from the one-argument lpcstuff, while lowthresh keeps 0.25 from the last
    // accepted set_thresh, because both later set_thresh calls were refused.
    EXPECT_EQ(0.5f, stuff.thresh);
    EXPECT_EQ(0.25, stuff.lowthresh);
    EXPECT_EQ(0.5, stuff.highthresh);
    EXPECT_EQ(0.25f, stuff.randamp);  // kept by the one-argument lpcstuff
    EXPECT_FALSE(stuff.unvoiced);
    EXPECT_EQ(0.01f, stuff.risetime);
    EXPECT_EQ(0.1f, stuff.decaytime);
    EXPECT_EQ(0.0f, stuff.cutoff);
    LPCConfiguration conf;
    GetConfiguration(&conf);
    // setdevfactor(2), called after setdev(20), is expected to leave maxdev at -2.
    EXPECT_EQ(-2.0f, conf.maxdev);
    EXPECT_EQ(2.0f, conf.perperiod);  // the refused values kept the last good one
    EXPECT_EQ(0.5f, conf.hnfactor);
    // The last call, autocorrect(3), counts as on because any non-zero value turns it on.
    EXPECT_TRUE(conf.autoCorrect);
}

TEST_F(Settings, StartValuesAndTheAllUnvoicedFlag) {
    LPCStuff stuff;
    GetLPCStuff(&stuff);
    EXPECT_EQ(0.0f, stuff.thresh);
    EXPECT_EQ(0.0, stuff.lowthresh);
    EXPECT_EQ(1.0, stuff.highthresh);
    LPCConfiguration conf;
    GetConfiguration(&conf);
    EXPECT_EQ(0.0f, conf.maxdev);
    EXPECT_EQ(1.0f, conf.perperiod);
    EXPECT_EQ(1.0f, conf.hnfactor);
    EXPECT_FALSE(conf.autoCorrect);
    EXPECT_EQ(0, GetUnvoicedFlag());

    // A lower threshold of -1 marks every frame unvoiced; it stands in for
    // thresh when a note copies it.
    EXPECT_EQ(-1, value("set_thresh(-1, 0.5)"));
    // A lower threshold of -1 raises the flag, even though that call returns -1.
    EXPECT_EQ(1, GetUnvoicedFlag());
    GetLPCStuff(&stuff);
    EXPECT_EQ(0.5, stuff.lowthresh);
    EXPECT_EQ(0.5, stuff.highthresh);
    // A refused call still sets the flag from its lower threshold.
    EXPECT_EQ(-1, value("set_thresh(0.5, 0.25)"));
    // The refused call's lower threshold of 0.5 is not -1, so the flag falls back to 0.
    EXPECT_EQ(0, GetUnvoicedFlag());
}

}  // namespace
