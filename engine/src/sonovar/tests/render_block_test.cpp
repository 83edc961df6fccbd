// Block rendering seen from the host: timing of chunks, mixing, 16-bit
// conversion, the end signal, killit and flush_sched.
#include <cmath>
#include <limits>

#include "MAXMESSAGE.h"
#include "render_helpers.h"

using testinst::g_chunks;
using testinst::g_live;

// Frames [from, to) of channel c hold v; all others of that channel hold 0.
static void expectSpan(const std::vector<short> &b, int c, int from, int to, short v) {
    for (int f = 0; f < 512; ++f) {
        const short want = (f >= from && f < to) ? v : 0;
        ASSERT_EQ(want, b[f * 2 + c]) << "frame " << f << " channel " << c;
    }
}

TEST_F(EngineTest, NoteOf700FramesAtFrame1000RunsThreeChunks) {
    const int before = g_live;
    Handle h = call("CONST", nums({startFor(1000), 700.0 / 44100, 100, 200}));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, mixerr);

    auto b1 = pull();  // frames 0-511: nothing due yet
    auto b2 = pull();  // 512-1023: offset 488, 24 frames
    auto b3 = pull();  // 1024-1535
    auto b4 = pull();  // 1536-2047: 164 frames, then released
    auto b5 = pull();
    ASSERT_EQ(3u, g_chunks.size());
    EXPECT_EQ(2, g_chunks[0].pull);
    EXPECT_EQ(488, g_chunks[0].offset);
    EXPECT_EQ(24, g_chunks[0].frames);
    EXPECT_EQ(3, g_chunks[1].pull);
    EXPECT_EQ(0, g_chunks[1].offset);
    EXPECT_EQ(512, g_chunks[1].frames);
    EXPECT_EQ(4, g_chunks[2].pull);
    EXPECT_EQ(0, g_chunks[2].offset);
    EXPECT_EQ(164, g_chunks[2].frames);

    expectSpan(b1, 0, 0, 0, 0);
    expectSpan(b2, 0, 488, 512, 100);
    expectSpan(b2, 1, 488, 512, 200);
    expectSpan(b3, 0, 0, 512, 100);
    expectSpan(b4, 1, 0, 164, 200);
    expectSpan(b5, 0, 0, 0, 0);

    // The scheduler let go; only the handle keeps the note now.
    EXPECT_EQ(1, static_cast<Instrument *>(h->ptr)->refcount());
    refHandle(h);
    unrefHandle(h);
    _handles.clear();
    EXPECT_EQ(before, g_live.load());
}

TEST_F(EngineTest, ConstantNotesOnOneBusAdd) {
    call("CONST", nums({0, 0.1, 1000, -50}));
    call("CONST", nums({0, 0.1, 234, -7}));
    pull();
    auto b = pull();
    expectSpan(b, 0, 0, 512, 1234);
    expectSpan(b, 1, 0, 512, -57);
    // One run per note per block, heard on both of its buses.
    EXPECT_EQ(2u, g_chunks.size());
}

TEST_F(EngineTest, SixteenBitConversionSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        short out;
    } cases[] = {{40000.0, 32767},   {32767.0, 32767},   {32768.0, 32767},
                 {-32768.0, -32768}, {-40000.0, -32768}, {1.9, 1},
                 {-1.9, -1},         {0.0, 0},           {nan, 0}};
    for (const Case &c : cases) {
        call("CONST", nums({0, 512.0 / 44100, c.in}));
        pull();
        auto b = pull();
        EXPECT_EQ(c.out, b[0]) << c.in;
        EXPECT_EQ(c.out, b[511 * 2 + 1]) << c.in;
    }
}

TEST_F(EngineTest, ClippingReportWarns) {
    Option::reportClipping(true);
    Option::print(3);
    call("CONST", nums({0, 1.0 / 44100, 40000}));
    pull();
    pull();
    EXPECT_NE(std::string::npos, messages().find("val: 40000.000000\tchannel: 0"));
}

