// The legacy disk layer on sound files written by sox, checked against what
// sox, soxi and cmp-style byte comparisons report about them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <dirent.h>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "diskunits.h"
#include "ftable.h"
#include "gen/gen.h"
#include "hostile_paths.h"
#include "legacy_disk_fixture.h"
#include "sfheaders.h"
#include "sfl_test_util.h"
#include "table_test_support.h"

using sonovar_test::said;
using table_test::call;

namespace {

int openDescriptors() {
    int count = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

TEST_F(LegacyDisk, InputReportsAndQueries) {
    NEED_SOX();
    const std::string in = dir.file("in.snd");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", in, "synth", "1", "sine", "440"}));
    // Through the score, as a host sends it.
    sonovar_test::parse(("input(\"" + in + "\")\n").c_str());
    EXPECT_TRUE(said("sr: 44100.000  nchans: 2  class: 2"));
    EXPECT_TRUE(said("Opening input file as unit 0"));
    EXPECT_TRUE(said("Duration of file is " + soxi("-D", in) + " seconds."));
    const std::vector<uint8_t> bytes = sfltest::read_file(in);
    ASSERT_GT(bytes.size(), 8u);
    const int location = (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
    EXPECT_EQ(legacy_unit(0)->headersize, location);

    const struct {
        double (*fn)(float *, int, double *);
        double expected;
    } queries[] = {{m_sr, 44100}, {m_chans, 2}, {m_class, 2}, {m_dur, std::atof(soxi("-D", in).c_str())}};
    for (const auto &q : queries) EXPECT_EQ(call(q.fn, {0}), q.expected);
    reset_print();
    EXPECT_EQ(call(m_peak, {0}), 0);
    EXPECT_TRUE(said("File 0 has no peak stats!"));
}

TEST_F(LegacyDisk, UnopenedAndOutsideUnits) {
    // Unit 11 is opened by no test.
    for (auto fn : {m_sr, m_chans, m_class, m_dur, m_peak, m_left, m_right}) {
        reset_print();
        const double v = call(fn, {11});
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(said("You haven't opened file 11 yet!"));
    }
    for (auto fn : {m_sr, m_info, m_clean, m_resetamp, m_sfprint, peak_off}) {
        reset_print();
        EXPECT_EQ(call(fn, {12}), -1);
        EXPECT_TRUE(said("FATAL"));
    }
    EXPECT_EQ(call(m_clean, {11}), -1);
    EXPECT_EQ(call(m_open, {"x.snd", 13}), -1);
    EXPECT_TRUE(said("Only 12 files allowed"));

    // A standard input that never delivers: info must not read it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int saved = dup(0);
    dup2(fds[0], 0);
    EXPECT_EQ(call(m_info, {5}), -1);
    EXPECT_EQ(call(m_info, {11}), -1);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LegacyDisk, SetnotePositions) {
    NEED_SOX();
    const std::string p = stereo("pos.snd");
    ASSERT_EQ(call(m_output, {p.c_str(), 1}), 0);
    LegacyUnit *u = legacy_unit(1);
    ASSERT_EQ(u->getinpointer, _igetin);
    const struct {
        float start, dur;
        double frames;
        int firstFrame;
    } cases[] = {{-100, -50, 50, 100}, {0.5f, 1, 44100, 22050}};
    for (const auto &c : cases) {
        EXPECT_EQ(setnote(c.start, c.dur, 1), c.frames);
        // The block after the buffer follows the note's first byte.
        EXPECT_EQ(u->filepointer, u->headersize + int64_t(c.firstFrame) * 4 + nbytes);
        const auto rows = dat(p, c.firstFrame, 3);
        ASSERT_EQ(rows.size(), 3u);
        for (const auto &row : rows) {
            float frame[2];
            u->getinpointer(frame, 1);
            EXPECT_NEAR(frame[0] / 32768.0, row[0], 1e-9);
            EXPECT_NEAR(frame[1] / 32768.0, row[1], 1e-9);
        }
    }
}

TEST_F(LegacyDisk, SampleRoutinesChangeOnlyWhatTheyWrite) {
    NEED_SOX();
    const std::string p = stereo("routines.snd");
    const std::vector<int16_t> before = samples16(p);
    ASSERT_EQ(call(m_output, {p.c_str(), 2}), 0);
    LegacyUnit *u = legacy_unit(2);
    const int block = int(nbytes / 4);  // frames per block

    // Wipe out both channels from frame 1000, lay out the right channel
    // only from frame 20000, add to the left channel from frame 30000.
    ASSERT_EQ(setnote(-1000, -block, 2), block);
    for (int f = 0; f < block; ++f) {
        float frame[2] = {100.0f, -200.0f};
        ASSERT_EQ(u->wipeoutpointer(frame, 2), 0);
    }
    EXPECT_EQ(u->peak[0], 100.0f);
    EXPECT_EQ(u->peakloc[0], 1000);
    EXPECT_EQ(u->peak[1], 200.0f);
    ASSERT_EQ(setnote(-20000, -block, 2), block);
    int chlist[2] = {0, 1};
    for (int f = 0; f < block; ++f) {
        float frame[2] = {5.0f, 7.0f};
        ASSERT_EQ(u->layoutpointer(frame, chlist, 2), 0);
    }
    ASSERT_EQ(setnote(-30000, -block, 2), block);
    for (int f = 0; f < block; ++f) {
        float frame[2] = {1000.0f, 0.0f};
        ASSERT_EQ(u->addoutpointer(frame, 2), 0);
    }
    const float addedPeak = u->peak[0];
    closesf_noexit();

    const std::vector<int16_t> after = samples16(p);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const int f = int(i / 2), c = int(i % 2);
        int expected = before[i];
        if (f >= 1000 && f < 1000 + block) expected = c == 0 ? 100 : -200;
        if (f >= 20000 && f < 20000 + block && c == 1) expected = 7;
        if (f >= 30000 && f < 30000 + block && c == 0) expected = before[i] + 1000;
        if (after[i] != before[i]) ++changed;
        ASSERT_EQ(after[i], expected) << "frame " << f << " channel " << c;
    }
    EXPECT_GT(changed, 3 * block / 2);

    // The running peak of the added block against the left channel of
    // that block as sox decodes it.
    const std::string region = dir.file("region.snd");
    ASSERT_TRUE(sox({p, region, "trim", "30000s", std::to_string(block) + "s", "remix", "1"}));
    const std::vector<int16_t> left = samples16(region);
    int peak = 0;
    for (int16_t s : left) peak = std::max(peak, std::abs(int(s)));
    EXPECT_EQ(addedPeak, float(peak));
}

TEST_F(LegacyDisk, FloatUnitsReadWhatSoxWrote) {
    NEED_SOX();
    const std::string p = dir.file("f.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", p, "synth", "0.5",
                     "sine", "440", "sine", "660"}));
    ASSERT_EQ(call(m_input, {p.c_str(), 3}), 0);
    LegacyUnit *u = legacy_unit(3);
    EXPECT_EQ(call(m_class, {3}), 4);
    ASSERT_EQ(u->getinpointer, _fgetin);
    ASSERT_EQ(setnote(-500, -4, 3), 4);
    for (const auto &row : dat(p, 500, 4)) {
        float frame[2];
        u->getinpointer(frame, 3);
        EXPECT_NEAR(frame[0], row[0], 1e-9);
        EXPECT_NEAR(frame[1], row[1], 1e-9);
    }
    // Read only: the write routines refuse through the block write.
    EXPECT_EQ(call(m_clean, {3}), -1);
    EXPECT_TRUE(said("fno 3 is write-protected!"));
}

// IRCAM floats big-endian (as sox -B writes them) and little-endian under
// the magic 64 a3 03 00 read as sox reads them; little-endian under 64 a3
// 01 00, as plain sox writes them, is refused by units and by generator 1.
TEST_F(LegacyDisk, IrcamFloatsByTheirMagic) {
    NEED_SOX();
    const std::string little = dir.file("little.sf"), big = dir.file("big.sf"), mips = dir.file("mips.sf");
    for (const std::string &p : {little, big}) {
        Argv args = {"-n", "-r", "8000", "-c", "2", "-e", "floating-point", "-b", "32"};
        if (p == big) args.push_back("-B");
        args.insert(args.end(), {p, "synth", "0.05", "sine", "440", "sine", "660"});
        ASSERT_TRUE(sox(args));
    }
    std::vector<uint8_t> bytes = sfltest::read_file(little);
    ASSERT_GT(bytes.size(), 4u);
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{0x64, 0xa3, 1, 0}));
    bytes[2] = 3;
    ASSERT_TRUE(sfltest::write_file(mips, bytes));

    for (const std::string &p : {big, mips}) {
        SCOPED_TRACE(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 4, 0}), 0);
        EXPECT_EQ(call(m_class, {4}), 4);
        ASSERT_EQ(setnote(-100, -4, 4), 4);
        const auto rows = dat(p, 100, 4);
        ASSERT_EQ(rows.size(), 4u);
        for (const auto &row : rows) {
            float frame[2];
            legacy_unit(4)->getinpointer(frame, 4);
            EXPECT_NEAR(frame[0], row[0], 1e-9);
            EXPECT_NEAR(frame[1], row[1], 1e-9);
        }
        EXPECT_EQ(call(makegen, {1, 1, 0, p.c_str(), 0}), 400);
    }
    double opened = 0, made = 0;
    const std::string out = capture([&] {
        opened = call(m_open, {little.c_str(), 4, 0});
        made = call(makegen, {1, 1, 0, little.c_str(), 0});
    });
    EXPECT_EQ(opened, -1);
    EXPECT_NE(out.find("KLAV: cannot read header from " + little), std::string::npos) << out;
    EXPECT_EQ(made, -1);
}

TEST_F(LegacyDisk, CleanZeroesTheFlaggedChannelsOfTheSpan) {
    NEED_SOX();
    const std::string p = stereo("clean.snd");
    const std::vector<int16_t> before = samples16(p);
    const std::string length = soxi("-s", p);
    ASSERT_EQ(call(m_output, {p.c_str(), 1}), 0);
    double r = 0;
    std::string out = capture([&] { r = call(m_clean, {1, 0.5, 0.25, 1, 0}); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("Clean 44100 bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Clean successfully finished."), std::string::npos);
    std::vector<int16_t> after = samples16(p);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const int f = int(i / 2);
        const bool cleared = i % 2 == 0 && f >= 22050 && f <= 33074;
        ASSERT_EQ(after[i], cleared ? 0 : before[i]) << "frame " << f;
    }

    out = capture([&] { r = call(m_clean, {1}); });
    EXPECT_EQ(r, 0) << out;
    closesf_noexit();
    after = samples16(p);
    EXPECT_EQ(soxi("-s", p), length);
    ASSERT_EQ(after.size(), before.size());
    for (int16_t s : after) ASSERT_EQ(s, 0);
}

