// Bus configuration: specifiers, conflicts, loop refusal checked against a
// topological sort, the play orders, and routing heard in pulled blocks.
#include <random>
#include <set>

#include "PFBusData.h"
#include "bus.h"
#include "engine_fixture.h"
#include "render_helpers.h"
#include "sox_files.h"
#include "stringids.h"
#include "testing.h"

namespace {
// Builds a bus_config call from plain words: each word becomes a string id in pp, and p gets one
// zero per word. For example, {"A", "in 0"} passes two ids and returns bus_config's result, which
// is 0 when accepted and -1 when refused.
double busConfig(std::vector<const char *> words) {
    std::vector<double> pp;
    std::vector<float> p;
    for (const char *w : words) {
        pp.push_back(string_to_id(w));
        p.push_back(0.0f);
    }
    return bus_config(p.data(), (int) pp.size(), pp.data());
}

// Copies a play list up to its -1 end marker. A list with no marker stops after MAXBUS entries.
std::vector<short> playList(const short *list) {
    std::vector<short> v;
    for (int i = 0; i < MAXBUS && list[i] != -1; ++i) v.push_back(list[i]);
    return v;
}
}  // namespace

class BusTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Clears every binding and feeder pair, so each test's expected play lists and refusals
        // start from an empty configuration.
        bus_config_reset_for_tests();
    }
};

// Result 0 means parsed. The table shows 1 for an unknown or incomplete kind ("x 1", "aux 3",
// "chain 0") and 2 for a bad number or range ("in 64", "out 3-1", "in -1", a bare "out"). The
// spaceless and "ix" spellings parse too.
TEST_F(BusTest, ParsesSpecifiers) {
    struct Case {
        const char *text;
        int result;
        BusType kind;
        int first, last;
    } cases[] = {
        {"in 0", 0, BUS_IN, 0, 0},
        {"in0", 0, BUS_IN, 0, 0},
        {"ix 5", 0, BUS_IN, 5, 5},
        {"out 0-1", 0, BUS_OUT, 0, 1},
        {"aux 0-3 in", 0, BUS_AUX_IN, 0, 3},
        {"aux5out", 0, BUS_AUX_OUT, 5, 5},
        {"chain 1-2 out", 0, BUS_CHAIN_OUT, 1, 2},
        {"in 64", 2, BUS_IN, -1, -1},
        {"aux 70 in", 2, BUS_AUX_IN, -1, -1},
        {"aux 3", 1, BUS_IN, -1, -1},
        {"chain 0", 1, BUS_IN, -1, -1},
        {"out 3-1", 2, BUS_OUT, -1, -1},
        {"in -1", 2, BUS_IN, -1, -1},
        {"x 1", 1, BUS_IN, -1, -1},
        {"out", 2, BUS_OUT, -1, -1},
    };
    for (const Case &c : cases) {
        BusType kind = BUS_IN;
        int first = -1, last = -1;
        const int r = parse_bus_name(c.text, &kind, &first, &last);
        EXPECT_EQ(c.result, r) << c.text;
        // The kind and range are compared only on success; after a refusal their values are not
        // checked.
        if (r == 0) {
            EXPECT_EQ(c.kind, kind) << c.text;
            EXPECT_EQ(c.first, first) << c.text;
            EXPECT_EQ(c.last, last) << c.text;
        }
    }
}

TEST_F(BusTest, BindsARoutingAndAdvises) {
    // Raises the print level so that the routing summary checked below reaches messages().
    Option::print(4);
    EXPECT_EQ(0, busConfig({"MMODALBAR", "in 0-1", "out 0-1"}));
    EXPECT_NE(std::string::npos, messages().find("(in 0-1) => MMODALBAR => (out 0-1)"));
    BusSlot *s = Sonovar::get_bus_config("MMODALBAR");
    EXPECT_EQ(2, s->in_count);
    EXPECT_EQ(2, s->out_count);
    // The second output channel is routed to bus 1, matching the "out 0-1" range.
    EXPECT_EQ(1, s->out[1]);
    EXPECT_EQ(std::vector<short>({0, 1}), playList(Sonovar::ToOutPlayList));
}

