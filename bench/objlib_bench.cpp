// The double-precision class library: the FFT round trip per sample against
// the per-sample cost of the filters, delay lines, reverberators and noise.
// Items are samples, so every result reads as samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "objlib_fft.h"
#include "objlib_filters.h"
#include "objlib_generators.h"
#include "objlib_reverb.h"

namespace {

// kRate is the sample rate handed to every filter and reverberator below; kBlock is the number of
// samples each timed iteration pushes through one object.
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Two sines at 0.0371 and 0.613 radians per sample, so the sum stays within ±1.25. It is built
// before any timing starts, so the sine calls are never measured.
std::vector<double> testSignal() {
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i) x[i] = std::sin(0.0371 * i) + 0.25 * std::sin(0.613 * i);
    return x;
}

// Forward and inverse transform of one frame; reported per sample.
void BM_OfftForwardInverse(benchmark::State &state) {
    // n is both the transform size and the items counted per iteration, so 1024 and 4096 read as
    // samples per second.
    const int n = static_cast<int>(state.range(0));
    Offt fft(n);
    float *buf = fft.getbuf();
    // The buffer is filled only once; each iteration transforms whatever the previous round trip
    // left in it.
    for (int i = 0; i < n; ++i) buf[i] = static_cast<float>(std::sin(0.0371 * i));
    for (auto _ : state) {
        fft.r2c();
        fft.c2r();
        benchmark::DoNotOptimize(buf[0]);
        // Makes the transforms' writes to the buffer count as observed, so the round trip cannot
        // be dropped as dead work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OfftForwardInverse)->Arg(1024)->Arg(4096);

// White noise, one draw a sample, as a noise carrier takes it.
void BM_QZNoise(benchmark::State &state) {
    QZNoise noise(17);
    for (auto _ : state) {
        double sum = 0.0;
        // Summing every draw keeps each tick's result in use.
        for (int i = 0; i < kBlock; ++i) sum += noise.tick();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_QZNoise);

// One block of samples through a filter's tick.
template <class Setup, class Tick>
void runFilter(benchmark::State &state, Setup setup, Tick tick) {
    // setup runs once, outside the timing loop, so coefficient design is excluded. sink
    // accumulates across all iterations.
    const auto x = testSignal();
    setup();
    double sink = 0.0;
    for (auto _ : state) {
        // The same 512 samples are fed every iteration, and the filter's state carries over from
        // one block to the next.
        for (int i = 0; i < kBlock; ++i) sink += tick(x[i]);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Butter(benchmark::State &state) {
    Butter f(kRate);
    runFilter(
        state, [&] { f.setBandPass(1000.0, 200.0); }, [&](double x) { return f.tick(x); });
}
BENCHMARK(BM_Butter);

void BM_Equalizer(benchmark::State &state) {
    Equalizer f(kRate, EQPeaking);
    runFilter(
        state, [&] { f.setCoeffs(1000.0, 2.0, 6.0); }, [&](double x) { return f.tick(x); });
}
BENCHMARK(BM_Equalizer);

void BM_QZBiQuad(benchmark::State &state) {
    QZBiQuad f(kRate);
    runFilter(
        state, [&] { f.setFreqBandwidthAndGain(1000.0, 50.0, 1.0); }, [&](double x) { return f.tick(x); });
}
BENCHMARK(BM_QZBiQuad);

void BM_NZero(benchmark::State &state) {
    const int taps = static_cast<int>(state.range(0));
    NZero f(kRate, taps);
    const double table[4] = {1.0, 1.0, 0.2, 0.0};
    runFilter(
        state, [&] { f.designFromFunctionTable(table, 4, 0.0, 0.0); }, [&](double x) { return f.tick(x); });
}
// Two tap counts show how the per-sample cost grows with the filter's length.
BENCHMARK(BM_NZero)->Arg(31)->Arg(127);

void BM_DLineL(benchmark::State &state) {
    DLineL f(4096);
    runFilter(
        state, [&] { f.setDelay(1234.5); }, [&](double x) { return f.tick(x); });
}
BENCHMARK(BM_DLineL);

void BM_ZComb(benchmark::State &state) {
    ZComb f(kRate, 0.05, 1.0);
    runFilter(
        state, [] {}, [&](double x) { return f.tick(x, 1000.25); });
}
BENCHMARK(BM_ZComb);

void BM_Balance(benchmark::State &state) {
    Balance f(kRate);
    runFilter(
        state, [] {}, [&](double x) { return f.tick(x, 0.5 * x); });
}
BENCHMARK(BM_Balance);

// All three reverberators get the same rate and the same 1.5 argument, so their per-sample costs
// compare directly.
template <class Rev>
void BM_Reverb(benchmark::State &state) {
    Rev rev(kRate, 1.5);
    runFilter(
        state, [] {}, [&](double x) { return rev.tick(x); });
}
BENCHMARK_TEMPLATE(BM_Reverb, PRCRev);
BENCHMARK_TEMPLATE(BM_Reverb, JCRev);
BENCHMARK_TEMPLATE(BM_Reverb, NRev);

}  // namespace