TEST_F(LegacyDisk, CleaningATapeCleansTheFile) {
    NEED_SOX();
    const std::string p = stereo("tape.snd");
    ASSERT_EQ(call(m_open, {p.c_str(), 4, 2, 1}), 0);
    const int64_t data = int64_t(sfltest::read_file(p).size()) - legacy_unit(4)->headersize;
    double r = 0;
    const std::string out = capture([&] { r = call(m_clean, {4}); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("Clean " + std::to_string(data) + " bytes\n"), std::string::npos) << out;
    closesf_noexit();
    EXPECT_EQ(int64_t(sfltest::read_file(p).size()) - data, legacy_unit(4)->headersize);
}

TEST_F(LegacyDisk, CopyBetweenUnits) {
    NEED_SOX();
    const std::string in = stereo("cin.snd");
    const std::string out = dir.file("cout.snd");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", out, "synth", "1", "sine", "220"}));
    ASSERT_EQ(call(m_input, {in.c_str(), 0}), 0);
    ASSERT_EQ(call(m_output, {out.c_str(), 1}), 0);
    double r = 0;
    const std::string text = capture([&] { r = call(m_sfcopy, {0, 1, 0.25, 0, 0.5}); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(text.find("Copy 88200 bytes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Copy completed"), std::string::npos);
    closesf_noexit();
    const std::string a = rawBytes(in, {"trim", "0.25", "0.5"});
    EXPECT_EQ(a.size(), 88200u);
    EXPECT_TRUE(a == rawBytes(out, {"trim", "0", "0.5"}));
}

TEST_F(LegacyDisk, CopyRefusesAnotherByteOrder) {
    NEED_SOX();
    const std::string aiff = dir.file("a.aiff"), wav = dir.file("b.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", aiff, "synth", "0.5", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.5", "sine", "220"}));
    const std::vector<uint8_t> wavBefore = sfltest::read_file(wav);
    ASSERT_EQ(call(m_input, {aiff.c_str(), 0}), 0);
    ASSERT_EQ(call(m_output, {wav.c_str(), 1}), 0);
    double r = 0;
    const std::string text = capture([&] { r = call(m_sfcopy, {0, 1, 0, 0, 0.25}); });
    EXPECT_EQ(r, -1);
    EXPECT_NE(text.find("Input and output specifications do not match. Canot copy.\n"), std::string::npos);
    closesf_noexit();
    EXPECT_TRUE(sfltest::read_file(wav) == wavBefore);
    // Closed units are refused before any descriptor is used.
    EXPECT_EQ(call(m_sfcopy, {0, 1, 0, 0, 0.25}), -1);
    EXPECT_EQ(call(m_clean, {1}), -1);
    EXPECT_EQ(call(m_resetamp, {1}), -1);
    EXPECT_EQ(call(m_info, {1}), -1);
    // The queries still read the header records.
    EXPECT_EQ(call(m_chans, {1}), 2);
}

TEST_F(LegacyDisk, ResetampKeepsTheSound) {
    NEED_SOX();
    const std::string snd = stereo("amp.snd");
    const std::string fwav = dir.file("amp.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", fwav, "synth", "0.5",
                     "sine", "440"}));
    for (const std::string &p : {snd, fwav}) {
        const std::string raw = rawBytes(p);
        const std::string length = soxi("-s", p);
        ASSERT_EQ(call(m_output, {p.c_str(), 1}), 0);
        capture([&] { call(m_resetamp, {1}); });
        closesf_noexit();
        EXPECT_EQ(soxi("-s", p), length) << p;
        EXPECT_TRUE(rawBytes(p) == raw) << p;
    }
    EXPECT_NE(
        capture([&] { EXPECT_EQ(call(m_resetamp, {9}), -1); }).find("File number 9 has not been opened"),
        std::string::npos);
}

TEST_F(LegacyDisk, StatsKeepThePosition) {
    NEED_SOX();
    const std::string p = stereo("stats.snd");
    ASSERT_EQ(call(m_input, {p.c_str(), 0}), 0);
    ASSERT_EQ(setnote(-300, -10, 0), 10);
    const off_t where = lseek(legacy_unit(0)->sfd, 0, SEEK_CUR);
    const std::string out = capture([&] { EXPECT_EQ(call(m_info, {0}), 0); });
    EXPECT_NE(out.find("channels: 2\tsampling rate: 44100.000000\tinteger file\n"), std::string::npos) << out;
    EXPECT_EQ(lseek(legacy_unit(0)->sfd, 0, SEEK_CUR), where);
    reset_print();
    capture([&] { call(m_sfprint, {0}); });
    EXPECT_TRUE(said("sr: 44100.000000  nchans: 2  class: 2\n"));
    EXPECT_TRUE(said("(no maxamp stats)\n"));
}

TEST_F(LegacyDisk, OpenModesAndReopening) {
    NEED_SOX();
    const std::string p = stereo("mode.snd");
    const std::vector<uint8_t> bytes = sfltest::read_file(p);
    EXPECT_EQ(call(m_open, {p.c_str(), 1, 514}), -1);
    EXPECT_EQ(call(m_open, {p.c_str(), 1, 1}), -1);
    EXPECT_TRUE(sfltest::read_file(p) == bytes);

    // A mono unit reopened with four channels.
    const std::string mono = dir.file("mono.wav"), quad = dir.file("quad.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", mono, "synth", "0.1", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "4", "-e", "floating-point", "-b", "32", quad, "synth", "0.1",
                     "sine", "440"}));
    ASSERT_EQ(call(m_open, {mono.c_str(), 6, 0}), 0);
    EXPECT_EQ(call(m_chans, {6}), 1);
    ASSERT_EQ(call(m_open, {quad.c_str(), 6, 0}), 0);
    EXPECT_EQ(call(m_chans, {6}), 4);
    EXPECT_GE(legacy_unit(6)->peak.size(), 4u);
    ASSERT_EQ(setnote(0, -8192, 6), 8192);
    float frame[4];
    for (int f = 0; f < 8192; ++f) ASSERT_GE(legacy_unit(6)->getinpointer(frame, 6), 0);

    // Header kinds that cannot be written are not opened for writing.
    const std::string sph = dir.file("x.sph");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", sph, "synth", "0.1", "sine", "440"}));
    const std::vector<uint8_t> sphBytes = sfltest::read_file(sph);
    ASSERT_EQ(call(m_open, {sph.c_str(), 7, 0}), 0);
    EXPECT_EQ(call(m_open, {sph.c_str(), 7, 2}), -1);
    EXPECT_TRUE(said("can't write this type of header."));
    closesf_noexit();
    EXPECT_TRUE(sfltest::read_file(sph) == sphBytes);
}

TEST_F(LegacyDisk, SwitchesAndTheShellCommand) {
    const struct {
        double (*fn)(float *, int, double *);
        int flag;
        const char *text;
    } cases[] = {{peak_off, 1, "      peak check turned off for file 1\n"},
                 {peak_off, 0, "      peak check turned on for file 1\n"},
                 {punch_on, 1, "      punch check turned on for file 1\n"},
                 {punch_on, 0, "      punch turned off for file 1\n"}};
    for (const auto &c : cases) {
        reset_print();
        EXPECT_EQ(call(c.fn, {1, c.flag}), 0);
        EXPECT_TRUE(said(c.text)) << c.text;
    }
    reset_print();
    EXPECT_EQ(call(m_system, {"touch /tmp/legacy_disk_shell_ran"}), -1);
    EXPECT_TRUE(said("the system command touch /tmp/legacy_disk_shell_ran not allowed on iDevices"));
    EXPECT_NE(access("/tmp/legacy_disk_shell_ran", F_OK), 0);
}

TEST_F(LegacyDisk, TableSampling) {
    ASSERT_EQ(call(makegen, {1, 2, 8, 0, 10, 20, 30, 40, 50, 60, 70}), 8);
    const struct {
        double (*fn)(float *, int, double *);
        double index, expected;
    } cases[] = {{m_sampfunc, 2.7, 20},      {m_sampfunci, 2.5, 25},      {m_sampfunci, 9, 70},
                 {m_sampfunci, 6.25, 62.5},  {m_sampfunc, 12, 70},        {m_sampfunc, 0, 0},
                 {m_sampfunci, 1.0e308, 70}, {m_sampfunci, INFINITY, 70}, {m_sampfunc, INFINITY, 70}};
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(call(c.fn, {1, c.index}), c.expected) << c.index;
    reset_print();
    EXPECT_EQ(call(m_sampfunc, {9, 0}), -1);
    EXPECT_TRUE(said("You haven't created function number 9."));
    EXPECT_EQ(call(m_sampfunc, {1, -1}), -1);
    EXPECT_EQ(call(m_sampfunci, {1, -0.5}), -1);
}

TEST_F(LegacyDisk, DataFilesForTheGenerators) {
    const std::string words = dir.file("data.txt"), floats = dir.file("data.f32"),
                      other = dir.file("other.txt");
    ASSERT_TRUE(
        sfltest::write_file(words, {'1', ' ', '2', '.', '5', '\n', '-', '3', ' ', '4', ' ', '5', '\n'}));
    ASSERT_TRUE(sfltest::write_file(other, {'9', ' ', '8', '\n'}));
    const float values[3] = {0.25f, -1.5f, 3.0f};
    ASSERT_TRUE(sfltest::write_file(
        floats, std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(values),
                                     reinterpret_cast<const uint8_t *>(values) + sizeof values)));

    EXPECT_EQ(call(m_infile, {words.c_str(), 3}), 3);
    EXPECT_TRUE(said("Datafile " + words + " opened as file 3."));
    reset_print();
    EXPECT_EQ(call(makegen, {2, 2, 4, 3}), 4);
    EXPECT_EQ(table_test::slot(2), (std::vector<double>{1, 2.5, -3, 4}));
    EXPECT_TRUE(said("Table not large enough to hold all the data in file."));
    // The file was rewound: the same numbers again.
    EXPECT_EQ(call(makegen, {2, 2, 8, 3}), 5);
    EXPECT_EQ(table_test::slot(2), (std::vector<double>{1, 2.5, -3, 4, 5, 0, 0, 0}));

    EXPECT_EQ(call(m_infile, {floats.c_str(), 4}), 4);
    EXPECT_EQ(call(makegen, {3, 3, 4, 4}), 0);
    EXPECT_EQ(table_test::slot(3), (std::vector<double>{0.25, -1.5, 3.0, 0}));

    // A number in use: the old file is closed, the new one read.
    const int open = openDescriptors();
    EXPECT_EQ(call(m_infile, {other.c_str(), 3}), 3);
    EXPECT_EQ(openDescriptors(), open);
    EXPECT_EQ(call(makegen, {2, 2, 2, 3}), 2);
    EXPECT_EQ(table_test::slot(2), (std::vector<double>{9, 8}));

    reset_print();
    EXPECT_EQ(call(m_infile, {words.c_str(), 51}), -1);
    EXPECT_TRUE(said("File number must be between 1 and 50."));
    EXPECT_EQ(call(m_infile, {words.c_str(), 0}), -1);
    EXPECT_EQ(call(m_infile, {dir.file("missing.txt").c_str(), 5}), -1);
    EXPECT_TRUE(said("Cannot find " + dir.file("missing.txt") + " ... not opened."));
    EXPECT_EQ(call(makegen, {2, 2, 4, 5}), -1);
    EXPECT_EQ(call(makegen, {2, 2, 4, 0}), -1);  // standard input stays refused
}

// A word of a data file is one number whatever its length: 300 sevens read
// as python3's float('7' * 300). One past the longest string a score may
// hold is refused, and the slot keeps its table.
TEST_F(LegacyDisk, DataFileWordsAreReadWhole) {
    const std::string name = dir.file("long.txt"), huge = dir.file("huge.txt");
    std::string text = std::string(300, '7') + " 8\n";
    ASSERT_TRUE(sfltest::write_file(name, std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_EQ(call(m_infile, {name.c_str(), 1}), 1);
    EXPECT_EQ(call(makegen, {2, 2, 4, 1}), 2);
    EXPECT_EQ(table_test::slot(2), (std::vector<double>{7.777777777777778e+299, 8, 0, 0}));

    text = "5 " + std::string((1 << 20) + 1, '1') + " 6\n";
    ASSERT_TRUE(sfltest::write_file(huge, std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_EQ(call(m_infile, {huge.c_str(), 2}), 2);
    reset_print();
    EXPECT_EQ(call(makegen, {2, 2, 4, 2}), -1);
    EXPECT_TRUE(said("A word in data file 2 is longer than 1048576 characters (after 1 values)."));
    EXPECT_EQ(table_test::slot(2), (std::vector<double>{7.777777777777778e+299, 8, 0, 0}));
}

// A unit that may be written is opened by its own name only: through a link,
// sfclean or sfcopy would change a file the score never named.
TEST_F(LegacyDisk, WritableUnitsAreNeverLinks) {
    NEED_SOX();
    hostile::Paths p;
    const std::string target = p.outside + "/target.wav", link = p.dir + "/lnk.wav";
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", target, "synth", "0.2", "sine", "440"}));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::vector<uint8_t> kept = sfltest::read_file(target);
    const struct {
        const char *how;
        double (*fn)(float *, int, double *);
        double mode;  // -1: the function's own mode
        bool opens;
    } cases[] = {{"open for reading", m_open, 0, true},
                 {"open for reading and writing", m_open, 2, false},
                 {"open with the default mode", m_open, -1, false},
                 {"output", m_output, -1, false}};
    for (const auto &c : cases) {
        closesf_noexit();
        double r = 0;
        capture([&] {
            r = c.mode < 0 ? call(c.fn, {link.c_str(), 1}) : call(c.fn, {link.c_str(), 1, c.mode});
        });
        EXPECT_EQ(r == 0, c.opens) << c.how;
        capture([&] { call(m_clean, {1}); });
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(target) == kept) << c.how;
    }
}

// However far a write is positioned, a unit's file ends where its header's
// 32-bit signed data size can still count it: 2^31 - 1 bytes of data,
// 2^29 - 1 frames of 16-bit stereo. Past that the write is refused whole and
// the file keeps its size (the refused positions would be holes on most file
// systems, but real space on one without them).
TEST_F(LegacyDisk, UnitFilesEndWhereTheirHeaderCanCount) {
    NEED_SOX();
    const int64_t lastFrame = (INT64_C(1) << 29) - 1;
    const std::string in = stereo("in.snd"), out = stereo("out.snd");
    ASSERT_EQ(call(m_input, {in.c_str(), 0}), 0);
    ASSERT_EQ(call(m_output, {out.c_str(), 1}), 0);
    const int block = int(nbytes / 4);
    auto wipeBlock = [&](float start) {
        if (setnote(start, -block, 1) < 0) return false;
        bool ok = true;
        for (int f = 0; f < block; ++f) {
            float frame[2] = {100.0f, -100.0f};
            ok = legacy_unit(1)->wipeoutpointer(frame, 1) == 0 && ok;
        }
        return ok;
    };
    // Frame positions are multiples of 64 so that single precision holds
    // them exactly.
    const float nearEnd = -float(lastFrame + 1 - 64);
    const struct {
        const char *what;
        std::function<bool()> write;
        bool fits;
    } cases[] = {
        {"a copy a million seconds on",
         [] {
             return call(m_sfcopy, {0, 1, 0, 1000000, 0.05}) == 0;
         },
         false},
        {"a block wiped out a million seconds on", [&] { return wipeBlock(1000000); }, false},
        {"a copy one frame past the count",
         [&] {
             return call(m_sfcopy, {0, 1, 0, nearEnd, -64}) == 0;
         },
         false},
        {"a block ending one byte past it", [&] { return wipeBlock(-float(lastFrame + 1 - block)); }, false},
        {"a copy ending at the count",
         [&] {
             return call(m_sfcopy, {0, 1, 0, nearEnd, -63}) == 0;
         },
         true},
    };
    for (const auto &c : cases) {
        struct stat before, after;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        bool wrote = false;
        const std::string text = capture([&] { wrote = c.write(); });
        EXPECT_EQ(wrote, c.fits) << c.what << ": " << text;
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        if (!c.fits) {
            ASSERT_EQ(after.st_size, before.st_size) << c.what;
            // A refusal closes the units, as a failed write does: open them again.
            closesf_noexit();
            ASSERT_EQ(call(m_input, {in.c_str(), 0}), 0);
            ASSERT_EQ(call(m_output, {out.c_str(), 1}), 0);
        } else {
            EXPECT_EQ(after.st_size, legacy_unit(1)->headersize + lastFrame * 4) << c.what;
        }
    }
    closesf_noexit();
    EXPECT_EQ(soxi("-s", out), std::to_string(lastFrame));
}

// A legacy unit's length is the file's bytes past its data location: a
// location at or past the end of the file (a NeXT/Sun location of
// 0x7FFFFFFF in a 228-byte file, an AIFF "SSND" offset equal to the file's
// size) gives 0 seconds, as sndfile-info reads 0 frames, never a negative
// length; a sound chunk whose head the end of the file cuts is no sound
// chunk, and the file is not opened.
TEST_F(LegacyDisk, LengthsAreNeverNegativeAndCutChunkHeadsAreRefused) {
    NEED_SOX();
    sfltest::Bytes next;
    next.s(".snd").be32(0x7FFFFFFF).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1).fill(204, 0x41);
    const std::string farNext = dir.file("far.au"), pastAiff = dir.file("past.aiff");
    ASSERT_TRUE(sfltest::write_file(farNext, next.b));
    ASSERT_TRUE(sox({"-r", "8000", "-n", "-c", "1", "-b", "16", pastAiff, "synth", "50s", "sine", "440"}));
    const size_t size = sfltest::read_file(pastAiff).size();
    ASSERT_FALSE(sfltest::patch_form_field(pastAiff, "SSND", 0, uint32_t(size), {}).empty());
    for (const std::string &p : {farNext, pastAiff}) {
        reset_print();
        ASSERT_EQ(call(m_open, {p.c_str(), 3, 0}), 0) << p;
        EXPECT_EQ(call(m_dur, {3}), 0) << p;
        EXPECT_TRUE(said("Duration of file is 0.000000 seconds.")) << p;
        closesf_noexit();
    }

    sfltest::Bytes aiff;  // a whole form (COMM only), then a cut "SSND" head
    aiff.s("FORM").be32(30).s("AIFF").s("COMM").be32(18).be16(1).be32(0).be16(16).ext80(8000);
    aiff.s("SSND").zeros(2);
    sfltest::Bytes wav;  // the same with a "fmt " chunk and a cut "data" head
    wav.s("RIFF").le32(28).s("WAVE").s("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(16000).le16(2).le16(
        16);
    wav.s("data").u8(0x10).u8(0);
    const std::string cutAiff = dir.file("cut.aiff"), cutWav = dir.file("cut.wav");
    ASSERT_TRUE(sfltest::write_file(cutAiff, aiff.b));
    ASSERT_TRUE(sfltest::write_file(cutWav, wav.b));
    for (const std::string &p : {cutAiff, cutWav}) {
        const std::string text = capture([&] { EXPECT_EQ(call(m_open, {p.c_str(), 3, 0}), -1) << p; });
        EXPECT_NE(text.find("cannot read header from " + p), std::string::npos) << text;
        EXPECT_EQ(call(m_dur, {3}), 0) << p;
    }
}

// The bytes the process has written so far (all threads), from the
// kernel's count; -1 when it does not keep one.
long long bytesWritten() {
    std::FILE *f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char line[128];
    long long n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "wchar: %lld", &n) == 1) break;
    std::fclose(f);
    return n;
}

