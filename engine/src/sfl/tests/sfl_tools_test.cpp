// The header library against outside tools, whose reading and writing of
// these formats is independent of ours:
// - files made at test time by sox and by libsndfile's sndfile-convert read
//   with the expected kind, format, rate, channels, data location and
//   sample count; the data location is checked by comparing the bytes
//   there with sox's own decoding of the file;
// - headers written by this library are read back by soxi/sox and by
//   sndfile-info with the same fields.
// The tools run with fixed arguments (no shell) in a mkdtemp() folder; a
// test is skipped when its tool is missing (Debian: sox, libsox-fmt-all,
// sndfile-programs).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sfheaders.h"
#include "sfl_test_util.h"

namespace {

using sfltest::run;
using Args = std::vector<std::string>;

// sox's raw output arguments for a data format: encoding, bits, byte order.
// Empty for formats sox cannot write raw.
Args sox_raw_args(int format) {
    switch (format) {
    case 1:
        return {"-e", "signed-integer", "-b", "16", "-B"};
    case 10:
        return {"-e", "signed-integer", "-b", "16", "-L"};
    case 8:
        return {"-e", "signed-integer", "-b", "24", "-B"};
    case 16:
        return {"-e", "signed-integer", "-b", "24", "-L"};
    case 5:
        return {"-e", "signed-integer", "-b", "32", "-B"};
    case 11:
        return {"-e", "signed-integer", "-b", "32", "-L"};
    case 3:
        return {"-e", "signed-integer", "-b", "8"};
    case 7:
        return {"-e", "unsigned-integer", "-b", "8"};
    case 2:
        return {"-e", "mu-law", "-b", "8"};
    case 6:
        return {"-e", "a-law", "-b", "8"};
    case 4:
        return {"-e", "floating-point", "-b", "32", "-B"};
    case 12:
        return {"-e", "floating-point", "-b", "32", "-L"};
    case 9:
        return {"-e", "floating-point", "-b", "64", "-B"};
    case 13:
        return {"-e", "floating-point", "-b", "64", "-L"};
    default:
        return {};
    }
}

// sox's decoding of `path` as raw samples in `format`.
std::vector<uint8_t> sox_decode(const sfltest::TempDir &dir, const std::string &path, int format) {
    Args raw = sox_raw_args(format);
    if (raw.empty()) return {};
    std::string out = dir.file("decoded.raw");
    Args argv = {"sox", "-V1", path, "-t", "raw"};
    argv.insert(argv.end(), raw.begin(), raw.end());
    argv.push_back(out);
    if (run(argv) != 0) return {};
    return sfltest::read_file(out);
}

long soxi(const std::string &flag, const std::string &path) {
    std::string out;
    if (run({"soxi", flag, path}, &out) != 0) return -1;
    return strtol(out.c_str(), nullptr, 10);
}

struct SndInfo {
    bool ok = false;
    long rate = -1, frames = -1, chans = -1;
    unsigned long format = 0;
};

SndInfo sndfile_info(const std::string &path) {
    SndInfo info;
    std::string out;
    if (run({"sndfile-info", path}, &out) != 0) return info;
    auto field = [&](const char *name, bool hex) -> long {
        // The summary block at the end: "Name<spaces>: value".
        size_t at = out.rfind(std::string("\n") + name);
        if (at == std::string::npos) return -1;
        size_t colon = out.find(':', at);
        if (colon == std::string::npos) return -1;
        return strtol(out.c_str() + colon + 1, nullptr, hex ? 16 : 10);
    };
    info.rate = field("Sample Rate", false);
    info.frames = field("Frames", false);
    info.chans = field("Channels", false);
    long f = field("Format", true);
    info.format = f < 0 ? 0 : (unsigned long) f;
    info.ok = info.rate > 0 && info.chans > 0;
    return info;
}

class SflTools : public ::testing::Test {
protected:
    void SetUp() override { sfh_set_quiet(1); }
    void TearDown() override { sfh_set_quiet(0); }

