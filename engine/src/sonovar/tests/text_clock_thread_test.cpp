// A text's notes count their times from one clock, read as its parse
// begins, however many blocks are rendered while it runs: two notes a tenth
// of a second apart stay 4,410 frames apart and a chord stays one onset
// when the text is parsed on one thread while another pulls blocks at the
// pace of an audio callback. get_time() gives the same clock. A note made
// after its time has come starts at once.
//
// Each case runs in a process of its own, and the engine's first
// maxmsp_rtsetparams fixes its block size: one two-thread case per block
// size.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Arg.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "sanitized.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100;
// The chord's notes, each made after a loop of its own.
constexpr int kChordNotes = 20;

// The numbers a text hands the test with test_keep(x), in order. Only the
// thread that parses touches them.
std::vector<double> g_kept;
double keep(const Arg args[], int nargs) {
    g_kept.push_back(nargs > 0 ? static_cast<double>(args[0]) : 0.0);
    return 0;
}

// test_pull_blocks(n) pulls n blocks from inside the text, on the parsing
// thread (the one-thread cases), onto g_record: the engine's frames from
// its first.
std::vector<short> g_record;
int g_frames = 0;
double pullBlocks(const Arg args[], int nargs) {
    const int n = nargs > 0 ? static_cast<int>(static_cast<double>(args[0])) : 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t at = g_record.size();
        g_record.resize(at + static_cast<std::size_t>(g_frames) * 2);
        pullTraverse(nullptr, g_record.data() + at);
    }
    return 0;
}

// A fresh engine with blocks of `frames` frames, the test's score functions
// and `flat`, a table of ones: a WAVETABLE note over it panned to one side
// is a constant on that channel from its first frame to its last, so that
// each onset is a step.
void start(int frames) {
    sonovar_test::startEngine(2, frames);
    g_frames = frames;
    addNumberfunc("test_keep", keep);
    addNumberfunc("test_pull_blocks", pullBlocks);
    ASSERT_EQ(0, sonovar_test::parse("flat = maketable(\"literal\", \"nonorm\", 4, 1, 1, 1, 1)"));
}

// A note on the left channel (pan 1), or the right (pan 0).
std::string note(double start, double dur, int amp, int pan = 1) {
    char s[128];
    std::snprintf(s, sizeof s, "WAVETABLE(%.17g, %.17g, %d, 100, %d, flat)\n", start, dur, amp, pan);
    return s;
}

std::string loop(long n) { return "for (i = 0; i < " + std::to_string(n) + "; i += 1) { x += 1 }\n"; }

// One channel of interleaved stereo frames.
std::vector<int> channel(const short *frames, std::size_t count, int c) {
    std::vector<int> x(count);
    for (std::size_t f = 0; f < count; ++f) x[f] = frames[2 * f + c];
    return x;
}
std::vector<int> leftOf(const short *frames, std::size_t count) { return channel(frames, count, 0); }

// The first frame at or after `from` whose value is not `v`; -1 if none.
long firstNot(const std::vector<int> &x, int v, long from = 0) {
    for (long f = from; f < static_cast<long>(x.size()); ++f)
        if (x[f] != v) return f;
    return -1;
}

// The frames at which the signal rises, counted.
int rises(const std::vector<int> &x) {
    int n = 0;
    for (std::size_t f = 1; f < x.size(); ++f) n += x[f] > x[f - 1];
    return n + (!x.empty() && x[0] > 0);
}

