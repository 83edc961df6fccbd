// The elliptic designer against published figures of its designs (order,
// sections, gain, ripple and attenuation from the cascade's own analytic
// response) and the designs it must refuse; ELL rendered through score
// text against those figures, its refusals and its span.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "processor_fixture.h"
#include "setell.h"
#include "testing.h"

using namespace qztest;

namespace {

class Ell : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        Option::print(4);  // advisories too
    }
    void design(const std::string &args) {
        reset_print();
        ASSERT_EQ(0, sonovar_test::parse(("ellset(" + args + ")").c_str())) << args;
    }
    // The stored design as the sections' floats.
    std::vector<float> stored(float &gain) {
        std::vector<float> s(static_cast<size_t>(get_nsections()) * kEllSectionFloats);
        ellpset(s.data(), &gain);
        return s;
    }
};

// 20 log10 |gain x H(e^jw)| of a stored cascade at hz.
double responseDb(const std::vector<float> &s, float gain, double hz) {
    const std::complex<double> q = std::polar(1.0, -2.0 * M_PI * hz / 44100.0);
    std::complex<double> h = gain;
    for (std::size_t i = 0; i + kEllSectionFloats <= s.size(); i += kEllSectionFloats)
        h *= (1.0 + double(s[i]) * q + double(s[i + 2]) * q * q) /
             (1.0 + double(s[i + 1]) * q + double(s[i + 3]) * q * q);
    return 20.0 * std::log10(std::abs(h));
}
double highest(const std::vector<float> &s, float gain, double from, double to) {
    double m = -1e9;
    for (double f = from; f <= to; f += 1.0) m = std::fmax(m, responseDb(s, gain, f));
    return m;
}

TEST_F(Ell, WithoutADesignTheNoteIsRefused) {
    ASSERT_EQ(0, get_nsections());
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + constant(1000, 0.2) + "\")").c_str()));
    reset_print();
    sonovar_test::parse("ELL(0, 0, 0.1, 1, 0.1)");
    EXPECT_TRUE(sonovar_test::said("You haven't called ellset to specify filter."))
        << sonovar_test::allMessages();
    int fatal = 0;
    for (const std::string &m : sonovar_test::messages()) fatal += m.find("FATAL") != std::string::npos;
    EXPECT_EQ(1, fatal) << sonovar_test::allMessages();
}

TEST_F(Ell, DesignsHaveTheirPublishedOrderGainRippleAndAttenuation) {
    struct Case {
        const char *args;
        int sections;
        int firstOrderLast;  // an odd low- or highpass order; -1 not asked
        double gain;
    } cases[] = {
        {"1000, 1200, 0, 1, 60", 4, 1, 0.000426110},  // order 7
        {"1200, 1000, 0, 1, 60", 4, 1, 0.739728212},  // its mirror highpass
        {"1000, 1200, 0, 0.1, 80", 5, 0, -1},         // order 10
        {"1000, 2000, 2500, 1, 60", 6, -1, 0.000538600},
        {"1000, 2000, 800, 1, 60", 8, -1, 0.000225681},  // order 7: one more zero pair
        {"1000, 1200, 0, 0.0001, 200", 12, 1, -1},       // order 23
    };
    for (const Case &c : cases) {
        design(c.args);
        EXPECT_EQ(c.sections, get_nsections()) << c.args;
        float gain = 0.0f;
        const std::vector<float> s = stored(gain);
        if (c.gain > 0) {
            EXPECT_NEAR(c.gain, gain, 5e-10) << c.args;
        }
        const bool firstOrder =
            s[s.size() - kEllSectionFloats + 2] == 0.0f && s[s.size() - kEllSectionFloats + 3] == 0.0f;
        if (c.firstOrderLast >= 0) {
            EXPECT_EQ(c.firstOrderLast == 1, firstOrder) << c.args;
        }
        EXPECT_TRUE(sonovar_test::messages().empty()) << c.args << sonovar_test::allMessages();
    }

    // The lowpass: exactly 1 at the pass-band edge, its ripple peak and its
    // stop band.
    design("1000, 1200, 0, 1, 60");
    float gain = 0.0f;
    std::vector<float> s = stored(gain);
    EXPECT_NEAR(0.0, responseDb(s, gain, 1000), 1e-3);
    EXPECT_NEAR(0.95, highest(s, gain, 0, 1000), 0.02);
    EXPECT_LE(highest(s, gain, 1200, 22050), -60.28);
    // The highpass mirrors it.
    design("1200, 1000, 0, 1, 60");
    s = stored(gain);
    EXPECT_NEAR(0.0, responseDb(s, gain, 1200), 1e-3);
    EXPECT_LE(highest(s, gain, 0, 1000), -60.0);
    // The bandpass with its stop edge below the band.
    design("1000, 2000, 800, 1, 60");
    s = stored(gain);
    EXPECT_LE(responseDb(s, gain, 800), -68.0);
    EXPECT_NEAR(0.0, responseDb(s, gain, 1000), 1e-3);
    EXPECT_LE(highest(s, gain, 1000, 2000), 1.05);
    EXPECT_GE(responseDb(s, gain, 1500), -1.05);
}

