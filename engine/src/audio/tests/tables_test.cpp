// Sound-file tables: maketable("soundfile") and makegen's generator 1 on
// files written by sox (or byte for byte), against the samples written and
// sox's own decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PField.h"
#include "audio_fixtures.h"
#include "engine_fixture.h"
#include "ftable.h"
#include "InputFile.h"
#include "hostile_paths.h"
#include "live_bytes.h"
#include "render_helpers.h"
#include "sflopen.h"
#include "stringids.h"

namespace {

using sfltest::TempDir;
using sonovar_test::said;

// The table of a field handle.
std::vector<double> values(Handle h) {
    const PField *f = static_cast<const PField *>(h->ptr);
    std::vector<double> v(f->values());
    f->copyValues(v.data());
    return v;
}

// The test file's samples from frame `first`, `frames` frames, one channel
// or (chan -1) both.
std::vector<double> expected(int first, int frames, int chan) {
    const std::vector<int> s = audiotest::stereoPattern();
    std::vector<double> out;
    for (int f = first; f < first + frames; ++f)
        for (int c = 0; c < 2; ++c)
            if (chan < 0 || chan == c) out.push_back(s[2 * f + c]);
    return out;
}

}  // namespace

class SoundTableTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Option::print(3);
    }
    void TearDown() override {
        EngineTest::TearDown();
        Option::print(2);
    }
    static double makegen(std::vector<Arg> args) {
        Arg ret;
        Sonovar::dispatch("makegen", args.data(), (int) args.size(), &ret);
        return ret;
    }
    static std::vector<double> gen(int slot) {
        const double *t = floc(slot);
        return t ? std::vector<double>(t, t + fsize(slot)) : std::vector<double>{};
    }
};

// "soundfile" without normalisation holds the file's integers: all channels
// or one, from a skip, for a duration in seconds (to the nearest frame) or
// in frames (negative).
TEST_F(SoundTableTest, SoundfileTableHoldsTheSamples) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "t.aiff");
    struct Case {
        std::vector<Arg> data;  // after the file name
        int first, frames, chan;
    } cases[] = {
        {{}, 0, 44100, -1},
        {{sonovar_test::numArg(0), sonovar_test::numArg(0), sonovar_test::numArg(1)}, 0, 44100, 1},
        {{sonovar_test::numArg(-100)}, 0, 100, -1},
        {{sonovar_test::numArg(-100), sonovar_test::numArg(0.5), sonovar_test::numArg(0)}, 22050, 100, 0},
        {{sonovar_test::numArg(-10), sonovar_test::numArg(-7)}, 7, 10, -1},
        {{sonovar_test::numArg(0.0002)}, 0, 9, -1},  // 8.82 frames, to the nearest
        {{sonovar_test::numArg(5), sonovar_test::numArg(44000 / 44100.0)}, 44000, 100, -1},  // cut at the end
    };
    for (const Case &c : cases) {
        std::vector<Arg> args{sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                              sonovar_test::numArg(0), sonovar_test::strArg(f)};
        args.insert(args.end(), c.data.begin(), c.data.end());
        Handle h = call("maketable", args);
        ASSERT_TRUE(h) << c.first << "\n" << messages();
        EXPECT_EQ(expected(c.first, c.frames, c.chan), values(h)) << c.first << "/" << c.frames;
    }
    // Normalised: the peak becomes 1.
    Handle h = call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::numArg(0),
                                  sonovar_test::strArg(f), sonovar_test::numArg(-4)});
    ASSERT_TRUE(h);
    EXPECT_EQ(
        (std::vector<double>{1000 / 16384.0, 1, 1000 / 16384.0, -1, 1000 / 16384.0, 1, 1000 / 16384.0, -1}),
        values(h));
}

