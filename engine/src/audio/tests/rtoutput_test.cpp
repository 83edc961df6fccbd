// Sound-file output from score text: rtoutput's choice of header and data
// format, its refusals, and the file fed by every pulled block, read back
// by soxi and sox and compared with the host's own blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sonovar.h"
#include "audio_fixtures.h"
#include "engine_fixture.h"
#include "fake_device.h"
#include "sfl_test_util.h"
#include "stringids.h"

namespace {

using sonovar_test::parse;
using sonovar_test::said;

// The note every refusal test parses afterwards: it prints kRefusedNote while no output file is
// open, and prints nothing of the kind once rtoutput has succeeded.
const char *kNote = "MMODALBAR(0, 1, 20000, 440, 0.6, 0.3, 2, 0.25)";
const char *kRefusedNote = "rtsetoutput: No output open for this instrument (rtoutput failed?)!";

// Sends the words to "rtoutput" as string arguments, as a score call would. The result goes
// through double to int: 1 means the file was opened and -1 means a refusal.
int rtoutput(const std::vector<std::string> &words) {
    std::vector<Arg> args;
    for (const std::string &w : words) args.push_back(sonovar_test::strArg(w));
    Arg ret;
    Sonovar::dispatch("rtoutput", args.data(), int(args.size()), &ret);
    return int(double(ret));
}

// One parse: the words given, then the values expected in Sonovar's output_header_type,
// output_data_format and normalize_output_floats.
struct KindCase {
    std::vector<std::string> words;
    int kind, format, normalize;
};

TEST(RtOutput, WordsAndExtensionsChooseKindAndFormat) {
    sonovar_test::startEngine();
    const KindCase cases[] = {
        {{"out"}, 56, 1, 0},
        {{"out.wav"}, 2, 10, 0},
        {{"out.wav", "float"}, 2, 12, 0},
        {{"out.wav", "24"}, 2, 16, 0},
        {{"out.aiff", "float"}, 1, 4, 0},
        {{"out.au", "24"}, 0, 8, 0},
        {{"out.raw"}, 10, 1, 0},
        {{"out.wav", "WAV", "Little"}, 2, 10, 0},
        {{"out.SND", "normfloat", "big"}, 0, 4, 1},
        {{"take.v2/out"}, 56, 1, 0},  // a dot in a folder is no extension
        {{"x.aif", "ircam", "short"}, 14, 1, 0},
    };
    // The cases run one after another on a single engine. So a case expecting normalize 0 after
    // the "normfloat" case also checks that each parse sets that flag afresh.
    for (const KindCase &c : cases) {
        std::vector<double> pp;
        // parse_rtoutput_args takes the words as string ids held in doubles, the form the score
        // passes strings in.
        for (const std::string &w : c.words) pp.push_back(string_to_id(w.c_str()));
        ASSERT_EQ(Sonovar::parse_rtoutput_args(int(pp.size()), pp.data()), 0) << c.words[0];
        EXPECT_EQ(Sonovar::output_header_type, c.kind) << c.words[0];
        EXPECT_EQ(Sonovar::output_data_format, c.format) << c.words[0];
        EXPECT_EQ(Sonovar::normalize_output_floats, c.normalize) << c.words[0];
    }
}

TEST(RtOutput, RefusalsHaveTheirTextsAndStopNotesUntilASuccess) {
    sonovar_test::startEngine();
    sfltest::TempDir dir;
    // A three-byte file that already exists, so rtoutput refuses it while clobber is off.
    const std::string existing = dir.file("old.wav");
    ASSERT_TRUE(sfltest::write_file(existing, {1, 2, 3}));
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "you didn't specify a file name!"},
        {{dir.file("out.mp3")}, "Unrecognized sound file extension: \".mp3\""},
        {{dir.file("out.wav"), "loud"}, "unrecognized argument \"loud\""},
        {{existing},
         "Specified output file already exists! \n\nTurn on \"clobber mode\" in your score to overwrite it.\n"
         "(Put \"set_option(\"clobber_on\")\" before call to rtoutput)."},
        {{dir.file("nofolder/out.wav")},
         "Can't create output for \"" + dir.file("nofolder/out.wav") +
             "\": AudioDevice: No such file or directory"},
    };
    for (const Case &c : cases) {
        // Cleared before each call, so said() only sees what this refusal printed.
        reset_print();
        EXPECT_EQ(rtoutput(c.words), -1);
        EXPECT_TRUE(said(c.text)) << sonovar_test::allMessages();
        // After any refusal the file flag stays at -1. That is why the next note is refused as
        // well.
        EXPECT_EQ(Sonovar::rtfileit, -1);
        reset_print();
        parse(kNote);
        EXPECT_TRUE(said(kRefusedNote)) << c.text;
    }
    // The "loud" case gave a valid path and still left no file behind. The argument is refused
    // before anything is created.
    EXPECT_EQ(access(dir.file("out.wav").c_str(), F_OK), -1);
    // The existing file still has its 3 bytes; the refusal did not truncate it.
    EXPECT_EQ(sfltest::read_file(existing).size(), 3u);

    reset_print();
    // A later success clears the earlier refusals: rtfileit becomes 1 and notes play.
    EXPECT_EQ(rtoutput({dir.file("new.wav")}), 1);
    EXPECT_EQ(Sonovar::rtfileit, 1);
    parse(kNote);
    EXPECT_FALSE(said(kRefusedNote));
    reset_print();
    // Only one output file at a time: a second rtoutput is refused, and the first file stays open.
    EXPECT_EQ(rtoutput({dir.file("second.wav")}), -1);
    EXPECT_TRUE(said("A soundfile is already open for writing..."));
    EXPECT_EQ(Sonovar::rtfileit, 1);
}