TEST_F(EngineTest, MaxbangFiresDuringTheBlockOfItsStart) {
    // Each time is sent once the previous signal's pull and one more have
    // run. Worked by hand: start frame = round(t * 44100) + one block (512)
    // + frames rendered so far, and pull k renders frames 512(k-1)..512k-1.
    //   t = 0       0     + 512 + 0     = 512    -> pull 2
    //   t = 0.001   44    + 512 + 1536  = 2092   -> pull 5
    //   t = 0.0116  512   + 512 + 3072  = 4096   -> pull 9
    //   t = 2       88200 + 512 + 5120  = 93832  -> pull 184
    //   t = 2/3     29400 + 512 + 94720 = 124632 -> pull 244
    const struct {
        double t;
        long pull;
    } cases[] = {{0.0, 2}, {0.001, 5}, {0.0116, 9}, {2.0, 184}, {2.0 / 3, 244}};
    long pulls = 0;
    for (const auto &c : cases) {
        call("MAXBANG", nums({c.t}));
        EXPECT_EQ(0, mixerr);
        while (pulls < c.pull + 1) {
            pull();
            ++pulls;
            EXPECT_EQ(pulls == c.pull ? 1 : 0, check_bang()) << "t=" << c.t << " pull " << pulls;
        }
    }
}

TEST_F(EngineTest, ZeroFrameNoteRunsOnceAndIsReleased) {
    const int before = g_live;
    int status = 0;
    call("CONST", nums({0, 0, 5}), &status);
    EXPECT_EQ(0, status);
    pull();
    pull();
    pull();
    ASSERT_EQ(1u, g_chunks.size());
    EXPECT_EQ(0, g_chunks[0].frames);
    EXPECT_EQ(2, g_chunks[0].pull);
    for (Handle h : _handles) {
        refHandle(h);
        unrefHandle(h);
    }
    _handles.clear();
    EXPECT_EQ(before, g_live.load());
}

TEST_F(EngineTest, KillitSilencesFromTheNextBlock) {
    Handle h = call("CONST", nums({0, 1.0, 10}));
    pull();
    auto b2 = pull();
    expectSpan(b2, 0, 0, 512, 10);
    std::vector<Arg> a(1);
    a[0] = h;
    EXPECT_EQ(nullptr, killit(a.data(), 1));
    auto b3 = pull();
    expectSpan(b3, 0, 0, 0, 0);
    EXPECT_EQ(1u, g_chunks.size());
    // Killing it again after it has gone is harmless: the handle holds it.
    pull();
    EXPECT_EQ(nullptr, killit(a.data(), 1));

    // A note killed before it starts never sounds.
    Handle h2 = call("CONST", nums({0, 1.0, 10}));
    a[0] = h2;
    killit(a.data(), 1);
    pull();
    auto b = pull();
    expectSpan(b, 0, 0, 0, 0);
    EXPECT_EQ(1u, g_chunks.size());
}

// A note killed long before its start is gone as soon as its handle is,
// with no block rendered in between; killing it twice is harmless, and the
// note waiting beside it still plays.
TEST_F(EngineTest, ANoteKilledBeforeItStartsGoesWithItsHandle) {
    const int before = g_live;
    Handle far = call("CONST", nums({10, 1.0, 10}));
    call("CONST", nums({0, 1.0, 20}));
    std::vector<Arg> a(1);
    a[0] = far;
    EXPECT_EQ(nullptr, killit(a.data(), 1));
    EXPECT_EQ(nullptr, killit(a.data(), 1));
    for (Handle h : _handles) {
        refHandle(h);
        unrefHandle(h);
    }
    _handles.clear();
    EXPECT_EQ(before + 1, g_live.load());
    pull();
    expectSpan(pull(), 0, 0, 512, 20);
    EXPECT_EQ("", messages());
}

TEST_F(EngineTest, KillitAndIwrapRefuseBadArguments) {
    std::vector<Arg> a = nums({3});
    EXPECT_EQ(nullptr, killit(a.data(), 1));
    EXPECT_EQ(nullptr, killit(nullptr, 0));
    EXPECT_EQ(nullptr, iwrap(a.data(), 1));
    const std::string m = messages();
    EXPECT_NE(std::string::npos, m.find("killit"));
    EXPECT_NE(std::string::npos, m.find("iwrap"));
}

