// The engine's sound-file input and file queries on files sox writes: what
// a note hears through rtgetin for each header kind and sample format,
// rtinput's indexes and refusals, repositioning, and the queries by name and
// on the current input against soxi and sox stat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "InputFile.h"
#include "PField.h"
#include "allocated_bytes.h"
#include "audio_fixtures.h"
#include "engine_fixture.h"
#include "ftable.h"
#include "hostile_paths.h"
#include "render_helpers.h"
#include "sfheaders.h"
#include "sflopen.h"
#include "sflsupport.h"
#include "sox_files.h"
#include "stringids.h"

namespace {

using audiotest::Args;
using sfltest::TempDir;
using sonovar_test::said;

std::vector<float> g_heard;  // every sample READ notes got from rtgetin
int g_reposResult = 99;

// READ(start, dur [, inskip [, frames, whence]]): copies its input to its
// outputs and keeps what it read; with a reposition given, moves its input
// by `frames` (whence) before its second run.
class Reader : public Instrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (rtsetinput(n > 2 ? (float) p[2] : 0.0f, this) == -1) return -1;
        _repos = n > 4;
        _reposFrames = n > 3 ? (int) p[3] : 0;
        _whence = n > 4 ? (int) p[4] : 0;
        return (int) nSamps();
    }
    int configure() override {
        _in.assign((size_t) RTBUFSAMPS * (inputChannels() > 0 ? inputChannels() : 1), 0.0f);
        return 0;
    }
    int run() override {
        if (_repos && _runs == 1) g_reposResult = rtinrepos(this, _reposFrames, _whence);
        ++_runs;
        const int frames = framesToRun(), ich = inputChannels();
        EXPECT_EQ(frames * ich, rtgetin(_in.data(), this, frames * ich));
        g_heard.insert(g_heard.end(), _in.begin(), _in.begin() + frames * ich);
        float frame[MAXBUS];
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < outputChannels(); ++c) frame[c] = ich > 0 ? _in[f * ich + c % ich] : 0.0f;
            rtaddout(frame);
            increment();
        }
        return frames;
    }

private:
    std::vector<float> _in;
    bool _repos = false;
    int _reposFrames = 0, _whence = 0, _runs = 0;
};

Instrument *makeReader() {
    Instrument *inst = new Reader;
    inst->set_bus_config("READ");
    return inst;
}
rt_item g_readItem{nullptr, makeReader, "READ"};

// Empties the message buffer (reset_print keeps what the host has not read).
void clearMessages() {
    get_print();
    reset_print();
}

}  // namespace

class AudioInputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!Sonovar::findInstrument("READ")) addrtInst(&g_readItem);
        g_heard.clear();
        Option::print(4);
    }
    void TearDown() override {
        EngineTest::TearDown();
        Option::print(2);
    }
    static double callNum(const char *name, std::vector<Arg> args) {
        Arg ret;
        Sonovar::dispatch(name, args.data(), (int) args.size(), &ret);
        return ret;
    }
    static double rtinput(const std::string &path, const char *second = nullptr) {
        std::vector<Arg> a{sonovar_test::strArg(path)};
        if (second) a.push_back(sonovar_test::strArg(second));
        return callNum("rtinput", a);
    }
    // A READ note of `frames` frames from the current input; pulls until it
    // is done. What it heard is in g_heard.
    void readFrames(int frames, double inskip = 0, std::vector<double> repos = {}) {
        g_heard.clear();
        std::vector<double> p{0, frames / 44100.0, inskip};
        p.insert(p.end(), repos.begin(), repos.end());
        std::vector<Arg> args;
        for (double v : p) args.push_back(sonovar_test::numArg(v));
        ASSERT_TRUE(call("READ", args)) << messages();
        for (int b = 0; b < frames / 512 + 3; ++b) pull();
    }
    static std::string error(const char *tag, const std::string &text) {
        return std::string("*** ERROR [") + tag + "]: " + text + "\n";
    }
    // What each opener makes of `path`: filedur, rtinput's index,
    // maketable("soundfile") (1 made, -1 refused), generator 1's frames, and
    // the header reader (1 opened, -1 refused).
    std::vector<double> openedByEach(const std::string &path) {
        const int fd = sfl_open_read(path.c_str());
        if (fd >= 0) sfl_close(fd, 0, 0, 0, 0);
        return std::vector<double>{
            callNum("filedur", {sonovar_test::strArg(path)}),
            rtinput(path),
            call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                               sonovar_test::numArg(0), sonovar_test::strArg(path)})
                ? 1.0
                : -1.0,
            callNum("makegen", {sonovar_test::numArg(-2), sonovar_test::numArg(1), sonovar_test::numArg(0),
                                sonovar_test::strArg(path), sonovar_test::numArg(0)}),
            fd >= 0 ? 1.0 : -1.0,
        };
    }
    // A sound-file table of `path` and generator 1's table (slot 2) hold
    // `sox`, the samples sox reads, and generator 1 says it read `frames`.
    void expectTablesHold(const std::string &path, const std::vector<double> &sox, double frames) {
        Handle table = call("maketable", {sonovar_test::strArg("soundfile"), sonovar_test::strArg("nonorm"),
                                          sonovar_test::numArg(0), sonovar_test::strArg(path)});
        ASSERT_TRUE(table) << messages();
        const PField *field = static_cast<const PField *>(table->ptr);
        std::vector<double> values(field->values());
        field->copyValues(values.data());
        EXPECT_EQ(sox, values);
        EXPECT_EQ(frames, callNum("makegen",
                                  {sonovar_test::numArg(-2), sonovar_test::numArg(1), sonovar_test::numArg(0),
                                   sonovar_test::strArg(path), sonovar_test::numArg(0)}))
            << messages();
        EXPECT_EQ(sox, std::vector<double>(floc(2), floc(2) + fsize(2)));
    }
    // Every opener refuses `path`, the header reader for `reason`, and each
    // opener that reports says so.
    void expectRefusedByEach(const std::string &path, const std::string &reason) {
        clearMessages();
        sfh_set_quiet(1);
        EXPECT_EQ(openedByEach(path), std::vector<double>(5, -1.0)) << path << "\n" << messages();
        sfh_set_quiet(0);
        EXPECT_EQ(std::string(sfh_error_text()).find(reason + "\n"), 0u) << sfh_error_text();
        const std::string why = "Can't read header from \"" + path + "\" (" + reason + ")";
        for (const char *opener : {"filedur", "rtinput", "maketable (soundfile)", "gen1"})
            EXPECT_TRUE(said(error(opener, why))) << opener << "\n" << messages();
    }
};