// The process's largest resident size so far, in kilobytes.
long peakResidentKb() {
    struct rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_maxrss : -1;
}

// A NeXT/Sun header whose data location lies past the end of its 228-byte
// file, opened for writing: sfclean and resetamp would rewrite its header
// padded out to that location, writing and holding as many bytes. Both are
// refused, saying why, and the file keeps its size and every byte, with no
// more than a few kilobytes written or held meanwhile.
TEST_F(LegacyDisk, HeadersClaimingDataPastTheEndAreNotRewritten) {
    for (uint32_t location : {0x7FFFFFFFu, 50000000u}) {
        SCOPED_TRACE(location);
        sfltest::Bytes next;
        next.s(".snd").be32(location).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1).fill(204, 0x41);
        const std::string p = dir.file("h1.au");
        ASSERT_TRUE(sfltest::write_file(p, next.b));
        ASSERT_EQ(call(m_open, {p.c_str(), 3, 2}), 0);
        const long long written = bytesWritten();
        const long peak = peakResidentKb();
        const struct {
            double (*fn)(float *, int, double *);
            const char *name;
        } rewrites[] = {{m_clean, "sfclean"}, {m_resetamp, "resetamp"}};
        for (const auto &r : rewrites) {
            reset_print();
            double result = 0;
            capture([&] { result = call(r.fn, {3}); });
            EXPECT_EQ(result, -1) << r.name;
            EXPECT_TRUE(said("The header of file 3 puts its sound data at byte " + std::to_string(location) +
                             ", past the end of the file (228 bytes): it is not rewritten."))
                << r.name;
            EXPECT_TRUE(sfltest::read_file(p) == next.b) << r.name;
        }
        if (written >= 0) {
            EXPECT_LT(bytesWritten() - written, 65536);
        }
        EXPECT_LT(peakResidentKb() - peak, 16 * 1024);
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == next.b);
    }
}

// An ordinary NeXT/Sun file whose header leaves a long comment area (its
// samples begin at 1,000,000): sfclean rewrites the header in place, with
// the peaks the cleaning leaves, writing the samples' bytes and the
// header's text but not the whole area, and the file reads back in sox as
// before, its samples now all zero.
TEST_F(LegacyDisk, RewritingAHeaderWritesItsTextNotItsWholeCommentArea) {
    NEED_SOX();
    sfltest::Bytes next;
    const uint32_t location = 1000000;
    next.s(".snd").be32(location).be32(4000).be32(3).be32(44100).be32(1).s("an old comment").pad_to(location);
    for (int i = 0; i < 2000; ++i) next.be16(unsigned(1000 + i));
    const std::string p = dir.file("long.au");
    ASSERT_TRUE(sfltest::write_file(p, next.b));
    ASSERT_EQ(soxi("-s", p), "2000");
    ASSERT_EQ(call(m_open, {p.c_str(), 3, 2}), 0);
    const long long written = bytesWritten();
    double result = 0;
    const std::string text = capture([&] { result = call(m_clean, {3}); });
    EXPECT_EQ(result, 0) << text;
    if (written >= 0) {
        EXPECT_LT(bytesWritten() - written, 4000 + 65536);
    }
    closesf_noexit();
    const std::vector<uint8_t> after = sfltest::read_file(p);
    ASSERT_EQ(after.size(), next.size());
    EXPECT_EQ(soxi("-s", p), "2000");
    EXPECT_EQ(samples16(p), std::vector<int16_t>(2000, 0));
    // Its data location is the old one; the comment keeps its text and
    // takes the peaks.
    EXPECT_EQ(0, std::memcmp(after.data(), next.b.data(), 8));
    const std::string comment(reinterpret_cast<const char *>(after.data()) + 24);
    EXPECT_EQ(comment.find("an old comment\n[maxamp: 0 at 0; time="), 0u) << comment;
}

// The chunks recorders write after the sound: an AIFF's APPL, a WAVE's LIST.
sfltest::Bytes applChunk() {
    sfltest::Bytes c;
    c.s("APPL").be32(40).s("abcd");
    for (unsigned i = 0; i < 36; ++i) c.u8(i + 1);
    return c;
}
sfltest::Bytes listChunk() {
    sfltest::Bytes c;
    c.s("LIST").le32(16).s("INFO").s("ISFT").le32(4).s("rec").u8(0);
    return c;
}

// A unit opened for writing and closed without writing keeps its file byte
// for byte, whatever follows its sound: a chunk after it (an AIFF's APPL, a
// WAVE's LIST) or a NeXT/Sun remainder longer than the header's data size
// never becomes samples, and sox reads the frames it read before. Samples
// written past the sound are taken in, as sox then reads them.
TEST_F(LegacyDisk, ClosingTakesInOnlyWrittenSamples) {
    NEED_SOX();
    const struct {
        const char *name;
        sfltest::Bytes after;
    } files[] = {{"appl.aiff", applChunk()}, {"list.wav", listChunk()}, {"short.au", {}}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string p = withTrailer(f.name, f.after);
        ASSERT_FALSE(p.empty());
        const std::vector<uint8_t> before = sfltest::read_file(p);
        const std::string frames = soxi("-s", p);
        // Reopening closes the unit, as does closing them all.
        capture([&] {
            ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
            ASSERT_EQ(call(m_open, {p.c_str(), 1, 0}), 0);
            ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
            closesf_noexit();
        });
        EXPECT_TRUE(sfltest::read_file(p) == before);
        EXPECT_EQ(soxi("-s", p), frames);
    }

    const std::string p = withTrailer("written.aiff", applChunk());
    ASSERT_FALSE(p.empty());
    ASSERT_EQ(call(m_output, {p.c_str(), 1}), 0);
    const int block = int(nbytes / 4);
    ASSERT_EQ(setnote(0, -block, 1), block);
    capture([&] {
        for (int f = 0; f < block; ++f) {
            float frame[2] = {100.0f, -200.0f};
            ASSERT_EQ(legacy_unit(1)->wipeoutpointer(frame, 1), 0);
        }
    });
    closesf_noexit();
    EXPECT_EQ(soxi("-s", p), std::to_string(block));
    const std::vector<int16_t> written = samples16(p);
    ASSERT_EQ(written.size(), size_t(2 * block));
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], i % 2 ? -200 : 100) << i;
}

// sfclean zeroes the sound and nothing else: the whole of it, or a span
// that runs past its end up to there, which reports the end as the end of a
// file. A header that cannot be rewritten in place (sox's AIFF) is left as
// it was and the cleaning stands; one that can (sox's WAVE) still holds the
// chunk after the sound. Every byte but the sound's is what it was, and sox
// reads the files as long as before, every sample zero.
TEST_F(LegacyDisk, CleaningZeroesTheSoundAndNothingAfterIt) {
    NEED_SOX();
    const struct {
        const char *name;
        sfltest::Bytes after;
        bool headerHasRoom;
    } files[] = {{"appl.aiff", applChunk(), false}, {"list.wav", listChunk(), true}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string p = withTrailer(f.name, f.after);
        ASSERT_FALSE(p.empty());
        const std::vector<int16_t> before = samples16(p);
        ASSERT_EQ(before.size(), 800u);
        // The bytes of the file but its 1600 bytes of sound, which end where
        // the chunk after them begins.
        auto notSound = [&] {
            std::vector<uint8_t> bytes = sfltest::read_file(p);
            const size_t end = bytes.size() - std::min(bytes.size(), f.after.size());
            bytes.erase(bytes.begin() + std::ptrdiff_t(end - std::min<size_t>(end, 1600)),
                        bytes.begin() + std::ptrdiff_t(end));
            return bytes;
        };
        const std::vector<uint8_t> rest = notSound();
        ASSERT_EQ(call(m_output, {p.c_str(), 1}), 0);

        // Frames 390 to 409 asked for, 390 to 399 cleaned.
        double r = 0;
        std::string out = capture([&] { r = call(m_clean, {1, -390, -20, 1, 1}); });
        EXPECT_EQ(r, -1);
        EXPECT_NE(out.find("KLAV: Apparent eof in clean\n"), std::string::npos) << out;
        EXPECT_TRUE(notSound() == rest);
        std::vector<int16_t> after = samples16(p);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], i >= 780 ? 0 : before[i]) << i;

        reset_print();
        out = capture([&] { r = call(m_clean, {1}); });
        EXPECT_EQ(r, 0) << out;
        EXPECT_NE(out.find("Clean 1600 bytes\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Clean successfully finished."), std::string::npos) << out;
        EXPECT_EQ(said("The header of file 1 cannot be rewritten in place; the peak stats were not stored."),
                  !f.headerHasRoom);
        EXPECT_EQ(out.find("Bad header write"), std::string::npos) << out;
        closesf_noexit();
        EXPECT_TRUE(notSound() == rest);
        EXPECT_EQ(soxi("-s", p), "400");
        EXPECT_EQ(samples16(p), std::vector<int16_t>(800, 0));
    }
}

