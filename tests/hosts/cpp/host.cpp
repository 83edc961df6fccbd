// A host in C++: the score is parsed on the main thread and the blocks are
// pulled on a thread of their own, as a host's audio callback would, into a
// 16-bit stereo WAV file.
#include <sonovar_api.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100, kChannels = 2, kFrames = 512;

// MAXBANG at 2.0 s is what makes check_bang report true, so rendering stops in the block
// containing the two-second mark.
const char *const kScore = R"(
    // Three struck bars, C4 E4 G4, half a second apart.
    MMODALBAR(0.0, 0.5, 10000, 261.6, 0.5, 0.5, 0)
    MMODALBAR(0.5, 0.5, 10000, 329.6, 0.5, 0.5, 0)
    MMODALBAR(1.0, 1.0, 10000, 392.0, 0.5, 0.5, 0)
    MAXBANG(2.0)
)";

// Appends the low bytes of v, least significant first, as WAV's little-endian fields require.
void put(std::string &out, std::uint32_t v, int bytes) {
    for (; bytes > 0; --bytes, v >>= 8) out.push_back(static_cast<char>(v & 0xff));
}

std::string wavHeader(std::uint32_t frames) {
    const std::uint32_t bytes = frames * kChannels * 2;
    std::string h = "RIFF";
    put(h, 36 + bytes, 4);
    h += "WAVEfmt ";
    put(h, 16, 4);
    put(h, 1, 2);
    put(h, kChannels, 2);
    put(h, kRate, 4);
    put(h, kRate * kChannels * 2, 4);
    put(h, kChannels * 2, 2);
    put(h, 16, 2);
    h += "data";
    put(h, bytes, 4);
    return h;
}

}  // namespace

int main(int argc, char **argv) {
    sonovarmain();
    if (maxmsp_rtsetparams(kRate, kChannels, kFrames, nullptr, nullptr) != 0) return 1;
    if (parse_score(kScore, static_cast<int>(std::strlen(kScore))) != 0) return 1;

    std::string samples;
    std::thread audio([&samples]() {
        short block[kFrames * kChannels];
        // The cap is 60 * 44100 / 512 = 5168 blocks, about 59.9 s. check_bang is tested after each
        // pull, so the block holding the bang is the last one written.
        for (int b = 0; b < 60 * kRate / kFrames && !check_bang(); ++b) {
            pullTraverse(nullptr, block);
            // The unsigned cast keeps each sample's 16-bit two's-complement pattern.
            for (short s : block) put(samples, static_cast<std::uint16_t>(s), 2);
            // Messages arrive as NUL-separated strings ending in an empty one. reset_print clears
            // them so the next block does not repeat them.
            for (const char *m = get_print(); *m; m += std::strlen(m) + 1) std::fputs(m, stderr);
            reset_print();
        }
    });
    // samples is touched only by the audio thread until join, so reading it afterwards needs no
    // lock.
    audio.join();

    std::ofstream out(argc > 1 ? argv[1] : "bars.wav", std::ios::binary);
    out << wavHeader(static_cast<std::uint32_t>(samples.size() / (2 * kChannels))) << samples;
    return out.good() ? 0 : 1;
}