TEST_F(SoundTableTest, SoundfileRefusals) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "t.wav");
    const std::string cat = "*** FATAL ERROR [maketable (soundfile)]:  ";
    struct Case {
        std::vector<Arg> data;
        std::string text;
    } cases[] = {
        {{sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(1)},
         "The skip (44100 frames) is at or past the end of \"" + f + "\" (44100 frames)."},
        {{sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(-44100)},
         "is at or past the end"},
        {{sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(0), sonovar_test::numArg(2)},
         "You asked for channel 2 of a 2-channel file. (\"" + f + "\")"},
        {{sonovar_test::numArg(3)}, "File name must be a string."},
        {{sonovar_test::strArg(f), sonovar_test::strArg("x")}, "<duration> must be a number."},
        {{}, "Usage: table = maketable(\"soundfile\", size=0, filename[, duration[, inskip[, inchan]]])"},
    };
    for (const Case &c : cases) {
        get_print();
        reset_print();
        std::vector<Arg> args{sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                              sonovar_test::numArg(0)};
        args.insert(args.end(), c.data.begin(), c.data.end());
        EXPECT_FALSE(call("maketable", args)) << c.text;
        EXPECT_TRUE(said(c.text)) << c.text << "\n" << messages();
        EXPECT_TRUE(said(cat)) << messages();
    }
}

// Sound-file tables hold the whole file, far past the longest table a
// length may ask for: 30 s of mono and 15 s of stereo at 44.1 kHz, written
// by sox, give 1,323,000 values each without a warning, and the sine's RMS
// over the values past the first 1,000,000 is the one sox measures.
TEST_F(SoundTableTest, SoundFileTablesHoldTheWholeFile) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    Option::print(5);
    const std::string mono = dir.file("mono.wav"), stereo = dir.file("stereo.wav");
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", mono, "synth", "30", "sine",
                               "440"}));
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo, "synth", "15",
                               "sine", "440"}));
    // The RMS of values [from, to) of `v`, in sox's scale.
    auto rms = [](const double *v, int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += v[i] * v[i];
        return std::sqrt(sum / (to - from)) / 32768;
    };
    const struct {
        std::string path;
        int frames;
    } files[] = {{mono, 1323000}, {stereo, 661500}};
    for (const auto &f : files) {
        const double soxRms = audiotest::soxStat(f.path, "RMS     amplitude");
        ASSERT_GT(soxRms, 0.3) << f.path;  // a sine, not silence
        reset_print();
        Handle h = call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                                      sonovar_test::numArg(0), sonovar_test::strArg(f.path)});
        ASSERT_TRUE(h) << messages();
        const PField *t = static_cast<const PField *>(h->ptr);
        ASSERT_EQ(1323000, t->values()) << f.path;
        EXPECT_NEAR(soxRms, rms(*t, 1000000, 1323000), 1e-4) << f.path;

        EXPECT_EQ(f.frames,
                  makegen({sonovar_test::numArg(-1), sonovar_test::numArg(1), sonovar_test::numArg(0),
                           sonovar_test::strArg(f.path), sonovar_test::numArg(0)}))
            << messages();
        ASSERT_EQ(1323000, fsize(1)) << f.path;
        EXPECT_NEAR(soxRms, rms(floc(1), 1000000, 1323000), 1e-4) << f.path;
        EXPECT_FALSE(said("Requesting larger than maximum table length.")) << messages();
    }
}

