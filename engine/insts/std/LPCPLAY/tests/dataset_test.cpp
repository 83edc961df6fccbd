// Analysis files and data sets: frame counts, the header's checks and their
// messages, interpolation between frames, the table of open data sets, and
// the settings functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "DataSet.h"
#include "Option.h"
#include "hostile_paths.h"
#include "instrument_fixture.h"
#include "lpc_files.h"
#include "setup.h"

using namespace sonovar_test;
using lpctest::Frame;

namespace {

// Each test starts the engine at print level 5 and clears earlier output, so said() sees only this
// test's messages. The print level goes back to 2 at the end, and dir removes the test's files.
class DataSets : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(5);
        reset_print();
    }
    void TearDown() override { Option::print(2); }

    static double value(const std::string &expr) { return scoreValue(expr); }

    lpctest::TempDir dir;
};

// Value k of frame f of the ramp files: distinct, exact in single precision.
float ramp(int f, int k) { return static_cast<float>(f * 100 + k) + 0.5f; }

// count frames of four head values and npoles coefficients, value k of frame f being ramp(f, k);
// e.g. ramp(3, 5) is 305.5, so any read value shows which frame and position it came from.
std::vector<Frame> rampFrames(int count, int npoles) {
    std::vector<Frame> list;
    for (int f = 0; f < count; ++f) {
        Frame fr{ramp(f, 0), ramp(f, 1), ramp(f, 2), ramp(f, 3), {}};
        for (int k = 0; k < npoles; ++k) fr.coefs.push_back(ramp(f, 4 + k));
        list.push_back(fr);
    }
    return list;
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

TEST_F(DataSets, FramesAreCountedAndInterpolated) {
    // 100 frames of 14 values at 4 bytes are 5600 bytes; the stray byte cannot complete a 101st
    // frame.
    std::vector<unsigned char> bytes = lpctest::frames(rampFrames(100, 10));
    bytes.push_back(0x7f);  // a partial frame at the end is ignored
    ASSERT_EQ(5601u, bytes.size());
    const std::string path = dir.write("ten.lpc", bytes);
    EXPECT_EQ(100, value("dataset(" + quoted(path) + ", 10)"));

    DataSet *ds = RefCounted::ref(new DataSet);
    ASSERT_EQ(100, ds->open(path.c_str(), 10, 44100.0f));
    float out[14];
    // 3.25 takes a quarter of each value's step of 100 from frame 3 to frame 4, i.e. +25, which is
    // exact in single precision, so the equality holds.
    ASSERT_EQ(0, ds->getFrame(3.25f, out));
    for (int k = 0; k < 14; ++k) EXPECT_EQ(ramp(3, k) + 0.25f * (ramp(4, k) - ramp(3, k)), out[k]) << k;
    ASSERT_EQ(0, ds->getFrame(3.0f, out));
    for (int k = 0; k < 14; ++k) EXPECT_EQ(ramp(3, k), out[k]) << k;
    // Across the 22-frame window's edge, and back.
    ASSERT_EQ(0, ds->getFrame(24.5f, out));
    // Half of frame 25's step of 100 over frame 24 gives +50; reading frame 2 afterwards goes back
    // to an earlier part of the file.
    EXPECT_EQ(ramp(24, 5) + 50.0f, out[5]);
    ASSERT_EQ(0, ds->getFrame(2.0f, out));
    EXPECT_EQ(ramp(2, 0), out[0]);
    // The last frame has no neighbour: it interpolates with itself.
    ASSERT_EQ(0, ds->getFrame(99.5f, out));
    for (int k = 0; k < 14; ++k) EXPECT_EQ(ramp(99, k), out[k]) << k;
    reset_print();
    // Frame 100 exists only as the stray byte, so reading it reaches end of file; a negative
    // position fails its seek.
    EXPECT_EQ(-1, ds->getFrame(100.0f, out));
    EXPECT_TRUE(said("reached eof on analysis file"));
    reset_print();
    EXPECT_EQ(-1, ds->getFrame(-3.0f, out));
    EXPECT_TRUE(said("bad lseek on analysis file"));
    ds->unref();
}

TEST_F(DataSets, HeadersAreCheckedWithTheirMessages) {
    // The header is zero-padded to `size` when that lies between 32 and 4096; otherwise only its
    // 32 bytes are kept. Five 10-pole frames follow, so "hpast" claims 100000 bytes in a file of
    // 32 + 280.
    auto withHeader = [&](const std::string &name, int32_t size, int32_t npoles, float rate) {
        std::vector<unsigned char> bytes = lpctest::header(size, npoles, rate);
        bytes.resize(size > 32 && size < 4096 ? size : 32, 0);
        const std::vector<unsigned char> f = lpctest::frames(rampFrames(5, 10));
        bytes.insert(bytes.end(), f.begin(), f.end());
        return dir.write(name, bytes);
    };
    // h65 exceeds the pole limit and hmismatch asks 12 of a 10-pole header. hcount takes 10 from
    // the header and counts 5 frames at the engine's rate. hsame asks the header's own 10, so
    // nothing is announced. hrate carries 16 extra header bytes and a rate of 22050 that only
    // warns. hshort and hpast fail the size check, and hzero fails the lower pole limit.
    struct Case {
        const char *name;
        int32_t headerSize, headerPoles;
        float rate;
        int askPoles;
        double result;
        std::vector<std::string> said, notSaid;
    } cases[] = {
        {"h65", 32, 65, 44100, 0, -1, {"LPC header 65 poles > MAXPOLES (64)!", "Failed to check header"}, {}},
        {"hmismatch", 32, 10, 44100, 12, -1, {"LPC header indicates 10 poles--check your numbers."}, {}},
        {"hcount",
         32,
         10,
         44100,
         0,
         5,
         {"This is a csound-type data file with header.", "npoles set to 10",
          "File has 10 poles and 5 frames."},
         {"Warning: LPC header SR"}},
        {"hsame", 32, 10, 44100, 10, 5, {}, {"npoles set to"}},
        {"hrate", 48, 10, 22050, 0, 5, {"Warning: LPC header SR (22050.0) != soundfile SR (44100.0)!"}, {}},
        {"hshort", 16, 10, 44100, 0, -1, {"Bad header size 16.", "Failed to check header"}, {}},
        {"hpast", 100000, 10, 44100, 0, -1, {"Bad header size 100000.", "Failed to check header"}, {}},
        {"hzero", 32, 0, 44100, 0, -1, {"LPC header 0 poles < 1!"}, {}},
    };
    // Each case has its own file name, so each dataset call opens a new slot instead of returning
    // a stored count.
    for (const Case &c : cases) {
        const std::string path = withHeader(c.name, c.headerSize, c.headerPoles, c.rate);
        EXPECT_EQ(c.result, value("dataset(" + quoted(path) + ", " + std::to_string(c.askPoles) + ")"))
            << c.name;
        for (const std::string &s : c.said) EXPECT_TRUE(said(s)) << c.name << ": " << s;
        for (const std::string &s : c.notSaid) EXPECT_FALSE(said(s)) << c.name << ": " << s;
    }
}

TEST_F(DataSets, PoleCountsAreRequiredAndLimited) {
    const std::string bare = dir.write("bare.lpc", lpctest::frames(rampFrames(4, 2)));
    // With no header and no pole count the header check fails; the pole count stays 0, so openInto
    // adds the hint about p[1].
    EXPECT_EQ(-1, value("dataset(" + quoted(bare) + ")"));
    EXPECT_TRUE(said("You must specify the number of poles for this file!"));
    EXPECT_TRUE(said("Failed to check header"));
    EXPECT_TRUE(said("For this file, you must specify the correct value for npoles in p[1]."));
    // More poles than an instrument holds, or fewer than none.
    const std::string bare2 = dir.write("bare2.lpc", lpctest::frames(rampFrames(4, 2)));
    EXPECT_EQ(-1, value("dataset(" + quoted(bare2) + ", 65)"));
    EXPECT_TRUE(said("npoles 65 is out of range (1 to 64)."));
    const std::string bare3 = dir.write("bare3.lpc", lpctest::frames(rampFrames(4, 2)));
    EXPECT_EQ(-1, value("dataset(" + quoted(bare3) + ", -2)"));
    EXPECT_TRUE(said("npoles -2 is out of range (1 to 64)."));
    // A string is the only name.
    EXPECT_EQ(-1, value("dataset(5, 10)"));
    EXPECT_TRUE(said("NULL file name"));
}

TEST_F(DataSets, TheSameNameReturnsTheStoredCountAndAFailedOneIsTriedAgain) {
    const std::string a = dir.write("a.lpc", lpctest::frames(rampFrames(7, 4)));
    const std::string b = dir.write("b.lpc", lpctest::frames(rampFrames(9, 2)));
    // a.lpc takes slot 0 and b.lpc slot 1; asking for a.lpc again returns its stored 7 frames and
    // makes slot 0 current, so the current data set has 4 poles, not 30.
    EXPECT_EQ(7, value("dataset(" + quoted(a) + ", 4)"));
    EXPECT_EQ(9, value("dataset(" + quoted(b) + ", 2)"));
    EXPECT_EQ(7, value("dataset(" + quoted(a) + ", 30)"));  // the count is not looked at again
    EXPECT_TRUE(said("Using already open dataset at slot 0"));
    DataSet *current = nullptr;
    ASSERT_EQ(1, GetDataSet(&current));
    EXPECT_EQ(4, current->getNPoles());

    // A name longer than 80 bytes is kept whole.
    const std::string longName = dir.path(std::string(120, 'x'));
    // The file doesn't exist yet, so the open fails after the name has taken a new slot and made
    // it current.
    EXPECT_EQ(-1, value("dataset(" + quoted(longName) + ", 3)"));
    EXPECT_TRUE(said("Can't open " + longName));
    EXPECT_EQ(-1, GetDataSet(&current));  // the failed slot is current and empty
    dir.write(std::string(120, 'x'), lpctest::frames(rampFrames(11, 3)));
    // Once the file exists, the same name finds its empty slot and openInto tries again, now
    // reading 11 frames of 3 poles.
    EXPECT_EQ(11, value("dataset(" + quoted(longName) + ", 3)"));
    ASSERT_EQ(1, GetDataSet(&current));
    EXPECT_EQ(3, current->getNPoles());
}

// Analysis files are regular files only: a FIFO would hold the score
// and standard input would be taken from the host.
TEST_F(DataSets, OnlyRegularFilesAreOpened) {
    hostile::expectReadsOnlyRegularFiles([](const std::string &file) {
        reset_print();
        // True when dataset gave anything but -1, or failed without the not-a-regular-file
        // message.
        return value("dataset(" + quoted(file) + ", 24)") != -1 ||
               !said("Can't open " + file + ": not a regular file");
    });
}

TEST_F(DataSets, TheSixtyFifthNameIsRefused) {
    // Each missing file still takes a slot, since a failed open keeps its name, so 64 calls fill
    // the table.
    for (int i = 0; i < 64; ++i) value("dataset(\"/nonexistent/lpc" + std::to_string(i) + "\", 2)");
    EXPECT_EQ(-1, value("dataset(\"/nonexistent/lpc64\", 2)"));
    EXPECT_TRUE(said("Maximum number of datasets exceeded"));
}

TEST_F(DataSets, ThreadReadsOfOneDataSetNeverMix) {
    const std::string path = dir.write("shared.lpc", lpctest::frames(rampFrames(200, 8)));
    DataSet *ds = RefCounted::ref(new DataSet);
    ASSERT_EQ(200, ds->open(path.c_str(), 8, 0.0f));
    std::atomic<int> wrong{0};
    // Each thread jumps across the file so that nearly every read refills
    // the shared window.
    auto reader = [&](int seed) {
        float out[12];
        for (int i = 0; i < 2000; ++i) {
            // f stays in 0 .. 198, so frame f always has a next frame, and f + 0.5 should give
            // ramp(f, k) + 50 exactly.
            const int f = (i * 37 + seed * 101) % 199;
            // A failed read counts as wrong, so a refill disturbed by the other thread shows up
            // either as an error or as a value from another frame.
            if (ds->getFrame(static_cast<float>(f) + 0.5f, out) != 0) {
                ++wrong;
                continue;
            }
            for (int k = 0; k < 12; ++k)
                if (out[k] != ramp(f, k) + 50.0f) ++wrong;
        }
    };
    std::thread t1(reader, 1), t2(reader, 2);
    t1.join();
    t2.join();
    EXPECT_EQ(0, wrong.load());
    ds->unref();
}

}  // namespace