// Every header kind and sample format the input reads, through a copying
// note: the left channel is 1000 and the right alternates +-16384 in the
// 16-bit scale; floats arrive as stored (1000 / 32768 and +-0.5).
TEST_F(AudioInputTest, RtgetinReadsEachFormat) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const Args fl = {"-e", "floating-point", "-b", "32"};
    struct Case {
        const char *name;
        Args sox;
        const char *second;  // "MEM": held in memory
        bool isFloat;
    } cases[] = {
        {"f.wav", {}, nullptr, false},
        {"f.aiff", {}, nullptr, false},
        {"f.aifc", {}, nullptr, false},
        {"f.au", {}, nullptr, false},
        {"f24.wav", {"-t", "wavpcm", "-b", "24"}, nullptr, false},
        {"f24.aiff", {"-b", "24"}, nullptr, false},
        {"ff.wav", fl, nullptr, true},
        {"ff.aifc", fl, nullptr, true},
        {"m.wav", {}, "MEM", false},
        {"m24.aiff", {"-b", "24"}, "xMemx", false},
        {"mf.aifc", fl, "mem", true},
    };
    int index = 0;
    for (const Case &c : cases) {
        const std::string path = audiotest::patternFile(dir, c.name, c.sox);
        EXPECT_EQ(index++, rtinput(path, c.second)) << c.name << "\n" << messages();
        if (c.second) {
            EXPECT_TRUE(said("Loading file into memory")) << c.name;
        }
        clearMessages();
        readFrames(600);
        ASSERT_EQ(1200u, g_heard.size()) << c.name;
        const float left = c.isFloat ? 1000.0f / 32768.0f : 1000.0f;
        const float right = c.isFloat ? 0.5f : 16384.0f;
        for (int f = 0; f < 600; ++f) {
            ASSERT_EQ(left, g_heard[2 * f]) << c.name << " frame " << f;
            ASSERT_EQ(f % 2 ? -right : right, g_heard[2 * f + 1]) << c.name << " frame " << f;
        }
    }
}

// The extremes: the largest 24-bit sample reads 8,388,607 / 256, the
// smallest -32768; 16-bit -32768 reads -32768.
TEST_F(AudioInputTest, ExtremeSamples) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string p24 = dir.file("x24.wav"), p16 = dir.file("x16.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, {0xff, 0xff, 0x7f, 0x00, 0x00, 0x80}, 24, 1, p24));
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16({-32768, 32767}), 16, 1, p16));
    ASSERT_EQ(0, rtinput(p24));
    readFrames(2);
    EXPECT_EQ((std::vector<float>{32767.99609375f, -32768.0f}), g_heard);
    ASSERT_EQ(1, rtinput(p16));
    readFrames(2);
    EXPECT_EQ((std::vector<float>{-32768.0f, 32767.0f}), g_heard);
}