// A copy of a sound file's table, and a sum or product of two generator-1
// tables, is a table like any other: 30 s of a 440 Hz sine written by sox
// (1,323,000 values) become 1,000,000 values, with a warning, that still
// span the whole file: 26,400 zero crossings, at the RMS sox measures
// (twice it for the sum; for the square of a sine, sqrt(3/2) times the
// square of it).
TEST_F(SoundTableTest, CopiesOfASoundFileTableKeepTheLimitOfEveryTable) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    Option::print(5);
    const std::string f = dir.file("sine.wav");
    ASSERT_EQ(0, sfltest::run(
                     {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", f, "synth", "30", "sine", "440"}));
    const double soxRms = audiotest::soxStat(f, "RMS     amplitude") * 32768;
    ASSERT_GT(soxRms, 0.3 * 32768);
    const auto crossings = [](const std::vector<double> &v) {
        int n = 0;
        for (size_t i = 1; i < v.size(); ++i) n += (v[i - 1] < 0) != (v[i] < 0);
        return n;
    };
    const auto rms = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v) sum += x * x;
        return std::sqrt(sum / static_cast<double>(v.size()));
    };
    const std::string warning = "Requesting larger than maximum table length.  Setting to 1000000.";

    reset_print();
    Handle t = call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                                  sonovar_test::numArg(0), sonovar_test::strArg(f)});
    ASSERT_TRUE(t) << messages();
    ASSERT_EQ(1323000, static_cast<const PField *>(t->ptr)->values());
    EXPECT_FALSE(said(warning));
    Arg table;
    table = t;
    Handle copy = call("copytable", {table});
    ASSERT_TRUE(copy) << messages();
    EXPECT_TRUE(said("[copytable]:  " + warning)) << messages();
    const std::vector<double> copied = values(copy);
    EXPECT_EQ(1000000u, copied.size());
    EXPECT_NEAR(26400, crossings(copied), 2);
    EXPECT_NEAR(soxRms, rms(copied), 1e-3 * soxRms);

    for (int slot : {-1, -2})
        ASSERT_EQ(1323000,
                  makegen({sonovar_test::numArg(slot), sonovar_test::numArg(1), sonovar_test::numArg(0),
                           sonovar_test::strArg(f), sonovar_test::numArg(0)}))
            << messages();
    const struct {
        const char *name;
        double rms;
        int crossings;
    } cases[] = {
        {"addgens", 2 * soxRms, 26400},
        {"multgens", std::sqrt(1.5) * soxRms * soxRms, 0},
    };
    for (const auto &c : cases) {
        reset_print();
        std::vector<Arg> args = nums({3, 1, 2});
        Arg ret;
        Sonovar::dispatch(c.name, args.data(), static_cast<int>(args.size()), &ret);
        EXPECT_EQ(1000000, static_cast<double>(ret)) << c.name << messages();
        EXPECT_TRUE(said(std::string("[") + c.name + "]:  " + warning)) << messages();
        const std::vector<double> made = gen(3);
        EXPECT_EQ(1000000u, made.size()) << c.name;
        EXPECT_NEAR(c.crossings, crossings(made), 2) << c.name;
        EXPECT_NEAR(c.rms, rms(made), 1e-3 * c.rms) << c.name;
    }
}

// An AIFF file with a COMM chunk and no SSND the walk over its chunks
// reaches has no samples to read: sox refuses it ("Missing SSND chunk", "no
// sound data"), and so does every reader here, rather than take the file's
// own header for sound. Where a chunk's size runs past the end of the file,
// the SSND chunk may lie behind it: the refusal names that chunk.
TEST_F(SoundTableTest, AiffWithoutSoundDataIsRefused) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const auto aiff = [&dir](const char *name, const sfltest::Bytes &after) {
        sfltest::Bytes f;  // 50 frames of 16-bit mono
        f.s("FORM").be32(uint32_t(30 + after.size())).s("AIFF");
        f.s("COMM").be32(18).be16(1).be32(50).be16(16).ext80(44100);
        f.b.insert(f.b.end(), after.b.begin(), after.b.end());
        const std::string path = dir.file(name);
        EXPECT_TRUE(sfltest::write_file(path, f.b));
        return path;
    };
    sfltest::Bytes annotation, junk;
    annotation.s("ANNO").be32(100).fill(100, 'a');
    junk.s("junk").be32(0x7FFFFFFF).zeros(16).s("SSND").be32(108).zeros(108);
    const struct {
        std::string path, reason;
    } cases[] = {
        {aiff("nossnd.aiff", annotation), "AIFF header has no SSND chunk"},
        {aiff("junk.aiff", junk),
         "AIFF header has no SSND chunk before its \"junk\" chunk at 38, which runs past the end of the "
         "file"},
    };
    for (const auto &c : cases) {
        const std::string &f = c.path;
        std::string soxSays;
        EXPECT_NE(0, sfltest::run({"sh", "-c", "sox \"$0\" -n 2>&1", f}, &soxSays)) << f;
        EXPECT_TRUE(soxSays.find("SSND") != std::string::npos ||
                    soxSays.find("no sound data") != std::string::npos)
            << soxSays;
        reset_print();
        EXPECT_FALSE(call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                                        sonovar_test::numArg(0), sonovar_test::strArg(f)}));
        EXPECT_TRUE(said("Can't read header from \"" + f + "\" (" + c.reason + ")")) << messages();
        EXPECT_EQ(-1, makegen({sonovar_test::numArg(-9), sonovar_test::numArg(1), sonovar_test::numArg(0),
                               sonovar_test::strArg(f), sonovar_test::numArg(0)}));
        EXPECT_EQ(nullptr, floc(9));
    }
}