// The channel messages compare the two channels the fixture sets with the highest bus plus one.
// "out 0-3" needs 4 and "in 0-2" needs 3.
TEST_F(BusTest, RefusesConflictsAndBadSpecifiers) {
    struct Case {
        std::vector<const char *> words;
        const char *message;
    } cases[] = {
        {{"A"}, "Wrong number of args."},
        {{"A", "in 64"}, "Cannot parse arguments."},
        {{"A", "aux 3"}, "Cannot parse arguments."},
        {{"A", "in 0", "aux 0 in"}, "Can't have 'in' and 'aux-in' buses in same bus_config."},
        {{"A", "aux 0 out", "out 0"}, "Can't have 'out' and 'aux-out' buses in same bus_config."},
        {{"A", "out 0-3"},
         "You specified 2 output channels in rtsetparams,\nbut this bus_config requires 4 channels."},
        {{"A", "in 0-2"},
         "You specified 2 channels in rtsetparams,\nbut this bus_config requires 3 channels."},
        {{"A", "chain 0-1 in"}, "not supported"},
        {{"A", "aux 0-40 out", "aux 0-40 out"}, "Too many buses"},
    };
    for (const Case &c : cases) {
        // Clears earlier output so that each find sees only this case's message.
        reset_print();
        EXPECT_EQ(-1, busConfig(c.words)) << c.message;
        EXPECT_NE(std::string::npos, messages().find(c.message)) << messages();
    }
    // Nothing was bound: A still gets the default routing.
    Option::print(4);
    reset_print();
    // A name with no binding falls back to a default two-output routing and prints the "No
    // bus_config defined" notice.
    BusSlot *s = Sonovar::get_bus_config("A");
    EXPECT_EQ(2, s->out_count);
    EXPECT_NE(std::string::npos, messages().find("No bus_config defined"));
}

TEST_F(BusTest, AuxToAuxOrderFollowsTheChain) {
    // A feeds aux 0, B moves 0 to 1, and D moves 1 to 2, so both aux play lists come out as 0, 1,
    // 2.
    EXPECT_EQ(0, busConfig({"A", "in 0", "aux 0 out"}));
    EXPECT_EQ(0, busConfig({"B", "aux 0 in", "aux 1 out"}));
    EXPECT_EQ(0, busConfig({"D", "aux 1 in", "aux 2 out"}));
    EXPECT_EQ(std::vector<short>({0, 1, 2}), playList(Sonovar::ToAuxPlayList));
    EXPECT_EQ(std::vector<short>({0, 1, 2}), playList(Sonovar::AuxToAuxPlayList));
    // Closing the loop is refused, and so is re-binding B backwards: the
    // feeder pair of its first binding stays recorded.
    EXPECT_EQ(-1, busConfig({"C", "aux 2 in", "aux 0 out"}));
    EXPECT_NE(std::string::npos, messages().find("couldn't configure the busses"));
    EXPECT_EQ(-1, busConfig({"B", "aux 1 in", "aux 0 out"}));
    // Reading and writing the same aux bus is a loop of one bus, and it is refused.
    EXPECT_EQ(-1, busConfig({"E", "aux 0 in", "aux 0 out"}));
    // Repeating a configuration many times changes nothing.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(0, busConfig({"B", "aux 0 in", "aux 1 out"}));
    // After the repeats the loop is still refused, so re-accepting an existing binding left the
    // recorded edges unchanged.
    EXPECT_EQ(-1, busConfig({"C", "aux 2 in", "aux 0 out"}));
}

// Each accepted configuration adds the edges (read bus -> written bus); a
// configuration must be refused exactly when those edges close a cycle,
// which Kahn's topological sort detects. The aux-to-aux play order must put
// every bus after the buses that feed it.
TEST_F(BusTest, LoopRefusalMatchesATopologicalSort) {
    // A fixed seed makes the 300 trials the same on every run.
    std::mt19937 rng(7);
    std::set<std::pair<int, int>> edges;  // (from, to)
    const int kBuses = 8;
    // Kahn's count: buses whose in-degree reaches 0 are removed one by one. If all 8 are removed,
    // no cycle exists; a bus on a cycle never reaches 0.
    auto acyclic = [&](const std::set<std::pair<int, int>> &e) {
        int indeg[MAXBUS] = {};
        for (auto &x : e) ++indeg[x.second];
        std::vector<int> ready;
        for (int b = 0; b < kBuses; ++b)
            if (!indeg[b]) ready.push_back(b);
        int seen = 0;
        while (!ready.empty()) {
            const int b = ready.back();
            ready.pop_back();
            ++seen;
            for (auto &x : e)
                if (x.first == b && --indeg[x.second] == 0) ready.push_back(x.second);
        }
        return seen == kBuses;
    };
    for (int trial = 0; trial < 300; ++trial) {
        // The two random ends form the input range. For in0=5, in1=2 and out0=6, the spec is "aux
        // 2-5 in" and the edges are 2→6, 3→6, 4→6 and 5→6.
        const int in0 = (int) (rng() % kBuses), in1 = (int) (rng() % kBuses);
        const int out0 = (int) (rng() % kBuses);
        const std::string inSpec =
            "aux " + std::to_string(std::min(in0, in1)) + "-" + std::to_string(std::max(in0, in1)) + " in";
        const std::string outSpec = "aux " + std::to_string(out0) + " out";
        auto with = edges;
        for (int b = std::min(in0, in1); b <= std::max(in0, in1); ++b) with.insert({b, out0});
        const bool ok = acyclic(with);
        const std::string name = "I" + std::to_string(trial);
        EXPECT_EQ(ok ? 0 : -1, busConfig({name.c_str(), inSpec.c_str(), outSpec.c_str()}))
            << inSpec << " -> " << outSpec;
        // Edges grow only on acceptance, mirroring the engine, which keeps nothing from a refused
        // configuration.
        if (ok) edges = with;

        // The order is checked after every trial, refused ones included, so a refusal must leave
        // the play list intact.
        auto order = playList(Sonovar::AuxToAuxPlayList);
        std::vector<int> pos(MAXBUS, -1);
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(-1, pos[order[i]]) << "bus listed twice";
            pos[order[i]] = (int) i;
        }
        for (auto &e : edges) {
            // Both ends of every accepted edge must appear in the list, and a feeder must come
            // before the bus it feeds.
            ASSERT_GE(pos[e.first], 0);
            ASSERT_GE(pos[e.second], 0);
            ASSERT_LT(pos[e.first], pos[e.second]) << e.first << " feeds " << e.second;
        }
    }
}