// Pulls blocks on a thread of its own as an audio callback asks for them:
// block k no earlier than k block lengths after the first, into a buffer
// made beforehand, until it has pulled `capacity` blocks or as many as
// stopAt() allows.
class RealTimePuller {
public:
    RealTimePuller(int frames, long capacity)
        : _frames(frames),
          _capacity(capacity),
          _stopAt(capacity),
          _record(static_cast<std::size_t>(capacity) * frames * 2, 0),
          _thread([this] { run(); }) {}
    ~RealTimePuller() { join(); }
    long pulled() const { return _pulled.load(std::memory_order_acquire); }
    void waitPulled(long n) const {
        while (pulled() < n && pulled() < _stopAt.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    void stopAt(long blocks) { _stopAt.store(std::min(blocks, _capacity)); }
    void join() {
        if (_thread.joinable()) _thread.join();
    }
    // The blocks pulled, once joined.
    const short *record() const { return _record.data(); }

private:
    void run() {
        const Clock::time_point first = Clock::now();
        for (long k = 0; k < _stopAt.load(); ++k) {
            std::this_thread::sleep_until(first + std::chrono::nanoseconds(static_cast<long long>(
                                                      static_cast<double>(k) * _frames * 1e9 / kRate)));
            pullTraverse(nullptr, _record.data() + static_cast<std::size_t>(k) * _frames * 2);
            _pulled.store(k + 1, std::memory_order_release);
        }
    }

    const int _frames;
    const long _capacity;
    std::atomic<long> _stopAt;
    std::atomic<long> _pulled{0};
    std::vector<short> _record;
    std::thread _thread;
};

// One text parsed here while the puller plays.
struct Round {
    bool parsed = false;
    double parseMs = 0;
    FRAMETYPE spanned = 0;  // frames rendered while the text was parsed
    FRAMETYPE origin = 0;   // the engine frame of left[0] and right[0]
    std::vector<int> left, right;
    std::vector<double> kept;
};

// Parses `text` once the puller has pulled a few blocks, and records until
// `end` seconds after the latest clock the text's notes could count from.
Round playWhilePulling(int frames, const std::string &text, double end) {
    Round r;
    // Nothing left over from a round whose parse outran its recording.
    flush_sched();
    r.origin = Sonovar::elapsedShared.load();
    // Enough for a parse of up to a second and `end` seconds after it.
    const long capacity = static_cast<long>((1.0 + end) * kRate / frames) + 8;
    RealTimePuller puller(frames, capacity);
    puller.waitPulled(3);
    g_kept.clear();
    const FRAMETYPE before = Sonovar::elapsedShared.load();
    const Clock::time_point t0 = Clock::now();
    r.parsed = sonovar_test::parse(text.c_str()) == 0;
    r.parseMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const FRAMETYPE after = Sonovar::elapsedShared.load();
    r.spanned = after - before;
    r.kept = g_kept;
    puller.stopAt(static_cast<long>((after - r.origin + frames + end * kRate) / frames) + 4);
    puller.join();
    const std::size_t count = static_cast<std::size_t>(puller.pulled()) * frames;
    r.left = channel(puller.record(), count, 0);
    r.right = channel(puller.record(), count, 1);
    return r;
}

// Loop iterations a second on the parsing thread: the fastest of three
// parses of a loop.
double loopRate() {
    const long n = 20000;
    const std::string text = "x = 0\n" + loop(n);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point t0 = Clock::now();
        EXPECT_EQ(0, sonovar_test::parse(text.c_str()));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return n / std::max(best, 1e-6);
}

// The pair: WAVETABLE(0.5) on the left, a loop, WAVETABLE(0.6) on the
// right; then get_time() for the test. The chord: 20 notes at 0.5 s on the
// left, each after a loop of its own. Both are played with parses of about
// 5 ms, 50 ms and 200 ms, the loops sized by timing a loop first; the
// longest must span at least 0.15 s of blocks, or it is played again with
// a longer loop. The notes start half a second into the text, so
// a parse that spans nearly that much could make a note after its time:
// such a round is played again with a shorter loop.
void playPairAndChord(int frames) {
    start(frames);
    const double rate = loopRate();
    const double targets[] = {0.005, 0.05, 0.2};
    const FRAMETYPE tooLong = static_cast<FRAMETYPE>(0.5 * kRate) - 2 * frames;
    const FRAMETYPE longEnough = static_cast<FRAMETYPE>(0.15 * kRate);
    for (int chord = 0; chord < 2; ++chord) {
        for (double target : targets) {
            const bool longest = target == targets[2];
            long n = std::max(1L, static_cast<long>(rate * target));
            Round r;
            bool fits = false;
            for (int attempt = 0; attempt < 6 && !fits; ++attempt) {
                std::string text = "x = 0\n";
                if (chord) {
                    for (int k = 0; k < kChordNotes; ++k)
                        text += loop(std::max(1L, n / kChordNotes)) + note(0.5, 0.4, 1000);
                } else {
                    text += note(0.5, 0.1, 1000, 1) + loop(n) + note(0.6, 0.1, 1000, 0);
                }
                text += "test_keep(get_time())\n";
                r = playWhilePulling(frames, text, chord ? 0.95 : 0.75);
                ASSERT_TRUE(r.parsed) << sonovar_test::allMessages();
                if (r.spanned > tooLong)
                    n /= 2;
                else if (longest && r.spanned < longEnough)
                    n *= 2;
                else
                    fits = true;
            }
            const char *what = chord ? "chord" : "pair";
            if (!fits) {
                if (sonovar_test::kSanitized) GTEST_SKIP() << "no parse of the wanted length on this machine";
                FAIL() << what << ": no parse of about " << target * 1000
                       << " ms spanning 0.15 s to half a second";
            }
            SCOPED_TRACE(std::string(what) + ", " + std::to_string(r.parseMs) + " ms, " +
                         std::to_string(r.spanned / frames) + " blocks");
            const std::vector<int> &left = r.left;
            // Silent before the first onset and after the notes.
            const long onset = firstNot(left, 0);
            ASSERT_GE(onset, 0);
            ASSERT_EQ(0, left.back());
            ASSERT_EQ(0, r.right.back());
            ASSERT_EQ(1u, r.kept.size());
            // get_time(), read after the loops, is the time 0 the notes
            // count from: the first onset is 0.5 s after it.
            EXPECT_EQ(std::llround(r.kept[0] * kRate) + 22050, static_cast<long long>(r.origin + onset));
            if (chord) {
                const int onsets = rises(left);
                std::printf(
                    "[ text clock ] %d-frame blocks, chord: parse %.1f ms over %lld blocks: %d onsets\n",
                    frames, r.parseMs, static_cast<long long>(r.spanned / frames), onsets);
                EXPECT_EQ(1, onsets);
                // All twenty sound together from their first frame.
                EXPECT_EQ(*std::max_element(left.begin(), left.end()), left[onset]);
            } else {
                const long second = firstNot(r.right, 0);
                ASSERT_GT(second, onset);
                std::printf(
                    "[ text clock ] %d-frame blocks, pair: parse %.1f ms over %lld blocks: onsets %ld "
                    "apart\n",
                    frames, r.parseMs, static_cast<long long>(r.spanned / frames), second - onset);
                EXPECT_NEAR(4410, second - onset, 1);
            }
        }
    }
}

}  // namespace

TEST(TextClockThread, NotesOfATextParsedWhileBlocksOf64FramesArePulledKeepTheirTimes) {
    playPairAndChord(64);
}

TEST(TextClockThread, NotesOfATextParsedWhileBlocksOf512FramesArePulledKeepTheirTimes) {
    playPairAndChord(512);
}

// On one thread: the text pulls blocks in its middle, as a parse spanning
// blocks sees them. get_time() gives the same time before and after, the
// time 0 its notes count from; outside a text it gives the live clock.
TEST(TextClockThread, GetTimeAndTheNotesOfATextCountFromItsStartOnOneThread) {
    start(512);
    Arg a;
    a = 3.0;
    pullBlocks(&a, 1);  // frames 0 to 1535
    g_kept.clear();
    ASSERT_EQ(0, sonovar_test::parse(("test_keep(get_time())\n" + note(0.05, 0.2, 1000) +
                                      "test_pull_blocks(5)\ntest_keep(get_time())\n" + note(0.1, 0.1, 2000))
                                         .c_str()));
    a = 40.0;
    pullBlocks(&a, 1);
    ASSERT_EQ(2u, g_kept.size());
    // Time 0 is the block after the 3 rendered when the text began.
    EXPECT_EQ(static_cast<float>((3 * 512 + 512) / kRate), g_kept[0]);
    EXPECT_EQ(g_kept[0], g_kept[1]);
    const std::vector<int> left = leftOf(g_record.data(), g_record.size() / 2);
    const long first = firstNot(left, 0);
    EXPECT_EQ(4 * 512 + 2205, first);
    const long second = firstNot(left, left[first], first);
    EXPECT_EQ(first + 2205, second);
    EXPECT_GT(left[second], left[first]);

    // Outside a text the clock is the live one: 48 blocks rendered so far.
    Arg ret;
    ASSERT_EQ(0, Sonovar::dispatch("get_time", nullptr, 0, &ret));
    EXPECT_EQ(static_cast<float>((48 * 512 + 512) / kRate), static_cast<double>(ret));
}

// A note made after its time has come starts at once, whole: with the
// block after the next one pulled when it is made, as a note at time 0
// made then does, for its full length (README, "Threads"). A note of the
// same text whose time has not come keeps its time.
TEST(TextClockThread, ANoteWhoseTimeHasPassedWhenItIsMadeStartsWholeAtOnceOnOneThread) {
    start(512);
    g_record.clear();
    ASSERT_EQ(0, sonovar_test::parse(note(0, 0.01, 1000).c_str()));
    Arg a;
    a = 4.0;
    pullBlocks(&a, 1);
    const std::vector<int> ref = leftOf(g_record.data(), g_record.size() / 2);
    const long refOnset = firstNot(ref, 0);
    ASSERT_EQ(512, refOnset);
    const int level = ref[refOnset];  // one note's level
    ASSERT_GT(level, 0);

    for (const int pulledInText : {2, 3}) {
        for (const int noteFrames : {300, 700, 4410}) {
            SCOPED_TRACE(std::to_string(pulledInText) + " blocks, " + std::to_string(noteFrames) + " frames");
            g_record.clear();
            const FRAMETYPE clock = Sonovar::elapsedShared.load();
            // Due at frame 512 of the text's clock, made once the text has
            // pulled its blocks; the right channel's note is due at 0.2 s.
            ASSERT_EQ(0, sonovar_test::parse(("test_pull_blocks(" + std::to_string(pulledInText) + ")\n" +
                                              note(0, noteFrames / kRate, 1000) + note(0.2, 0.01, 1000, 0))
                                                 .c_str()));
            a = 30.0;
            pullBlocks(&a, 1);
            ASSERT_EQ(Sonovar::elapsedShared.load() - clock, static_cast<FRAMETYPE>(g_record.size() / 2));
            const std::vector<int> left = leftOf(g_record.data(), g_record.size() / 2);
            const long from = (pulledInText + 1) * 512;
            for (long f = 0; f < static_cast<long>(left.size()); ++f)
                ASSERT_EQ(f >= from && f < from + noteFrames ? level : 0, left[f]) << "frame " << f;
            EXPECT_EQ(512 + 8820, firstNot(channel(g_record.data(), g_record.size() / 2, 1), 0));
        }
    }
}
