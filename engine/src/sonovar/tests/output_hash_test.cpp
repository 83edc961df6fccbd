// The engine's output pinned to the bit: two scores are rendered through the
// embedding interface and the pulled 16-bit blocks hashed. The expected
// hashes were recorded from a build whose output had been checked by the
// measured tests of each subsystem; a change that moves code around must
// leave them as they are. Set SONOVAR_PRINT_HASHES=1 to print what a run
// gives (and the engine's messages) when a change means to alter output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine_fixture.h"

namespace {

bool printing() {
    const char *e = std::getenv("SONOVAR_PRINT_HASHES");
    return e && *e == '1';
}

void check(const char *what, uint64_t expected, const std::vector<short> &out) {
    const uint64_t got = sonovar_test::hashSamples(out);
    if (printing()) {
        std::printf("%s: 0x%016llxull\n", what, static_cast<unsigned long long>(got));
        for (const std::string &m : sonovar_test::messages()) std::printf("  | %s\n", m.c_str());
    }
    EXPECT_EQ(expected, got) << what;
    // A score that silently failed would hash to silence.
    bool sounded = false;
    for (short s : out) sounded = sounded || s != 0;
    EXPECT_TRUE(sounded) << what;
}

// A private folder for the files the second score reads and writes.
std::string makeTempDir() {
    char tmpl[] = "/tmp/sonovar_hash_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "";
}

}  // namespace

// The application's score for one loop of a fixed protein: 14 struck-bar
// notes with the application's amplitude envelope, then the end signal.
TEST(OutputHash, ApplicationScore) {
    sonovar_test::startEngine();
    ASSERT_EQ(0, sonovar_test::parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)"));
    ASSERT_EQ(0, sonovar_test::parse("outsk = 0"));
    // {duration, pitch, amplitude level, preset, hardness}, as the
    // application formats them.
    const struct {
        float dur, pitch, amp;
        int preset;
        double hard;
    } notes[14] = {
        {0.25f, 60, 3, 0, 0.8},   {0.125f, 67, 5, 1, 0.5}, {0.5f, 62, 7, 2, 0.3},  {0.25f, 71, 1, 3, 1.0},
        {0.375f, 64, 8, 4, 0.6},  {0.125f, 76, 2, 5, 0.9}, {0.25f, 79, 4, 6, 0.2}, {0.75f, 60, 6, 7, 0.7},
        {0.125f, 65, 3, 8, 0.4},  {0.25f, 69, 5, 0, 0.5},  {0.5f, 72, 8, 2, 1.0},  {0.25f, 74, 2, 4, 0.1},
        {0.375f, 61, 7, 6, 0.85}, {1.0f, 63, 4, 1, 0.65},
    };
    double scorelength = 0;
    for (const auto &n : notes) {
        char line[1024];
        std::snprintf(line, sizeof line,
                      "MMODALBAR(outsk, 0.5, %f*ampenv, cpsmidi(%f), %f, 0.5, %d, 0.5)  outsk += %f",
                      static_cast<double>(n.amp * 0.125f * 30000.0f), static_cast<double>(n.pitch), n.hard,
                      n.preset, static_cast<double>(n.dur));
        ASSERT_EQ(0, sonovar_test::parse(line));
        scorelength += n.dur;
    }
    char bang[100];
    std::snprintf(bang, sizeof bang, "MAXBANG(%f) ", scorelength);
    ASSERT_EQ(0, sonovar_test::parse(bang));
    const std::vector<short> out = sonovar_test::pull(44100 * 5 / 512);
    check("application score", 0x8f3810a994b67b3full, out);
}