// resetamp refuses a unit opened read only as sfclean does, and a header
// with no room for the peaks saying so; neither reports a failed system call
// that never happened, and the file keeps every byte.
TEST_F(LegacyDisk, ResetampRefusesWhatItCannotRewrite) {
    NEED_SOX();
    const struct {
        const char *name;
        int mode;
        const char *said;
    } cases[] = {
        {"appl.aiff", 0, "fno 1 is write-protected!"},
        {"short.au", 0, "fno 1 is write-protected!"},
        {"appl.aiff", 2,
         "The header of file 1 cannot be rewritten in place; the peak stats were not stored."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        const std::string p = withTrailer(c.name, applChunk());
        ASSERT_FALSE(p.empty());
        const std::vector<uint8_t> before = sfltest::read_file(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, double(c.mode)}), 0);
        reset_print();
        double r = 0;
        const std::string out = capture([&] { r = call(m_resetamp, {1}); });
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(said(c.said)) << out;
        EXPECT_EQ(out.find("Bad header write"), std::string::npos) << out;
        EXPECT_EQ(out.find("write: "), std::string::npos) << out;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == before);
    }
}

// The chunks of a FORM or RIFF file, each with its head and pad byte, in
// file order.
std::vector<sfltest::Bytes> chunksOf(const std::vector<uint8_t> &file) {
    std::vector<sfltest::Bytes> chunks;
    const bool little = file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint8_t *h = file.data() + at + 4;
        const uint32_t size = little ? uint32_t(h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24)
                                     : uint32_t(uint32_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3]);
        const size_t end = std::min(file.size(), at + 8 + size + (size & 1));
        sfltest::Bytes c;
        c.raw(file.data() + at, end - at);
        chunks.push_back(c);
        at = end;
    }
    return chunks;
}

// The file's 32-bit field at `at`, big-endian unless `little`.
uint32_t field32(const std::vector<uint8_t> &b, size_t at, bool little = false) {
    if (at + 4 > b.size()) return 0;
    return little ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24)
                  : uint32_t(uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// Where the chunk `tag` of a FORM or RIFF file begins; 0 when it has none.
size_t chunkAt(const std::vector<uint8_t> &file, const char *tag) {
    size_t at = 12;
    for (const sfltest::Bytes &c : chunksOf(file)) {
        if (std::memcmp(c.b.data(), tag, 4) == 0) return at;
        at += c.size();
    }
    return 0;
}

// Headers the writer cannot produce: a little-endian IRCAM file and a
// big-endian WAVE (RIFX, a LIST after its sound), both as sox writes them.
// Their rewrite is refused as one that cannot be done in place: the header
// stays as it was, sfclean still cleans the samples and returns 0, resetamp
// returns -1, and no failed write or system error is reported.
TEST_F(LegacyDisk, HeadersTheWriterCannotProduceAreRefusedRewrites) {
    NEED_SOX();
    const std::string refusal =
        "The header of file 1 cannot be rewritten in place; the peak stats were not stored.";
    for (const char *name : {"le.sf", "big.wav"}) {
        SCOPED_TRACE(name);
        const std::string p = dir.file(name);
        const bool rifx = std::string(name) == "big.wav";
        ASSERT_TRUE(sox({"-r", "8000", "-n", "-c", "2", "-b", "16", rifx ? "-B" : "-L", p, "synth", "400s",
                         "sine", "440", "sine", "660"}));
        sfltest::Bytes file;
        file.b = sfltest::read_file(p);
        if (rifx) {
            ASSERT_EQ(std::memcmp(file.b.data(), "RIFX", 4), 0);
            file.s("LIST").be32(16).s("INFO").s("ISFT").be32(4).s("rec").u8(0);
            file.set_be32(4, uint32_t(file.size() - 8));
        } else {
            ASSERT_EQ(file.b[0], 0x64);
            ASSERT_EQ(file.b[2], 0x01);  // the little-endian magic 64 a3 01 00
        }
        ASSERT_TRUE(sfltest::write_file(p, file.b));
        ASSERT_EQ(samples16(p).size(), 800u);
        // Where sox finds the 1600 bytes of sound: the rest must stay.
        const size_t end = rifx ? file.size() - 24 : file.size();
        auto notSound = [&] {
            std::vector<uint8_t> bytes = sfltest::read_file(p);
            if (bytes.size() != file.size()) return bytes;
            bytes.erase(bytes.begin() + std::ptrdiff_t(end - 1600), bytes.begin() + std::ptrdiff_t(end));
            return bytes;
        };
        const std::vector<uint8_t> rest = notSound();
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);

        reset_print();
        double r = -2;
        std::string out = capture([&] { r = call(m_clean, {1}); });
        EXPECT_EQ(r, 0) << out;
        EXPECT_NE(out.find("Clean successfully finished."), std::string::npos) << out;
        EXPECT_TRUE(said(refusal)) << out;
        EXPECT_EQ(out.find("Bad header write"), std::string::npos) << out;
        EXPECT_EQ(out.find("write: "), std::string::npos) << out;
        EXPECT_TRUE(notSound() == rest);
        EXPECT_EQ(samples16(p), std::vector<int16_t>(800, 0));

        const std::vector<uint8_t> cleaned = sfltest::read_file(p);
        reset_print();
        out = capture([&] { r = call(m_resetamp, {1}); });
        EXPECT_EQ(r, -1) << out;
        EXPECT_TRUE(said(refusal)) << out;
        EXPECT_EQ(out.find("Bad header write"), std::string::npos) << out;
        EXPECT_EQ(out.find("write: "), std::string::npos) << out;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == cleaned);
    }
}

class LegacyDiskLayout : public LegacyDisk {
protected:
    void SetUp() override {
        LegacyDisk::SetUp();
        if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi") || !sfltest::have_tool("sndfile-info"))
            GTEST_SKIP() << "sox or sndfile-info missing";
    }

    // `frames` frames of 16-bit stereo at 8000 Hz written by sox (`name`
    // chooses AIFF or WAVE, `hz` the tone of the left channel), its chunks
    // laid out again in the order `order` gives by tag: "APPL" and "LIST" are
    // the recorders' chunks above. Empty when it cannot be made.
    std::string laidOut(const std::string &name, int frames, const std::vector<std::string> &order,
                        const std::string &hz = "440") {
        return arranged(name, frames, 2, order, hz);
    }
    // The same with `channels` channels (the right one at 660 Hz), and
    // besides the tags "JUNKn", a JUNK chunk of n bytes (1 to 255 each), and
    // "ZEROn", n zero bytes.
    std::string arranged(const std::string &name, int frames, int channels,
                         const std::vector<std::string> &order, const std::string &hz = "440") {
        const std::string p = dir.file(name);
        Argv args = {"-r",   "8000", "-n", "-c",    std::to_string(channels),
                     "-b",   "16",   p,    "synth", std::to_string(frames) + "s",
                     "sine", hz};
        if (channels > 1) args.insert(args.end(), {"sine", "660"});
        if (!sox(args)) return "";
        const std::vector<uint8_t> made = sfltest::read_file(p);
        const bool wave = name.find(".wav") != std::string::npos;
        sfltest::Bytes file;
        file.raw(made.data(), 12);
        const std::vector<sfltest::Bytes> chunks = chunksOf(made);
        for (const std::string &tag : order) {
            if (tag == "APPL") file.raw(applChunk().b.data(), applChunk().size());
            if (tag == "LIST") file.raw(listChunk().b.data(), listChunk().size());
            const int n = tag.size() > 4 ? std::atoi(tag.c_str() + 4) : 0;
            if (tag.compare(0, 4, "ZERO") == 0) file.zeros(size_t(n));
            if (tag.compare(0, 4, "JUNK") == 0) {
                file.s("JUNK");
                if (wave)
                    file.le32(uint32_t(n));
                else
                    file.be32(uint32_t(n));
                for (int i = 0; i < n + (n & 1); ++i) file.u8(unsigned(i * 5 + 3));
            }
            if (tag.size() == 4)
                for (const sfltest::Bytes &c : chunks)
                    if (std::memcmp(c.b.data(), tag.data(), 4) == 0) file.raw(c.b.data(), c.size());
        }
        if (wave)
            file.set_le32(4, uint32_t(file.size() - 8));
        else
            file.set_be32(4, uint32_t(file.size() - 8));
        return sfltest::write_file(p, file.b) ? p : "";
    }

    // Runs sfcopy with `args`; its result, and what it printed in *text.
    static double copy(const std::vector<double> &args, std::string *text = nullptr) {
        double r = 0;
        std::vector<float> p(args.begin(), args.end());
        std::vector<double> pp(args);
        const std::string out = capture([&] { r = m_sfcopy(p.data(), int(p.size()), pp.data()); });
        if (text) *text = out;
        return r;
    }
};

// sfcopy with one unit for input and output copies from where the input
// skip says to where the output skip says, as between two units: frames 100
// to 199 onto 10,000 to 10,099, or back, whether the output lies within the
// first block or not, and nothing else in the file changes.
TEST_F(LegacyDiskLayout, CopyWithinOneUnitLandsWhereAsked) {
    const struct {
        int from, to, frames;
    } cases[] = {{100, 10000, 100}, {10000, 100, 100}, {50, 10000, 9000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const std::string p = dir.file("one.wav");
        ASSERT_TRUE(sox(
            {"-r", "8000", "-n", "-c", "2", "-b", "16", p, "synth", "20000s", "sine", "440", "sine", "660"}));
        const std::vector<int16_t> before = samples16(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({1, 1, -double(c.from), -double(c.to), -double(c.frames)}, &text), 0) << text;
        closesf_noexit();
        EXPECT_EQ(soxi("-s", p), "20000");
        std::vector<int16_t> expected = before;
        std::copy(before.begin() + 2 * c.from, before.begin() + 2 * (c.from + c.frames),
                  expected.begin() + 2 * c.to);
        EXPECT_TRUE(samples16(p) == expected);
    }
}

// A write that would reach the chunk a file needs to be read ("COMM" of an
// AIFF, "fmt " of a WAVE, here after the sound) is refused before any byte
// is written, saying why: the file keeps every byte and sox reads it as
// before (sox and sndfile-info read no WAVE whose "fmt " follows its sound;
// the engine does, and still opens it). sfcopy returns -1; a block write
// fails as a failed write does.
TEST_F(LegacyDiskLayout, WritesNeverReachTheFormatChunk) {
    const struct {
        const char *name;
        std::vector<std::string> order;
        const char *tag;
    } files[] = {{"a.aiff", {"SSND", "COMM", "APPL"}, "COMM"}, {"a.wav", {"data", "fmt ", "LIST"}, "fmt "}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string src = dir.file(std::string("src") + f.name);
        ASSERT_TRUE(sox({"-r", "8000", "-n", "-c", "2", "-b", "16", src, "synth", "400s", "sine", "220"}));
        const std::string p = laidOut(f.name, 400, f.order);
        ASSERT_FALSE(p.empty());
        const std::vector<uint8_t> before = sfltest::read_file(p);
        const std::vector<std::string> found = complaints(p);
        const size_t at = chunkAt(before, f.tag);
        ASSERT_GT(at, 0u);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        const int64_t sound = legacy_unit(1)->headersize + 1592;
        reset_print();
        std::string text;
        EXPECT_EQ(copy({0, 1, -1, -398, -30}, &text), -1) << text;
        EXPECT_TRUE(said("File 1: writing bytes " + std::to_string(sound) + " to " +
                         std::to_string(sound + 120) + " would reach its \"" + f.tag + "\" chunk at byte " +
                         std::to_string(at) + ", which the file needs to be read: nothing is written."))
            << text;
        EXPECT_TRUE(sfltest::read_file(p) == before);

        ASSERT_EQ(setnote(-390, -20, 1), 20);
        bool wrote = true;
        capture([&] {
            float frame[2] = {100.0f, -100.0f};
            for (int i = 0; i < nbytes / 4 && wrote; ++i)
                wrote = legacy_unit(1)->wipeoutpointer(frame, 1) == 0;
        });
        EXPECT_FALSE(wrote);
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == before);
        EXPECT_EQ(complaints(p), found);
        if (f.tag[0] == 'C') {
            EXPECT_EQ(soxi("-s", p), "400");
        }
        capture([&] { EXPECT_EQ(call(m_open, {p.c_str(), 1, 0}), 0); });
    }
}

// A write past the sound takes in what lies between as silence, as a hole
// past the end of a file reads: 10 frames written 40 frames past 5,000, over
// and beyond a 48-byte APPL, give 5,050 frames whose 5,000 to 5,039 are 0.
TEST_F(LegacyDiskLayout, AGapPastTheSoundReadsAsSilence) {
    const std::string src = laidOut("src.aiff", 5000, {"COMM", "SSND"}, "220");
    const std::string p = laidOut("gap.aiff", 5000, {"COMM", "SSND", "APPL"});
    ASSERT_FALSE(src.empty());
    ASSERT_FALSE(p.empty());
    const std::vector<int16_t> from = samples16(src), before = samples16(p);
    const std::vector<std::string> found = complaints(p);
    ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
    ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
    std::string text;
    EXPECT_EQ(copy({0, 1, -1, -5040, -10}, &text), 0) << text;
    closesf_noexit();
    EXPECT_EQ(soxi("-s", p), "5050");
    std::vector<int16_t> expected = before;
    expected.resize(2 * 5050, 0);
    std::copy(from.begin() + 2, from.begin() + 22, expected.begin() + 2 * 5040);
    EXPECT_TRUE(samples16(p) == expected);
    EXPECT_EQ(complaints(p), found);
}