// Files the input refuses, each with its own report; nothing is opened.
TEST_F(AudioInputTest, RefusedFiles) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string i32 = dir.file("i32.wav"), raw = dir.file("r.raw"), nine = dir.file("nine.wav");
    ASSERT_EQ(0, sfltest::run(
                     {"sox", "-n", "-b", "32", "-e", "signed-integer", i32, "synth", "0.01", "sine", "300"}));
    ASSERT_TRUE(sfltest::write_file(raw, std::vector<uint8_t>(1000, 3)));
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-b", "16", "-c", "9", nine, "synth", "0.01", "sine", "300"}));
    const std::string missing = dir.file("missing.wav");
    struct Case {
        std::string path, text;
    } cases[] = {
        {i32,
         "Can't open \"" + i32 + "\": can read only 16-bit integer, 24-bit integer and 32-bit float files."},
        {raw, "\"" + raw + "\" is probably not a sound file\n"},
        {dir.path(), "\"" + dir.path() + "\" is not a regular file or a link.\n"},
        {missing, "\"" + missing + "\": No such file or directory"},
        {nine, "\"" + nine + "\" has 9 channels; sound files of 1 to 8 channels can be read."},
    };
    for (const Case &c : cases) {
        clearMessages();
        EXPECT_EQ(-1, rtinput(c.path)) << c.path;
        EXPECT_TRUE(said(error("rtinput", c.text))) << messages();
    }
    // Nothing became the current input.
    Option::print(3);
    clearMessages();
    EXPECT_EQ(0, callNum("CHANS", {}));
    EXPECT_TRUE(said("There are no currently opened input files!")) << messages();
    EXPECT_EQ(-1, callNum("filechans", {sonovar_test::strArg(nine)}));
}

// A WAVE file whose data chunk the walk over its chunks never reaches has
// no samples, not zero of them: sox refuses each of these ("Could not find
// data chunk"), and so does every opener here, naming the chunk and the one
// whose size ran past the end of the file (an odd size without its pad byte
// makes the walk read the next head a byte late: "ata" and the size's first
// byte). With its pad byte, the odd-sized chunk is passed and the 100
// frames behind it read.
TEST_F(AudioInputTest, WaveFilesWithoutAReachableDataChunkAreRefused) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const auto file = [&dir](const std::string &name, const sfltest::Bytes &chunks) {
        sfltest::Bytes wav;  // 16-bit mono at 44.1 kHz
        wav.s("RIFF").le32(uint32_t(28 + chunks.size())).s("WAVE");
        wav.s("fmt ").le32(16).le16(1).le16(1).le32(44100).le32(88200).le16(2).le16(16);
        wav.b.insert(wav.b.end(), chunks.b.begin(), chunks.b.end());
        const std::string path = dir.file(name);
        EXPECT_TRUE(sfltest::write_file(path, wav.b));
        return path;
    };
    sfltest::Bytes data;  // 100 frames
    data.s("data").le32(200);
    for (int i = 0; i < 100; ++i) data.le16(unsigned(1000 + i));
    const auto behind = [&data](const char *tag, uint32_t size, const sfltest::Bytes &body) {
        sfltest::Bytes c;
        c.s(tag).le32(size);
        c.b.insert(c.b.end(), body.b.begin(), body.b.end());
        c.b.insert(c.b.end(), data.b.begin(), data.b.end());
        return c;
    };
    sfltest::Bytes none, sixteen, odd, padded;
    sixteen.zeros(16);
    odd.s("abc");
    padded.s("abc").u8(0);
    const std::string pastTheEnd = ", which runs past the end of the file";
    const struct {
        std::string path, reason;
    } refused[] = {
        {file("nodata.wav", none), ""},
        {file("2gib.wav", behind("junk", 0x80000000u, sixteen)),
         " before its \"junk\" chunk at 36" + pastTheEnd},
        {file("intmax.wav", behind("junk", 0x7FFFFFFFu, sixteen)),
         " before its \"junk\" chunk at 36" + pastTheEnd},
        {file("ffffffff.wav", behind("junk", 0xFFFFFFFFu, sixteen)),
         " before its \"junk\" chunk at 36" + pastTheEnd},
        {file("unpadded.wav", behind("LIST", 3, odd)), " before its \"ata?\" chunk at 48" + pastTheEnd},
    };
    const std::string good = file("padded.wav", behind("LIST", 3, padded));

    for (const auto &r : refused) {
        const std::string &f = r.path;
        std::string soxSays;
        EXPECT_NE(0, sfltest::run({"sh", "-c", "sox \"$0\" -n 2>&1", f}, &soxSays));
        EXPECT_NE(soxSays.find("Could not find data chunk"), std::string::npos) << soxSays;
        expectRefusedByEach(f, "RIFF header has no data chunk" + r.reason);
    }
    clearMessages();
    const std::vector<double> read = openedByEach(good);
    EXPECT_EQ(100 / 44100.0, read[0]) << messages();
    EXPECT_GE(read[1], 0);
    EXPECT_EQ(read[2], 1.0);
    EXPECT_EQ(read[3], 100);
    EXPECT_EQ(read[4], 1.0);
    readFrames(100);
    ASSERT_EQ(g_heard.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(g_heard[i], 1000 + i) << i;
}

