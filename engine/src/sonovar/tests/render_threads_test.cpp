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

// Notes that read strings sound and end on the audio thread while texts on
// this one make more of them, each with a name of its own, and flush the
// score's variables, which destroys the notes that have ended and lets go
// of their texts: in the end the table of string ids holds what it held
// before. Clean under ThreadSanitizer.
TEST_F(EngineTest, NotesReadingStringsWhileTextsFlushTheirStrings) {
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\") orvo_memflush()"));
    const std::size_t held = string_id_bytes();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) pullTraverse(nullptr, block.data());
    });
    for (int round = 0; round < 200; ++round) {
        std::string score;
        for (int i = 0; i < 3; ++i)
            score += "MULTEQ(" + std::to_string(0.001 * i) + ", 0, 0.005, 1, 0, \"lowpass " +
                     std::to_string(3 * round + i) + "\", 1000, 1, 0, 0)\n";
        score += "orvo_memflush()";
        EXPECT_EQ(0, sonovar_test::parse(score.c_str()));
    }
    stop = true;
    audio.join();
    flush_sched();
    ASSERT_EQ(0, sonovar_test::parse("orvo_memflush()"));
    EXPECT_EQ(string_id_bytes(), held);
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

// Parses `first`, then, once the notes it made sound, `each` again and
// again while the audio thread pulls blocks (about `blocks` of them, and at
// least `rounds` times), then stops and releases every note.
void parseWhilePlaying(const std::string &first, const std::string &each, long blocks, int rounds = 1) {
    AudioThread audio;
    ASSERT_EQ(0, sonovar_test::parse(first.c_str()));
    // A parse's notes start at the block after the one being rendered.
    audio.waitBlocks(2);
    const long until = audio.blocks() + blocks;
    for (int round = 0; round < 400 && (round < rounds || audio.blocks() < until); ++round) {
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
    ASSERT_EQ(0,
              sonovar_test::parse("lf = makeLFO(\"sine\", 4, 0, 1)\n"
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

// Every instrument that takes a table sets up notes over tables that
// sounding notes draw into: a long one for waves, envelopes, windows,
// impulses and responses, and a short one for bands, maps and
// transpositions. Whatever a set-up reads of them it must read whole, as
// the drawing writes them. The other fields are valid, so that each set-up
// goes as far as reading its tables, and ten set-ups of each meet the
// drawing in the middle of a block.
TEST_F(EngineTest, EveryInstrumentSetUpOverTablesBeingDrawn) {
    // Routed before the audio thread starts: a routing waits for the block
    // being rendered.
    std::string routes;
    for (const char *name : {"AM", "CONVOLVE1", "FLANGE", "JCHOR", "JFIR", "SHAPE", "SPECTACLE2", "SPECTEQ2",
                             "VOCODE2", "VOCODE3", "VOCODESYNTH"})
        routes += std::string("bus_config(\"") + name + "\", \"aux 0-1 in\", \"out 0-1\")\n";
    ASSERT_EQ(0, sonovar_test::parse(routes.c_str()));
    // Each update of the drawing notes writes every element of its table,
    // and they sound for longer than the audio thread, faster than real
    // time, takes over the test. PFSCHED writes into the field bus.
    const std::string first =
        "w = maketable(\"line\", 1000, 0,0, 1,1)\n"
        "s = maketable(\"line\", 4, 0,0, 1,1)\n"
        "pb = makeconnection(\"pfbus\", 3, 0)\n"
        "v = makeLFO(\"sine\", 5, 0.5, 1)\n"
        "WAVETABLE(0, 10000, 3000, 440, modtable(w, \"draw\", 0.5, v, 1))\n"
        "WAVETABLE(0, 10000, 3000, 440, modtable(s, \"draw\", 0.5, v, 1))";
    const char *const notes[] = {
        "AM(0, 0, 0.01, 1, 110, 0, 0.5, w)",
        "AMINST(0, 0.01, 8000, 1000, 6, 0.5, 0.5, w, w)",
        "CONVOLVE1(0, 0, 0.01, 1, w, 0, 0.01, 1, w, 0.5, 0, 0.5)",
        "FLANGE(0, 0, 0.01, 1, 0.3, 0.004, 80, 0.5, 0.5, \"IIR\", 0, 0.5, 0, w)",
        "FMINST(0, 0.01, 8000, 440, 616, 0, 6, 0.5, w, w)",
        "GRANSYNTH(0, 0.01, 8000, w, w, 0.02, 0.01, 0.04, 0.1, 0.3, 1, 8.0, w, 1, 7)",
        "HALFWAVE(0, 0.01, 220, 8000, w, w, 0.5, 0.5)",
        "JCHOR(0, 0, 0.01, 0.02, 0, 0.07, 2, 0.2, 0.6, 0, 0.01, 0.3, -1, 1, w)",
        "JFIR(0, 0, 0.01, 1, 51, 0, 0.5, 0, w)",
        "MBOWED(0, 0.01, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5, 0.5, w)",
        "MULTIWAVE(0, 0.01, 12000, w, 220, 1, 0, 0.5)",
        "PFSCHED(0, 0.01, 3, w)",
        "QZRAN(0, 0.01, 8000, 17, 1, 1, w, w, 1.5, 2, 200, 800, 10, 30, -12, 0, 0.9, 0.5, 0.4)",
        "SHAPE(0, 0, 0.01, 0.6, 0.5, 1.5, w, 0, 0.5, w, w)",
        "SPECTACLE2(0, 0, 0.01, 1, 1, 0.1, 64, 64, w, 1, s, s, s, 0, 0, 0, 0, s)",
        "SPECTEQ2(0, 0, 0.01, 1, 64, 64, w, 1, s, 0, 0, s)",
        "SYNC(0, 0.01, 110, 8000, 220, w, 0.5)",
        "VOCODE2(0, 0, 0.01, 1, 0, 0, 0, 0, 0.1, 0.01, 0, 0, 0, 0, 0.5, s)",
        "VOCODE3(0, 0, 0.01, 1, s, s, s, s, 0, 0, 8, 8)",
        "VOCODESYNTH(0, 0, 0.01, 1, 0, 0, 0, 0, 0.1, 0.01, 0.5, 0.001, 0.01, 0.3, 0, 5000, 0, 0.5, w, s, s)",
        "VWAVE(0, 0.01, 220, 6000, 0.5, 0.5, w, w)",
        "WAVESHAPE(0, 0.01, 220, 0, 1, 8000, 0.5, w, w, w, 1)",
        "WAVETABLE(0, 0.01, 3000, 440, 0.5, w)",
        "WIGGLE(0, 0.01, 8000, 220, 2, 0, 4, 0, w, w, -1.5, 3, 2000, 0.5)",
    };
    for (const char *note : notes) {
        SCOPED_TRACE(note);
        reset_print();
        parseWhilePlaying(first, note, 6, 10);
        EXPECT_EQ(std::string::npos, messages().find("ERROR")) << messages();
    }
}