TEST(RtOutput, ClobberOverwritesOnlyRegularFiles) {
    sonovar_test::startEngine();
    sfltest::TempDir dir;
    const std::string existing = dir.file("old.wav"), link = dir.file("link.wav");
    ASSERT_TRUE(sfltest::write_file(existing, {1, 2, 3}));
    ASSERT_EQ(symlink(existing.c_str(), link.c_str()), 0);
    // Clobber is turned on from score text, exactly as the refusal message suggests.
    parse("set_option(\"CLOBBER_ON\")");
    // Even with clobber, a symbolic link is refused, and the file it points to keeps its 3 bytes.
    EXPECT_EQ(rtoutput({link}), -1);
    EXPECT_TRUE(said("\"" + link + "\" isn't a regular file; won't clobber it"));
    EXPECT_EQ(sfltest::read_file(existing).size(), 3u);
    EXPECT_EQ(rtoutput({existing}), 1);
    // The regular file is replaced by a new WAVE file holding only its 820-byte header (44 + 8 +
    // 768, as sflsupport_test shows), with no samples yet.
    EXPECT_EQ(sfltest::read_file(existing).size(), 820u);
}

// The 16-bit little-endian samples of a WAVE file's data.
std::vector<short> wavSamples(const std::string &path, size_t header = 820) {
    const std::vector<uint8_t> b = sfltest::read_file(path);
    std::vector<short> s;
    // Each pair of bytes from the header on is read low byte first. The test `i + 1 < b.size()`
    // drops a trailing odd byte.
    for (size_t i = header; i + 1 < b.size(); i += 2) s.push_back(short(b[i] | (b[i + 1] << 8)));
    return s;
}

// Each pulled block must already be in the file when the pull returns. soxi's sample count grows
// by 512 a block: 512 after the first, 2560 after the fifth.
TEST(RtOutput, EveryPulledBlockIsInTheFileAtOnce) {
    AUDIOTEST_NEED_SOX();
    sonovar_test::startEngine();
    sfltest::TempDir dir;
    const std::string path = dir.file("take.wav");
    ASSERT_EQ(rtoutput({path}), 1);
    ASSERT_EQ(parse(kNote), 0);
    std::vector<short> pulled;
    for (int b = 1; b <= 5; ++b) {
        const std::vector<short> block = sonovar_test::pull(1);
        pulled.insert(pulled.end(), block.begin(), block.end());
        EXPECT_EQ(wavSamples(path), pulled) << b;
        EXPECT_EQ(audiotest::soxi("-s", path), std::to_string(512 * b));
    }
    // Requiring a sample above 1000 stops a silent note from making the comparisons pass
    // trivially.
    short loudest = 0;
    for (short s : pulled) loudest = std::max<short>(loudest, short(std::abs(s)));
    EXPECT_GT(loudest, 1000);
}

