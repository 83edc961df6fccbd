// The input side of a note: aux-bus input heard through the render passes,
// the host's input block heard on in buses one block later, the refusals of
// rtsetinput, and the bounds of rtgetin and rtinrepos.
#include <functional>

#include "PField.h"
#include "bus.h"
#include "render_helpers.h"
#include "testing.h"

namespace {

// PASS(start, dur, inskip, gain [, attach]): reads its input with rtgetin
// and writes gain x input channel (c mod input channels) to output channel
// c. With attach 0 it skips rtsetinput, as an instrument reading its in
// buses straight from the audio input does.
class Pass : public Instrument {
public:
    using Instrument::_inputBlock;
    using Instrument::configure;
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], n > 1 ? p[1] : 0.0, this) == -1) return -1;
        const bool attach = n > 4 ? p[4] != 0.0 : true;
        if (attach && rtsetinput(n > 2 ? (float) p[2] : 0.0f, this) == -1) return -1;
        _gain = n > 3 ? (float) p[3] : 1.0f;
        return (int) nSamps();
    }
    int configure() override {
        _in.assign((size_t) RTBUFSAMPS * (inputChannels() > 0 ? inputChannels() : 1), -1.0f);
        return 0;
    }
    int run() override {
        const int frames = framesToRun(), ich = inputChannels();
        EXPECT_EQ(frames * ich, rtgetin(_in.data(), this, frames * ich));
        float frame[MAXBUS];
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < outputChannels(); ++c)
                frame[c] = ich > 0 ? _gain * _in[f * ich + c % ich] : 0.0f;
            rtaddout(frame);
            increment();
        }
        return frames;
    }

private:
    float _gain = 1.0f;
    std::vector<float> _in;
};

template <int K>
Instrument *makePass();

rt_item g_items[] = {
    {nullptr, makePass<0>, "READER"},
    {nullptr, makePass<1>, "MID"},
    {nullptr, makePass<2>, "INREADER"},
};

template <int K>
Instrument *makePass() {
    Instrument *inst = new Pass;
    inst->set_bus_config(g_items[K].rt_name);
    return inst;
}

// Every message in the buffer, in order.
std::vector<std::string> messageList() {
    std::vector<std::string> out;
    for (const char *p = get_print(); *p; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

bool hasMessage(const std::string &m) {
    for (const std::string &s : messageList())
        if (s == m) return true;
    return false;
}

std::string fatal(const char *tag, const char *text) {
    return std::string("*** FATAL ERROR [") + tag + "]:  " + text + "\n";
}

}  // namespace

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (rt_item &item : g_items)
            if (!Sonovar::findInstrument(item.rt_name)) addrtInst(&item);
        bus_config_reset_for_tests();
    }
    void TearDown() override {
        EngineTest::TearDown();
        Option::print(2);
        Sonovar::rtrecord = 0;
    }

    // bus_config through the dispatcher, its words as string arguments.
    double busConfig(std::vector<const char *> words) {
        std::vector<Arg> args(words.size());
        for (size_t i = 0; i < words.size(); ++i) args[i] = words[i];
        Arg ret;
        Sonovar::dispatch("bus_config", args.data(), (int) args.size(), &ret);
        return ret;
    }
    // A note of `name` made by its factory and set up with `fields`, with its
    // output buffer, outside the scheduler.
    static Pass *makeNote(const char *name, const std::vector<double> &fields) {
        Pass *p = static_cast<Pass *>(RefCounted::ref(Sonovar::findInstrument(name)->rt_ptr()));
        PFieldSet *set = new PFieldSet((int) fields.size());
        for (size_t i = 0; i < fields.size(); ++i) set->load(new ConstPField(fields[i]), (int) i);
        EXPECT_NE(-1, p->setup(set));
        EXPECT_EQ(0, p->configure(512));
        return p;
    }
    std::vector<short> pullWith(short *inbuf) {
        std::vector<short> block(512 * 2, 12345);
        pullTraverse(inbuf, block.data());
        return block;
    }
    // Asserts sample (frame, channel) of a pulled block against `want`.
    static void expectBlock(const std::vector<short> &b, const std::function<int(int frame, int chan)> &want,
                            const std::string &what) {
        for (int f = 0; f < 512; ++f)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(want(f, c), b[f * 2 + c]) << what << " frame " << f << " chan " << c;
    }
};