TEST_F(BusTest, RoutedNotesAreHeardOnTheirBuses) {
    EXPECT_EQ(0, busConfig({"CONST", "out 1"}));
    // The fields are start 0, a duration of 512 frames at 44100 Hz, and the value 300. The second
    // pull's block is interleaved stereo, with frame f at [2f] and [2f+1].
    call("CONST", nums({0, 512.0 / 44100, 300}));
    pull();
    auto b = pull();
    for (int f = 0; f < 512; ++f) {
        ASSERT_EQ(0, b[f * 2]);
        ASSERT_EQ(300, b[f * 2 + 1]);
    }
    // A bus named twice gets both channels.
    EXPECT_EQ(0, busConfig({"CONST", "out 0", "out 0"}));
    call("CONST", nums({0, 512.0 / 44100, 300, 20}));
    pull();
    b = pull();
    EXPECT_EQ(320, b[0]);
    EXPECT_EQ(320, b[1023 - 1]);
    EXPECT_EQ(0, b[1]);
    // A note writing an aux bus runs in the first pass and is not heard.
    EXPECT_EQ(0, busConfig({"CONST", "in 0", "aux 3 out"}));
    // Cleared so that the single chunk counted below shows that the aux-writing note was run.
    testinst::g_chunks.clear();
    call("CONST", nums({0, 512.0 / 44100, 300}));
    pull();
    b = pull();
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(1u, testinst::g_chunks.size());
}

TEST_F(BusTest, PfieldBusFunctions) {
    // Pfield bus 7 does not exist until its connected flag is set; bus_link then records 7 in
    // connect_val.
    std::vector<Arg> a = nums({7});
    EXPECT_EQ(0.0, bus_exists(a.data(), 1));
    PFBusData::pfbus_is_connected[7] = 1;
    EXPECT_EQ(1.0, bus_exists(a.data(), 1));
    EXPECT_EQ(1.0, bus_link(a.data(), 1));
    EXPECT_EQ(7, PFBusData::connect_val);
    // The next note takes the link, and only that one.
    call("CONST", nums({0, 0.01, 1}));
    EXPECT_EQ(-1, PFBusData::connect_val);
    // Bus 1024 is out of range: bus_link returns -1 and bus_exists returns 0. A call with no
    // argument prints the usage line.
    std::vector<Arg> bad = nums({1024});
    EXPECT_EQ(-1.0, bus_link(bad.data(), 1));
    EXPECT_EQ(0.0, bus_exists(bad.data(), 1));
    EXPECT_EQ(-1.0, bus_link(a.data(), 0));
    EXPECT_NE(std::string::npos, messages().find("Usage:  val = bus_link(pfbus #)"));
}

TEST_F(BusTest, AnInBusBeyondTheChannelsNamesTheInput) {
    sonovar_test::SoxDir dir;
    // A one-channel file of 2000 samples. An empty path means sox could not make it, and the test
    // is skipped.
    const std::string wav = dir.wave("in1.wav", std::vector<int16_t>(2000, 100));
    if (wav.empty()) GTEST_SKIP() << "sox missing";
    const char *refusal = "*** FATAL ERROR [bus_config]:  You specified 2 channels in rtsetparams";
    MMPrint::clear();
    // "in 7" needs 8 channels. The parse itself still returns 0; only the fatal message records
    // the refusal.
    EXPECT_EQ(0, sonovar_test::parse("bus_config(\"X\", \"in 7\")"));
    EXPECT_EQ(std::string(refusal) + ",\nbut this bus_config requires 8 channels.\n",
              sonovar_test::allMessages());
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + wav + "\")").c_str()));
    MMPrint::clear();
    EXPECT_EQ(0, sonovar_test::parse("bus_config(\"X\", \"in 7\")"));
    // Once rtinput has opened the file, the same refusal also names the input's channel count of
    // 1.
    EXPECT_EQ(std::string(refusal) + " and the input has 1,\nbut this bus_config requires 8 channels.\n",
              sonovar_test::allMessages());
}
