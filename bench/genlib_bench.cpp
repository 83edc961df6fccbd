// Per-sample cost of the unit-generator classes that every instrument runs:
// wavetable oscillator, biquad equaliser and interpolating comb. Each
// iteration processes one block so that call overhead is measured as the
// render loop sees it; items per second are samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Odelay.h"
#include "Ofilter.h"
#include "Ooscil.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

std::vector<double> sinewave(int length) {
    std::vector<double> t(length);
    for (int i = 0; i < length; ++i) t[i] = std::sin(6.283185307179586 * i / length);
    return t;
}

void BM_Ooscili(benchmark::State &state) {
    std::vector<double> table = sinewave(1024);
    Ooscili osc(kRate, 440.0f, table.data(), static_cast<int>(table.size()));
    float out[kBlock];
    for (auto _ : state) {
        for (float &s : out) s = osc.next();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Ooscili);

void BM_Oequalizer(benchmark::State &state) {
    Oequalizer eq(kRate, static_cast<OeqType>(state.range(0)));
    eq.setparams(1000.0f, 0.7f, 6.0f);
    std::vector<double> table = sinewave(1024);
    Ooscili osc(kRate, 440.0f, table.data(), 1024);
    float in[kBlock], out[kBlock];
    for (float &s : in) s = osc.next();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) out[i] = eq.next(in[i]);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Oequalizer)->Arg(OeqLowPass)->Arg(OeqPeaking);

void BM_Ocombi(benchmark::State &state) {
    // A swept delay exercises the interpolating read and setdelay each sample.
    const bool sweep = state.range(0) != 0;
    Ocombi comb(kRate, 0.01f, 0.02f, 1.0f);
    float in[kBlock], out[kBlock];
    for (int i = 0; i < kBlock; ++i) in[i] = (i == 0) ? 1.0f : 0.0f;
    float delay = 441.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            if (sweep) delay = (delay > 800.0f) ? 441.25f : delay + 0.01f;
            out[i] = comb.next(in[i], delay);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Ocombi)->Arg(0)->Arg(1);

}  // namespace