// A recorder stopped before it wrote its final sizes leaves a "FORM" size
// that ends before the chunks it did write. sox reads such a file whole, as
// it reads its WAVE twin (a "RIFF" size that ends as early), and so does
// every opener here: soxi's duration, channels and rate, and sox's samples
// in the tables and through rtinput.
TEST_F(AudioInputTest, FilesWhoseContainerSizeEndsBeforeTheirChunksAreReadWhole) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const struct {
        const char *name;
        uint32_t size;  // the container's size field, patched
    } cases[] = {{"form_small.aif", 20}, {"form_small.aifc", 20}, {"riff_small.wav", 40}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_EQ(0, sfltest::run({"sox", "-V1", "-r", "44100", "-n", "-c", "2", "-b", "16", path, "synth",
                                   "1000s", "sine", "440"}));
        ASSERT_FALSE(sfltest::patch_container_size(path, c.size).empty());
        const double frames = std::stod(audiotest::soxi("-s", path));
        const double chans = std::stod(audiotest::soxi("-c", path));
        const double rate = std::stod(audiotest::soxi("-r", path));
        const std::vector<int16_t> soxSays = sonovar_test::soxSamples(path);
        ASSERT_EQ(1000, frames);
        ASSERT_EQ(frames * chans, soxSays.size());
        const std::vector<double> sox(soxSays.begin(), soxSays.end());

        clearMessages();
        EXPECT_EQ(frames / rate, callNum("filedur", {sonovar_test::strArg(path)})) << messages();
        EXPECT_EQ(chans, callNum("filechans", {sonovar_test::strArg(path)}));
        EXPECT_EQ(rate, callNum("filesr", {sonovar_test::strArg(path)}));
        expectTablesHold(path, sox, frames);
        ASSERT_EQ(index++, rtinput(path)) << messages();
        readFrames(1000);
        EXPECT_EQ(sox, std::vector<double>(g_heard.begin(), g_heard.end()));
    }
}

// An AIFF or AIFC "COMM" chunk that counts 100 frames where its "SSND"
// chunk holds 50, followed by another chunk inside the form: soxi and
// sndfile-info read the 50, and so does every opener here, sox's samples
// and no bytes of the chunk after them (whose loud value would be the
// peak).
TEST_F(AudioInputTest, FramesCountedPastTheirSoundChunkEndWithIt) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    sfltest::Bytes appl;
    appl.s("APPL").be32(12).s("abcd").fill(8, 0x63);
    for (const char *name : {"over.aiff", "over.aifc"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_EQ(0, sfltest::run({"sox", "-V1", "-r", "8000", "-n", "-c", "1", "-b", "16", path, "synth",
                                   "50s", "sine", "440", "vol", "0.5"}));
        ASSERT_FALSE(sfltest::patch_form_field(path, "COMM", 2, 100, appl.b).empty());
        ASSERT_EQ("50", audiotest::soxi("-s", path));
        const std::vector<int16_t> soxSays = sonovar_test::soxSamples(path);
        ASSERT_EQ(50u, soxSays.size());
        const std::vector<double> sox(soxSays.begin(), soxSays.end());
        double peak = 0;
        for (double v : sox) peak = std::max(peak, std::fabs(v));
        ASSERT_LT(peak, 0x6363);

        clearMessages();
        EXPECT_EQ(std::stod(audiotest::soxi("-D", path)), callNum("filedur", {sonovar_test::strArg(path)}))
            << messages();
        EXPECT_EQ(50 / 8000.0, callNum("filedur", {sonovar_test::strArg(path)}));
        EXPECT_EQ(peak, callNum("filepeak", {sonovar_test::strArg(path)}));
        expectTablesHold(path, sox, 50);
    }
}