    // Two 220-frame sources at 22050 Hz, mono and stereo, 16-bit.
    bool make_sources() {
        for (const char *c : {"1", "2"}) {
            std::string out = dir.file(std::string("src") + c + ".wav");
            if (run({"sox", "-V1", "-n", "-r", "22050", "-c", c, "-b", "16", out, "synth", "0.01", "sine",
                     "440"}) != 0)
                return false;
        }
        return true;
    }
    std::string src(int chans) { return dir.file("src" + std::to_string(chans) + ".wav"); }

    sfltest::TempDir dir;
};

struct Made {
    const char *name;
    const char *tool;  // "sox" or "sndfile-convert"
    int src_chans;
    Args opts;        // sox: output options; sndfile-convert: options
    const char *out;  // output file name (its extension names the type)
    int result;
    int kind;
    int format;
    int srate;
    int chans;
    int location;  // -1: not checked literally
    long long samples;
};

void check_made(const sfltest::TempDir &dir, const Made &m) {
    SCOPED_TRACE(m.name);
    std::string out = dir.file(m.out);
    Args argv;
    if (std::string(m.tool) == "sox") {
        argv = {"sox", "-V1", dir.file(std::string("src") + std::to_string(m.src_chans) + ".wav")};
        argv.insert(argv.end(), m.opts.begin(), m.opts.end());
        argv.push_back(out);
    } else {
        argv = {"sndfile-convert"};
        argv.insert(argv.end(), m.opts.begin(), m.opts.end());
        argv.push_back(dir.file(std::string("src") + std::to_string(m.src_chans) + ".wav"));
        argv.push_back(out);
    }
    ASSERT_EQ(run(argv), 0) << "the tool could not make " << m.out;
    std::vector<uint8_t> bytes = sfltest::read_file(out);
    ASSERT_FALSE(bytes.empty());
    int r = sfltest::read_bytes(bytes);
    ASSERT_EQ(r, m.result) << sfh_error_text();
    EXPECT_EQ(sfh_header_type(), m.kind);
    if (r != 0) return;
    EXPECT_EQ(sfh_header_format(), m.format);
    EXPECT_EQ(sfh_header_srate(), m.srate);
    EXPECT_EQ(sfh_header_chans(), m.chans);
    if (m.location >= 0) {
        EXPECT_EQ(sfh_header_data_location(), m.location);
    }
    EXPECT_EQ(sfh_header_samples64(), m.samples);
    // The data location: the bytes there are sox's own decoding of the file.
    int format = sfh_header_format();
    size_t loc = size_t(sfh_header_data_location());
    long long samples = sfh_header_samples64();
    int bps = sfh_data_format_to_bytes_per_sample(format);
    if (format == 2) return;  // mu-law re-encodes its two zeros alike
    std::vector<uint8_t> decoded = sox_decode(dir, out, format);
    if (decoded.empty()) return;  // sox cannot decode this one
    size_t n = std::min<size_t>({size_t(samples) * size_t(bps), decoded.size(), 256});
    ASSERT_GT(n, 0u);
    ASSERT_LE(loc + n, bytes.size());
    if (format == 4 || format == 12) {
        // sox passes floats through 32-bit integers: compare the values.
        for (size_t i = 0; i + 4 <= n; i += 4) {
            float a = format == 4 ? sfh_char_to_bfloat(bytes.data() + loc + i)
                                  : sfh_char_to_lfloat(bytes.data() + loc + i);
            float b =
                format == 4 ? sfh_char_to_bfloat(decoded.data() + i) : sfh_char_to_lfloat(decoded.data() + i);
            ASSERT_NEAR(a, b, 1e-6) << "sample " << i / 4 << " at the data location";
        }
        return;
    }
    EXPECT_EQ(0, memcmp(bytes.data() + loc, decoded.data(), n))
        << "the bytes at the data location are not the samples";
}

TEST_F(SflTools, ReadsFilesMadeBySox) {
    if (!sfltest::have_tool("sox")) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(make_sources());
    const Made cases[] = {
        // sox's au header carries its "Processed by SoX" comment.
        {"au", "sox", 2, {}, "o.au", 0, 0, 1, 22050, 2, 44, 440},
        {"au_mulaw", "sox", 1, {"-e", "mu-law"}, "u.au", 0, 0, 2, 22050, 1, 44, 220},
        {"au_float", "sox", 1, {"-e", "floating-point"}, "f.au", 0, 0, 4, 22050, 1, 44, 220},
        {"au_24", "sox", 1, {"-b", "24"}, "o24.au", 0, 0, 8, 22050, 1, 44, 220},
        {"aiff", "sox", 2, {}, "o.aiff", 0, 56, 1, 22050, 2, -1, 440},
        {"aiff_24", "sox", 1, {"-b", "24"}, "o24.aiff", 0, 56, 8, 22050, 1, -1, 220},
        {"aiff_8", "sox", 1, {"-b", "8"}, "o8.aiff", 0, 56, 3, 22050, 1, -1, 220},
        {"aifc", "sox", 2, {}, "o.aifc", 0, 1, 1, 22050, 2, -1, 440},
        {"aifc_float", "sox", 1, {"-e", "floating-point"}, "f.aifc", 0, 1, 4, 22050, 1, -1, 220},
        {"wav", "sox", 2, {}, "o.wav", 0, 2, 10, 22050, 2, 44, 440},
        {"wav_8", "sox", 1, {"-b", "8"}, "o8.wav", 0, 2, 7, 22050, 1, 44, 220},
        {"wav_24_extensible", "sox", 2, {"-b", "24"}, "o24.wav", 0, 2, 16, 22050, 2, 80, 440},
        {"wav_float", "sox", 1, {"-e", "floating-point"}, "f.wav", 0, 2, 12, 22050, 1, -1, 220},
        {"wav_mulaw", "sox", 1, {"-e", "mu-law"}, "u.wav", 0, 2, 2, 22050, 1, -1, 220},
        {"wav_alaw", "sox", 1, {"-e", "a-law"}, "a.wav", 0, 2, 6, 22050, 1, -1, 220},
        {"ircam_le", "sox", 2, {}, "o.ircam", 0, 14, 10, 22050, 2, 1024, 440},
        {"ircam_be", "sox", 2, {"-B"}, "b.ircam", 0, 14, 1, 22050, 2, 1024, 440},
        {"nist", "sox", 2, {}, "o.nist", 0, 4, 10, 22050, 2, 1024, 440},
        {"nist_be", "sox", 1, {"-B"}, "b.nist", 0, 4, 1, 22050, 1, 1024, 220},
        {"nist_24", "sox", 1, {"-b", "24"}, "o24.nist", 0, 4, 16, 22050, 1, 1024, 220},
        {"nist_8", "sox", 1, {"-b", "8"}, "o8.nist", 0, 4, 3, 22050, 1, 1024, 220},
        {"nist_mulaw", "sox", 1, {"-e", "mu-law"}, "u.nist", 0, 4, 2, 22050, 1, 1024, 220},
        // sox writes a type-9 block length 8 short of its samples: length -
        // 12 bytes of samples are read (216 of its 220 samples).
        {"voc_16", "sox", 1, {}, "o.voc", 0, 8, 10, 22050, 1, 42, 216},
        {"voc_16_stereo", "sox", 2, {}, "s.voc", 0, 8, 10, 22050, 2, 42, 436},
        {"voc_8_type1", "sox", 1, {"-b", "8"}, "o8.voc", 0, 8, 7, 22222, 1, 32, 220},
        {"voc_8_stereo_type8", "sox", 2, {"-b", "8"}, "s8.voc", 0, 8, 7, 22050, 2, 40, 440},
        {"sds", "sox", 1, {}, "o.sds", 0, 36, -1, 22050, 1, 21, 220},
        {"smp", "sox", 1, {}, "o.smp", 0, 11, 10, 22050, 1, 116, 220},
        {"hcom", "sox", 1, {}, "o.hcom", -1, 18, 0, 0, 0, 0, 0},
        {"avr", "sox", 2, {}, "o.avr", 0, 13, 1, 22050, 2, 128, 440},
        {"8svx", "sox", 1, {}, "o.8svx", 0, 7, 3, 22050, 1, -1, 220},
        {"maud", "sox", 2, {}, "o.maud", 0, 20, 1, 22050, 2, -1, 440},
        {"sndt", "sox", 1, {}, "o.sndt", 0, 9, 7, 22050, 1, 124, 220},
        {"psion_wve", "sox", 1, {"-r", "8000"}, "o.wve", 0, 19, 6, 8000, 1, 32, 80},
    };
    for (const Made &m : cases) check_made(dir, m);
}

TEST_F(SflTools, ReadsFilesMadeByLibsndfile) {
    if (!sfltest::have_tool("sndfile-convert")) GTEST_SKIP() << "sndfile-convert is not installed";
    if (!sfltest::have_tool("sox")) GTEST_SKIP() << "sox is needed for the sources";
    ASSERT_TRUE(make_sources());
    const Made cases[] = {
        {"ircam_le", "sndfile-convert", 2, {}, "l.ircam", 0, 14, 10, 22050, 2, 1024, 440},
        {"ircam_be", "sndfile-convert", 2, {"-endian=big"}, "b.ircam", 0, 14, 1, 22050, 2, 1024, 440},
        {"ircam_float",
         "sndfile-convert",
         1,
         {"-float32", "-endian=big"},
         "f.ircam",
         0,
         14,
         4,
         22050,
         1,
         1024,
         220},
        {"pvf", "sndfile-convert", 2, {}, "o.pvf", 0, 60, 1, 22050, 2, 16, 440},
        {"paf_be", "sndfile-convert", 2, {"-endian=big"}, "b.paf", 0, 57, 1, 22050, 2, 2048, 440},
        {"paf_le", "sndfile-convert", 2, {"-endian=little"}, "l.paf", 0, 57, 10, 22050, 2, 2048, 440},
        {"rifx", "sndfile-convert", 2, {"-endian=big"}, "x.wav", 0, 2, 1, 22050, 2, 44, 440},
        {"rifx_24", "sndfile-convert", 1, {"-endian=big", "-pcm24"}, "x24.wav", 0, 2, 8, 22050, 1, 44, 220},
        {"aifc_sowt", "sndfile-convert", 2, {"-endian=little"}, "s.aif", 0, 1, 10, 22050, 2, -1, 440},
        {"aiff", "sndfile-convert", 2, {}, "o.aif", 0, 56, 1, 22050, 2, -1, 440},
        {"aifc_float", "sndfile-convert", 1, {"-float32"}, "f.aif", 0, 1, 4, 22050, 1, -1, 220},
        {"au", "sndfile-convert", 2, {}, "o.au", 0, 0, 1, 22050, 2, 24, 440},
        {"nist", "sndfile-convert", 2, {}, "o.nist", 0, 4, 10, 22050, 2, 1024, 440},
        {"voc_16", "sndfile-convert", 2, {}, "o.voc", 0, 8, 10, 22050, 2, 42, 440},
        {"voc_u8", "sndfile-convert", 1, {"-pcmu8"}, "u8.voc", 0, 8, 7, 22222, 1, 32, 220},
        {"avr", "sndfile-convert", 2, {}, "o.avr", 0, 13, 1, 22050, 2, 128, 440},
        {"wve",
         "sndfile-convert",
         1,
         {"-alaw", "-override-sample-rate=8000"},
         "o.wve",
         0,
         19,
         6,
         8000,
         1,
         32,
         220},
    };
    for (const Made &m : cases) check_made(dir, m);
}

// A recorder stopped before it wrote its final sizes leaves a container
// size ("FORM", "RIFF") that ends before the chunks it did write, or one
// past the end of the file. sox reads such files whole, and so does the
// reader here: soxi's rate, channels and frames, and sox's decoding of the
// samples at the data location.
TEST_F(SflTools, ContainerSizesShortOfTheChunksOrPastTheFileAreReadPast) {
    if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi")) GTEST_SKIP() << "sox is not installed";
    const struct {
        const char *out;
        const char *rate;
        Args opts;
        uint32_t size;  // the container's size field, patched
    } cases[] = {
        {"form_small.aif", "44100", {"-c", "2"}, 20},
        {"form_small.aifc", "22050", {"-c", "1"}, 20},
        {"riff_small.wav", "44100", {"-c", "2"}, 40},
        {"form_past.aif", "44100", {"-c", "1", "-b", "24"}, 0xFFFFFFFFu},
        {"form_past.aifc", "22050", {"-c", "2"}, 0xFFFFFFFFu},
        {"riff_past.wav", "44100", {"-c", "1"}, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        const std::string path = dir.file(c.out);
        Args argv = {"sox", "-V1", "-r", c.rate, "-n", "-b", "16"};
        argv.insert(argv.end(), c.opts.begin(), c.opts.end());
        argv.insert(argv.end(), {path, "synth", "1000s", "sine", "440"});
        ASSERT_EQ(run(argv), 0);
        const std::vector<uint8_t> patched = sfltest::patch_container_size(path, c.size);
        ASSERT_FALSE(patched.empty());

        const long frames = soxi("-s", path), chans = soxi("-c", path), rate = soxi("-r", path);
        ASSERT_EQ(frames, 1000);
        ASSERT_EQ(sfltest::read_bytes(patched), 0) << sfh_error_text();
        EXPECT_EQ(sfh_header_srate(), rate);
        EXPECT_EQ(sfh_header_chans(), chans);
        EXPECT_EQ(sfh_header_samples64(), frames * chans);
        const int format = sfh_header_format();
        const std::vector<uint8_t> decoded = sox_decode(dir, path, format);
        const size_t at = size_t(sfh_header_data_location());
        ASSERT_EQ(decoded.size(), size_t(frames * chans * sfh_data_format_to_bytes_per_sample(format)));
        ASSERT_LE(at + decoded.size(), patched.size());
        EXPECT_EQ(0, memcmp(patched.data() + at, decoded.data(), decoded.size()));
    }
}

// A header that counts its frames apart from the chunk that holds them
// ("COMM" and "SSND", "MHDR" and "MDAT"), patched to count twice what the
// chunk holds, with a chunk after it: the frames end with the chunk, as
// soxi and sndfile-info read AIFF and AIFC, and the samples are the ones
// sox decodes from the file before the patch.
TEST_F(SflTools, FrameCountsPastTheirSoundChunkEndWithIt) {
    if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi")) GTEST_SKIP() << "sox is not installed";
    const bool have_sf = sfltest::have_tool("sndfile-info");
    const struct {
        const char *out;
        const char *tag;  // the chunk that counts
        size_t at;        // where its count lies in its body
        bool tools;       // soxi and sndfile-info read the patched file
    } cases[] = {{"o.aiff", "COMM", 2, true}, {"o.aifc", "COMM", 2, true}, {"o.maud", "MHDR", 0, false}};
    // A loud value where samples read past the chunk would land.
    sfltest::Bytes appl;
    appl.s("APPL").be32(12).s("abcd").fill(8, 0x63);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        const std::string path = dir.file(c.out);
        ASSERT_EQ(run({"sox", "-V1", "-r", "8000", "-n", "-c", "1", "-b", "16", path, "synth", "50s", "sine",
                       "440"}),
                  0);
        const std::vector<uint8_t> decoded = sox_decode(dir, path, SFH_16_LINEAR);
        ASSERT_EQ(decoded.size(), 100u);
        const std::vector<uint8_t> patched = sfltest::patch_form_field(path, c.tag, c.at, 100, appl.b);
        ASSERT_FALSE(patched.empty());
        if (c.tools) {
            EXPECT_EQ(soxi("-s", path), 50);
            EXPECT_TRUE(sox_decode(dir, path, SFH_16_LINEAR) == decoded);
            if (have_sf) {
                EXPECT_EQ(sndfile_info(path).frames, 50);
            }
        }
        ASSERT_EQ(sfltest::read_bytes(patched), 0) << sfh_error_text();
        ASSERT_EQ(sfh_header_format(), SFH_16_LINEAR);
        EXPECT_EQ(sfh_header_samples64(), 50);
        const size_t at = size_t(sfh_header_data_location());
        ASSERT_LE(at + decoded.size(), patched.size());
        EXPECT_EQ(0, memcmp(patched.data() + at, decoded.data(), decoded.size()));
    }
}

// ---- Headers written here, read by the tools --------------------------------------------

struct Written {
    int kind;
    int format;
    const char *ext;
    bool sox;      // soxi/sox read it
    bool sndfile;  // sndfile-info reads it
    unsigned long sf_major;
    unsigned long sf_minor;
    unsigned long sf_endian;  // 0: not checked
};

// Sample bytes that every tool decodes and re-encodes exactly.
std::vector<uint8_t> samples(int format, size_t n_samples) {
    int bps = sfh_data_format_to_bytes_per_sample(format);
    std::vector<uint8_t> d;
    for (size_t i = 0; i < n_samples; i++) {
        if (format == 4 || format == 12 || format == 9 || format == 13) {
            double v = (double(int(i % 64)) - 32.0) / 64.0;
            uint8_t b[8];
            if (bps == 4) {
                float f = float(v);
                uint32_t u;
                memcpy(&u, &f, 4);
                for (int k = 0; k < 4; k++) b[k] = uint8_t(format == 4 ? u >> (24 - 8 * k) : u >> (8 * k));
            } else {
                uint64_t u;
                memcpy(&u, &v, 8);
                for (int k = 0; k < 8; k++) b[k] = uint8_t(format == 9 ? u >> (56 - 8 * k) : u >> (8 * k));
            }
            d.insert(d.end(), b, b + bps);
        } else {
            for (int k = 0; k < bps; k++) {
                uint8_t v = uint8_t((i * 37 + size_t(k) * 11 + 3) & 0xFF);
                if (format == 2 && (v == 0x7F || v == 0xFF)) v = 0x70;  // one mu-law zero
                d.push_back(v);
            }
        }
    }
    return d;
}

TEST_F(SflTools, ToolsReadWrittenHeaders) {
    bool have_sox = sfltest::have_tool("soxi") && sfltest::have_tool("sox");
    bool have_sf = sfltest::have_tool("sndfile-info");
    if (!have_sox && !have_sf) GTEST_SKIP() << "neither soxi nor sndfile-info is installed";
    const unsigned long AU = 0x030000, AIFF = 0x020000, WAV = 0x010000, NIST = 0x070000, IRCAM = 0x0A0000;
    const unsigned long LE = 0x10000000, BE = 0x20000000;
    const Written table[] = {
        {SFH_NEXT, 1, "au", true, true, AU, 0x02, 0},
        {SFH_NEXT, 2, "au", true, true, AU, 0x10, 0},
        {SFH_NEXT, 3, "au", true, true, AU, 0x01, 0},
        {SFH_NEXT, 4, "au", true, true, AU, 0x06, 0},
        {SFH_NEXT, 5, "au", true, true, AU, 0x04, 0},
        {SFH_NEXT, 6, "au", true, true, AU, 0x11, 0},
        {SFH_NEXT, 8, "au", true, true, AU, 0x03, 0},
        {SFH_NEXT, 9, "au", true, true, AU, 0x07, 0},
        {SFH_AIFF, 1, "aiff", true, true, AIFF, 0x02, 0},
        {SFH_AIFF, 3, "aiff", true, true, AIFF, 0x01, 0},
        {SFH_AIFF, 5, "aiff", true, true, AIFF, 0x04, 0},
        {SFH_AIFF, 8, "aiff", true, true, AIFF, 0x03, 0},
        {SFH_AIFC, 1, "aifc", true, true, AIFF, 0x02, 0},
        {SFH_AIFC, 3, "aifc", true, true, AIFF, 0x01, 0},
        {SFH_AIFC, 5, "aifc", true, true, AIFF, 0x04, 0},
        {SFH_AIFC, 8, "aifc", true, true, AIFF, 0x03, 0},
        // sox 14.4 reads no "ulaw", "alaw" or "raw " AIFC files.
        {SFH_AIFC, 2, "aifc", false, true, AIFF, 0x10, 0},
        {SFH_AIFC, 6, "aifc", false, true, AIFF, 0x11, 0},
        {SFH_AIFC, 4, "aifc", true, true, AIFF, 0x06, 0},
        {SFH_AIFC, 9, "aifc", true, true, AIFF, 0x07, 0},
        {SFH_AIFC, 10, "aifc", true, true, AIFF, 0x02, LE},
        {SFH_AIFC, 11, "aifc", true, true, AIFF, 0x04, LE},
        {SFH_AIFC, 16, "aifc", true, true, AIFF, 0x03, LE},
        {SFH_AIFC, 7, "aifc", false, true, AIFF, 0x05, 0},
        {SFH_RIFF, 10, "wav", true, true, WAV, 0x02, 0},
        {SFH_RIFF, 7, "wav", true, true, WAV, 0x05, 0},
        {SFH_RIFF, 16, "wav", true, true, WAV, 0x03, 0},
        {SFH_RIFF, 11, "wav", true, true, WAV, 0x04, 0},
        {SFH_RIFF, 12, "wav", true, true, WAV, 0x06, 0},
        {SFH_RIFF, 2, "wav", true, true, WAV, 0x10, 0},
        {SFH_RIFF, 6, "wav", true, true, WAV, 0x11, 0},
        {SFH_NIST, 1, "nist", true, true, NIST, 0x02, BE},
        {SFH_NIST, 10, "nist", true, true, NIST, 0x02, LE},
        {SFH_NIST, 8, "nist", true, true, NIST, 0x03, BE},
        {SFH_NIST, 16, "nist", true, true, NIST, 0x03, LE},
        {SFH_NIST, 5, "nist", true, true, NIST, 0x04, BE},
        {SFH_NIST, 11, "nist", true, true, NIST, 0x04, LE},
        {SFH_NIST, 3, "nist", true, true, NIST, 0x01, 0},
        {SFH_NIST, 2, "nist", true, true, NIST, 0x10, 0},
        // sox 14.4 reads no "alaw" NIST files.
        {SFH_NIST, 6, "nist", false, true, NIST, 0x11, 0},
        {SFH_IRCAM, 1, "ircam", true, true, IRCAM, 0x02, BE},
        {SFH_IRCAM, 4, "ircam", true, true, IRCAM, 0x06, BE},
        {SFH_IRCAM, 5, "ircam", true, true, IRCAM, 0x04, BE},
        {SFH_IRCAM, 2, "ircam", true, true, IRCAM, 0x10, 0},
        {SFH_IRCAM, 6, "ircam", true, true, IRCAM, 0x11, 0},
    };
    const int chans = 2, frames = 100, rate = 22050;
    int n = 0;
    for (const Written &w : table) {
        SCOPED_TRACE(std::string(sfh_header_type_name(w.kind)) + " format " + std::to_string(w.format));
        for (const char *comment : {"", "a comment from the writer"}) {
            std::string path = dir.file("w" + std::to_string(n++) + "." + w.ext);
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            // As a file device does: a header with no size, the samples, then
            // the size patch.
            ASSERT_EQ(sfh_header_write_with_fd(fd, w.kind, rate, chans, 0, 0, w.format,
                                               *comment ? comment : nullptr, int(strlen(comment))),
                      0);
            std::vector<uint8_t> data = samples(w.format, size_t(frames * chans));
            ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
            ASSERT_EQ(sfh_header_update_with_fd(fd, w.kind, (long long) data.size()), 0);
            ::close(fd);
            if (have_sox && w.sox) {
                EXPECT_EQ(soxi("-r", path), rate);
                EXPECT_EQ(soxi("-c", path), chans);
                EXPECT_EQ(soxi("-s", path), frames);
                std::vector<uint8_t> decoded = sox_decode(dir, path, w.format);
                ASSERT_EQ(decoded.size(), data.size());
                EXPECT_EQ(0, memcmp(decoded.data(), data.data(), data.size()))
                    << "sox decodes other samples than were written";
            }
            if (have_sf && w.sndfile) {
                SndInfo info = sndfile_info(path);
                ASSERT_TRUE(info.ok);
                EXPECT_EQ(info.rate, rate);
                EXPECT_EQ(info.chans, chans);
                EXPECT_EQ(info.frames, frames);
                EXPECT_EQ(info.format & 0x0FFF0000, w.sf_major);
                EXPECT_EQ(info.format & 0xFFFF, w.sf_minor);
                if (w.sf_endian) {
                    EXPECT_EQ(info.format & 0x30000000, w.sf_endian);
                }
            }
        }
    }
}

}  // namespace
