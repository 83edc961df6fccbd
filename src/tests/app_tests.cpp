/*
 * Unit tests for ofApp against a fake engine from fake_engine.h, whose recorded score lines,
 * lengths and flush count the tests read, and whose sample block, end-signal flag and print text
 * they set. Each test builds an app with readyApp or audioApp, which stand in for setup. It then
 * drives the app through setnodes, randomizeprotein, sendscore, mousePressed, audioRequested or
 * draw, and checks tables, score text, sample conversion, layout rectangles, click handling and
 * drawn items. Drawing tests swap a Recorder in with ofw::setRenderer around each draw() and put
 * the previous renderer back straight after, so later draws are not recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.h"
#include "ofApp.h"

namespace {

// Drawing tests assert that this font loads, so they fail on a machine without it at this path.
const char *const kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";

// The state setup leaves, without a window, an audio device or an engine.
std::unique_ptr<ofApp> readyApp(float w = 500, float h = 700) {
    // Called before the app is built, so later checks of the engine's scores, lengths and flushes
    // count only what this app sends.
    fake::reset();
    auto app = std::make_unique<ofApp>();
    app->winwidth = w;
    app->winheight = h;
    // With the flag set, the pitch call of setnodes gives the identity mapping and clears the
    // flag, which Mappings.AfterSetup checks; the other three mappings come out random.
    app->straightflag = 1;
    for (int type = 0; type < 4; ++type) app->setnodes(type);
    app->view = 0;
    // layout reads winwidth and winheight, so they must be set first; at 500 x 700 it gives the
    // rectangles listed in Layout.RectanglesOfTheDefaultWindow.
    app->layout();
    return app;
}

// As readyApp, with the block setup gives the audio callback: 512 frames by
// 2 channels, which the application owns and frees.
std::unique_ptr<ofApp> audioApp() {
    auto app = readyApp();
    app->nchans = 2;
    app->framesize = 512;
    // 1024 shorts hold 512 frames of 2 interleaved channels, matching framesize times nchans.
    app->samplebuf = new short[1024]();
    return app;
}

// Coordinates are truncated to int, which decides the edge cases: 33.75 becomes 33, left of GO!'s
// edge at 33.75, and 307.5 becomes 307, left of straight's edge.
void click(ofApp &app, float x, float y) { app.mousePressed(static_cast<int>(x), static_cast<int>(y), 0); }

// ---- tables ----------------------------------------------------------------

// The texts the application shows. Residue codes by residue number:
const char *const kResidueCodes[20] = {"ala", "arg", "asn", "asp", "cys", "gln", "glu", "gly", "his", "ile",
                                       "leu", "lys", "met", "phe", "pro", "ser", "thr", "trp", "tyr", "val"};
// index labels row by row, for the duration, amplitude and timbre indices:
struct LabelRow {
    // One row per index 0..7: the duration, amplitude and timbre labels that index shows.
    const char *dur, *amp, *timbre;
};
const LabelRow
    kLabelRows[8] =
        {
            {"s", "rest", "dddd"}, {"e", "pp", "ddd"},   {"de", "p", "dd"},
            {"q", "mp", "d"},      {"dq", "mf", "b"},    {"h", "f", "bb"},
            {"dh", "ff", "bbb"},   {"w", "fff", "bbbb"},  // 7 is the loudest level, one step above ff
};
// pitch labels by pitch index:
const char *const kPitchNames[20] = {"C4",  "C#4", "D4", "D#4", "E4", "F4",  "F#4", "G4", "G#4", "A4",
                                     "A#4", "B4",  "C5", "C#5", "D5", "D#5", "E5",  "F5", "F#5", "G5"};
// tab titles by the view each opens:
const char *const kTabTitles[5] = {"dur", "pitch", "amp", "timbre", "protein"};
// and the built-in sequence, four residues to a note.
const char *const kBuiltInGroups[14] = {
    "ala glu met thr", "glu lys lys val", "phe thr ala cys", "ile ala thr ala", "his asp asp asp",
    "glu met thr pro", "glu lys lys val", "phe thr ala cys", "ile ala thr ala", "ser val pro ser",
    "thr ala cys gln", "ala thr lys ala", "ala glu met thr", "glu lys lys val"};

// Scientific pitch notation: MIDI note 60 is C4 and the octave number steps
// up at each C.
std::string noteName(int midi) {
    const char *notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Example: 61 gives notes[1] "C#" and 61 / 12 - 1 = 4, so "C#4"; 72 gives "C5". Only meant for
    // non-negative note numbers.
    return notes[midi % 12] + std::to_string(midi / 12 - 1);
}

// The labels a view's right-hand column shows, top to bottom.
std::vector<std::string> labelsOfView(int view) {
    // The pitch view has 20 labels, one per pitch index; views 0, 2 and 3 take one column of the 8
    // label rows.
    if (view == 1) return std::vector<std::string>(kPitchNames, kPitchNames + 20);
    std::vector<std::string> labels;
    for (const LabelRow &row : kLabelRows)
        labels.push_back(view == 0 ? row.dur : view == 2 ? row.amp : row.timbre);
    return labels;
}

TEST(Tables, ResiduesLabelsAndTitles) {
    ofApp app;
    // A residue's number is its position in this list, which is the number findindex returns.
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(app.aminos[i], kResidueCodes[i]) << i;
    for (int view = 0; view < 4; ++view) {
        const char *const *names = view == 0   ? app.durnames
                                   : view == 1 ? app.pitchnames
                                   : view == 2 ? app.ampnames
                                               : app.timbrenames;
        const std::vector<std::string> want = labelsOfView(view);
        // Compares the app's char pointers with std::string, so the check is by text.
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(names[i], want[i]) << view << ":" << i;
    }
    // Pitch index i is MIDI note 60 + i.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(app.pitchnames[i], noteName(60 + i)) << i;
    for (int k = 0; k < 5; ++k) EXPECT_STREQ(app.tabnames[k], kTabTitles[k]);
}

TEST(Tables, BuiltInSequence) {
    ofApp app;
    for (int g = 0; g < 14; ++g) {
        // Residues 4g to 4g+3 form group g, the four that make one note.
        std::string s = std::string(app.protein[4 * g]) + " " + app.protein[4 * g + 1] + " " +
                        app.protein[4 * g + 2] + " " + app.protein[4 * g + 3];
        EXPECT_EQ(s, kBuiltInGroups[g]) << g;
    }
    // Every entry is one of the residue code strings themselves.
    for (const char *p : app.protein) EXPECT_EQ(p, app.aminos[ofApp::findindex(p)]);
}

TEST(Tables, EveryFieldStartsAtZero) {
    auto app = std::make_unique<ofApp>();
    EXPECT_EQ(app->samplebuf, nullptr);
    EXPECT_EQ(app->playing, 0);
    EXPECT_EQ(app->view, 0);
    EXPECT_EQ(app->scorelength, 0.0f);
    EXPECT_EQ(app->straightflag, 0);
    for (int i = 0; i < 20; ++i) {
        // OR-ing the four values gives 0 only when all four are 0.
        EXPECT_EQ(app->durnodes[i] | app->pitchnodes[i] | app->ampnodes[i] | app->timbrenodes[i], 0);
    }
}

TEST(FindIndex, Codes) {
    struct Case {
        const char *code;
        int index;
    };
    // Matching is exact and case-sensitive; prefixes, longer strings, the empty string and null
    // all give -1.
    const Case cases[] = {{"ala", 0},  {"asp", 3}, {"his", 8},   {"val", 19}, {"ALA", -1},
                          {"Val", -1}, {"al", -1}, {"alaa", -1}, {"", -1},    {nullptr, -1}};
    for (const Case &c : cases) EXPECT_EQ(ofApp::findindex(c.code), c.index) << (c.code ? c.code : "null");
}

// ---- mappings --------------------------------------------------------------

TEST(Mappings, AfterSetup) {
    // A fixed seed of the C library generator makes the random mappings the same on every run.
    std::srand(1);
    auto app = readyApp();
    for (int i = 0; i < 20; ++i) {
        // Pitch indices run 0..19, one per pitch label; the other three mappings take indices
        // 0..7, one per label row.
        EXPECT_EQ(app->pitchnodes[i], i);
        EXPECT_GE(app->durnodes[i], 0);
        EXPECT_LT(app->durnodes[i], 8);
        EXPECT_GE(app->ampnodes[i], 0);
        EXPECT_LT(app->ampnodes[i], 8);
        EXPECT_GE(app->timbrenodes[i], 0);
        EXPECT_LT(app->timbrenodes[i], 8);
    }
    // setnodes consumes the flag set by readyApp.
    EXPECT_EQ(app->straightflag, 0);
}

TEST(Mappings, StraightFlagGivesTheIdentityOnce) {
    std::srand(2);
    auto app = readyApp();
    app->setnodes(1);
    std::set<int> seen(app->pitchnodes, app->pitchnodes + 20);
    EXPECT_GT(seen.size(), 5u);  // random, not the identity
    // A plain setnodes(1) leaves the flag at 0; only a set flag gives the identity, and it is
    // cleared after one use.
    EXPECT_EQ(app->straightflag, 0);
    app->straightflag = 1;
    app->setnodes(1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(app->pitchnodes[i], i);
    EXPECT_EQ(app->straightflag, 0);
}

TEST(Mappings, UnknownTypeChangesNothing) {
    std::srand(3);
    auto app = readyApp();
    std::vector<int> before(app->durnodes, app->durnodes + 20);
    before.insert(before.end(), app->pitchnodes, app->pitchnodes + 20);
    before.insert(before.end(), app->ampnodes, app->ampnodes + 20);
    before.insert(before.end(), app->timbrenodes, app->timbrenodes + 20);
    // Types outside 0..3 leave all four mappings as they were.
    for (int type : {-1, 4, 100}) app->setnodes(type);
    std::vector<int> after(app->durnodes, app->durnodes + 20);
    after.insert(after.end(), app->pitchnodes, app->pitchnodes + 20);
    after.insert(after.end(), app->ampnodes, app->ampnodes + 20);
    after.insert(after.end(), app->timbrenodes, app->timbrenodes + 20);
    EXPECT_EQ(before, after);
}

// Pearson's chi-square against a uniform distribution over the bins.
double chiSquare(const std::vector<long> &counts) {
    // Expects a non-empty vector with a non-zero total. Example: counts {10, 30} give total 40,
    // expected 20, and chi = 100/20 + 100/20 = 10.
    long total = 0;
    for (long c : counts) total += c;
    const double expected = static_cast<double>(total) / counts.size();
    double chi = 0;
    for (long c : counts) chi += (c - expected) * (c - expected) / expected;
    return chi;
}

// Each mapping gets 2000 refills of 20 draws, 40,000 samples: 5000 expected per bin for 8 bins,
// 2000 for 20. The sequence gets 2000 x 56 = 112,000 samples, 5600 per residue. Degrees of freedom
// are bins minus one.
TEST(Mappings, RandomisationIsUniformAndInRange) {
    // Critical values of chi-square at p = 0.001: 24.32 for 7 degrees of
    // freedom, 43.82 for 19.
    struct Case {
        int type;  // 0..3 a mapping, 4 the sequence
        int bins;
        double critical;
    };
    const Case cases[] = {{0, 8, 24.32}, {1, 20, 43.82}, {2, 8, 24.32}, {3, 8, 24.32}, {4, 20, 43.82}};
    // A fixed seed makes the test deterministic: it passes or fails the same way on each run.
    std::srand(12345);
    auto app = readyApp();
    for (const Case &c : cases) {
        std::vector<long> counts(c.bins, 0);
        for (int round = 0; round < 2000; ++round) {
            if (c.type == 4) {
                app->randomizeprotein();
                for (const char *p : app->protein) {
                    // Every randomized entry must be a known code, or the ASSERT stops the test
                    // before counts is indexed with -1.
                    int r = ofApp::findindex(p);
                    ASSERT_GE(r, 0);
                    ++counts[r];
                }
                continue;
            }
            app->setnodes(c.type);
            const int *nodes = c.type == 0   ? app->durnodes
                               : c.type == 1 ? app->pitchnodes
                               : c.type == 2 ? app->ampnodes
                                             : app->timbrenodes;
            for (int i = 0; i < 20; ++i) {
                ASSERT_GE(nodes[i], 0) << c.type;
                ASSERT_LT(nodes[i], c.bins) << c.type;
                ++counts[nodes[i]];
            }
        }
        EXPECT_LT(chiSquare(counts), c.critical) << "type " << c.type;
    }
}

// ---- score text ------------------------------------------------------------

// Every residue mapped alike: the worked numbers of a note line.
void mapAll(ofApp &app, int dur, int amp, int timbre) {
    // Pitch stays the identity, so a note's pitch is MIDI 60 plus the residue number of its
    // group's second residue.
    for (int i = 0; i < 20; ++i) {
        app.durnodes[i] = dur;
        app.pitchnodes[i] = i;
        app.ampnodes[i] = amp;
        app.timbrenodes[i] = timbre;
    }
}

TEST(Score, WholeSendForTheBuiltInSequence) {
    auto app = readyApp();
    // From NoteValuesByIndex: duration index 4 is 0.3 s, amplitude is index x 3750 (3 gives
    // 11,250), and timbre index 5 is preset 2 with hardness 0.7.
    mapAll(*app, 4, 3, 5);   // 0.3 s, 11,250, preset 2 with the hard stick
    app->pitchnodes[6] = 5;  // glu plays F4, MIDI 65
    app->sendscore();
    const auto &s = fake::engine().scores;
    // 16 lines: the "outsk = 0" reset, 14 note lines, one per group, and the end signal.
    ASSERT_EQ(s.size(), 16u);
    EXPECT_EQ(s[0], "outsk = 0");
    // Residue 4g+1 gives the pitch: identity mapping, so its residue number.
    const int pitchResidue[14] = {6, 11, 16, 0, 3, 12, 11, 16, 0, 19, 0, 16, 6, 11};
    for (int g = 0; g < 14; ++g) {
        char want[256];
        std::snprintf(want, sizeof want,
                      "MMODALBAR(outsk, 0.5, 11250.000000*ampenv, cpsmidi(%d.000000), 0.700000, 0.5, "
                      "2, 0.5)  outsk += 0.300000",
                      60 + (pitchResidue[g] == 6 ? 5 : pitchResidue[g]));
        EXPECT_EQ(s[1 + g], want) << g;
    }
    EXPECT_EQ(s[1],
              "MMODALBAR(outsk, 0.5, 11250.000000*ampenv, cpsmidi(65.000000), 0.700000, 0.5, 2, "
              "0.5)  outsk += 0.300000");
    // The end time is the sum of the 14 durations: 14 x 0.3 = 4.2.
    EXPECT_EQ(s[15], "MAXBANG(4.200000) ");
    // Each send passes the string's length, without any terminator.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(fake::engine().lengths[i], static_cast<int>(s[i].size()));
}

// Hardness alternates 0.1 for even indices and 0.7 for odd ones; presets run 0, 0, 1, 1, 2, 2, 4,
// 4. Float rounding shows in the sums, such as 14 x 0.4 printing as 5.600001.
TEST(Score, NoteValuesByIndex) {
    struct Case {
        int index;
        const char *duration, *amplitude, *hardness;
        int preset;
        const char *end;  // the end signal: 14 durations
    };
    // The end times are single-precision sums of fourteen single-precision
    // durations, checked with an independent float32 computation.
    const Case cases[] = {
        {0, "0.050000", "0.000000", "0.100000", 0, "MAXBANG(0.700000) "},
        {1, "0.100000", "3750.000000", "0.700000", 0, "MAXBANG(1.400000) "},
        {2, "0.150000", "7500.000000", "0.100000", 1, "MAXBANG(2.100000) "},
        {3, "0.200000", "11250.000000", "0.700000", 1, "MAXBANG(2.800000) "},
        {4, "0.300000", "15000.000000", "0.100000", 2, "MAXBANG(4.200000) "},
        {5, "0.400000", "18750.000000", "0.700000", 2, "MAXBANG(5.600001) "},
        {6, "0.600000", "22500.000000", "0.100000", 4, "MAXBANG(8.400000) "},
        {7, "0.800000", "26250.000000", "0.700000", 4, "MAXBANG(11.200002) "},
    };
    for (const Case &c : cases) {
        auto app = readyApp();
        mapAll(*app, c.index, c.index, c.index);
        app->sendscore();
        const auto &s = fake::engine().scores;
        ASSERT_EQ(s.size(), 16u);
        // Group 0 is ala glu met thr: pitch from glu (6).
        std::string want = std::string("MMODALBAR(outsk, 0.5, ") + c.amplitude +
                           "*ampenv, cpsmidi(66.000000), " + c.hardness + ", 0.5, " +
                           std::to_string(c.preset) + ", 0.5)  outsk += " + c.duration;
        // Group 0's pitch comes from glu, residue 6, so cpsmidi(66).
        EXPECT_EQ(s[1], want) << c.index;
        EXPECT_EQ(s[15], c.end) << c.index;
    }
}

// Worked example: ala's duration index 7 gives 0.8 s, glu's pitch index 19 gives MIDI 79, met's
// amplitude index 7 gives 26,250, and thr's timbre index 6 gives preset 4 with hardness 0.1.
TEST(Score, EachResidueOfAGroupHasItsRole) {
    auto app = readyApp();
    mapAll(*app, 0, 0, 0);
    // Group 0 is ala glu met thr: ala the duration, glu the pitch, met the
    // loudness, thr the bar.
    app->durnodes[0] = 7;
    app->pitchnodes[6] = 19;
    app->ampnodes[12] = 7;
    app->timbrenodes[16] = 6;
    app->sendscore();
    EXPECT_EQ(fake::engine().scores[1],
              "MMODALBAR(outsk, 0.5, 26250.000000*ampenv, cpsmidi(79.000000), 0.100000, 0.5, 4, "
              "0.5)  outsk += 0.800000");
}

// ---- audio bridge ----------------------------------------------------------

TEST(Audio, SamplesBecomeFloatsOfTheSixteenBitScale) {
    auto app = audioApp();
    // Each sample is divided by 32768: -32768 becomes -1, 16384 becomes 0.5 and 32767 falls just
    // short of 1.
    fake::engine().block = {-32768, 32767, 0, 16384, -16384, 1};
    std::vector<float> out(1024, 9.0f);
    app->audioRequested(out.data(), 512, 2);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 32767.0f / 32768.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.5f);
    EXPECT_EQ(out[4], -0.5f);
    EXPECT_FLOAT_EQ(out[5], 1.0f / 32768.0f);
    // The fake supplies only six samples; every later position of the 1024 must come out 0, not
    // keep the 9.0 fill.
    for (size_t i = 6; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
}

TEST(Audio, WritesOnlyTheBufferItIsGiven) {
    auto app = audioApp();
    fake::engine().block.assign(1024, 16384);
    struct Case {
        int frames, channels;
    };
    // The cases are fewer frames than framesize, mono, and a third channel. Only channels 0 and 1
    // are written, and nothing past frames x channels, so the 9.0 sentinel stays in channel 2 and
    // in the 64-float tail.
    for (Case c : {Case{256, 2}, Case{512, 1}, Case{100, 3}}) {
        std::vector<float> out(static_cast<size_t>(c.frames) * c.channels + 64, 9.0f);
        app->audioRequested(out.data(), c.frames, c.channels);
        for (int f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(out[f * c.channels + ch], ch < 2 ? 0.5f : 9.0f) << c.frames << "x" << c.channels;
        for (size_t i = static_cast<size_t>(c.frames) * c.channels; i < out.size(); ++i)
            ASSERT_EQ(out[i], 9.0f) << c.frames << "x" << c.channels;
    }
}

TEST(Audio, EndSignalResendsOnlyWhilePlaying) {
    auto app = audioApp();
    std::vector<float> out(1024);
    struct Case {
        int playing, bang;
        size_t sends;
    };
    // Only the playing-and-signalled case resends, and then exactly one whole score; the flag is
    // cleared in all four cases.
    for (Case c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{1, 0, 0}, Case{1, 1, 16}}) {
        fake::engine().scores.clear();
        app->playing = c.playing;
        fake::engine().bang = c.bang;
        app->audioRequested(out.data(), 512, 2);
        EXPECT_EQ(fake::engine().scores.size(), c.sends) << c.playing << c.bang;
        EXPECT_EQ(fake::engine().bang, 0);  // consumed either way
    }
}

TEST(Audio, EngineMessagesGoToTheLogOnce) {
    auto app = audioApp();
    // Engine messages arrive NUL-separated. Each is logged with a "[notice ] " prefix, and a
    // second callback logs nothing more, since the text was already taken.
    fake::engine().print = std::string("Sonovar banner\n") + '\0' + "*** ERROR [x]: bad\n" + '\0';
    std::vector<float> out(1024);
    testing::internal::CaptureStdout();
    app->audioRequested(out.data(), 512, 2);
    app->audioRequested(out.data(), 512, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[notice ] Sonovar banner\n[notice ] *** ERROR [x]: bad\n");
}

// The audio thread raises the end signal 300 times while playing, and the main thread clicks GO!
// and randomize 100 times each. Randomize in view 0 rewrites durnodes, which a send reads. Because
// both sides hold mtx, the recorded lines must split into whole 16-line scores, each in order.
TEST(Audio, SendsFromBothThreadsNeverInterleave) {
    auto app = audioApp();
    app->playing = 1;
    std::thread audio([&] {
        std::vector<float> out(1024);
        for (int i = 0; i < 300; ++i) {
            fake::engine().bang = 1;
            app->audioRequested(out.data(), 512, 2);
        }
    });
    for (int i = 0; i < 100; ++i) {
        click(*app, 63, 17);   // GO!
        click(*app, 262, 17);  // randomize
    }
    audio.join();
    const auto &s = fake::engine().scores;
    ASSERT_EQ(s.size() % 16, 0u);
    // At least the 100 GO! sends; resends from the audio thread add more whole scores.
    ASSERT_GE(s.size(), 100u * 16);
    for (size_t i = 0; i < s.size(); i += 16) {
        ASSERT_EQ(s[i], "outsk = 0") << i;
        for (size_t j = 1; j < 15; ++j) ASSERT_EQ(s[i + j].rfind("MMODALBAR(", 0), 0u) << i + j;
        ASSERT_EQ(s[i + 15].rfind("MAXBANG(", 0), 0u) << i + 15;
    }
}

// ---- layout and clicks -----------------------------------------------------

TEST(Layout, RectanglesOfTheDefaultWindow) {
    auto app = readyApp();
    struct Rect {
        const char *name;
        float x, y, w, h, wx, wy, ww, wh;
    };
    // Expected values for the 500 x 700 window, checked to 1e-4.
    const Rect rects[] = {
        {"randomize", app->randomizex, app->randomizey, app->randomizew, app->randomizeh, 225, 7, 75, 21},
        {"straight", app->straightx, app->straighty, app->straightw, app->straighth, 307.5f, 7, 75, 21},
        {"GO!", app->gox, app->goy, app->gow, app->goh, 33.75f, 7, 60, 21},
        {"stop", app->stopx, app->stopy, app->stopw, app->stoph, 116.25f, 7, 60, 21},
    };
    for (const Rect &r : rects) {
        EXPECT_NEAR(r.x, r.wx, 1e-4) << r.name;
        EXPECT_NEAR(r.y, r.wy, 1e-4) << r.name;
        EXPECT_NEAR(r.w, r.ww, 1e-4) << r.name;
        EXPECT_NEAR(r.h, r.wh, 1e-4) << r.name;
    }
    // Tab k starts at 20 + 95k, so tabstep is 95; each tab is 75 wide and 21 tall at y 651.
    const float tabs[5] = {20, 115, 210, 305, 400};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(app->tabx + k * app->tabstep, tabs[k], 1e-4);
    EXPECT_NEAR(app->taby, 651, 1e-4);
    EXPECT_NEAR(app->tabw, 75, 1e-4);
    EXPECT_NEAR(app->tabh, 21, 1e-4);
}

TEST(Clicks, TabsSwitchTheViewInsideOnly) {
    auto app = readyApp();
    struct Case {
        float x, y;
        int view;  // after the click, starting from view 2
    };
    // Hits count only strictly inside: tab 0 spans x 20..95 and y 651..672, so its edges miss, as
    // does x 100, which falls in the gap before tab 1 at 115.
    const Case cases[] = {
        {57, 660, 0},  {152, 660, 1}, {247, 660, 2}, {342, 660, 3},
        {437, 660, 4}, {21, 652, 0},  {94, 671, 0},                 // just inside the corners
        {20, 660, 2},  {95, 660, 2},  {57, 651, 2},  {57, 672, 2},  // on the edges
        {100, 660, 2}, {250, 400, 2},                               // between tabs, in the middle
    };
    for (const Case &c : cases) {
        app->view = 2;
        click(*app, c.x, c.y);
        EXPECT_EQ(app->view, c.view) << c.x << "," << c.y;
    }
}

struct Snapshot {
    std::vector<int> dur, pitch, amp, timbre;
    std::vector<std::string> protein;
    // Copies the sequence into strings, so before and after compare by text.
    explicit Snapshot(const ofApp &a)
        : dur(a.durnodes, a.durnodes + 20),
          pitch(a.pitchnodes, a.pitchnodes + 20),
          amp(a.ampnodes, a.ampnodes + 20),
          timbre(a.timbrenodes, a.timbrenodes + 20),
          protein(a.protein, a.protein + 56) {}
};

TEST(Clicks, RandomizeAndStraightViewByView) {
    // Centres of randomize (262, 17) and straight (345, 17).
    struct Case {
        int view;
        float x, y;
        bool dur, pitch, amp, timbre, protein;  // which changes
        bool identity;                          // pitch mapping straight afterwards
    };
    // Randomize rerolls only the current view's mapping, or the sequence in view 4; straight acts
    // only in the pitch view, where it leaves the identity. Neither changes the view or sends a
    // score, and clicks on their left edges do nothing.
    const Case cases[] = {
        {0, 262, 17, true, false, false, false, false, false},
        {1, 262, 17, false, true, false, false, false, false},
        {2, 262, 17, false, false, true, false, false, false},
        {3, 262, 17, false, false, false, true, false, false},
        {4, 262, 17, false, false, false, false, true, false},
        {1, 345, 17, false, true, false, false, false, true},
        {0, 345, 17, false, false, false, false, false, false},
        {2, 345, 17, false, false, false, false, false, false},
        {3, 345, 17, false, false, false, false, false, false},
        {4, 345, 17, false, false, false, false, false, false},
        {0, 225, 17, false, false, false, false, false, false},  // randomize's left edge
        {1, 307.5f, 17, false, false, false, false, false, false},
    };
    std::srand(99);
    for (const Case &c : cases) {
        auto app = readyApp();
        // straightflag is already 0 after readyApp, so this gives a random pitch mapping for
        // straight to replace.
        app->setnodes(1);  // a random pitch mapping, so straight shows
        app->view = c.view;
        Snapshot before(*app);
        click(*app, c.x, c.y);
        Snapshot after(*app);
        const std::string at = "view " + std::to_string(c.view) + " x " + std::to_string(c.x);
        EXPECT_EQ(before.dur != after.dur, c.dur) << at;
        EXPECT_EQ(before.pitch != after.pitch, c.pitch) << at;
        EXPECT_EQ(before.amp != after.amp, c.amp) << at;
        EXPECT_EQ(before.timbre != after.timbre, c.timbre) << at;
        EXPECT_EQ(before.protein != after.protein, c.protein) << at;
        if (c.identity) {
            for (int i = 0; i < 20; ++i) EXPECT_EQ(app->pitchnodes[i], i);
        }
        EXPECT_EQ(app->view, c.view) << at;
        EXPECT_TRUE(fake::engine().scores.empty()) << at;
    }
}

TEST(Clicks, GoAndStop) {
    auto app = audioApp();
    std::vector<float> out(1024);
    auto &e = fake::engine();

    // Stop while stopped does not flush the engine.
    click(*app, 116.25f + 30, 17);  // stop while stopped
    EXPECT_EQ(e.flushes, 0);
    EXPECT_EQ(app->playing, 0);

    click(*app, 33.75f + 30, 17);  // GO!
    // GO! sends one whole score and sets playing.
    EXPECT_EQ(e.scores.size(), 16u);
    EXPECT_EQ(app->playing, 1);

    // Each GO! sends another full score, whether or not one is already playing.
    click(*app, 33.75f + 30, 17);  // GO! again: a second copy
    EXPECT_EQ(e.scores.size(), 32u);

    click(*app, 33.75f, 17);  // on GO!'s left edge
    EXPECT_EQ(e.scores.size(), 32u);

    // Stop flushes once and clears playing.
    click(*app, 116.25f + 30, 17);  // stop
    EXPECT_EQ(e.flushes, 1);
    EXPECT_EQ(app->playing, 0);

    // An end signal read after the stop starts nothing.
    e.bang = 1;
    // Playing is 0, so the end signal is consumed without a resend.
    app->audioRequested(out.data(), 512, 2);
    EXPECT_EQ(e.scores.size(), 32u);
}

// ---- drawing ---------------------------------------------------------------

struct Recorder : ofw::Renderer {
    struct Item {
        char kind;  // 'r' rect, 'l' line, 't' text
        ofw::Color c;
        // For a rect these are x, y, w, h; for a line x1, y1, x2, y2; for text only a and b, the
        // position.
        float a, b, w, h;
        std::string s;
    };
    std::vector<Item> items;
    void clear(ofw::Color) override {}
    void rect(ofw::Color c, float x, float y, float w, float h) override {
        items.push_back({'r', c, x, y, w, h, ""});
    }
    void line(ofw::Color c, float x1, float y1, float x2, float y2) override {
        items.push_back({'l', c, x1, y1, x2, y2, ""});
    }
    void text(ofw::Color c, const ofTrueTypeFont &, const std::string &s, float x, float y) override {
        items.push_back({'t', c, x, y, 0, 0, s});
    }
    // Counts items of one kind whose colour matches exactly.
    int count(char kind, int r, int g, int b) const {
        int n = 0;
        for (const Item &i : items) n += i.kind == kind && i.c.r == r && i.c.g == g && i.c.b == b;
        return n;
    }
    // Returns the first text item with this string, or null.
    const Item *text(const std::string &s) const {
        for (const Item &i : items)
            if (i.kind == 't' && i.s == s) return &i;
        return nullptr;
    }
};

TEST(Draw, EachViewPaintsItsTableAndTheControls) {
    struct Case {
        int view;
        int boxes, lines, redControls, texts;
    };
    // boxes: residue boxes plus label boxes; red controls: 5 tabs, randomize and
    // in the pitch view straight; texts: codes, labels, 5 titles and captions.
    const Case cases[] = {
        {0, 28, 20, 6, 20 + 8 + 5 + 3}, {1, 40, 20, 7, 20 + 20 + 5 + 4}, {2, 28, 20, 6, 20 + 8 + 5 + 3},
        {3, 28, 20, 6, 20 + 8 + 5 + 3}, {4, 0, 0, 6, 56 + 5 + 3},
    };
    auto app = readyApp();
    ASSERT_TRUE(app->font.loadFont(kFont, 10));
    for (const Case &c : cases) {
        Recorder rec;
        ofw::Renderer *old = ofw::setRenderer(&rec);
        app->view = c.view;
        app->draw();
        ofw::setRenderer(old);
        EXPECT_EQ(rec.count('r', 255, 100, 100), c.boxes) << c.view;
        EXPECT_EQ(rec.count('l', 0, 150, 0), c.lines) << c.view;
        EXPECT_EQ(rec.count('r', 200, 50, 50), c.redControls) << c.view;
        EXPECT_EQ(rec.count('r', 50, 100, 50), 2) << c.view;
        int texts = 0;
        for (auto &i : rec.items) texts += i.kind == 't';
        EXPECT_EQ(texts, c.texts) << c.view;
        // Captions of the 500 x 700 window.
        const Recorder::Item *go = rec.text("GO!");
        ASSERT_NE(go, nullptr);
        // GO!'s caption sits at its rectangle's x plus 17.5 and y plus 15.05.
        EXPECT_NEAR(go->a, 33.75f + 17.5f, 1e-3);
        EXPECT_NEAR(go->b, 7 + 15.05f, 1e-3);
        const Recorder::Item *protein = rec.text("protein");
        ASSERT_NE(protein, nullptr);
        // The protein tab's title sits 17.5 to the right of the tab's left edge at 400, on a
        // baseline 14 below its top at 651.
        EXPECT_NEAR(protein->a, 400 + 17.5f, 1e-3);
        EXPECT_NEAR(protein->b, 651 + 14, 1e-3);
        EXPECT_EQ(rec.text("straight") != nullptr, c.view == 1) << c.view;
    }
}

TEST(Draw, EachTabShowsItsTitleAndOpensItsTable) {
    auto app = readyApp();
    ASSERT_TRUE(app->font.loadFont(kFont, 10));
    auto drawn = [&app] {
        Recorder rec;
        ofw::Renderer *old = ofw::setRenderer(&rec);
        app->draw();
        ofw::setRenderer(old);
        return rec;
    };
    auto in = [](const Recorder::Item &i, int r, int g, int b) {
        return i.kind == 't' && i.c.r == r && i.c.g == g && i.c.b == b;
    };
    const std::vector<std::string> residues(kResidueCodes, kResidueCodes + 20);
    std::string sequence;
    for (const char *group : kBuiltInGroups) sequence += std::string(sequence.empty() ? "" : " ") + group;

    for (int k = 0; k < 5; ++k) {
        // Tab k of the 500 x 700 window: x from 20 + 95k, 75 wide; y 651 to 672.
        const float left = 20 + 95.0f * k;
        std::vector<std::string> titles;
        // A tab's title is text in the tab colour, 200/200/250, lying inside that tab's rectangle.
        for (const auto &i : drawn().items)
            if (in(i, 200, 200, 250) && i.a > left && i.a < left + 75 && i.b > 651 && i.b < 672)
                titles.push_back(i.s);
        EXPECT_EQ(titles, std::vector<std::string>{kTabTitles[k]}) << k;

        // Clicks the centre of tab k.
        click(*app, left + 37.5f, 661.5f);
        ASSERT_EQ(app->view, k);
        // Black text: residue codes in the left column, labels in the right one,
        // each top to bottom; the sequence view's text is in the box colour.
        std::vector<std::string> codes, labels;
        std::string shown;
        for (const auto &i : drawn().items) {
            // Black text left of x 250 belongs to the residue column and the rest to the label
            // column.
            if (in(i, 0, 0, 0)) (i.a < 250 ? codes : labels).push_back(i.s);
            if (in(i, 255, 100, 100)) shown += (shown.empty() ? "" : " ") + i.s;
        }
        if (k < 4) {
            EXPECT_EQ(codes, residues) << k;
            EXPECT_EQ(labels, labelsOfView(k)) << k;
            EXPECT_EQ(shown, "") << k;
        } else {
            EXPECT_TRUE(codes.empty());
            EXPECT_TRUE(labels.empty());
            // The sequence view's 56 texts, read in drawing order, rebuild the built-in sequence.
            EXPECT_EQ(shown, sequence);
        }
    }
}

TEST(Draw, LinesJoinEachResidueToItsIndex) {
    auto app = readyApp();
    for (int i = 0; i < 20; ++i) {
        app->durnodes[i] = i % 8;
        app->pitchnodes[i] = 19 - i;
    }
    struct Case {
        int view;
        // View 0 has 8 label rows 61.25 apart from y 105; view 1 has 20 rows 30.1 apart from y 35.
        float top, step;  // right column geometry of the 500 x 700 window
        int index(int i) const { return view == 0 ? i % 8 : 19 - i; }
    };
    for (Case c : {Case{0, 105, 61.25f}, Case{1, 35, 30.1f}}) {
        Recorder rec;
        ofw::Renderer *old = ofw::setRenderer(&rec);
        app->view = c.view;
        app->draw();
        ofw::setRenderer(old);
        int i = 0;
        for (const auto &it : rec.items) {
            if (it.kind != 'l') continue;
            // Each line joins the vertical centres of boxes 24.08 tall.
            const float half = 0.5f * 24.08f;
            EXPECT_NEAR(it.a, 150, 1e-3);
            EXPECT_NEAR(it.b, 35 + i * 30.1f + half, 1e-3);
            EXPECT_NEAR(it.w, 350, 1e-3);
            // Example in view 0: residue 9 maps to index 1, so its line runs from y 35 + 270.9 +
            // 12.04 = 317.94 at x 150 to y 105 + 61.25 + 12.04 = 178.29 at x 350.
            EXPECT_NEAR(it.h, c.top + c.index(i) * c.step + half, 1e-3);
            ++i;
        }
        // Exactly one line per residue, drawn in residue order.
        EXPECT_EQ(i, 20);
    }
}

}  // namespace