TEST_F(EngineTest, FlushSchedDropsPendingAndSoundingNotes) {
    const int before = g_live;
    call("CONST", nums({0, 1.0, 10}));
    call("CONST", nums({0.5, 1.0, 10}));
    call("MAXBANG", nums({0.1}));
    pull();
    pull();
    ASSERT_EQ(1u, g_chunks.size());
    flush_sched();
    for (int i = 0; i < 4; ++i) {
        auto b = pull();
        expectSpan(b, 0, 0, 0, 0);
        EXPECT_EQ(0, check_bang());
    }
    for (Handle h : _handles) {
        refHandle(h);
        unrefHandle(h);
    }
    _handles.clear();
    EXPECT_EQ(before, g_live.load());
    // A score sent right after the stop still plays.
    call("CONST", nums({0, 0.1, 7}));
    pull();
    expectSpan(pull(), 0, 0, 512, 7);
}

TEST_F(EngineTest, MaxmessagePublishesItsValues) {
    call("MAXMESSAGE", nums({0, 1, 2, 3}));
    pull();
    pull();
    EXPECT_EQ(3, vals_ready.load());
    EXPECT_EQ(1.0f, maxmsp_vals[0]);
    EXPECT_EQ(3.0f, maxmsp_vals[2]);
    call("MAXMESSAGE", nums({0}));
    pull();
    pull();
    EXPECT_EQ(0, vals_ready.load());
    std::vector<Arg> many(1500);
    for (int i = 0; i < 1500; ++i) many[i] = (double) (i == 0 ? 0 : i);
    call("MAXMESSAGE", many);
    pull();
    pull();
    EXPECT_EQ(1023, vals_ready.load());
    EXPECT_EQ(1023.0f, maxmsp_vals[1022]);
}

TEST_F(EngineTest, RefusedNotesAreNeverScheduled) {
    const int before = g_live;
    int status = 0;
    call("MAXBANG", nums({-1}), &status);
    EXPECT_EQ(-1, status);
    EXPECT_NE(std::string::npos, messages().find("rtsetoutput: start time must be >= 0.0"));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {nan, -0.5, 1e300}) {
        call("CONST", nums({0, bad, 1}), &status);
        EXPECT_EQ(-1, status) << bad;
        call("CONST", nums({bad, 1, 1}), &status);
        EXPECT_EQ(-1, status) << bad;
    }
    EXPECT_NE(std::string::npos, messages().find("rtsetoutput: duration must be >= 0.0"));

    // A list as the third value, and an empty handle: both reported.
    reset_print();
    Option::print(3);
    std::vector<Arg> a = nums({0, 1});
    ArgArray *arr = new ArgArray{2, new double[2]{1, 2}};
    Arg list;
    list = arr;
    a.push_back(list);
    Arg nullHandle;
    nullHandle = (Handle) nullptr;
    a.push_back(nullHandle);
    call("CONST", a, &status);
    EXPECT_EQ(-1, status);
    EXPECT_EQ(MX_FAIL, mixerr);
    const std::string m = messages();
    EXPECT_NE(std::string::npos, m.find("arg 2: Array (list) types cannot be passed"));
    EXPECT_NE(std::string::npos, m.find("arg 3: NULL handle!"));
    pull();
    pull();
    EXPECT_TRUE(g_chunks.empty());
    EXPECT_EQ(before, g_live.load());
}

TEST_F(EngineTest, MakeinstrumentNeverSoundsAndIwrapDoes) {
    std::vector<Arg> a(5);
    a[0] = "CONST";
    a[1] = 0.0;
    a[2] = 0.1;
    a[3] = 9.0;
    a[4] = 9.0;
    Handle m = makeinstrument(a.data(), 5);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, makeinstrument(a.data(), 3));
    EXPECT_NE(std::string::npos,
              messages().find("Usage: makeinstrument(\"INSTRUMENTNAME\", p[0], p[1], ...)"));
    Handle w = iwrap(a.data(), 4);
    ASSERT_NE(nullptr, w);
    _handles.push_back(m);
    _handles.push_back(w);
    pull();
    auto b = pull();
    expectSpan(b, 0, 0, 512, 9);
    EXPECT_EQ(1u, g_chunks.size());
    // The unscheduled note is held by its handle alone: it goes with it.
    EXPECT_EQ(1, static_cast<Instrument *>(m->ptr)->refcount());
}

TEST_F(EngineTest, EmptyBlockIsSilentAndGoesOn) {
    std::vector<short> block(1024, 7);
    EXPECT_EQ(1, pullTraverse(nullptr, block.data()));
    for (short s : block) ASSERT_EQ(0, s);
}