// A file whose sound chunk's head is cut by the end of the file has no
// sound chunk: sndfile-info refuses the AIFF one and sox the WAVE one, and
// every opener here refuses both, saying where the cut head lies. A data
// location at or past the end of the file (a NeXT/Sun location of
// 0x7FFFFFFF in a 228-byte file, an SSND offset that equals the file's
// size) leaves no frames, as sndfile-info reads them: no opener reports a
// negative length.
TEST_F(AudioInputTest, CutChunkHeadsAreRefusedAndDataPastTheEndIsNoFrames) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    sfltest::Bytes comm;  // 16-bit mono at 8000 Hz, no frames
    comm.s("COMM").be32(18).be16(1).be32(0).be16(16).ext80(8000);
    sfltest::Bytes aiff;
    aiff.s("FORM").be32(uint32_t(4 + comm.size())).s("AIFF");
    aiff.b.insert(aiff.b.end(), comm.b.begin(), comm.b.end());
    aiff.s("SSND").zeros(2);
    sfltest::Bytes wav;
    wav.s("RIFF").le32(28).s("WAVE");
    wav.s("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(16000).le16(2).le16(16);
    wav.s("data").u8(0x10).u8(0);
    const std::string cutAiff = dir.file("cut.aiff"), cutWav = dir.file("cut.wav");
    ASSERT_TRUE(sfltest::write_file(cutAiff, aiff.b));
    ASSERT_TRUE(sfltest::write_file(cutWav, wav.b));
    std::string toolSays;
    sfltest::run({"sndfile-info", cutAiff}, &toolSays);
    if (sfltest::have_tool("sndfile-info")) {
        EXPECT_NE(toolSays.find("Not able to open input file"), std::string::npos) << toolSays;
    }
    EXPECT_NE(0, sfltest::run({"sh", "-c", "sox \"$0\" -n 2>&1", cutWav}, &toolSays));
    EXPECT_NE(toolSays.find("Could not find data chunk"), std::string::npos) << toolSays;

    const struct {
        std::string path, reason;
    } refused[] = {
        {cutAiff, "AIFF header has no SSND chunk before the end of the file cuts the chunk head at 38"},
        {cutWav, "RIFF header has no data chunk before the end of the file cuts the chunk head at 36"},
    };
    for (const auto &r : refused) expectRefusedByEach(r.path, r.reason);

    sfltest::Bytes next;
    next.s(".snd").be32(0x7FFFFFFF).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1).fill(204, 0x41);
    const std::string farNext = dir.file("far.au"), pastAiff = dir.file("past.aiff");
    ASSERT_TRUE(sfltest::write_file(farNext, next.b));
    ASSERT_EQ(0, sfltest::run({"sox", "-V1", "-r", "8000", "-n", "-c", "1", "-b", "16", pastAiff, "synth",
                               "50s", "sine", "440"}));
    sfltest::Bytes past;
    past.b = sfltest::read_file(pastAiff);
    ASSERT_FALSE(sfltest::patch_form_field(pastAiff, "SSND", 0, uint32_t(past.size()), {}).empty());
    for (const std::string &path : {farNext, pastAiff}) {
        if (sfltest::have_tool("sndfile-info")) {
            std::string info;
            sfltest::run({"sndfile-info", path}, &info);
            EXPECT_NE(info.find("\nFrames      : 0\n"), std::string::npos) << info;
        }
        clearMessages();
        EXPECT_EQ(0, callNum("filedur", {sonovar_test::strArg(path)})) << path << "\n" << messages();
        const std::vector<double> got = openedByEach(path);
        EXPECT_EQ(got[0], 0) << path;
        EXPECT_GE(got[1], 0) << path << "\n" << messages();
        EXPECT_EQ(0, callNum("DUR", {})) << path;
        EXPECT_EQ(got[4], 1.0) << path;
        // The tables have no frames to take, and say so.
        EXPECT_EQ(got[2], -1.0) << path;
        EXPECT_EQ(got[3], -1.0) << path;
        const std::string none = "The skip (0 frames) is at or past the end of \"" + path + "\" (0 frames).";
        for (const char *opener : {"maketable (soundfile)", "gen1"})
            EXPECT_TRUE(said(std::string("*** FATAL ERROR [") + opener + "]:  " + none)) << messages();
    }
}

// New files get the next index; a path already open is selected again
// without being reopened.
// Every sound-file reader opens by name through open_sound_file: only a
// regular file, never waiting on a FIFO or taking standard input.
TEST_F(AudioInputTest, OnlyRegularFilesAreOpened) {
    hostile::expectReadsOnlyRegularFiles([](const std::string &path) {
        clearMessages();
        return rtinput(path) != -1 ||
               !said(error("rtinput", "\"" + path + "\" is not a regular file or a link.\n"));
    });
}

TEST_F(AudioInputTest, RtinputIndexesAndReselects) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string a = audiotest::patternFile(dir, "a.wav");
    const std::string b = dir.file("b.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(std::vector<int>(22050, 5)), 16, 1, b));
    EXPECT_EQ(0, rtinput(a));
    for (const char *line : {"Input file set for reading:", "     chans:  2", "  duration:  1"})
        EXPECT_TRUE(said(line)) << line << "\n" << messages();
    EXPECT_EQ(1, rtinput(b));
    EXPECT_EQ(1, callNum("CHANS", {}));
    EXPECT_EQ(0.5, callNum("DUR", {}));
    clearMessages();
    EXPECT_EQ(0, rtinput(a));
    EXPECT_EQ("", messages());
    EXPECT_EQ(2, callNum("CHANS", {}));
    EXPECT_EQ(1, callNum("DUR", {}));
    EXPECT_EQ(44100, callNum("SR", {}));
}

// A note never configured takes its inputs from the current input's
// channels.
TEST_F(AudioInputTest, DefaultRoutingFollowsTheCurrentInput) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string m = dir.file("mono.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(std::vector<int>(1000, -77)), 16, 1, m));
    ASSERT_EQ(0, rtinput(m));
    readFrames(100);
    EXPECT_TRUE(said("default: (in 0) => READ => (out 0-1)\n")) << messages();
    EXPECT_EQ(std::vector<float>(100, -77.0f), g_heard);
}

