// One thread pulls blocks like an audio callback while another creates
// notes, kills some and flushes the schedule, or parses score text, as the
// host's main thread does. Run under ThreadSanitizer this must be clean;
// everywhere every note must be released in the end.
#include <atomic>
#include <chrono>
#include <string>
#include <cstdio>
#include <thread>

#include "engine_fixture.h"
#include "render_helpers.h"

TEST_F(EngineTest, PullingWhileCreatingKillingAndFlushing) {
    const int before = testinst::g_live;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) {
            pullTraverse(nullptr, block.data());
            check_bang();
            blocks.fetch_add(1);
        }
    });

    for (int round = 0; round < 200; ++round) {
        std::vector<Handle> mine;
        for (int i = 0; i < 10; ++i) {
            Arg ret;
            std::vector<Arg> a = nums({0.0005 * i, 0.002 * (i + 1), 100.0 * i});
            ASSERT_EQ(0, Sonovar::dispatch("CONST", a.data(), (int) a.size(), &ret));
            Handle h = ret;
            refHandle(h);
            mine.push_back(h);
        }
        Arg ret;
        std::vector<Arg> bang = nums({0.001});
        Sonovar::dispatch("MAXBANG", bang.data(), 1, &ret);
        if (Handle h = ret) {
            refHandle(h);
            mine.push_back(h);
        }
        std::vector<Arg> k(1);
        k[0] = mine[round % 10];
        killit(k.data(), 1);
        if (round % 7 == 0) flush_sched();
        for (Handle h : mine) unrefHandle(h);
    }
    // Let everything still scheduled play out.
    const long target = blocks.load() + 50;
    while (blocks.load() < target) std::this_thread::yield();
    stop = true;
    audio.join();
    flush_sched();
    sonovar_test::parse("");  // destroys what the flush dropped
    EXPECT_EQ(before, testinst::g_live.load());
}

// Notes end on the audio thread while parses on this one destroy those that
// have finished: the hand-over between the two must be clean under
// ThreadSanitizer, and no note may be lost or destroyed twice.
TEST_F(EngineTest, NotesFinishingWhileParsesReleaseThem) {
    const int before = testinst::g_live;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) pullTraverse(nullptr, block.data());
    });
    for (int round = 0; round < 300; ++round) {
        char score[256];
        std::snprintf(score, sizeof score,
                      "CONST(0, 0.001, 1)  CONST(0.0005, 0.002, %d)  CONST(0.001, 0.0001, 2)", round);
        EXPECT_EQ(0, sonovar_test::parse(score));
    }
    // Everything plays out within a few blocks; parses (and the audio
    // thread's quiet blocks) destroy the notes meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testinst::g_live.load() > before && std::chrono::steady_clock::now() < deadline) {
        sonovar_test::parse("");
        std::this_thread::yield();
    }
    EXPECT_EQ(before, testinst::g_live.load());
    stop = true;
    audio.join();
    flush_sched();
    sonovar_test::parse("");  // destroys what the flush dropped
    EXPECT_EQ(before, testinst::g_live.load());
}