// A file cut after its header was read gives a table only what is left:
// the array is never sized by a count the file no longer backs.
TEST_F(SoundTableTest, AFileCutAfterOpeningGivesWhatIsLeft) {
    TempDir dir;
    sfltest::Bytes wav;
    wav.s("RIFF").le32(36 + 2000).s("WAVE").s("fmt ").le32(16).le16(1).le16(1).le32(44100).le32(88200);
    wav.le16(2).le16(16).s("data").le32(2000);
    for (int i = 0; i < 1000; ++i) wav.le16(unsigned(i));
    const std::string f = dir.file("cut.wav");
    ASSERT_TRUE(sfltest::write_file(f, wav.b));
    int format = 0, chans = 0;
    int64_t location = 0, samples = 0;
    double rate = 0;
    const int fd = open_sound_file("test", f.c_str(), nullptr, &format, &location, &rate, &chans, &samples);
    ASSERT_GE(fd, 0) << messages();
    EXPECT_EQ(1000, samples);
    ASSERT_EQ(0, truncate(f.c_str(), 44 + 2 * 300 + 1));  // 300 frames and a half

    double *array = nullptr;
    int count = 0;
    const long long before = sonovar_test::liveBytes();
    EXPECT_EQ(300, load_sound_frames(fd, format, chans, location, 0, samples, -1, 256, &array, &count));
    EXPECT_EQ(300 * sizeof(double), static_cast<size_t>(sonovar_test::liveBytes() - before));
    ASSERT_EQ(300, count);
    ASSERT_NE(nullptr, array);
    for (int i = 0; i < count; ++i) ASSERT_EQ(i, array[i]) << i;
    delete[] array;
    // From a skip past what is left: nothing is made.
    EXPECT_EQ(0, load_sound_frames(fd, format, chans, location, 400, 100, -1, 256, &array, &count));
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(0, count);
    sfl_close(fd, 0, 0, 0, 0);
}

// gen1 over the file equals sox's decoding (values in -1 .. 1) times 32768
// unnormalised, times 32768 / 16384 normalised to its peak; durations and
// skips in seconds are cut to whole frames.
TEST_F(SoundTableTest, Gen1AgreesWithSox) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "g.wav");
    const std::vector<double> dat = audiotest::soxDat(f);
    ASSERT_EQ(88200u, dat.size());

    EXPECT_EQ(44100, makegen({sonovar_test::numArg(-1), sonovar_test::numArg(1), sonovar_test::numArg(0),
                              sonovar_test::strArg(f), sonovar_test::numArg(0)}));
    const std::vector<double> raw = gen(1);
    ASSERT_EQ(dat.size(), raw.size());
    for (size_t i = 0; i < dat.size(); ++i) ASSERT_EQ(dat[i] * 32768, raw[i]) << i;

    EXPECT_EQ(44100, makegen({sonovar_test::numArg(2), sonovar_test::numArg(1), sonovar_test::numArg(0),
                              sonovar_test::strArg(f), sonovar_test::numArg(0)}));
    const std::vector<double> norm = gen(2);
    ASSERT_EQ(dat.size(), norm.size());
    for (size_t i = 0; i < dat.size(); ++i) ASSERT_DOUBLE_EQ(dat[i] * 2, norm[i]) << i;

    EXPECT_EQ(8, makegen({sonovar_test::numArg(-3), sonovar_test::numArg(1), sonovar_test::numArg(0.0002),
                          sonovar_test::strArg(f), sonovar_test::numArg(0)}));  // 8.82 frames
    EXPECT_EQ(expected(0, 8, -1), gen(3));
    EXPECT_EQ(10, makegen({sonovar_test::numArg(-4), sonovar_test::numArg(1), sonovar_test::numArg(-10),
                           sonovar_test::strArg(f), sonovar_test::numArg(-3), sonovar_test::numArg(1)}));
    EXPECT_EQ(expected(3, 10, 1), gen(4));
    EXPECT_EQ(3, makegen({sonovar_test::numArg(-5), sonovar_test::numArg(1), sonovar_test::numArg(-3),
                          sonovar_test::strArg(f), sonovar_test::numArg(0.0002)}));  // skip 8 frames
    EXPECT_EQ(expected(8, 3, -1), gen(5));

    // A skip at the end leaves no table.
    get_print();
    reset_print();
    EXPECT_EQ(-1, makegen({sonovar_test::numArg(6), sonovar_test::numArg(1), sonovar_test::numArg(0),
                           sonovar_test::strArg(f), sonovar_test::numArg(1)}));
    EXPECT_TRUE(said("*** FATAL ERROR [gen1]:  The skip (44100 frames) is at or past the end of \"" + f +
                     "\" (44100 frames)."))
        << sonovar_test::allMessages();
    EXPECT_EQ(nullptr, floc(6));
    EXPECT_EQ(-1, makegen({sonovar_test::numArg(7), sonovar_test::numArg(1), sonovar_test::numArg(0),
                           sonovar_test::strArg(dir.file("none.wav")), sonovar_test::numArg(0)}));
    EXPECT_TRUE(said("Can't open input file: \"" + dir.file("none.wav") + "\"!"));
    EXPECT_EQ(-1, makegen({sonovar_test::numArg(7), sonovar_test::numArg(1), sonovar_test::numArg(0),
                           sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(2)}));
    EXPECT_TRUE(said("You asked for channel 2 of a 2-channel file."));
    EXPECT_EQ(nullptr, floc(7));
}