TEST_F(Ell, ADesignNeedsNoNoteBeforeIt) {
    // The rate notes keep is set when a note is made; a score may design
    // before its first note.
    Instrument::SR = 0.0f;
    design("1000, 1200, 0, 1, 60");
    EXPECT_EQ(4, get_nsections());
    EXPECT_TRUE(sonovar_test::messages().empty()) << sonovar_test::allMessages();
}

TEST_F(Ell, EachDesignStartsFromEmptyLists) {
    // After a 6-section lowpass and a 12-section one, the bandpass designs
    // are as on their own: the odd bandpass's last section has no poles.
    design("1000, 1020, 0, 1, 60");
    EXPECT_EQ(6, get_nsections());
    design("1000, 2000, 2500, 1, 60");
    float gain = 0.0f;
    stored(gain);
    EXPECT_EQ(6, get_nsections());
    EXPECT_NEAR(0.000538600, gain, 5e-10);

    design("1000, 1200, 0, 0.0001, 200");
    EXPECT_EQ(12, get_nsections());
    design("1000, 2000, 800, 1, 60");
    const std::vector<float> s = stored(gain);
    ASSERT_EQ(8, get_nsections());
    EXPECT_NEAR(0.000225681, gain, 5e-10);
    EXPECT_EQ(0.0f, s[7 * kEllSectionFloats + 1]);
    EXPECT_EQ(0.0f, s[7 * kEllSectionFloats + 3]);
}

TEST_F(Ell, ADesignTheSectionsCannotHoldIsRefusedAndTheDesignStays) {
    design("1000, 1200, 0, 1, 60");
    float before = 0.0f;
    const std::vector<float> kept = stored(before);
    for (const char *args :
         {"1000, 1002, 0, 0.01, 120", "1000, 1001, 0, 0.1, 100", "1000, 2000, 2002, 0.1, 80"}) {
        design(args);
        EXPECT_TRUE(sonovar_test::said("Filter design failed! Try relaxing specs."))
            << args << sonovar_test::allMessages();
        EXPECT_EQ(4, get_nsections()) << args;
        float gain = 0.0f;
        EXPECT_EQ(kept, stored(gain)) << args;
        EXPECT_EQ(before, gain) << args;
    }
}

TEST_F(Ell, TheNoteFiltersThroughTheDesignAtItsInit) {
    design("1000, 1200, 0, 1, 60");
    const std::string note = "ELL(0, 0, 0.5, 1, 0.2, 0, 1)";
    Signal out = process(sine(1000, 10000, 0.5), note, 0.8).left;
    EXPECT_TRUE(sonovar_test::said("Filter: 4 sections, normalization factor: 0.000426110"))
        << sonovar_test::allMessages();
    EXPECT_NEAR(0.0, db(gainAt(out, 1000, 11025, 22050), 10000), 0.1);
    out = process(sine(3000, 10000, 0.5), note, 0.8).left;
    EXPECT_NEAR(-62.0, db(gainAt(out, 3000, 11025, 22050), 10000), 1.0);

    // The output lasts p2 + p4, the input ending after p2.
    const std::string noise = whiteNoise(0.5, 0.5);
    out = process(noise, "ELL(0, 0, 0.3, 1, 0.2, 0, 1)", 0.8).left;
    EXPECT_GT(peak(out, 13230, 13230 + 200), 10.0);
    EXPECT_EQ(0.0, peak(out, 22050, out.size()));

    // A design made after the note's init does not reach it: the later
    // bandpass would stop a 500 Hz tone, which the lowpass passes.
    float gain = 0.0f;
    const std::vector<float> lowpass = stored(gain);
    const double expected = responseDb(lowpass, gain, 500);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + sine(500, 10000, 0.5) + "\")").c_str()));
    const sonovar_test::Stereo both =
        sonovar_test::playStereo("ELL(0, 0, 0.5, 1, 0.1, 0, 1) ellset(1000, 2000, 2500, 1, 60)", 60);
    const Signal left(both.left.begin() + 512, both.left.end());
    EXPECT_NEAR(expected, db(gainAt(left, 500, 11025, 22050), 10000), 0.1);
    EXPECT_EQ(6, get_nsections());
}