// Starting at or past the end warns and reads silence; rtinrepos moves the
// note's input and never before the first frame; a file in memory reads
// zeros past its end.
TEST_F(AudioInputTest, PositionsInTheFile) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    std::vector<int> ramp(2000);
    for (int f = 0; f < 2000; ++f) ramp[f] = f;
    const std::string r = dir.file("ramp.wav"), rm = dir.file("rampmem.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(ramp), 16, 1, r));
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(ramp), 16, 1, rm));
    Option::print(3);
    for (const char *mem : {(const char *) nullptr, "mem"}) {
        const std::string path = mem ? rm : r;
        rtinput(path, mem);
        clearMessages();
        readFrames(600, 1.0);
        EXPECT_TRUE(said("Attempt to read past end of input file '" + path + "'\n")) << messages();
        EXPECT_EQ(std::vector<float>(600, 0.0f), g_heard);

        // Reads 100 frames before the end, then zeros.
        readFrames(300, 1900 / 44100.0);
        ASSERT_EQ(300u, g_heard.size());
        for (int f = 0; f < 300; ++f) ASSERT_EQ(f < 100 ? 1900.0f + f : 0.0f, g_heard[f]) << f;

        struct Case {
            int frames, whence, result;
            float second;  // the first sample of the second run
        } cases[] = {
            {0, 0, 0, 0.0f},       {7, 0, 0, 7.0f},   {-5, 0, -1, 512.0f}, {10, 1, 0, 522.0f},
            {-100000, 1, 0, 0.0f}, {0, 2, 0, 512.0f}, {0, 9, 0, 512.0f},
        };
        for (const Case &c : cases) {
            readFrames(1024, 0, {(double) c.frames, (double) c.whence});
            EXPECT_EQ(c.result, g_reposResult) << c.frames << "/" << c.whence;
            ASSERT_EQ(1024u, g_heard.size());
            EXPECT_EQ(c.second, g_heard[512]) << c.frames << "/" << c.whence << (mem ? " mem" : "");
        }
    }
}

// Inputs held in memory take at most 57,600,000 samples together, as
// floats 230,400,000 bytes. A file of 227 s of mono, 10,010,700 samples
// (40,042,800 bytes as floats), under eight spellings of its path is eight
// inputs: five held in memory, three read from the file with a warning, and
// each plays the file's samples as sox decodes them, from its start and to
// its end. An input closed gives its bytes back.
TEST_F(AudioInputTest, InputsHeldInMemoryStayWithinTheirBoundTogether) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    constexpr long kFrames = 227 * 44100, kBound = 230400000, kEach = 4 * kFrames;
    const std::string path = dir.file("long.wav");
    ASSERT_EQ(0, sfltest::run({"sox", "-V1", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "227",
                               "whitenoise"}));
    const std::vector<int16_t> head = sonovar_test::soxSamples(path, {"trim", "0s", "1024s"});
    const std::vector<int16_t> tail =
        sonovar_test::soxSamples(path, {"trim", std::to_string(kFrames - 100) + "s"});
    ASSERT_EQ(1024u, head.size());
    ASSERT_EQ(100u, tail.size());
    const std::string folder = dir.path();
    const std::vector<std::string> spellings = {
        folder + "/long.wav",   folder + "//long.wav",    folder + "/./long.wav",  folder + "/.//long.wav",
        folder + "///long.wav", folder + "/././long.wav", folder + "//./long.wav", folder + "/././/long.wav",
    };
    const std::string refusal = "' cannot be loaded into memory -- defaulting to regular load";

    const long before = sonovar_test::allocatedBytes();
    for (size_t i = 0; i < spellings.size(); ++i) {
        EXPECT_EQ(double(i), rtinput(spellings[i], "mem")) << spellings[i] << "\n" << messages();
        EXPECT_EQ(i >= 5, said("File '" + spellings[i] + refusal)) << spellings[i];
    }
    const long held = sonovar_test::allocatedBytes() - before;
    EXPECT_GE(held, 5 * kEach);
    EXPECT_LE(held, kBound + (1 << 20));

    for (const std::string &spelling : spellings) {
        rtinput(spelling);
        readFrames(1024);
        ASSERT_EQ(head, std::vector<int16_t>(g_heard.begin(), g_heard.end())) << spelling;
        readFrames(300, (kFrames - 100) / 44100.0);
        ASSERT_EQ(300u, g_heard.size());
        std::vector<int16_t> expected = tail;
        expected.resize(300, 0);
        ASSERT_EQ(expected, std::vector<int16_t>(g_heard.begin(), g_heard.end())) << spelling;
    }

    // One more input of the file finds the bound full until one held in
    // memory is closed.
    auto openSpare = [&](InputFile &spare) {
        int headerType = 0, format = 0, chans = 0;
        int64_t location = 0, samples = 0;
        double rate = 0;
        const int fd =
            open_sound_file("test", path.c_str(), &headerType, &format, &location, &rate, &chans, &samples);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, spare.init(fd, path.c_str(), InputFile::InputFromMemory, headerType, format, location,
                                samples, float(rate), chans, samples / rate));
    };
    InputFile refused, taken;
    openSpare(refused);
    EXPECT_EQ(InputFile::InputFromFile, refused._fileType);
    Sonovar::inputFileTable[0].close();
    openSpare(taken);
    EXPECT_EQ(InputFile::InputFromMemory, taken._fileType);
    EXPECT_EQ(kFrames, taken._memFrames);
}