// A writer on aux buses runs in an earlier pass of the same block than its
// reader; the reader hears the bus at its own place in the block, so both
// notes' start frames show in the output exactly.
TEST_F(InputTest, AuxInputIsHeardInTheSameBlockAtTheNotesOffsets) {
    struct Case {
        const char *what;
        std::vector<std::vector<const char *>> routing;
        std::vector<double> midArgs;  // empty: no middle note
        int want0, want1;             // constant heard on output channels 0 and 1
    } cases[] = {
        {"one bus", {{"CONST", "aux 0 out"}, {"READER", "aux 0 in", "out 0-1"}}, {}, 300, 300},
        {"two buses in order", {{"CONST", "aux 0-1 out"}, {"READER", "aux 0-1 in", "out 0-1"}}, {}, 300, 20},
        {"two buses crossed",
         {{"CONST", "aux 0-1 out"}, {"READER", "aux 1 in", "aux 0 in", "out 0-1"}},
         {},
         20,
         300},
        {"through an aux-to-aux note",
         {{"CONST", "aux 0 out"}, {"MID", "aux 0 in", "aux 1 out"}, {"READER", "aux 1 in", "out 0-1"}},
         {0, 3.0},
         900,
         900},
    };
    for (const Case &c : cases) {
        bus_config_reset_for_tests();
        for (const auto &words : c.routing) ASSERT_EQ(0, busConfig(words)) << c.what;
        // B is the first frame of the second block pulled from now.
        const FRAMETYPE B = Sonovar::elapsedShared.load() + 512;
        // Writer: frames B+100 .. B+699. Reader: B+50 .. B+1049. Middle
        // note: the whole of both blocks.
        ASSERT_TRUE(call("CONST", nums({startFor(B + 100), 600.0 / 44100, 300, 20}))) << c.what;
        if (!c.midArgs.empty()) {
            ASSERT_TRUE(call("MID", nums({startFor(B), 1024.0 / 44100, c.midArgs[0], c.midArgs[1]})));
        }
        ASSERT_TRUE(call("READER", nums({startFor(B + 50), 1000.0 / 44100, 0, 1})));
        expectBlock(
            pull(), [](int, int) { return 0; }, std::string(c.what) + ", block 1");
        auto heard = [&](int f, int ch, FRAMETYPE blockStart) {
            const FRAMETYPE a = blockStart + f;
            const bool writing = a >= B + 100 && a < B + 700;
            const bool reading = a >= B + 50 && a < B + 1050;
            return writing && reading ? (ch == 0 ? c.want0 : c.want1) : 0;
        };
        expectBlock(
            pull(), [&](int f, int ch) { return heard(f, ch, B); }, std::string(c.what) + ", block 2");
        expectBlock(
            pull(), [&](int f, int ch) { return heard(f, ch, B + 512); }, std::string(c.what) + ", block 3");
        expectBlock(
            pull(), [](int, int) { return 0; }, std::string(c.what) + ", block 4");
    }
}

// The host's input block of one pull reaches in-bus readers during the next
// pull; a pull without an input block gives silence on the in buses.
TEST_F(InputTest, HostInputBlockIsHeardOnInBusesOneBlockLater) {
    ASSERT_EQ(0, busConfig({"INREADER", "in 0-1", "out 0-1"}));
    // What opening the audio input would do: record, with one input buffer
    // per channel.
    Sonovar::rtrecord = 1;
    for (short ch = 0; ch < 2; ++ch) Sonovar::allocate_audioin_buffer(ch, 512);

    const FRAMETYPE B = Sonovar::elapsedShared.load() + 512;
    ASSERT_TRUE(call("INREADER", nums({startFor(B), 1536.0 / 44100, 0, 1, 0})));
    std::vector<short> in1(1024), in2(1024);
    for (int f = 0; f < 512; ++f) {
        in1[f * 2] = (short) (f + 1), in1[f * 2 + 1] = (short) (-f - 7);
        in2[f * 2] = (short) (3 * f - 900), in2[f * 2 + 1] = (short) (32767 - f);
    }
    expectBlock(
        pullWith(in1.data()), [](int, int) { return 0; }, "block 1");
    expectBlock(
        pullWith(in2.data()), [&](int f, int c) { return in1[f * 2 + c]; }, "block 2");
    expectBlock(
        pullWith(nullptr), [&](int f, int c) { return in2[f * 2 + c]; }, "block 3");
    expectBlock(
        pullWith(in1.data()), [](int, int) { return 0; }, "block 4 (no host block)");
}

TEST_F(InputTest, RtsetinputRefusesNotesWithoutASource) {
    const char *kNoBus =
        "This instrument requires input from either an in bus or an aux bus.\n"
        "Change this with bus_config().";
    const char *kAuxStart = "Input start must be 0 when reading from an aux bus.";
    const char *kNoSource = "No input source open for this instrument!";
    struct Case {
        std::vector<const char *> routing;  // empty: the default routing
        double inskip;
        const char *refusal;  // null: the note is made
    } cases[] = {
        {{"READER", "out 0-1"}, 0, kNoBus},
        {{"READER", "aux 0 in", "out 0-1"}, 0.5, kAuxStart},
        {{"READER", "aux 0 in", "aux 1 out"}, -1, kAuxStart},
        {{"READER", "in 0-1", "out 0-1"}, 0, kNoSource},
        {{"READER", "in 0", "out 0-1"}, 2, kNoSource},
        {{}, 0, kNoSource},  // the default routing reads in 0-1
        {{"READER", "aux 0 in", "out 0-1"}, 0, nullptr},
        {{"READER", "aux 0-1 in", "aux 2 out"}, 0, nullptr},
    };
    for (const Case &c : cases) {
        bus_config_reset_for_tests();
        if (!c.routing.empty()) {
            ASSERT_EQ(0, busConfig(c.routing));
        }
        reset_print();
        Handle h = call("READER", nums({0, 0.1, c.inskip, 1}));
        const std::string what = c.refusal ? c.refusal : "accepted";
        if (c.refusal) {
            EXPECT_FALSE(h) << what;
            EXPECT_EQ(MX_FAIL, mixerr) << what;
            EXPECT_TRUE(hasMessage(fatal("READER", c.refusal))) << what << "\n" << messages();
        } else {
            EXPECT_TRUE(h) << what;
            EXPECT_EQ(std::string::npos, messages().find("FATAL")) << messages();
        }
    }
}