namespace {

// Pulls blocks on a thread of its own, as a host's audio callback does,
// until stopped.
class AudioThread {
public:
    AudioThread()
        : _thread([this] {
              std::vector<short> block(1024);
              while (!_stop.load()) {
                  pullTraverse(nullptr, block.data());
                  _blocks.fetch_add(1);
              }
          }) {}
    ~AudioThread() { stop(); }
    long blocks() const { return _blocks.load(); }
    // Waits until `n` more blocks have been pulled.
    void waitBlocks(long n) const {
        const long target = blocks() + n;
        while (blocks() < target) std::this_thread::yield();
    }
    void stop() {
        if (_stop.exchange(true)) return;
        _thread.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<long> _blocks{0};
    std::thread _thread;
};

// Parses `first`, then `each` again and again while the audio thread pulls
// blocks (about `blocks` of them), then stops and releases every note.
void parseWhilePlaying(const std::string &first, const std::string &each, long blocks) {
    AudioThread audio;
    ASSERT_EQ(0, sonovar_test::parse(first.c_str()));
    const long until = audio.blocks() + blocks;
    for (int round = 0; round < 400 && audio.blocks() < until; ++round) {
        ASSERT_EQ(0, sonovar_test::parse(each.c_str()));
        std::this_thread::yield();
    }
    audio.waitBlocks(10);
    audio.stop();
    flush_sched();
    sonovar_test::parse("");
}

}  // namespace

// One LFO made once and given to the notes of later parses while the
// earlier ones play: setting up a note reads the LFO on this thread while
// the sounding notes move it on the audio thread, and so does getPFval.
TEST_F(EngineTest, AnLfoSharedWithLaterParsesWhileNotesPlayIt) {
    parseWhilePlaying(
        "lfo = makeLFO(\"sine\", 5, 0, 1)\n"
        "WAVETABLE(0, 0.2, 3000 * lfo, 440)",
        "WAVETABLE(0, 0.05, 3000 * lfo, 440, 0.5)\n"
        "x = getPFval(lfo)\n"
        "y = getPFval(makefilter(lfo, \"smooth\", 50))",
        60);
}

// A drawing field given to a sounding note writes its table on the audio
// thread while the score measures and samples the table on this one.
TEST_F(EngineTest, ATableDrawnByASoundingNoteWhileTheScoreReadsIt) {
    parseWhilePlaying(
        "dtab = maketable(\"line\", 100, 0,0, 1,1)\n"
        "dr = modtable(dtab, \"draw\", makeLFO(\"saw\", 7, 0, 1), 0.5, 0.05)\n"
        "WAVETABLE(0, 2, 3000, 440, dr)",
        "hi = tablemax(dtab)\n"
        "lo = tablemin(dtab)\n"
        "s = samptable(dtab, 50)\n"
        "s2 = samptable(dtab, \"nointerp\", 20)\n"
        "c = copytable(dtab, 50)\n"
        "r = modtable(dtab, \"normalize\")\n"
        "d2 = modtable(dtab, \"draw\", 0.2, 0.7)\n"
        "WAVETABLE(0, 0.05, 1000 * dtab, 440, d2)",
        60);
}

// Other state that a parse reads or replaces while notes play it: a field
// bus a scheduling note draws on (read at each new note's set-up), a legacy
// table slot made again while notes read the old table, an inlet field, a
// new LFO over a wave table that a sounding note draws into, delay lines
// that a later draw into their table lengthens while they sound, and the
// modifier fields with caches and monitors. Each must stay clean.
TEST_F(EngineTest, StateSharedWithLaterParsesWhileNotesPlayIt) {
    const std::string mon = testing::TempDir() + "render_threads_monitor.data";
    const struct {
        const char *name;
        std::string first, each;
    } cases[] = {
        {"field bus",
         "fbus = makeconnection(\"pfbus\", 3, 0.5)\n"
         "PFSCHED(0, 1, 3, maketable(\"line\", 100, 0,0, 1,1))\n"
         "WAVETABLE(0, 1, 3000 * fbus, 440)",
         "WAVETABLE(0, 0.05, 3000 * fbus, 440)\nz = getPFval(fbus)"},
        {"legacy table", "makegen(2, 10, 1000, 1)\nWAVETABLE(0, 1, 3000, 440)",
         "makegen(2, 10, 1000, 1, 0.5)\nWAVETABLE(0, 0.05, 3000, 440)"},
        {"inlet", "in = makeconnection(\"inlet\", 2, 0.5)\nWAVETABLE(0, 1, 3000, 440, in)",
         "in2 = makeconnection(\"inlet\", 2, 0.25)\nWAVETABLE(0, 0.05, 3000, 440, in)"},
        {"an LFO over a wave table being drawn",
         "wt = maketable(\"wave\", 1000, 1)\n"
         "dw = modtable(wt, \"draw\", makeLFO(\"saw\", 7, 0, 1), 0.5, 0.05)\n"
         "WAVETABLE(0, 1, 3000, 440, dw)",
         "l2 = makeLFO(wt, 5, 0, 1)\nWAVETABLE(0, 0.05, 3000 * l2, 440)\ng = getPFval(makeLFO(wt, 3, 0, 1))"},
        {"delay lines lengthened by a later draw",
         "bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")\n"
         "WAVETABLE(0, 2, 3000, 440)\n"
         "dt = maketable(\"line\", \"nonorm\", 100, 0,0.01, 1,0.02)\n"
         "DELAY(0, 0, 2, 1, dt, 0.5, 0.1)",
         "WAVETABLE(0, 0.05, 0 * modtable(dt, \"draw\", \"literal\", 50, 0.3), 440)\n"
         "e = maketable(\"line\", \"nonorm\", 100, 0,0.01, 1,0.02)\n"
         "DELAY(0, 0, 0.05, 1, e, 0.5, 0.1)\n"
         "WAVETABLE(0, 0.05, 0 * modtable(e, \"draw\", \"literal\", 50, 0.3), 440)"},
        {"caches and monitor",
         "lf = makeLFO(\"sine\", 4, 0, 1)\n"
         "cm = makefilter(lf, \"constrain\", maketable(\"literal\", \"nonorm\", 0, 0, 0.5, 1), 0.5)\n"
         "mp = makefilter(lf, \"map\", maketable(\"line\", 100, 0,0, 1,1), 0, 1)\n"
         "mo = makemonitor(lf, \"datafile\", \"" +
             mon +
             "\")\n"
             "rn = makerandom(\"linear\", 30, 0, 1, 5)\n"
             "dl = makefilter(rn, \"delay\", 0.01)\n"
             "WAVETABLE(0, 1, 3000 * cm * mp * mo, 440, dl)",
         "WAVETABLE(0, 0.05, 3000 * cm * mp * mo, 440, dl)\n"
         "a = getPFval(cm) + getPFval(mp) + getPFval(mo) + getPFval(dl)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        parseWhilePlaying(c.first, c.each, 40);
    }
    std::remove(mon.c_str());
}

// Short notes on moving fields and a drawn table, set up a few blocks apart:
// by each parse the notes of the one before have played and are destroyed
// as it starts, so the fields go back to the score, which moves and draws
// them on this thread, and then to the audio thread again as the new notes
// sound.
TEST_F(EngineTest, FieldsGoingBackToTheScoreBetweenNotesWhileBlocksArePulled) {
    AudioThread audio;
    ASSERT_EQ(0, sonovar_test::parse("lf = makeLFO(\"sine\", 4, 0, 1)\n"
                                     "sm = makefilter(lf, \"smooth\", 40)\n"
                                     "cm = makefilter(lf, \"constrain\", maketable(\"literal\", \"nonorm\", 0, "
                                     "0.5, 1), 0.5)\n"
                                     "rn = makerandom(\"linear\", 30, 0, 1, 5)\n"
                                     "dt = maketable(\"line\", 100, 0,0, 1,1)\n"
                                     "dr = modtable(dt, \"draw\", lf, 0.5, 0.05)"));
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(0, sonovar_test::parse("a = getPFval(sm) + getPFval(cm) + getPFval(rn) + getPFval(dr)\n"
                                         "WAVETABLE(0, 0.005, 3000 * sm * cm, 440, rn)\n"
                                         "WAVETABLE(0, 0.005, 3000 * dt, 440, dr)"));
        audio.waitBlocks(3);
    }
    audio.stop();
    flush_sched();
    sonovar_test::parse("");
}
