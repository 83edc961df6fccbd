// The toolkit's shared rate, its error report and the base model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DelayL.h"
#include "Filter.h"
#include "Instrmnt.h"
#include "Modal.h"
#include "ModalBar.h"
#include "Toolkit.h"
#include "recorded_messages.h"

namespace {

// The smallest concrete Modal: overriding controlChange with an empty body lets the test build one
// and reach Modal's constructor check on the mode count.
struct Bank : Modal {
    explicit Bank(int modes) : Modal(modes) {}
    void controlChange(int, double) override {}
};

// Resets the shared rate to 44100 when the test ends, including on an early return from a failed
// ASSERT, so later tests start from the default.
struct RestoreRate {
    ~RestoreRate() { Toolkit::setSampleRate(44100.0); }
};

TEST(Toolkit, RateStartsAtCdRateAndRefusesUnusableRates) {
    RestoreRate restore;
    EXPECT_EQ(Toolkit::sampleRate(), 44100.0);
    Toolkit::setSampleRate(48000.0);
    // Zero, a negative rate, NaN and infinity must each leave the 48000 set just before.
    const double refused[] = {0.0, -22050.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double rate : refused) {
        Toolkit::setSampleRate(rate);
        EXPECT_EQ(Toolkit::sampleRate(), 48000.0) << rate;
    }
}

TEST(Toolkit, HandleErrorReturnsForWarningsAndRaisesEverythingElse) {
    EXPECT_NO_THROW(Toolkit::handleError("a warning", ToolkitError::WARNING));
    EXPECT_NO_THROW(Toolkit::handleError("ignored", ToolkitError::DEBUG_WARNING));

    // A named type and a raw cast value must both raise, and the exception must carry the message
    // and the type unchanged.
    const ToolkitError::TYPE raised[] = {ToolkitError::FUNCTION_ARGUMENT, static_cast<ToolkitError::TYPE>(7)};
    for (ToolkitError::TYPE type : raised) {
        try {
            Toolkit::handleError("bad argument", type);
            // Reached only if handleError returned instead of throwing.
            ADD_FAILURE() << "type " << type << " did not raise";
        } catch (ToolkitError &e) {
            EXPECT_STREQ(e.getMessage(), "bad argument");
            EXPECT_EQ(e.getType(), type);
        }
    }
}

TEST(Toolkit, ErrorKeepsAtMost256Characters) {
    // 300 characters go in, and only the first 256 come back.
    const std::string longText(300, 'x');
    ToolkitError e(longText.c_str(), ToolkitError::FUNCTION_ARGUMENT);
    EXPECT_EQ(std::string(e.getMessage()), longText.substr(0, 256));
}

TEST(Toolkit, ImpossibleConstructionsRaiseToolkitError) {
    // Both zero and a negative count are refused, and the count appears in the message.
    const int counts[] = {0, -3};
    for (int n : counts) {
        try {
            Bank bank(n);
            ADD_FAILURE() << n << " modes were accepted";
        } catch (ToolkitError &e) {
            EXPECT_EQ(std::string(e.getMessage()),
                      "Modal: Invalid number of modes (" + std::to_string(n) + ") argument to constructor!");
        }
    }

    // The using-declaration in a local subclass makes setCoefficients callable from the test.
    struct Open : Filter {
        using Filter::setCoefficients;
    } filter;
    const double one[1] = {1.0}, zero[1] = {0.0};
    try {
        // A zero count for nb is refused even though na is valid; the message reports both counts.
        filter.setCoefficients(0, one, 1, one);
        ADD_FAILURE();
    } catch (ToolkitError &e) {
        EXPECT_STREQ(e.getMessage(), "Filter: nb (0) and na (1) must be >= 1!");
    }
    try {
        filter.setCoefficients(1, one, 1, zero);
        ADD_FAILURE();
    } catch (ToolkitError &e) {
        EXPECT_STREQ(e.getMessage(), "Filter: a[0] coefficient cannot == 0!");
    }
}

TEST(Toolkit, BaseModelCannotBeTunedAndSaysSo) {
    // Only the pure methods are overridden, so setFrequency is the base model's. It must record
    // exactly one advisory.
    struct Silent : Instrmnt {
        void noteOn(double, double) override {}
        void noteOff(double) override {}
        double tick() override { return 0.0; }
    } model;
    recorded::clear();
    model.setFrequency(440.0);
    ASSERT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(recorded::messages()[0], "Instrmnt: virtual setFrequency function call!");
}

TEST(Toolkit, ControlChangeOnlyChecksItsRange) {
    struct Case {
        double value;
        const char *advice;
    } cases[] = {{0.0, nullptr},
                 {128.0, nullptr},
                 {128.5, "ModalBar: Control value greater than 128.0!"},
                 {-1.0, "ModalBar: Control value less than zero!"}};
    for (const Case &c : cases) {
        // A fresh bar and a cleared log for each case, so only that case's single call is counted.
        ModalBar bar;
        recorded::clear();
        bar.controlChange(2, c.value);
        if (c.advice) {
            ASSERT_EQ(recorded::messages().size(), 1u) << c.value;
            EXPECT_EQ(recorded::messages()[0], c.advice);
        } else {
            EXPECT_TRUE(recorded::messages().empty()) << c.value;
        }
    }
}

TEST(Toolkit, AdviceInANotesScopeNamesTheNoteAndComesOncePerNote) {
    const std::vector<std::string> tooBig = {"DelayL: setDelay (150.000000) too big!"};
    // Outside any note: every time, under the model's name.
    DelayL line(5.0, 99);
    recorded::clear();
    line.setDelay(150.0);
    line.setDelay(150.0);
    EXPECT_EQ(std::vector<std::string>(2, tooBig[0]), recorded::messages());

    // In a note: once, under the note's name, whatever the values.
    Toolkit::AdviceLog note;
    note.instrument = "MBOWED";
    recorded::clear();
    {
        Toolkit::AdviceScope scope(note);
        line.setDelay(150.0);
        for (int i = 0; i < 1000; ++i) line.setDelay(200.0 + i);
        line.setDelay(-1.0);
        line.setDelay(-2.0);
    }
    EXPECT_EQ((std::vector<std::string>{"MBOWED: DelayL: setDelay (150.000000) too big!",
                                        "MBOWED: DelayL: setDelay (-1.000000) less than zero!"}),
              recorded::messages());

    // The note's record lasts from scope to scope (its init, its chunks); a
    // new note starts afresh, and the advice after the scope is the model's.
    recorded::clear();
    {
        // Reusing the same AdviceLog in a new scope suppresses advice it already recorded. So this
        // scope adds nothing, while the fresh log `next` records it again. Once the scope closes,
        // the plain message returns.
        Toolkit::AdviceScope again(note);
        line.setDelay(150.0);
    }
    Toolkit::AdviceLog next;
    next.instrument = "MBOWED";
    {
        Toolkit::AdviceScope scope(next);
        line.setDelay(150.0);
    }
    line.setDelay(150.0);
    EXPECT_EQ((std::vector<std::string>{"MBOWED: DelayL: setDelay (150.000000) too big!", tooBig[0]}),
              recorded::messages());
}

}  // namespace