// rtgetin serves at most one block, fills whole frames and silences the rest
// of a request, and never reads a bus past the end of the block.
TEST_F(InputTest, RtgetinBoundsItsRequests) {
    ASSERT_EQ(0, busConfig({"READER", "aux 0-1 in", "out 0-1"}));
    for (int f = 0; f < 512; ++f) {
        Sonovar::aux_buffer[0][f] = (float) (f + 1);
        Sonovar::aux_buffer[1][f] = (float) -(f + 1);
    }
    Pass *p = makeNote("READER", {0, 0.1, 0, 1});
    const std::string kRange = fatal("READER", "Internal Error: rtgetin: nsamps out of range!");
    struct Case {
        int offset, nsamps, result;
        bool refused;
    } cases[] = {
        {0, 1024, 1024, false}, {300, 1024, 1024, false}, {511, 2, 2, false}, {0, 5, 5, false},
        {0, 0, 0, false},       {0, 1026, -1, true},      {0, -2, -1, true},  {200, 1025, 1025, false},
    };
    std::vector<float> dest(1100);
    for (const Case &c : cases) {
        reset_print();
        std::fill(dest.begin(), dest.end(), 99.0f);
        p->setChunk(0, 512 - c.offset, c.offset);
        const std::string what = std::to_string(c.offset) + "/" + std::to_string(c.nsamps);
        EXPECT_EQ(c.result, Instrument::rtgetin(dest.data(), p, c.nsamps)) << what;
        EXPECT_EQ(c.refused, hasMessage(kRange)) << what;
        if (c.refused) continue;
        const int frames = c.nsamps / 2;
        for (int f = 0; f < frames; ++f) {
            const int a = c.offset + f;
            const float want = a < 512 ? (float) (a + 1) : 0.0f;
            ASSERT_EQ(want, dest[f * 2]) << what << " frame " << f;
            ASSERT_EQ(-want, dest[f * 2 + 1]) << what << " frame " << f;
        }
        for (int i = frames * 2; i < c.nsamps; ++i) EXPECT_EQ(0.0f, dest[i]) << what;
        EXPECT_EQ(99.0f, dest[c.nsamps > 0 ? c.nsamps : 0]) << what << ": wrote past the request";
    }

    // Frames handed to the note from outside come before its buses.
    float block[6] = {1, 2, 3, 4, 5, 6};
    p->_inputBlock = block;
    EXPECT_EQ(6, Instrument::rtgetin(dest.data(), p, 6));
    EXPECT_EQ(std::vector<float>(block, block + 6), std::vector<float>(dest.begin(), dest.begin() + 6));
    EXPECT_EQ(-1, Instrument::rtgetin(dest.data(), p, 2 * 513));
    p->_inputBlock = nullptr;
    p->unref();
    Sonovar::clear_aux_buffers();

    // A note without input buses reads silence.
    ASSERT_EQ(0, busConfig({"INREADER", "out 0-1"}));
    Pass *none = makeNote("INREADER", {0, 0.1, 0, 1, 0});
    std::fill(dest.begin(), dest.end(), 99.0f);
    EXPECT_EQ(8, Instrument::rtgetin(dest.data(), none, 8));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0.0f, dest[i]);
    none->unref();
}

TEST_F(InputTest, RtinreposRefusesInputThatIsNotAFile) {
    ASSERT_EQ(0, busConfig({"READER", "aux 0 in", "out 0-1"}));
    ASSERT_EQ(0, busConfig({"INREADER", "in 0-1", "out 0-1"}));
    Pass *aux = makeNote("READER", {0, 0.1, 0, 1});
    Pass *in = makeNote("INREADER", {0, 0.1, 0, 1, 0});
    Option::print(3);
    const std::string kWarning =
        "\n*** WARNING [rtinrepos]:  request to reposition input, but input is not a file.\n\n";
    struct Case {
        int frames, whence;
    } cases[] = {{0, 0}, {100, 1}, {0, 2}, {-5, 0}, {10, 9}};
    for (Pass *note : {aux, in})
        for (const Case &c : cases) {
            reset_print();
            EXPECT_EQ(-1, Instrument::rtinrepos(note, c.frames, c.whence)) << c.whence;
            EXPECT_EQ(std::vector<std::string>{kWarning}, messageList()) << c.whence;
        }
    aux->unref();
    in->unref();
}