// The queries by name against soxi and sox stat (whose amplitudes are in
// -1 .. 1, so x 32768).
TEST_F(AudioInputTest, FileQueriesAgreeWithSox) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "q.wav");
    EXPECT_DOUBLE_EQ(std::stod(audiotest::soxi("-D", f)), callNum("filedur", {sonovar_test::strArg(f)}));
    EXPECT_EQ(std::stod(audiotest::soxi("-c", f)), callNum("filechans", {sonovar_test::strArg(f)}));
    EXPECT_EQ(std::stod(audiotest::soxi("-r", f)), callNum("filesr", {sonovar_test::strArg(f)}));
    EXPECT_EQ(1, callNum("filedur", {sonovar_test::strArg(f)}));

    const double peak = audiotest::soxStat(f, "Maximum amplitude") * 32768;
    const double peakL = audiotest::soxStat(f, "Maximum amplitude", 0) * 32768;
    // Over all channels: the larger channel's figure (the right's).
    const double rms = audiotest::soxStat(f, "RMS     amplitude", 1) * 32768;
    const double rmsL = audiotest::soxStat(f, "RMS     amplitude", 0) * 32768;
    const double dcL = audiotest::soxStat(f, "Mean    amplitude", 0) * 32768;
    EXPECT_EQ(16384, peak);
    EXPECT_NEAR(peak, callNum("filepeak", {sonovar_test::strArg(f)}), 0.5);
    EXPECT_NEAR(peakL,
                callNum("filepeak", {sonovar_test::strArg(f), sonovar_test::numArg(0),
                                     sonovar_test::numArg(0), sonovar_test::numArg(0)}),
                0.5);
    EXPECT_EQ(1000, callNum("filepeak", {sonovar_test::strArg(f), sonovar_test::numArg(0),
                                         sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_NEAR(rms, callNum("filerms", {sonovar_test::strArg(f)}), rms * 0.005);
    EXPECT_NEAR(rmsL,
                callNum("filerms", {sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(0),
                                    sonovar_test::numArg(0)}),
                rmsL * 0.005);
    EXPECT_NEAR(1000,
                callNum("filerms", {sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(0),
                                    sonovar_test::numArg(0)}),
                5);
    EXPECT_NEAR(dcL, callNum("filedc", {sonovar_test::strArg(f)}), 0.5);
    EXPECT_NEAR(1000, callNum("filedc", {sonovar_test::strArg(f)}), 1e-6);

    // A constant -1000: the DC over all channels starts from 0.
    const std::string neg = dir.file("neg.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(std::vector<int>(4410, -1000)), 16, 1, neg));
    EXPECT_EQ(0, callNum("filedc", {sonovar_test::strArg(neg)}));
    EXPECT_NEAR(audiotest::soxStat(neg, "Mean    amplitude") * 32768,
                callNum("filedc", {sonovar_test::strArg(neg), sonovar_test::numArg(0),
                                   sonovar_test::numArg(0), sonovar_test::numArg(0)}),
                0.5);
    EXPECT_NEAR(-1000,
                callNum("filedc", {sonovar_test::strArg(neg), sonovar_test::numArg(0),
                                   sonovar_test::numArg(0), sonovar_test::numArg(0)}),
                1e-6);

    // 3 s, spikes around frames 44,100 and 88,200: seconds 1 to 2 take
    // frames 44,100 to 88,200, both included.
    std::vector<int> spikes(3 * 44100, 0);
    spikes[44099] = 30000;
    spikes[44100] = 1234;
    spikes[88200] = 2345;
    spikes[88201] = 31000;
    const std::string sp = dir.file("spikes.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(spikes), 16, 1, sp));
    EXPECT_EQ(2345, callNum("filepeak",
                            {sonovar_test::strArg(sp), sonovar_test::numArg(1), sonovar_test::numArg(2)}));
    EXPECT_EQ(31000, callNum("filepeak", {sonovar_test::strArg(sp), sonovar_test::numArg(1)}));
}

// Channels the file lacks, ranges without a frame and negative starts are
// refused before any scan; so are calls without a file name.
TEST_F(AudioInputTest, FileQueryRefusals) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string f = audiotest::patternFile(dir, "q.wav");
    struct Case {
        const char *fn;
        std::vector<Arg> args;
        std::string text;
    } cases[] = {
        {"filepeak",
         {sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(0), sonovar_test::numArg(2)},
         "*** FATAL ERROR [filepeak]:  You specified channel 2 for a 2-channel file.\n"},
        {"filerms",
         {sonovar_test::strArg(f), sonovar_test::numArg(0), sonovar_test::numArg(0),
          sonovar_test::numArg(-3)},
         "You specified channel -3 for a 2-channel file."},
        {"filepeak",
         {sonovar_test::strArg(f), sonovar_test::numArg(1)},
         error("filepeak", "The start time (1) is at or past the end of \"" + f + "\" (1 seconds).")},
        {"filedc",
         {sonovar_test::strArg(f), sonovar_test::numArg(0.5), sonovar_test::numArg(0.2)},
         error("filedc", "The end time (0.2) is before the start time (0.5).")},
        {"filepeak",
         {sonovar_test::strArg(f), sonovar_test::numArg(-1)},
         error("filepeak", "The start time (-1) must not be negative.")},
        {"filepeak",
         {},
         "*** FATAL ERROR [filepeak]:  Usage:  peak = filepeak(\"filename\"[, start[, end[, chan]]])\n"},
        {"filedc", {}, "Usage:  rms = filedc(\"filename\"[, start[, end[, chan]]])"},
        {"filedur",
         {sonovar_test::strArg(f), sonovar_test::numArg(1)},
         "*** FATAL ERROR [filedur]:  Usage:  duration = filedur(\"filename\")\n"},
        {"filesr", {}, "Usage:  sr = filesr(\"filename\")"},
    };
    for (Case &c : cases) {
        clearMessages();
        EXPECT_EQ(-1, callNum(c.fn, c.args)) << c.text;
        EXPECT_TRUE(said(c.text)) << c.text << "\n" << messages();
    }
}

// CHANS, DUR, SR and the peaks of the current input; stored statistics that
// are current answer without a scan, stale ones are scanned again.
TEST_F(AudioInputTest, CurrentInputQueries) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    Option::print(3);
    const std::string f = audiotest::patternFile(dir, "c.wav");
    ASSERT_EQ(0, rtinput(f));
    EXPECT_EQ(2, callNum("CHANS", {}));
    EXPECT_EQ(1, callNum("DUR", {}));
    EXPECT_EQ(44100, callNum("SR", {}));
    EXPECT_EQ(16384, callNum("PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_EQ(1000, callNum("LEFT_PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_EQ(16384, callNum("RIGHT_PEAK", {sonovar_test::numArg(0.5), sonovar_test::numArg(0.6)}));
    struct Refusal {
        const char *fn;
        double start, end;
        const char *text;
    } refusals[] = {
        {"PEAK", 2, 0, "The start time (2) is at or past the end of the input."},
        {"PEAK", 0.5, 0.2, "The end time (0.2) is before the start time (0.5)."},
        {"LEFT_PEAK", -1, 0, "The start time (-1) must not be negative."},
    };
    for (const Refusal &r : refusals) {
        clearMessages();
        EXPECT_EQ(0, callNum(r.fn, {sonovar_test::numArg(r.start), sonovar_test::numArg(r.end)})) << r.text;
        EXPECT_TRUE(said(std::string("*** WARNING [get_peak]:  ") + r.text)) << messages();
    }

    // Mono: no right channel.
    const std::string m = dir.file("m.wav");
    ASSERT_TRUE(audiotest::soxWrap(dir, audiotest::le16(std::vector<int>(100, 9)), 16, 1, m));
    ASSERT_EQ(1, rtinput(m));
    clearMessages();
    EXPECT_EQ(0, callNum("RIGHT_PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_TRUE(said("Channel 1 does not exist in a 1-channel input.")) << messages();
    EXPECT_EQ(9, callNum("PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));

    // Stored statistics claiming 12345 at frame 10 in a file of 100s.
    const std::string s = dir.file("stats.wav");
    int fd = sfl_create(s.c_str(), SFH_RIFF, SFH_L16_LINEAR, 44100, 2);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> hundreds = audiotest::le16(std::vector<int>(2000, 100));
    ASSERT_EQ(4000, write(fd, hundreds.data(), hundreds.size()));
    ASSERT_EQ(0, sfl_close(fd, 1, SFH_RIFF, SFH_L16_LINEAR, 2000));
    fd = open(s.c_str(), O_RDWR);
    const float peaks[2] = {12345, 222};
    const int64_t locs[2] = {10, 20};
    ASSERT_EQ(0, sfl_put_header_comment(fd, peaks, locs, nullptr));
    ASSERT_EQ(2, rtinput(s));
    EXPECT_EQ(12345, callNum("PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_EQ(222, callNum("RIGHT_PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    EXPECT_EQ(100, callNum("LEFT_PEAK", {sonovar_test::numArg(11 / 44100.0),
                                         sonovar_test::numArg(0)}));  // frame 10 is outside
    const time_t later = time(nullptr) + 10;
    struct timespec times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(0, futimens(fd, times));
    EXPECT_EQ(100, callNum("PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
    close(fd);
}

TEST_F(AudioInputTest, QueriesWithoutAnInput) {
    Option::print(3);
    for (const char *fn : {"CHANS", "DUR", "SR", "PEAK", "LEFT_PEAK", "RIGHT_PEAK"}) {
        clearMessages();
        EXPECT_EQ(0, callNum(fn, {})) << fn;
        EXPECT_TRUE(said("There are no currently opened input files!")) << fn;
    }
    EXPECT_TRUE(said("*** WARNING [get_peak]:  There are no currently opened input files!\n")) << messages();
    clearMessages();
    callNum("CHANS", {});
    EXPECT_TRUE(said("*** WARNING [input_chans]:  There are no currently opened input files!\n"))
        << messages();
}

TEST_F(AudioInputTest, GetPFvalReadsAFieldsFirstValue) {
    Option::print(3);
    Handle t = call("maketable", {sonovar_test::strArg("line"), sonovar_test::strArg("nonorm"),
                                  sonovar_test::numArg(10), sonovar_test::numArg(0), sonovar_test::numArg(3),
                                  sonovar_test::numArg(1), sonovar_test::numArg(5)});
    ASSERT_TRUE(t);
    Arg h;
    h = t;
    EXPECT_EQ(3, callNum("getPFval", {h}));
    clearMessages();
    EXPECT_EQ(0, callNum("getPFval", {sonovar_test::numArg(4)}));
    EXPECT_TRUE(said("*** WARNING [getPFVal]:  PField is not initialized")) << messages();
}