TEST_F(Ell, TheAdvisoryGivesTheSectionsAndTheGain) {
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + constant(1000, 0.2) + "\")").c_str()));
    struct Case {
        const char *args, *advisory;
    } cases[] = {
        {"1000, 1200, 0, 1, 60", "Filter: 4 sections, normalization factor: 0.000426110"},
        {"1200, 1000, 0, 1, 60", "Filter: 4 sections, normalization factor: 0.739728212"},
        {"1000, 2000, 2500, 1, 60", "Filter: 6 sections, normalization factor: 0.000538600"},
        {"1000, 2000, 800, 1, 60", "Filter: 8 sections, normalization factor: 0.000225681"},
    };
    for (const Case &c : cases) {
        design(c.args);
        sonovar_test::parse("ELL(0, 0, 0.1, 1, 0.1)");
        EXPECT_TRUE(sonovar_test::said(c.advisory)) << c.args << "\n" << sonovar_test::allMessages();
    }
}

TEST_F(Ell, RefusalsComeInInitOrder) {
    const std::string mono = constant(1000, 0.2);
    const std::string stereo = synth("stereo.wav", 0.2, {"sine", "1000"}, 0.5, 2);
    struct Case {
        int outputs;
        const std::string *input;
        const char *fields;   // after "ELL(0, 0, 0.1, 1, 0.1"
        const char *message;  // the one message
    } cases[] = {
        {2, &mono, ", 1)", "You asked for channel 1 of a 1-channel file."},
        {2, &mono, ", -2)", "You asked for channel -2 of a 1-channel file."},
        {2, &mono, ", 0, 1.5)", "pctleft must be between 0 and 1 (inclusive)."},
        {1, &stereo, ")",
         "Input and output files have differing numbers of channels,so you have to specify 1 input channel."},
        {1, &mono, ", 0, 0.3)", "pctleft ignored unless output is stereo and there's 1 input channel."},
        {2, &stereo, ", -1, 0.3)", "pctleft ignored unless output is stereo and there's 1 input channel."},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, sonovar_test::parse(c.outputs == 1 ? "bus_config(\"ELL\", \"in 0-1\", \"out 0\")"
                                                        : "bus_config(\"ELL\", \"in 0-1\", \"out 0-1\")"));
        ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + *c.input + "\")").c_str()));
        if (get_nsections() == 0) design("1000, 1200, 0, 1, 60");
        reset_print();
        sonovar_test::parse((std::string("ELL(0, 0, 0.1, 1, 0.1") + c.fields).c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
    bus_config_reset_for_tests();
}

TEST_F(Ell, EveryChannelIsFilteredOnItsOwnAndOneChannelIsPlaced) {
    design("1000, 1200, 0, 1, 60");
    // Left 1 kHz passes, right 3 kHz is stopped.
    const std::string both = synth("two.wav", 0.5, {"sine", "1000", "sine", "3000"}, 0.5, 2);
    const Stereo out = process(both, "ELL(0, 0, 0.5, 1, 0.1)", 0.6);
    EXPECT_NEAR(0.0, db(gainAt(out.left, 1000, 11025, 22050), 16384), 0.2);
    EXPECT_LT(db(gainAt(out.right, 3000, 11025, 22050), 16384), -55.0);
    // A mono input on a stereo output sits at the centre without p6.
    const Stereo centred = process(sine(1000, 10000, 0.5), "ELL(0, 0, 0.5, 1, 0.1)", 0.6);
    EXPECT_NEAR(5000, gainAt(centred.left, 1000, 11025, 22050), 60.0);
    EXPECT_NEAR(5000, gainAt(centred.right, 1000, 11025, 22050), 60.0);
}

}  // namespace
