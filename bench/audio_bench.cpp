// Audio devices: the pulled block with and without a 16-bit sound file
// open (the file write and header patch per pull), and the sample
// converters per sample.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Arg.h"
#include "Sonovar.h"
#include "audio_convert.h"
#include "sonovar_api.h"
#include "stringids.h"

namespace {

void engine() {
    static bool made = false;
    if (made) return;
    made = true;
    sonovarmain();
    maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    std::string score = "MMODALBAR(0, 100000, 20000, 440, 0.6, 0.3, 2, 0.25)";
    parse_score(&score[0], int(score.size()));
}

void pulls(benchmark::State &state) {
    std::vector<short> block(1024);
    for (auto _ : state) {
        pullTraverse(nullptr, block.data());
        benchmark::DoNotOptimize(block.data());
        reset_print();
    }
    state.SetItemsProcessed(state.iterations());
}

// Registered first: the output file, once open, stays open.
void BM_PullNoFile(benchmark::State &state) {
    engine();
    pulls(state);
}
BENCHMARK(BM_PullNoFile);

void BM_PullWith16BitFile(benchmark::State &state) {
    engine();
    static bool opened = false;
    if (!opened) {
        opened = true;
        char dir[] = "/tmp/sonovar_bench_XXXXXX";
        if (!mkdtemp(dir)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const std::string path = std::string(dir) + "/take.wav";
        Arg a;
        a = intern_string(path.c_str());
        Arg ret;
        Sonovar::dispatch("rtoutput", &a, 1, &ret);
        // The file is written on, unlinked, so no run leaves it behind.
        unlink(path.c_str());
        rmdir(dir);
        if (Sonovar::rtfileit != 1) {
            state.SkipWithError("rtoutput failed");
            return;
        }
    }
    pulls(state);
}
BENCHMARK(BM_PullWith16BitFile);

// One converter over a stereo 512-frame block; items are samples.
void BM_Convert(benchmark::State &state) {
    const int member = int(state.range(0));
    const int frames = 512, chans = 2;
    std::vector<float> left(frames), right(frames), inter(frames * chans);
    for (int f = 0; f < frames; ++f)
        left[f] = right[f] = inter[2 * f] = inter[2 * f + 1] = float(f * 61 % 65536 - 32768);
    std::vector<unsigned char> out0(frames * 4 * chans), out1(frames * 4);
    float *floatChans[2] = {left.data(), right.data()};
    void *outChans[2] = {out0.data(), out1.data()};
    // The benchmarked members that read per-channel floats, and those of
    // them that write per-channel samples.
    const bool perChannelIn = member != 1 && member != 11;
    const bool perChannelOut = member == 50 || member == 42 || member == 46;
    AudioConverter fn = audio_converter(member);
    void *in = perChannelIn ? (void *) floatChans : (void *) inter.data();
    void *out = perChannelOut ? (void *) outChans : (void *) out0.data();
    for (auto _ : state) {
        fn(in, out, chans, chans, frames);
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
    }
    state.SetItemsProcessed(state.iterations() * frames * chans);
}
// Float to 16-bit LE and BE, to normalized float, to 24-bit LE and BE,
// float copy, and per channel: 16-bit LE, float BE, normalized 32-bit.
BENCHMARK(BM_Convert)
    ->ArgName("member")
    ->Arg(35)
    ->Arg(37)
    ->Arg(27)
    ->Arg(33)
    ->Arg(32)
    ->Arg(1)
    ->Arg(11)
    ->Arg(50)
    ->Arg(42)
    ->Arg(46);

}  // namespace