TEST(RtOutput, LoudNotesSaturateInTheFileAsInTheBlock) {
    sonovar_test::startEngine();
    sfltest::TempDir dir;
    const std::string path = dir.file("loud.wav");
    ASSERT_EQ(rtoutput({path}), 1);
    // An amplitude far beyond 16 bits. The pulled block and the file must both clip at 32767 and
    // -32768, more than ten times each.
    ASSERT_EQ(parse("MMODALBAR(0, 1, 200000000, 440, 0.6, 0.3, 2, 0.25)"), 0);
    const std::vector<short> pulled = sonovar_test::pull(4);
    EXPECT_EQ(wavSamples(path), pulled);
    int top = 0, bottom = 0;
    // A comma expression: each sample may add to either counter.
    for (short s : pulled) top += s == 32767, bottom += s == -32768;
    EXPECT_GT(top, 10);
    EXPECT_GT(bottom, 10);
}

TEST(RtOutput, NormalizedFloatFilesHoldThePulledSamples) {
    AUDIOTEST_NEED_SOX();
    sonovar_test::startEngine();
    sfltest::TempDir dir;
    const std::string path = dir.file("norm.wav");
    ASSERT_EQ(rtoutput({path, "normfloat"}), 1);
    ASSERT_EQ(parse(kNote), 0);
    const std::vector<short> pulled = sonovar_test::pull(3);
    const std::vector<double> file = audiotest::soxDat(path);
    ASSERT_EQ(file.size(), pulled.size());
    // sox reads the float file as values in -1 .. 1. Times 32768, each must be within 1 of the
    // pulled short.
    for (size_t i = 0; i < pulled.size(); ++i) ASSERT_NEAR(file[i] * 32768.0, pulled[i], 1.0) << i;
    EXPECT_EQ(audiotest::soxi("-t", path), "wav");
}

TEST(RtOutput, OneOutputChannel) {
    AUDIOTEST_NEED_SOX();
    // One channel, 512 frames a block, so each pullTraverse call fills 512 shorts.
    sonovar_test::startEngine(1, 512);
    sfltest::TempDir dir;
    const std::string path = dir.file("mono.au");
    ASSERT_EQ(rtoutput({path}), 1);
    ASSERT_EQ(parse(kNote), 0);
    std::vector<short> pulled(512 * 3);
    for (int b = 0; b < 3; ++b) pullTraverse(nullptr, pulled.data() + 512 * b);
    EXPECT_EQ(audiotest::soxi("-c", path), "1");
    EXPECT_EQ(audiotest::soxi("-s", path), "1536");
    const std::vector<uint8_t> bytes = sfltest::read_file(path);
    // A .au file: a 792-byte header, then 1536 samples (3 × 512) of 2 bytes each.
    ASSERT_EQ(bytes.size(), 792u + 1536 * 2);
    for (size_t i = 0; i < pulled.size(); ++i)
        ASSERT_EQ(short((bytes[792 + 2 * i] << 8) | bytes[793 + 2 * i]), pulled[i]) << i;
}

TEST(RtOutput, PeakReportNamesEachChannel) {
    sonovar_test::startEngine();
    FakeDevice d;
    // The frames are non-interleaved, so sendFrames takes one float array for each channel.
    ASSERT_EQ(d.setFrameFormat(AudioDevice::kNonInterleaved | 12, 2), 0);
    ASSERT_EQ(
        d.open(AudioDevice::Playback | AudioDevice::CheckPeaks, AudioDevice::kInterleaved | 10, 2, 44100), 0);
    int q = 16, n = 1;
    ASSERT_EQ(d.setQueueSize(&q, &n), 0);
    std::vector<float> l(8, 0.0f), r(8, 0.0f);
    l[5] = 16384.0f;
    r[2] = -32768.0f;
    float *chans[2] = {l.data(), r.data()};
    ASSERT_EQ(d.sendFrames(chans, 8), 8);
    // Worked values: 16384 is 20·log10(16384/32768) = -6.02 dBFS, at 5/44100 = 0.000113379 s. The
    // right channel's -32768 is reported as 32768, at 0 dBFS, at 2/44100 = 4.53515e-05 s.
    Sonovar::rtreportstats(&d);
    EXPECT_TRUE(said("\nPeak amplitudes of output:"));
    EXPECT_TRUE(said("  channel 0: 16384.000000 ( -6.02 dBFS) at frame 5 (0.000113379 seconds)\n"))
        << sonovar_test::allMessages();
    EXPECT_TRUE(said("  channel 1: 32768.000000 (  0.00 dBFS) at frame 2 (4.53515e-05 seconds)\n"));
}

}  // namespace