// gen1's dump file "dumpaudio.raw" in the working folder replaces a file
// only with clobber, never through a link, and never waits on a FIFO. The
// file stays open for the process once made, so the refusals come first.
TEST_F(SoundTableTest, Gen1DumpKeepsToTheRuleForWriting) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "g.wav");
    hostile::Paths p;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(p.dir.c_str()), 0);
    const std::string dump = p.fresh("dumpaudio.raw");
    Option::print(5);
    // 10 frames of both channels, dumped.
    auto gen1 = [&](bool clobber) {
        Option::clobber(clobber);
        reset_print();
        const double frames =
            makegen({sonovar_test::numArg(-1), sonovar_test::numArg(1), sonovar_test::numArg(-10),
                     sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(-1),
                     sonovar_test::numArg(1)});
        Option::clobber(false);
        return frames;
    };
    const struct {
        std::string becomes;  // what "dumpaudio.raw" is made
        bool clobber;
        std::string reason;
    } refused[] = {
        {p.target, true, "a symbolic link, which is not followed"},
        {"fifo", true, "not a regular file"},
        {"fifo", false, "File exists"},
        {"file", false, "File exists"},
    };
    for (const auto &c : refused) {
        unlink(dump.c_str());
        if (c.becomes == "fifo")
            ASSERT_EQ(mkfifo(dump.c_str(), 0600), 0);
        else if (c.becomes == "file")
            ASSERT_EQ(rename(p.existing.c_str(), dump.c_str()), 0);
        else
            ASSERT_EQ(symlink(c.becomes.c_str(), dump.c_str()), 0);
        hostile::FifoRelease release(dump);
        EXPECT_EQ(10, gen1(c.clobber)) << c.reason;
        EXPECT_TRUE(said("Can't create \"dumpaudio.raw\": " + c.reason)) << messages();
    }
    EXPECT_EQ(hostile::contents(dump), hostile::kKept);
    EXPECT_EQ(hostile::contents(p.target), hostile::kKept);

    EXPECT_EQ(10, gen1(true));
    EXPECT_FALSE(said("dumpaudio.raw\": ")) << messages();
    EXPECT_EQ(0, chdir(here));
    // The table's doubles as they are in memory: 10 frames of 2 channels.
    const std::vector<double> table = gen(1);
    ASSERT_EQ(table, expected(0, 10, -1));
    const std::string bytes = hostile::contents(dump);
    ASSERT_EQ(bytes.size(), table.size() * sizeof(double));
    EXPECT_EQ(0, std::memcmp(bytes.data(), table.data(), bytes.size()));
}