// A close grows each size field only to what it must hold, reading the sizes
// the file holds then: a sound chunk longer than its frame count keeps its
// length and only the count grows (300 counted, 400 held, 30 written at
// 298: 328 counted); a write that grows the sound over a trailing chunk and
// past it leaves a FORM or RIFF size that counts what the file holds; and of
// two units writing past the sound of one file, whichever closes last leaves
// every sample written counted.
TEST_F(LegacyDiskLayout, ClosingOnlyGrowsTheSizes) {
    const std::string aiffSrc = laidOut("src.aiff", 5000, {"COMM", "SSND"}, "220");
    const std::string wavSrc = laidOut("src.wav", 5000, {"fmt ", "data"}, "220");
    ASSERT_FALSE(aiffSrc.empty());
    ASSERT_FALSE(wavSrc.empty());

    {
        SCOPED_TRACE("a sound chunk longer than its count");
        const std::string p = laidOut("long.aiff", 400, {"COMM", "SSND", "APPL"});
        ASSERT_FALSE(p.empty());
        std::vector<uint8_t> bytes = sfltest::read_file(p);
        const size_t comm = chunkAt(bytes, "COMM"), ssnd = chunkAt(bytes, "SSND");
        bytes[comm + 10] = 0, bytes[comm + 11] = 0, bytes[comm + 12] = 300 >> 8, bytes[comm + 13] = 300 & 255;
        ASSERT_TRUE(sfltest::write_file(p, bytes));
        const std::vector<std::string> found = complaints(p);
        const std::vector<int16_t> from = samples16(aiffSrc), before = samples16(p);
        ASSERT_EQ(before.size(), 800u);
        ASSERT_EQ(call(m_open, {aiffSrc.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({0, 1, -1, -298, -30}), 0);
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        ASSERT_EQ(after.size(), bytes.size());
        EXPECT_EQ(field32(after, comm + 10), 328u);
        EXPECT_EQ(field32(after, 4), field32(bytes, 4));
        EXPECT_EQ(field32(after, ssnd + 4), field32(bytes, ssnd + 4));
        std::vector<int16_t> expected = before;
        std::copy(from.begin() + 2, from.begin() + 62, expected.begin() + 2 * 298);
        EXPECT_TRUE(samples16(p) == expected);
        EXPECT_EQ(complaints(p), found);
    }

    const struct {
        const char *name;
        std::vector<std::string> order;
        const std::string *src;
    } grown[] = {{"appl.aiff", {"COMM", "SSND", "APPL"}, &aiffSrc},
                 {"list.wav", {"fmt ", "data", "LIST"}, &wavSrc}};
    for (const auto &g : grown) {
        SCOPED_TRACE(std::string("over and past a trailing chunk: ") + g.name);
        const std::string p = laidOut(g.name, 5000, g.order);
        ASSERT_FALSE(p.empty());
        const std::vector<std::string> found = complaints(p);
        ASSERT_EQ(call(m_open, {g.src->c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({0, 1, -1, -4998, -100}), 0);
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        EXPECT_EQ(field32(after, 4, g.name[5] == 'w'), after.size() - 8);
        EXPECT_EQ(soxi("-s", p), "5098");
        EXPECT_EQ(complaints(p), found);
    }

    // Units 1 and 2 on one file, the longer write by either.
    for (int longer : {1, 2}) {
        SCOPED_TRACE("two units, the longer write by unit " + std::to_string(longer));
        const std::string p = laidOut("two.aiff", 5000, {"COMM", "SSND"});
        ASSERT_FALSE(p.empty());
        const std::vector<std::string> found = complaints(p);
        const std::vector<int16_t> from = samples16(aiffSrc), before = samples16(p);
        ASSERT_EQ(call(m_open, {aiffSrc.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        EXPECT_EQ(copy({0, double(longer), -1, -4998, -100}), 0);
        EXPECT_EQ(copy({0, double(3 - longer), -1, -4998, -20}), 0);
        closesf_noexit();
        EXPECT_EQ(soxi("-s", p), "5098");
        std::vector<int16_t> expected = before;
        expected.resize(2 * 5098);
        std::copy(from.begin() + 2, from.begin() + 202, expected.begin() + 2 * 4998);
        EXPECT_TRUE(samples16(p) == expected);
        EXPECT_EQ(complaints(p), found);
    }
}

// sfcopy with a duration or skip past what any file can hold (infinite,
// 1e308 or 2^63 frames) copies to the end of the input and returns -1, as a
// duration of 1e10 seconds does: never "Copy completed" for nothing copied.
TEST_F(LegacyDiskLayout, AnEndlessCopyCopiesToTheEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *what;
        double dur;
    } cases[] = {{"1e10 seconds", 1e10},
                 {"infinite seconds", inf},
                 {"infinite frames", -inf},
                 {"1e308 frames", -1e308},
                 {"2^63 frames", -std::ldexp(1.0, 63)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = laidOut("in.wav", 3000, {"fmt ", "data"}, "220");
        const std::string out = laidOut("out.wav", 1000, {"fmt ", "data"});
        ASSERT_FALSE(in.empty());
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(call(m_open, {in.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {out.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({0, 1, 0, 0, c.dur}, &text), -1) << text;
        EXPECT_NE(text.find("Apparent eof on input"), std::string::npos) << text;
        EXPECT_EQ(text.find("Copy completed"), std::string::npos) << text;
        closesf_noexit();
        EXPECT_TRUE(samples16(out) == samples16(in));
    }
}

// Frames [at, at + n) of `from` (of `channels` channels) put at frame `to`
// of `into`, which grows (with silence) to hold them.
void place(std::vector<int16_t> &into, const std::vector<int16_t> &from, int channels, int at, int to,
           int n) {
    const size_t end = size_t(to + n) * size_t(channels);
    if (into.size() < end) into.resize(end, 0);
    std::copy(from.begin() + at * channels, from.begin() + (at + n) * channels, into.begin() + to * channels);
}

// The 16-bit samples the sound chunk of a FORM or RIFF file counts, read
// from its bytes as its size field says.
std::vector<int16_t> storedSamples(const std::string &path) {
    const std::vector<uint8_t> file = sfltest::read_file(path);
    const bool wave = file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0;
    const size_t head = chunkAt(file, wave ? "data" : "SSND");
    if (head == 0) return {};
    const size_t data = head + (wave ? 8 : 16);
    const size_t bytes = field32(file, head + 4, wave) - (wave ? 0 : 8);
    std::vector<int16_t> s;
    for (size_t i = data; i + 1 < data + bytes && i + 1 < file.size(); i += 2)
        s.push_back(int16_t(wave ? file[i] | file[i + 1] << 8 : file[i] << 8 | file[i + 1]));
    return s;
}

// Writes past the sound land where they are asked to, whatever the walk over
// the chunks after the sound passes (a gap written earlier, zero bytes,
// zero bytes before the sound, a chunk another unit took in), and every
// frame written is counted. Each copy is (output unit, source frame, output
// frame, frames) from the source on unit 0; the file ends with `frames`
// frames, silent wherever no copy wrote past the sound.
TEST_F(LegacyDiskLayout, WritesPastTheSoundLandWhereAsked) {
    const struct {
        const char *what;
        int channels;
        int frames;
        std::vector<std::string> order;
        std::vector<std::array<int, 4>> copies;
        int expected;
    } cases[] = {
        {"a copy after a gap an earlier one made",
         1,
         512,
         {"fmt ", "data"},
         {{1, 0, 600, 16}, {1, 20, 700, 8}},
         708},
        {"the same by a second unit", 1, 512, {"fmt ", "data"}, {{1, 0, 600, 16}, {2, 20, 700, 8}}, 708},
        {"over zero bytes after the sound", 1, 400, {"fmt ", "data", "ZERO16"}, {{1, 0, 398, 20}}, 418},
        {"a gap longer than a block", 1, 400, {"fmt ", "data"}, {{1, 0, 440, 10000}}, 10440},
        // Which sox and sndfile-info do not read: the sound chunk's own
        // count and the engine tell.
        {"zero bytes before the sound", 1, 400, {"fmt ", "ZERO8", "data"}, {{1, 0, 398, 20}}, 418},
        {"two units past a JUNK chunk",
         1,
         400,
         {"fmt ", "data", "JUNK40"},
         {{2, 0, 403, 4}, {1, 50, 420, 5}},
         425},
        {"stereo AIFF, zero bytes and an APPL",
         2,
         400,
         {"COMM", "SSND", "ZERO24", "APPL"},
         {{1, 0, 396, 2}, {2, 7, 450, 30}},
         480},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool aiff = c.order[0] == "COMM";
        const std::string name = aiff ? "t.aiff" : "t.wav";
        const std::vector<std::string> plain =
            aiff ? std::vector<std::string>{"COMM", "SSND"} : std::vector<std::string>{"fmt ", "data"};
        const std::string src = arranged(aiff ? "src.aiff" : "src.wav", 20000, c.channels, plain, "220");
        const std::string p = arranged(name, c.frames, c.channels, c.order);
        ASSERT_FALSE(src.empty());
        ASSERT_FALSE(p.empty());
        const bool soxReads = c.order[1] != "ZERO8";
        const std::vector<std::string> found = complaints(p);
        const std::vector<int16_t> from = samples16(src);
        std::vector<int16_t> expected = storedSamples(p);
        ASSERT_EQ(int(expected.size()), c.frames * c.channels);
        if (soxReads) {
            ASSERT_TRUE(samples16(p) == expected);
        }
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        for (const auto &k : c.copies) {
            std::string text;
            EXPECT_EQ(copy({0, double(k[0]), -double(k[1]), -double(k[2]), -double(k[3])}, &text), 0) << text;
            place(expected, from, c.channels, k[1], k[2], k[3]);
        }
        closesf_noexit();
        ASSERT_EQ(int(expected.size()), c.expected * c.channels);
        EXPECT_TRUE(storedSamples(p) == expected);
        if (soxReads) {
            EXPECT_EQ(soxi("-s", p), std::to_string(c.expected));
            EXPECT_TRUE(samples16(p) == expected);
            for (const std::string &line : complaints(p))
                EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line;
        }
        EXPECT_EQ(call(m_open, {p.c_str(), 1, 0}), 0);
        closesf_noexit();
    }
}

// What the units have written past the sound is sound, never a chunk's head:
// once a write has taken in the JUNK that stood between the sound and the
// format chunk, a write that would reach the format chunk is refused whole,
// gap included; and while the samples that took in an APPL are not yet
// counted, the file still opens on another unit.
TEST_F(LegacyDiskLayout, TheWalkPastTheSoundStartsWhereTheWritesEnd) {
    {
        SCOPED_TRACE("WAVE laid out data, JUNK, fmt");
        const std::string p = arranged("r.wav", 100, 1, {"data", "JUNK40", "fmt "});
        ASSERT_FALSE(p.empty());
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        const size_t data = size_t(legacy_unit(1)->headersize);
        std::string text;
        EXPECT_EQ(copy({1, 1, 0, -100, -4}, &text), 0) << text;
        const std::vector<uint8_t> taken = sfltest::read_file(p);
        const size_t fmt = data + 248;
        ASSERT_GT(taken.size(), fmt + 4);
        ASSERT_EQ(std::memcmp(taken.data() + fmt, "fmt ", 4), 0);
        for (const std::array<double, 2> &k : {std::array<double, 2>{-200, -4}, {-120, -20}}) {
            reset_print();
            EXPECT_EQ(copy({1, 1, 0, k[0], k[1]}, &text), -1) << text;
            EXPECT_TRUE(said("would reach its \"fmt \" chunk at byte " + std::to_string(fmt))) << text;
            EXPECT_TRUE(sfltest::read_file(p) == taken);
        }
        closesf_noexit();
        const std::vector<uint8_t> closed = sfltest::read_file(p);
        EXPECT_EQ(field32(closed, data - 4, true), 248u);
        EXPECT_TRUE(std::equal(closed.begin() + std::ptrdiff_t(fmt), closed.end(),
                               taken.begin() + std::ptrdiff_t(fmt)));
        EXPECT_EQ(call(m_open, {p.c_str(), 1, 0}), 0);
        closesf_noexit();
    }
    {
        SCOPED_TRACE("AIFF laid out SSND, APPL, COMM");
        const std::string p = arranged("r.aiff", 100, 1, {"SSND", "APPL", "COMM"});
        ASSERT_FALSE(p.empty());
        ASSERT_EQ(soxi("-s", p), "100");
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({1, 1, 0, -100, -4}), 0);
        EXPECT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        closesf_noexit();
        EXPECT_EQ(soxi("-s", p), "124");
    }
}

// A close counts all that was written past the sound: a WAVE whose data size
// is 0 (sox's empty file) grows it like any other size that counts less than
// the file holds; a FORM size grows to the file even where the SSND size
// already runs past its end; and a COMM after the sound counts the frames
// too.
TEST_F(LegacyDiskLayout, AClosingCountsWhatTheFileHolds) {
    const std::string src = laidOut("src.wav", 400, {"fmt ", "data"}, "220");
    ASSERT_FALSE(src.empty());
    const std::vector<int16_t> from = samples16(src);
    {
        SCOPED_TRACE("an empty WAVE");
        const std::string p = dir.file("e.wav");
        ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "2", "-b", "16", p, "trim", "0", "0"}));
        ASSERT_EQ(sfltest::read_file(p).size(), 44u);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({0, 1, 0, 0, -100}), 0);
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        ASSERT_EQ(after.size(), 444u);
        EXPECT_EQ(field32(after, 40, true), 400u);
        EXPECT_EQ(field32(after, 4, true), 436u);
        EXPECT_EQ(soxi("-s", p), "100");
        EXPECT_TRUE(samples16(p) == std::vector<int16_t>(from.begin(), from.begin() + 200));
    }
    {
        SCOPED_TRACE("an SSND whose size runs past the end of the file");
        const std::string p = laidOut("long.aiff", 400, {"COMM", "SSND"});
        ASSERT_FALSE(p.empty());
        std::vector<uint8_t> bytes = sfltest::read_file(p);
        const size_t ssnd = chunkAt(bytes, "SSND");
        const uint32_t size = field32(bytes, ssnd + 4) + 400;
        bytes[ssnd + 4] = uint8_t(size >> 24), bytes[ssnd + 5] = uint8_t(size >> 16);
        bytes[ssnd + 6] = uint8_t(size >> 8), bytes[ssnd + 7] = uint8_t(size);
        ASSERT_TRUE(sfltest::write_file(p, bytes));
        const std::string aiffSrc = laidOut("src.aiff", 400, {"COMM", "SSND"}, "220");
        ASSERT_EQ(call(m_open, {aiffSrc.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({0, 1, 0, -400, -20}), 0);
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        ASSERT_EQ(after.size(), bytes.size() + 80);
        EXPECT_EQ(field32(after, 4), after.size() - 8);
        EXPECT_EQ(field32(after, ssnd + 4), size);
        EXPECT_EQ(field32(after, chunkAt(after, "COMM") + 10), 420u);
        // sndfile-info still says the SSND runs past the end, as it did.
        for (const std::string &line : complaints(p))
            EXPECT_TRUE(line.find("FORM") == std::string::npos || line.find("should") == std::string::npos)
                << line;
    }
    {
        SCOPED_TRACE("a COMM after the sound");
        const std::string monoSrc = arranged("mono.aiff", 400, 1, {"COMM", "SSND"}, "220");
        const std::string p = arranged("c.aiff", 100, 1, {"SSND", "APPL", "COMM"});
        ASSERT_FALSE(p.empty());
        const std::vector<std::string> found = complaints(p);
        ASSERT_EQ(call(m_open, {monoSrc.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(copy({0, 1, 0, -100, -10}), 0);
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        EXPECT_EQ(field32(after, chunkAt(after, "SSND") + 4), 256u);
        EXPECT_EQ(field32(after, chunkAt(after, "COMM") + 10), 124u);
        EXPECT_EQ(soxi("-s", p), "124");
        EXPECT_EQ(complaints(p), found);
    }
}

// Of two sound chunks the writer takes the one the readers take (an AIFF's
// last SSND), so the COMM after it keeps its guard; and a unit whose file's
// chunks no longer lie as it found them writes nothing more to it.
TEST_F(LegacyDiskLayout, AWritePastTheSoundKnowsWhereTheSoundIs) {
    const std::string src = laidOut("src.aiff", 400, {"COMM", "SSND"}, "220");
    const std::string shortOne = laidOut("s.aiff", 100, {"COMM", "SSND"});
    const std::string p = laidOut("two.aiff", 400, {"SSND", "COMM", "APPL"});
    ASSERT_FALSE(src.empty() || shortOne.empty() || p.empty());
    {
        SCOPED_TRACE("two SSND chunks");
        std::vector<uint8_t> bytes = sfltest::read_file(p);
        const std::vector<uint8_t> first = sfltest::read_file(shortOne);
        const size_t at = chunkAt(first, "SSND");
        const uint32_t size = field32(first, at + 4);
        bytes.insert(bytes.begin() + 12, first.begin() + std::ptrdiff_t(at),
                     first.begin() + std::ptrdiff_t(at + 8 + size));
        const uint32_t form = uint32_t(bytes.size() - 8);
        bytes[4] = uint8_t(form >> 24), bytes[5] = uint8_t(form >> 16), bytes[6] = uint8_t(form >> 8),
        bytes[7] = uint8_t(form);
        ASSERT_TRUE(sfltest::write_file(p, bytes));
        ASSERT_EQ(soxi("-s", p), "400");
        const std::vector<std::string> found = complaints(p);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        reset_print();
        std::string text;
        EXPECT_EQ(copy({0, 1, 0, -398, -20}, &text), -1) << text;
        EXPECT_TRUE(said("would reach its \"COMM\" chunk")) << text;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == bytes);
        EXPECT_EQ(soxi("-s", p), "400");
        EXPECT_EQ(complaints(p), found);
    }
    {
        SCOPED_TRACE("chunks moved under an open unit");
        const std::string q = laidOut("moved.wav", 400, {"fmt ", "data", "LIST"});
        ASSERT_FALSE(q.empty());
        const std::string wavSrc = laidOut("src.wav", 400, {"fmt ", "data"}, "220");
        ASSERT_EQ(call(m_open, {wavSrc.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {q.c_str(), 1, 2}), 0);
        std::vector<uint8_t> bytes = sfltest::read_file(q);
        const size_t data = chunkAt(bytes, "data");
        std::memcpy(bytes.data() + data, "DATA", 4);
        ASSERT_TRUE(sfltest::write_file(q, bytes));
        reset_print();
        std::string text;
        EXPECT_EQ(copy({0, 1, 0, -398, -20}, &text), -1) << text;
        EXPECT_TRUE(
            said("File 1: its chunks can no longer be read as they lay when it was opened, so nothing more "
                 "is written to it."))
            << text;
        // Nor within the sound: the bytes there may now be anything of the
        // other program's.
        EXPECT_EQ(copy({0, 1, 0, -10, -20}, &text), -1) << text;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(q) == bytes);
    }
}

// The read system calls this process has made.
long long readCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// What a write past the sound reads of the file follows the bytes it covers,
// not how many chunks the file holds before its sound: a copy of 49 blocks
// into a WAVE with 100,000 empty JUNK chunks before its data makes a few
// reads per block (before, each block walked the file from its start).
TEST_F(LegacyDiskLayout, AWritePastTheSoundReadsWhatItCovers) {
    const std::string src = laidOut("src.wav", 400000, {"fmt ", "data"}, "220");
    const std::string made = laidOut("many.wav", 400, {"fmt ", "data"});
    ASSERT_FALSE(src.empty() || made.empty());
    std::vector<uint8_t> bytes = sfltest::read_file(made);
    const size_t data = chunkAt(bytes, "data");
    sfltest::Bytes junk;
    for (int i = 0; i < 100000; ++i) junk.s("JUNK").le32(0);
    bytes.insert(bytes.begin() + std::ptrdiff_t(data), junk.b.begin(), junk.b.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    bytes[4] = uint8_t(riff), bytes[5] = uint8_t(riff >> 8), bytes[6] = uint8_t(riff >> 16),
    bytes[7] = uint8_t(riff >> 24);
    ASSERT_TRUE(sfltest::write_file(made, bytes));
    ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
    ASSERT_EQ(call(m_open, {made.c_str(), 1, 2}), 0);
    const long long before = readCalls();
    ASSERT_GE(before, 0) << "no read count in /proc/self/io";
    std::string text;
    EXPECT_EQ(copy({0, 1, 0, -398, -400000}, &text), 0) << text;
    const long long reads = readCalls() - before;
    EXPECT_LT(reads, 2000) << "read calls for 49 blocks";
    closesf_noexit();
    EXPECT_EQ(soxi("-s", made), "400398");
}

// A copy within one file takes its input as it stood when the copy began,
// as memmove does: an output ahead of the input and overlapping it gets the
// input's frames, not copies of the copy, whether one unit or two open on
// the file copy; a copy longer than the input holds copies what it held
// then (88,200 frames) and returns -1, where it would read its own output
// without end.
TEST_F(LegacyDiskLayout, ACopyWithinOneFileTakesItsInputAsItStood) {
    const struct {
        const char *what;
        int out;
        double inFrame, outFrame, frames;
        double result;
        int copied, total;
    } cases[] = {
        {"one unit, output ahead", 1, 0, 22050, 44100, 0, 44100, 88200},
        {"two units, output ahead", 2, 0, 22050, 44100, 0, 44100, 88200},
        {"one unit, output behind", 1, 22050, 0, 44100, 0, 44100, 88200},
        {"one unit, past what the input holds", 1, 0, 22050, 1.0e10, -1, 88200, 110250},
        {"two units, past what the input holds", 2, 0, 22050, 1.0e10, -1, 88200, 110250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = arranged("disk.wav", 88200, 1, {"fmt ", "data"}, "123");
        ASSERT_FALSE(p.empty());
        const std::vector<int16_t> before = samples16(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({1, double(c.out), -c.inFrame, -c.outFrame, -c.frames}, &text), c.result) << text;
        closesf_noexit();
        std::vector<int16_t> expected = before;
        place(expected, before, 1, int(c.inFrame), int(c.outFrame), c.copied);
        EXPECT_EQ(soxi("-s", p), std::to_string(c.total));
        EXPECT_TRUE(samples16(p) == expected);
    }
}

// An input's samples end where its sound chunk ends: a copy from a WAVE with
// a LIST after its 400 frames, or an AIFF with an APPL, stops there with
// "Apparent eof on input" and -1, as at the end of a file, and writes none
// of the chunk's bytes as sound.
TEST_F(LegacyDiskLayout, ACopyStopsAtTheEndOfTheInputsSound) {
    for (const bool wave : {true, false}) {
        SCOPED_TRACE(wave ? "WAVE" : "AIFF");
        const std::string in = wave ? laidOut("in.wav", 400, {"fmt ", "data", "LIST"})
                                    : laidOut("in.aiff", 400, {"COMM", "SSND", "APPL"});
        const std::string out = wave ? laidOut("out.wav", 10, {"fmt ", "data"}, "220")
                                     : laidOut("out.aiff", 10, {"COMM", "SSND"}, "220");
        ASSERT_FALSE(in.empty() || out.empty());
        const std::vector<int16_t> from = samples16(in);
        ASSERT_EQ(call(m_open, {in.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {out.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({0, 1, -300, 0, -200}, &text), -1) << text;
        EXPECT_NE(text.find("Apparent eof on input"), std::string::npos) << text;
        closesf_noexit();
        EXPECT_EQ(soxi("-s", out), "100");
        EXPECT_TRUE(samples16(out) == std::vector<int16_t>(from.begin() + 600, from.end()));
    }
}

// A block read past the sound reads silence where a chunk follows it, as at
// the end of a file: adding a block of (100, -100) at frame 390 of 400 leaves
// the frames past the sound exactly (100, -100), never the bytes of the LIST
// or APPL that stood there plus the signal.
TEST_F(LegacyDiskLayout, AddingPastTheSoundAddsToSilence) {
    for (const bool wave : {true, false}) {
        SCOPED_TRACE(wave ? "WAVE and LIST" : "AIFF and APPL");
        const std::string p = wave ? laidOut("add.wav", 400, {"fmt ", "data", "LIST"})
                                   : laidOut("add.aiff", 400, {"COMM", "SSND", "APPL"});
        ASSERT_FALSE(p.empty());
        std::vector<int16_t> expected = samples16(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        const int frames = int(nbytes / 4);
        ASSERT_EQ(setnote(-390, -frames, 1), frames);
        bool added = true;
        capture([&] {
            float frame[2] = {100.0f, -100.0f};
            for (int i = 0; i < frames && added; ++i) added = legacy_unit(1)->addoutpointer(frame, 1) == 0;
        });
        EXPECT_TRUE(added);
        closesf_noexit();
        expected.resize(size_t(390 + frames) * 2, 0);
        for (size_t i = 390 * 2; i < expected.size(); i += 2) expected[i] += 100, expected[i + 1] -= 100;
        EXPECT_EQ(soxi("-s", p), std::to_string(390 + frames));
        EXPECT_TRUE(samples16(p) == expected);
    }
}

// A WAVE whose data chunk has size 0 with a LIST right after it (a recorder
// stopped before its first sample leaves one) holds no sound, as sox reads
// it: a copy from it finds nothing and changes nothing; a copy of 4 frames
// into it at frame 10 takes the LIST in as any chunk after the sound, so
// sox reads 24 frames, silent but 10 to 13; and a format chunk laid after
// both is found, so that the file opens.
TEST_F(LegacyDiskLayout, AnEmptyDataChunkBeforeAChunkHoldsNoSound) {
    // fmt (mono 16-bit at 8000 Hz), an empty data chunk and a LIST of 40
    // bytes, in the order given.
    auto emptyWave = [&](const std::string &name, const std::vector<std::string> &order) {
        sfltest::Bytes file;
        file.s("RIFF").le32(0).s("WAVE");
        for (const std::string &tag : order) {
            if (tag == "fmt ")
                file.s("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(16000).le16(2).le16(16);
            if (tag == "data") file.s("data").le32(0);
            if (tag == "LIST")
                file.s("LIST").le32(40).s("INFO").s("ISFT").le32(28).s("recorded by a tape deck 1977");
        }
        file.set_le32(4, uint32_t(file.size() - 8));
        const std::string p = dir.file(name);
        return sfltest::write_file(p, file.b) ? p : std::string();
    };
    {
        SCOPED_TRACE("as the input");
        const std::string p = emptyWave("in.wav", {"fmt ", "data", "LIST"});
        ASSERT_FALSE(p.empty());
        ASSERT_EQ(soxi("-s", p), "0");
        const std::vector<uint8_t> bytes = sfltest::read_file(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({1, 1, 0, -10, -4}, &text), -1) << text;
        EXPECT_NE(text.find("Apparent eof on input"), std::string::npos) << text;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == bytes);
    }
    {
        SCOPED_TRACE("as the output");
        const std::string src = arranged("src.wav", 100, 1, {"fmt ", "data"}, "220");
        const std::string p = emptyWave("out.wav", {"fmt ", "data", "LIST"});
        ASSERT_FALSE(src.empty() || p.empty());
        const std::vector<int16_t> from = samples16(src);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({0, 1, 0, -10, -4}, &text), 0) << text;
        closesf_noexit();
        EXPECT_EQ(soxi("-s", p), "24");
        std::vector<int16_t> expected(24, 0);
        std::copy(from.begin(), from.begin() + 4, expected.begin() + 10);
        EXPECT_TRUE(samples16(p) == expected);
        EXPECT_TRUE(complaints(p).empty());
    }
    {
        // Some writers leave out the last chunk's pad byte: a LIST of 25
        // bytes that ends the file is still a chunk head.
        SCOPED_TRACE("a last chunk without its pad byte after it");
        sfltest::Bytes file;
        file.s("RIFF").le32(0).s("WAVE");
        file.s("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(16000).le16(2).le16(16);
        file.s("data").le32(0);
        file.s("LIST").le32(25).s("INFO").s("ISFT").le32(13).s("tape deck 77");
        file.u8(0);
        file.set_le32(4, uint32_t(file.size() - 8));
        const std::string p = dir.file("nopad.wav");
        const std::string out = arranged("o.wav", 100, 1, {"fmt ", "data"});
        ASSERT_FALSE(out.empty());
        ASSERT_TRUE(sfltest::write_file(p, file.b));
        ASSERT_EQ(soxi("-s", p), "0");
        const std::vector<uint8_t> bytes = sfltest::read_file(out);
        ASSERT_EQ(call(m_open, {p.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {out.c_str(), 1, 2}), 0);
        std::string text;
        EXPECT_EQ(copy({0, 1, 0, 0, -40}, &text), -1) << text;
        EXPECT_NE(text.find("Apparent eof on input"), std::string::npos) << text;
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(out) == bytes);
    }
    {
        SCOPED_TRACE("its format chunk after it");
        const std::string p = emptyWave("late.wav", {"data", "LIST", "fmt "});
        ASSERT_FALSE(p.empty());
        const std::vector<uint8_t> bytes = sfltest::read_file(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        EXPECT_EQ(call(m_chans, {1}), 1);
        EXPECT_EQ(call(m_sr, {1}), 8000);
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == bytes);
    }
}

// Another program rewrites in place a file that a unit has written 2 frames
// past the sound of (taking in the LIST or APPL after it). Where the chunks
// no longer lie where the unit found them, every later write past the sound
// is refused (naming a format chunk that program laid where the write would
// reach), even one within what the unit had written, and the close writes
// no size: the file stays as the other program left it. Where they still do
// (the file cut back to its sound, its sizes set to match), the close counts
// no more than the file holds, and sox reads the 400 frames.
TEST_F(LegacyDiskLayout, AFileAnotherProgramRewroteStaysAsItLeftIt) {
    struct Case {
        const char *name;
        bool wave;
        // The chunks after the first 12 bytes, by tag, as the other program
        // lays them: "JUNK" is as long as the format chunk it replaces.
        std::vector<std::string> order;
        const char *refusal;  // "" none tried
    };
    const Case cases[] = {
        {"its format chunk laid after the sound",
         true,
         {"JUNK", "data", "fmt ", "LIST"},
         "would reach its \"fmt \" chunk at byte 1644"},
        {"its COMM laid after the sound",
         false,
         {"JUNK", "SSND", "COMM", "APPL"},
         "would reach its \"COMM\" chunk at byte 1654"},
        {"its LIST laid before the data chunk",
         true,
         {"fmt ", "LIST", "data"},
         "its chunks can no longer be read as they lay when it was opened"},
        {"cut back to its sound", true, {"fmt ", "data"}, ""},
        {"an AIFF cut back to its sound", false, {"COMM", "SSND"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = c.wave ? laidOut("src.wav", 400, {"fmt ", "data"}, "220")
                                       : laidOut("src.aiff", 400, {"COMM", "SSND"}, "220");
        const std::string p = c.wave ? laidOut("r.wav", 400, {"fmt ", "data", "LIST"})
                                     : laidOut("r.aiff", 400, {"COMM", "SSND", "APPL"});
        ASSERT_FALSE(src.empty() || p.empty());
        const std::vector<uint8_t> made = sfltest::read_file(p);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        std::string text;
        ASSERT_EQ(copy({0, 1, 0, -400, -2}, &text), 0) << text;
        sfltest::Bytes rewritten;
        rewritten.raw(made.data(), 12);
        for (const std::string &tag : c.order)
            for (const sfltest::Bytes &chunk : chunksOf(made)) {
                const bool junk =
                    tag == "JUNK" && std::memcmp(chunk.b.data(), c.wave ? "fmt " : "COMM", 4) == 0;
                if (!junk && std::memcmp(chunk.b.data(), tag.data(), 4) != 0) continue;
                const size_t at = rewritten.size();
                rewritten.raw(chunk.b.data(), chunk.size());
                if (junk) std::memcpy(rewritten.b.data() + at, "JUNK", 4);
            }
        if (c.wave)
            rewritten.set_le32(4, uint32_t(rewritten.size() - 8));
        else
            rewritten.set_be32(4, uint32_t(rewritten.size() - 8));
        ASSERT_TRUE(sfltest::write_file(p, rewritten.b));
        if (*c.refusal) {
            for (const double at : {-430.0, -401.0}) {
                reset_print();
                EXPECT_EQ(copy({0, 1, 0, at, -4}, &text), -1) << text;
                EXPECT_TRUE(said(c.refusal)) << text;
            }
            EXPECT_TRUE(sfltest::read_file(p) == rewritten.b);
        }
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == rewritten.b);
        if (!*c.refusal) {
            EXPECT_EQ(soxi("-s", p), "400");
        }
    }
}

// A copy reads whole frames: a stereo WAVE whose sound took in a JUNK chunk
// of 10 bytes ends 2 bytes into a frame (1,610 bytes of samples), and a copy
// of all of it within the file to frame 1,000 writes its 402 whole frames,
// leaving a file of 44 + 1,402 x 4 bytes whose data chunk counts 5,608.
TEST_F(LegacyDiskLayout, ACopyReadsWholeFrames) {
    const std::string src = laidOut("src.wav", 400, {"fmt ", "data"}, "220");
    const std::string p = arranged("m.wav", 400, 2, {"fmt ", "data", "JUNK2"});
    ASSERT_FALSE(src.empty() || p.empty());
    ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
    ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
    std::string text;
    ASSERT_EQ(copy({0, 1, 0, -400, -1}, &text), 0) << text;
    ASSERT_EQ(sfltest::read_file(p).size(), 1654u);
    EXPECT_EQ(copy({1, 1, 0, -1000, -1e10}, &text), -1) << text;
    closesf_noexit();
    const std::vector<uint8_t> after = sfltest::read_file(p);
    EXPECT_EQ(after.size(), 44u + 1402 * 4);
    EXPECT_EQ(field32(after, 40, true), 1402u * 4);
    EXPECT_EQ(soxi("-s", p), "1402");
}

// Block reads see what other units wrote past the sound, as copies do: of
// two units on a 100-frame WAVE, unit 2 writes a block at frame 100; unit 1
// then reads unit 2's samples at frame 200, and adding 5 to a block at frame
// 100 leaves unit 2's samples plus 5. A tape reading past the sound of a
// WAVE with a LIST after it reads silence there, not the LIST's bytes.
TEST_F(LegacyDiskLayout, BlockReadsSeeWhatUnitsWrotePastTheSound) {
    const int frames = int(nbytes / 2);
    auto value = [](int frame) { return 1 + frame % 1000; };
    {
        SCOPED_TRACE("two units");
        const std::string p = arranged("two.wav", 100, 1, {"fmt ", "data"});
        ASSERT_FALSE(p.empty());
        const std::vector<int16_t> sound = samples16(p);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        bool ok = true;
        capture([&] {
            ok = setnote(-100, -frames, 2) == frames;
            for (int i = 0; i < frames && ok; ++i) {
                float frame[1] = {float(value(100 + i))};
                ok = legacy_unit(2)->wipeoutpointer(frame, 2) == 0;
            }
        });
        ASSERT_TRUE(ok);
        ASSERT_EQ(setnote(-200, -10, 1), 10);
        for (int i = 0; i < 10; ++i) {
            float frame[1] = {0};
            legacy_unit(1)->getinpointer(frame, 1);
            EXPECT_EQ(frame[0], value(200 + i)) << i;
        }
        capture([&] {
            ok = setnote(-100, -frames, 1) == frames;
            for (int i = 0; i < frames && ok; ++i) {
                float frame[1] = {5};
                ok = legacy_unit(1)->addoutpointer(frame, 1) == 0;
            }
        });
        ASSERT_TRUE(ok);
        closesf_noexit();
        std::vector<int16_t> expected = sound;
        for (int i = 0; i < frames; ++i) expected.push_back(int16_t(value(100 + i) + 5));
        EXPECT_EQ(soxi("-s", p), std::to_string(100 + frames));
        EXPECT_TRUE(samples16(p) == expected);
    }
    {
        SCOPED_TRACE("a tape");
        const std::string p = arranged("tape.wav", 100, 1, {"fmt ", "data", "LIST"});
        ASSERT_FALSE(p.empty());
        std::vector<int16_t> expected = samples16(p);
        ASSERT_EQ(expected.size(), 100u);
        expected.resize(120, 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 0, 1}), 0);
        ASSERT_EQ(setnote(0, -120, 1), 120);
        std::vector<int16_t> read;
        for (int i = 0; i < 120; ++i) {
            float frame[1] = {0};
            legacy_unit(1)->getinpointer(frame, 1);
            read.push_back(int16_t(frame[0]));
        }
        EXPECT_TRUE(read == expected);
    }
}

// Another program inserts a 28-byte JUNK chunk before the data chunk of a
// stereo WAVE of 10,000 frames (fmt, data, LIST) that unit 1 has open,
// rewriting it in place, so that its sound now begins 28 bytes later. Every
// call that would write into the file is refused before a byte is written,
// within the sound as past it: a copy, a cleaning of a span or of the whole
// file and resetamp return -1 saying why, a block write fails as a failed
// write does, and the close writes nothing. The file stays as that program
// left it, and sox reads its 10,000 frames.
TEST_F(LegacyDiskLayout, EveryWriteIntoAFileAnotherProgramRewroteIsRefused) {
    const char *lost =
        "File 1: its chunks can no longer be read as they lay when it was opened, so nothing more "
        "is written to it.";
    const struct {
        const char *what;
        std::function<double()> write;
    } cases[] = {
        {"sfcopy within the sound",
         [] {
             return call(m_sfcopy, {0, 1, 0, 0, -30});
         }},
        {"sfcopy past the sound",
         [] {
             return call(m_sfcopy, {0, 1, 0, -9990, -30});
         }},
        {"sfclean of a span",
         [] {
             return call(m_clean, {1, 0, -10, 1, 1});
         }},
        {"sfclean of the whole file", [] { return call(m_clean, {1}); }},
        {"resetamp", [] { return call(m_resetamp, {1}); }},
        {"a block write within the sound",
         [] {
             const int frames = int(nbytes / 4);
             if (setnote(0, -frames, 1) != frames) return -2.0;
             float frame[2] = {1000.0f, -1000.0f};
             int r = 0;
             for (int i = 0; i < frames && r == 0; ++i) r = legacy_unit(1)->wipeoutpointer(frame, 1);
             return double(r);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = laidOut("src.wav", 400, {"fmt ", "data"}, "220");
        const std::string p = laidOut("r.wav", 10000, {"fmt ", "data", "LIST"});
        ASSERT_FALSE(src.empty() || p.empty());
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        sfltest::Bytes rewritten;
        rewritten.b = sfltest::read_file(p);
        const size_t data = chunkAt(rewritten.b, "data");
        sfltest::Bytes junk;
        junk.s("JUNK").le32(20).fill(20, 0x4a);
        rewritten.b.insert(rewritten.b.begin() + std::ptrdiff_t(data), junk.b.begin(), junk.b.end());
        rewritten.set_le32(4, uint32_t(rewritten.size() - 8));
        ASSERT_TRUE(sfltest::write_file(p, rewritten.b));
        reset_print();
        double r = 0;
        const std::string text = capture([&] { r = c.write(); });
        EXPECT_EQ(r, -1) << text;
        EXPECT_TRUE(said(lost)) << text;
        EXPECT_EQ(text.find("Clean"), std::string::npos) << text;
        EXPECT_TRUE(sfltest::read_file(p) == rewritten.b);
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == rewritten.b);
        EXPECT_EQ(soxi("-s", p), "10000");
    }
}

// Unit 1 writes one block of 16,384 frames past the 100-frame sound of a
// mono WAVE; another program then renames its fmt chunk JUNK where it lies
// and appends a copy of it at the end. The same block read of frames 0 to
// 19,999 gives the same samples however often it runs, and whether or not
// another unit on the file looked at the chunks first: the 100 frames the
// header counted when the unit opened the file, then silence.
TEST_F(LegacyDiskLayout, BlockReadsAfterARewriteReadTheSameEveryTime) {
    const int block = int(nbytes / 2), frames = 20000;
    for (const bool otherFirst : {false, true}) {
        SCOPED_TRACE(otherFirst ? "another unit looked first" : "unit 1 alone");
        const std::string src = arranged("src.wav", 100, 1, {"fmt ", "data"}, "220");
        const std::string p = arranged("w.wav", 100, 1, {"fmt ", "data"});
        ASSERT_FALSE(src.empty() || p.empty());
        std::vector<int16_t> expected = samples16(p);
        ASSERT_EQ(expected.size(), 100u);
        expected.resize(frames, 0);
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 2, 2}), 0);
        bool ok = true;
        capture([&] {
            ok = setnote(-100, -block, 1) == block;
            float frame[1] = {1234.0f};
            for (int i = 0; i < block && ok; ++i) ok = legacy_unit(1)->wipeoutpointer(frame, 1) == 0;
        });
        ASSERT_TRUE(ok);
        sfltest::Bytes rewritten;
        rewritten.b = sfltest::read_file(p);
        const size_t fmt = chunkAt(rewritten.b, "fmt ");
        ASSERT_GT(fmt, 0u);
        const std::vector<uint8_t> format(rewritten.b.begin() + std::ptrdiff_t(fmt),
                                          rewritten.b.begin() + std::ptrdiff_t(fmt + 24));
        std::memcpy(rewritten.b.data() + fmt, "JUNK", 4);
        rewritten.raw(format.data(), format.size());
        rewritten.set_le32(4, uint32_t(rewritten.size() - 8));
        ASSERT_TRUE(sfltest::write_file(p, rewritten.b));
        if (otherFirst) {
            std::string text;
            EXPECT_EQ(copy({0, 2, 0, -10, -5}, &text), -1) << text;
        }
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(time == 0 ? "first read" : "second read");
            ASSERT_EQ(setnote(0, -frames, 1), frames);
            std::vector<int16_t> read;
            for (int i = 0; i < frames; ++i) {
                float frame[1] = {0};
                legacy_unit(1)->getinpointer(frame, 1);
                read.push_back(int16_t(frame[0]));
            }
            EXPECT_TRUE(read == expected);
        }
        closesf_noexit();
        EXPECT_TRUE(sfltest::read_file(p) == rewritten.b);
    }
}

// A block read across a cut that another program made in the middle of a
// frame reads whole frames only, silence from the frame the cut splits on,
// in either byte order: a 16-bit AIFF cut after the first byte of frame 50,
// a stereo WAVE cut between the two samples of frame 50, and a float AIFC
// cut 3 bytes into frame 50. The frames before the cut read as sox reads
// them.
TEST_F(LegacyDiskLayout, BlockReadsEndAtTheLastWholeFrameOfACutFile) {
    const struct {
        const char *name;
        int channels;
        bool isFloat;
        int keep;  // bytes of frame 50 the cut leaves
    } cases[] = {
        {"cut.aiff", 1, false, 1},
        {"cut.wav", 2, false, 2},
        {"cut.aifc", 1, true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.file(c.name);
        Argv args = {"-r", "8000", "-n", "-c", std::to_string(c.channels)};
        if (c.isFloat)
            args.insert(args.end(), {"-e", "floating-point", "-b", "32"});
        else
            args.insert(args.end(), {"-b", "16"});
        args.insert(args.end(), {p, "synth", "100s", "sine", "440"});
        if (c.channels > 1) args.insert(args.end(), {"sine", "660"});
        ASSERT_TRUE(sox(args));
        const std::vector<std::vector<double>> rows = dat(p, 0, 100);
        ASSERT_EQ(rows.size(), 100u);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 0}), 0);
        const LegacyUnit *u = legacy_unit(1);
        const int frame = c.channels * u->sfdesc.bytesPerSample;
        std::vector<uint8_t> bytes = sfltest::read_file(p);
        bytes.resize(size_t(u->headersize + 50 * frame + c.keep));
        ASSERT_TRUE(sfltest::write_file(p, bytes));
        ASSERT_EQ(setnote(0, -100, 1), 100);
        // sox's dat values are the samples over full scale.
        const double scale = c.isFloat ? 1.0 : 32768.0;
        for (int f = 0; f < 100; ++f) {
            float v[2] = {-1, -1};
            legacy_unit(1)->getinpointer(v, 1);
            for (int ch = 0; ch < c.channels; ++ch) {
                if (f < 50)
                    EXPECT_NEAR(v[ch], rows[size_t(f)][size_t(ch)] * scale, c.isFloat ? 1e-5 : 0.5)
                        << "frame " << f;
                else
                    EXPECT_EQ(v[ch], 0.0f) << "frame " << f << " channel " << ch;
            }
        }
        closesf_noexit();
    }
}

// Unit 1 copies 20 frames past the 400 of a 16-bit stereo NeXT/Sun file
// (a 24-byte header counting 1,600 bytes), then another program cuts the
// file. The close grows the data size to what the file holds, never past
// its end: cut inside the sound, the size stays as that program left it;
// cut inside what was written, it runs to the cut (sox then reads 410
// frames); not cut, it counts the 20 frames (420).
TEST_F(LegacyDiskLayout, ANextCloseCountsNoMoreThanTheFileHolds) {
    const struct {
        size_t cut;  // 0: none
        uint32_t size;
        const char *frames;  // "" not asked
    } cases[] = {{824, 1600, ""}, {1664, 1640, "410"}, {0, 1680, "420"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cut);
        sfltest::Bytes file;
        file.s(".snd").be32(24).be32(1600).be32(3).be32(8000).be32(2);
        for (int i = 0; i < 1600; ++i) file.u8(unsigned(i * 7 + 1));
        const std::string src = dir.file("src.au"), p = dir.file("cut.au");
        ASSERT_TRUE(sfltest::write_file(src, file.b) && sfltest::write_file(p, file.b));
        ASSERT_EQ(call(m_open, {src.c_str(), 0, 0}), 0);
        ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
        std::string text;
        ASSERT_EQ(copy({0, 1, 0, -400, -20}, &text), 0) << text;
        if (c.cut) {
            ASSERT_EQ(truncate(p.c_str(), off_t(c.cut)), 0);
        }
        closesf_noexit();
        const std::vector<uint8_t> after = sfltest::read_file(p);
        EXPECT_EQ(after.size(), c.cut ? c.cut : 1704u);
        EXPECT_EQ(field32(after, 8), c.size);
        if (*c.frames) {
            EXPECT_EQ(soxi("-s", p), c.frames);
        }
    }
}

// A WAVE and an AIFF with a header this engine wrote (with no samples, as
// rtoutput leaves one), then 400 frames and one byte more, its pad byte and
// a LIST or APPL: the sound chunk has an odd size (1,601 or 1,609). resetamp
// and sfclean rewrite the header and keep that size, so the chunk after the
// sound is still where a chunk walk finds it: sndfile-info finds no unknown
// chunk, and every byte from the sound chunk's head on is what it was, but
// for the samples sfclean zeroes.
TEST_F(LegacyDisk, ARewriteKeepsAnOddSoundChunkAsItIs) {
    NEED_SOX();
    if (!sfltest::have_tool("sndfile-info")) GTEST_SKIP() << "sndfile-info missing";
    for (const bool wave : {true, false}) {
        for (const bool clean : {false, true}) {
            SCOPED_TRACE(std::string(wave ? "WAVE" : "AIFF") + (clean ? " sfclean" : " resetamp"));
            const std::string p = dir.file(wave ? "odd.wav" : "odd.aiff");
            const int fd = sfl_create(p.c_str(), wave ? SFH_RIFF : SFH_AIFF,
                                      wave ? SFH_L16_LINEAR : SFH_16_LINEAR, 8000, 2);
            ASSERT_GE(fd, 0);
            close(fd);
            sfltest::Bytes file;
            file.b = sfltest::read_file(p);
            const size_t head = chunkAt(file.b, wave ? "data" : "SSND");
            ASSERT_GT(head, 0u);
            const size_t data = head + (wave ? 8 : 16);
            ASSERT_EQ(file.size(), data);
            for (int i = 0; i < 1601; ++i) file.u8(unsigned(i * 7 + 1));
            file.u8(0);
            if (wave) {
                file.s("LIST").le32(16).s("INFO").s("ISFT").le32(4).s("rec").u8(0);
                file.set_le32(head + 4, 1601);
                file.set_le32(4, uint32_t(file.size() - 8));
            } else {
                const size_t comm = chunkAt(file.b, "COMM");
                ASSERT_GT(comm, 0u);
                file.set_be32(comm + 10, 400);
                file.s("APPL").be32(8).s("abcd").s("efgh");
                file.set_be32(head + 4, 1609);
                file.set_be32(4, uint32_t(file.size() - 8));
            }
            ASSERT_TRUE(sfltest::write_file(p, file.b));
            const std::string info = output({"sndfile-info", p});
            ASSERT_EQ(info.find("Unknown chunk"), std::string::npos) << info;
            ASSERT_EQ(soxi("-s", p), "400");

            ASSERT_EQ(call(m_open, {p.c_str(), 1, 2}), 0);
            double r = -2;
            const std::string out = capture([&] { r = call(clean ? m_clean : m_resetamp, {1}); });
            EXPECT_EQ(r, 0) << out;
            closesf_noexit();
            const std::vector<uint8_t> after = sfltest::read_file(p);
            ASSERT_EQ(after.size(), file.size());
            std::vector<uint8_t> expected(file.b.begin() + std::ptrdiff_t(head), file.b.end());
            if (clean)
                std::fill(expected.begin() + std::ptrdiff_t(data - head),
                          expected.begin() + std::ptrdiff_t(data - head + 1600), 0);
            EXPECT_TRUE(std::vector<uint8_t>(after.begin() + std::ptrdiff_t(head), after.end()) == expected);
            const std::string infoAfter = output({"sndfile-info", p});
            EXPECT_EQ(infoAfter.find("Unknown chunk"), std::string::npos) << infoAfter;
            EXPECT_NE(infoAfter.find(wave ? "LIST" : "APPL"), std::string::npos) << infoAfter;
            EXPECT_EQ(soxi("-s", p), "400");
        }
    }
}

// The mode is read whatever follows it: a unit asked for read only with a
// fourth argument (a tape) is read only, and writes nothing; a mode other
// than 0 or 2 is refused with or without one.
TEST_F(LegacyDisk, TheModeIsReadWhateverFollowsIt) {
    NEED_SOX();
    const std::string p = dir.file("r1.wav");
    ASSERT_TRUE(
        sox({"-n", "-r", "44100", "-c", "2", "-b", "16", p, "synth", "0.1", "sine", "440", "sine", "660"}));
    const std::vector<uint8_t> bytes = sfltest::read_file(p);
    ASSERT_EQ(call(m_open, {p.c_str(), 4, 0, 1}), 0);
    EXPECT_EQ(legacy_unit(4)->status, 0);
    EXPECT_TRUE(legacy_unit(4)->istape);
    reset_print();
    double r = 0;
    std::string out = capture([&] { r = call(m_clean, {4, 0, 0.001, 1, 1}); });
    EXPECT_EQ(r, -1) << out;
    EXPECT_TRUE(said("fno 4 is write-protected!")) << out;
    EXPECT_EQ(out.find("Clean"), std::string::npos) << out;
    closesf_noexit();
    EXPECT_TRUE(sfltest::read_file(p) == bytes);

    reset_print();
    EXPECT_EQ(call(m_open, {p.c_str(), 5, 514, 0}), -1);
    EXPECT_TRUE(said("Open mode 514 is not 0 (read) or 2 (read and write)."));
    ASSERT_EQ(call(m_open, {p.c_str(), 5, 2, 1}), 0);
    EXPECT_NE(legacy_unit(5)->status, 0);
    EXPECT_TRUE(legacy_unit(5)->istape);
    closesf_noexit();
    EXPECT_TRUE(sfltest::read_file(p) == bytes);
}

// Units and data files are regular files only: a FIFO would hold the score
// and standard input would be taken from the host.
TEST_F(LegacyDisk, OnlyRegularFilesAreOpened) {
    for (int mode : {0, 2})
        hostile::expectReadsOnlyRegularFiles([mode](const std::string &path) {
            return call(m_open, {path.c_str(), 8, mode}) != -1;
        });
    hostile::expectReadsOnlyRegularFiles([](const std::string &path) {
        return call(m_infile, {path.c_str(), 5}) != -1;
    });
}

}  // namespace