// Every table type and every field maker, each heard through a struck-bar
// note's amplitude, pitch, hardness, position or pan.
TEST(OutputHash, TablesAndFields) {
    sonovar_test::startEngine();
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string text = dir + "/values.txt", data = dir + "/values.raw", mon = dir + "/monitor.data";
    {
        FILE *f = std::fopen(text.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("0 0.25 1 0.5 0.75 0.1 0.9 0\n", f);
        std::fclose(f);
        f = std::fopen(data.c_str(), "wb");
        ASSERT_TRUE(f);
        const float v[8] = {0.f, 1.f, 0.5f, 0.25f, 0.75f, 0.f, 1.f, 0.f};
        std::fwrite(v, sizeof v, 1, f);
        std::fclose(f);
    }
    const std::string score = std::string(R"(
        tables = {}
        tables[0] = maketable("line", 1000, 0,0, 1,1, 3,0)
        tables[1] = maketable("linestep", 100, 0,0.2, 1,1, 2,0.5, 3,0)
        tables[2] = maketable("linebrk", 100, 0, 30, 1, 70, 0)
        tables[3] = maketable("expbrk", 100, 0.01, 30, 1, 70, 0.01)
        tables[4] = maketable("curve", 1000, 0,0,2, 1,1,-2, 2,0)
        tables[5] = maketable("spline", 1000, "closed", 0, 0,0, 1,1, 2,0.5, 3,0)
        tables[6] = maketable("wave", 1024, "square")
        tables[7] = maketable("wave3", 512, 1,1,0, 3,0.3,90)
        tables[8] = maketable("cheby", 512, 1, 0.5, 0.25)
        tables[9] = maketable("window", 512, "hanning")
        tables[10] = maketable("random", 64, "linear", 7, 0, 1)
        tables[11] = maketable("literal", "nonorm", 0, 0.1, 1, 0.4, 0.8, 0)
        tables[12] = maketable("textfile", 8, ")") +
                              text + R"(")
        tables[13] = maketable("datafile", 0, ")" +
                              data + R"(", "float")
        tables[14] = copytable(tables[4])
        tables[15] = modtable(maketable("line", "nonorm", 100, 0,0, 1,2), "normalize", 1)
        tables[16] = modtable(maketable("line", 100, 0,0, 1,1, 2,0.3), "reverse")
        tables[17] = modtable(maketable("line", 100, 0,0, 1,1, 2,0.3), "shift", 20)
        tables[18] = modtable(maketable("line", 100, 0,0, 1,1), "draw", "literal", 5, 1.0, 4)
        tables[19] = modtable(maketable("line", 100, 0,0, 1,1), "concat", maketable("line", 100, 0,1, 1,0))
        tables[20] = maketable("line", "dynamic", 100, 0, 0, 1, 1)
        for (i = 0; i < 21; i += 1) {
            MMODALBAR(i * 0.15, 0.6, 9000 * tables[i], 220 + 20 * i, 0.7, 0.4, i % 9, 0.5)
        }
        lfo = makeLFO("sine", 3, 0.1, 0.9)
        lfo2 = makeLFO(tables[6], "nointerp", 5, 0.5)
        rnd = makerandom("linear", 20, 0.2, 0.8, 3)
        tri = makerandom("triangle", 15, 300, 500, 42)
        prob = makerandom("prob", 10, 0, 1, 0.5, 2, 5)
        gauss = makerandom("gaussian", 10, 0, 1, 11)
        cauchy = makerandom("cauchy", 10, 0, 1, 12)
        even = makerandom("even", 10, 0, 1, 13)
        hi = makerandom("high", 10, 0, 1, 14)
        lo = makerandom("low", 10, 0, 1, 15)
        inlet = makeconnection("inlet", 3, 0.5)
        fbus = makeconnection("pfbus", 7, 0.35)
        pans = {}
        pans[0] = makefilter(lfo, "clip", 0.2, 0.8)
        pans[1] = makefilter(lfo, "constrain", maketable("literal", "nonorm", 0, 0.1, 0.5, 0.9), 0.5)
        pans[2] = makefilter(lfo, "delay", 0.1)
        pans[3] = makefilter(rnd, "fitrange", 0, 1)
        pans[4] = makefilter(lfo, "invert")
        pans[5] = makefilter(lfo, "map", tables[4], 0, 1)
        pans[6] = makefilter(rnd, "quantize", 0.125)
        pans[7] = makefilter(lfo2, "smooth", 50)
        pans[8] = add(mul(lfo, 0.5), 0.25)
        pans[9] = sub(1, mul(rnd, 0.5))
        pans[10] = div(lfo, 2)
        pans[11] = prob
        pans[12] = gauss
        pans[13] = cauchy
        pans[14] = even
        pans[15] = hi
        pans[16] = lo
        pans[17] = inlet
        pans[18] = fbus
        pans[19] = makemonitor(lfo, "datafile", ")" +
                              mon + R"(", 100)
        for (i = 0; i < 20; i += 1) {
            MMODALBAR(3.5 + i * 0.15, 0.5, 8000 * tables[0], tri, 0.3 + rnd * 0.6, lfo, i % 9, pans[i])
        }
        MMODALBAR(6.6, 0.8, makeconverter(maketable("line", "nonorm", 100, 0,60, 1,80), "ampdb"),
                  makeconverter(maketable("line", "nonorm", 100, 0,8.00, 1,8.07), "cpspch"), 0.8, 0.5, 3, 0.5)
        MMODALBAR(7.0, 0.6, 7000, makeconverter(maketable("line", "nonorm", 100, 0,8.0, 1,9.0), "cpsoct"),
                  0.6, 0.5, 5, 0.2)
        MMODALBAR(7.4, 0.6, 7000, makeconverter(maketable("line", "nonorm", 100, 0,69, 1,57), "midipch") * 0 + 330,
                  0.6, 0.5, 1, 0.8)
        makegen(1, 24, 1000, 0,0, 0.05,1, 1,0)
        MMODALBAR(7.8, 0.7, 9000, 440, 0.9, 0.3, 7, 0.6)
    )";
    ASSERT_EQ(0, sonovar_test::parse(score.c_str()));
    const std::vector<short> out = sonovar_test::pull(44100 * 9 / 512);
    check("tables and fields", 0x80bea417511a7babull, out);
    std::remove(text.c_str());
    std::remove(data.c_str());
    std::remove(mon.c_str());
    rmdir(dir.c_str());
}
