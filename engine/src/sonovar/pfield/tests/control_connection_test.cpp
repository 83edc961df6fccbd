// Host-inlet and parameter-field bus connections.
#include "PFBusData.h"
#include "bus.h"
#include "pfield_control.h"
#include "pfield_test_support.h"
#include "table_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

// Calls bus_exists as a score function with the bus number as its only argument.
double busExists(int bus) {
    Args a{bus};
    return bus_exists(a.data(), a.n);
}

class Connections : public ::testing::Test {
protected:
    // Each test starts the engine and clears printed messages, so message checks see only that
    // test's output.
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
    }
};

// Two connections on inlet 3 share one stored value: making b with default 0.1 changes what a
// reads, and that value is kept in single precision.
TEST_F(Connections, InletsHoldTheirLatestDefault) {
    H a(make(makeconnection, {"inlet", 3, 0.5}));
    ASSERT_TRUE(a);
    EXPECT_EQ(0.5, a(0.7));
    H b(make(makeconnection, {"inlet", 3, 0.1}));
    EXPECT_EQ(static_cast<double>(0.1f), a(0));  // single precision, shared
    EXPECT_EQ(static_cast<double>(0.1f), b(0));
}

// The bus starts at its default 2 and exists. The 1001-point ramp over 0.001 rises by 0.001 per
// evaluation for about 1000 evaluations, after which the bus holds 1 and no longer exists.
TEST_F(Connections, BusCurveAdvancesPerEvaluationAndEnds) {
    H bus(make(makeconnection, {"pfbus", 7, 2}));
    ASSERT_TRUE(bus);
    EXPECT_EQ(2, bus(0));
    EXPECT_EQ(1, busExists(7));

    std::vector<double> ramp(1001);
    for (int i = 0; i <= 1000; ++i) ramp[i] = i / 1000.0;
    {
        H curve(table(ramp));
        PFBusData::drawCurve(7, curve.f(), 0.001, true);
    }  // the bus keeps the curve alive on its own
    double prev = -1;
    int evals = 0;
    // The loop runs until the bus flags its curve done, with a cap of 2000 evaluations.
    while (PFBusData::dq_now[7].load() == 0 && evals < 2000) {
        const double v = bus(0);
        // The first and last steps are left out of the step check.
        if (evals > 0 && evals < 999) {
            ASSERT_NEAR(0.001, v - prev, 1e-9) << evals;
        }
        prev = v;
        ++evals;
    }
    EXPECT_NEAR(1000, evals, 1);
    EXPECT_EQ(1, bus(0));  // the curve's value at its end, kept
    EXPECT_EQ(0, busExists(7));
}

TEST_F(Connections, Refusals) {
    struct Case {
        Args args;
        const char *said;
    } cases[] = {
        {{5}, "First argument must be a string giving connection type, e.g. \"mouse\", \"midi\"."},
        {{"inlet", 3}, "Usage: makeconnection(\"inlet\", inlet #, default)"},
        {{"inlet", 0, 1}, "Usage: makeconnection(\"inlet\", inlet #, default)"},
        {{"inlet", 21, 1}, "Usage: makeconnection(\"inlet\", inlet #, default)"},
        {{"pfbus", -1, 1}, "Usage: makeconnection(\"pfbus\", pfbus #, default)"},
        {{"pfbus", 1024, 1}, "Usage: makeconnection(\"pfbus\", pfbus #, default)"},
        {{"mouseX", 1}, "New calling convention for mouse is (\"mouse\", \"X\", ...)"},
        {{"midi", 1}, ""},
    };
    // Every case must return null. A non-empty text must appear in the printed messages, and an
    // empty one means nothing was printed. Inlets 0 and 21 and buses -1 and 1024 are out of range.
    for (const Case &c : cases) {
        reset_print();
        EXPECT_EQ(nullptr, makeconnection(c.args.data(), c.args.n));
        if (*c.said)
            EXPECT_NE(std::string::npos, allMessages().find(c.said)) << allMessages();
        else
            EXPECT_EQ("", allMessages());
    }
}

}  // namespace
