/*
 * Builds and retunes the reverberator's network. The makers return null rather than throw when
 * memory runs out. gverb_setup fixes the rate and allocates every line and diffuser once, at sizes
 * chosen for the largest room. It then sets lengths and gains for a 50 m room with a 7 s reverb
 * time. The setters clamp their input and then change lengths, gains and damping in place without
 * allocating.
 */
#include "gverbdsp.h"

#include <new>

std::unique_ptr<diffuser> diffuser_make(int size, float coeff) {
    try {
        auto p = std::make_unique<diffuser>();
        // Diffusers scale with the rate; at very low rates one still needs a
        // sample to hold.
        p->size = size > 0 ? size : 1;
        p->coeff = coeff;
        p->buf.assign(static_cast<size_t>(p->size), 0.0f);
        return p;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::unique_ptr<damper> damper_make(float damping) {
    try {
        auto p = std::make_unique<damper>();
        p->damping = damping;
        return p;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::unique_ptr<fixeddelay> fixeddelay_make(int size) {
    try {
        auto p = std::make_unique<fixeddelay>();
        // A floor of one sample keeps read's modulo by size from dividing by zero.
        p->size = size > 0 ? size : 1;
        p->buf.assign(static_cast<size_t>(p->size), 0.0f);
        return p;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

namespace {

constexpr float kFdnRatios[4] = {1.0f, 0.81649f, 0.7071f, 0.63245f};
constexpr float kTapRatios[4] = {0.41f, 0.3f, 0.155f, 0.0f};
constexpr int kLeftDiffusers[4] = {210, 160, 599, 372};
constexpr int kRightDiffusers[4] = {210, 151, 565, 415};
constexpr float kDiffuserCoeffs[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr int kTapLineFloor = 44000;
constexpr float kMetresToSeconds = 0.00294f;  // 1 / 340 m/s, rounded

int atMost(int v, int limit) { return v < limit ? v : limit; }

}  // namespace

const char *gverb_setup(ty_gverb &g, int rate) {
    g.rate = rate;
    g.inputbandwidth = 0.5f;
    g.drylevel = g.taillevel = g.earlylevel = 0.0f;
    g.inputdamper = damper_make(1.0f - g.inputbandwidth);
    if (!g.inputdamper) return "out of memory for other delay stuff";
    g.maxroomsize = 300.0f;
    g.roomsize = 50.0f;
    g.revtime = 7.0f;
    g.maxdelay = static_cast<float>(rate) * g.maxroomsize / 340.0f;
    g.largestdelay = static_cast<float>(rate) * g.roomsize / 340.0f;

    // alpha is the per-sample decay that reaches 0.001 (-60 dB) after revtime seconds. Each line's
    // gain is alpha raised to that line's length, negated.
    g.alpha = std::pow(0.001, 1.0 / static_cast<int>(static_cast<float>(rate) * g.revtime));
    g.fdndamping = 0.5f;
    for (int i = 0; i < 4; ++i) {
        // Each feedback line is sized for the largest room plus 1000 samples. At 44.1 kHz maxdelay
        // is 38,911.8, so each line holds 39,911 samples, and later room sizes only change the
        // lengths read from it.
        g.fdndels[i] = fixeddelay_make(static_cast<int>(g.maxdelay) + 1000);
        if (!g.fdndels[i]) return "out of memory for fixeddelays";
        g.fdnlens[i] = static_cast<int>(g.largestdelay * kFdnRatios[i]);
        g.fdngains[i] = static_cast<float>(-std::pow(g.alpha, g.fdnlens[i]));
        g.fdndamps[i] = damper_make(g.fdndamping);
        if (!g.fdndamps[i]) return "out of memory for delay amps";
    }

    // The diffusers scale with the shortest feedback line as first set up
    // and keep their lengths whatever the room later becomes.
    const float b = static_cast<float>(g.fdnlens[3]) / 1341.0f;
    for (int i = 0; i < 4; ++i) {
        // At 44.1 kHz the shortest line is 4101 samples and b is 3.058. The first left diffuser
        // therefore gets 210 x 3.058, truncated to 642.
        g.ldifs[i] = diffuser_make(static_cast<int>(kLeftDiffusers[i] * b), kDiffuserCoeffs[i]);
        if (!g.ldifs[i]) return "out of memory for diffuser left makes";
    }
    for (int i = 0; i < 4; ++i) {
        g.rdifs[i] = diffuser_make(static_cast<int>(kRightDiffusers[i] * b), kDiffuserCoeffs[i]);
        if (!g.rdifs[i]) return "out of memory for diffuser right makes";
    }

    // The tap line must reach the longest tap of the largest room at this
    // rate, and holds at least its usual 44,000 samples.
    const float widest = static_cast<float>(rate) * g.maxroomsize * kMetresToSeconds;
    // At 44.1 kHz the widest room spans 38,896 samples and its longest tap is 15,952, so the floor
    // of 44,000 wins. At 192 kHz the tap is 69,436 and the line is one sample longer.
    const int longestTap = ff_round(widest * kTapRatios[0]) + 5;
    g.tapdelay = fixeddelay_make(longestTap + 1 > kTapLineFloor ? longestTap + 1 : kTapLineFloor);
    if (!g.tapdelay) return "out of memory for taps";
    for (int i = 0; i < 4; ++i) {
        g.taps[i] = static_cast<int>(g.largestdelay * kTapRatios[i] + 5.0f);
        g.tapgains[i] = static_cast<float>(std::pow(g.alpha, g.taps[i]));
    }
    return nullptr;
}

void gverb_set_roomsize(ty_gverb &g, float size) {
    // The negated test sends NaN, as well as sizes of 1 m or less, to 1 m.
    if (!(size > 1.0f) || !std::isfinite(size)) size = 1.0f;
    if (size > g.maxroomsize) size = g.maxroomsize;
    g.roomsize = size;
    g.largestdelay = static_cast<float>(g.rate) * g.roomsize * kMetresToSeconds;
    const float alpha = static_cast<float>(g.alpha);
    for (int i = 0; i < 4; ++i) {
        // Lengths round to the nearest sample and are capped at the line's size, the longest delay
        // read allows. A 50 m room at 44.1 kHz gives a largest delay of 6482.7 and a first length
        // of 6483.
        g.fdnlens[i] = atMost(ff_round(g.largestdelay * kFdnRatios[i]), g.fdndels[i]->size);
        g.fdngains[i] = -std::pow(alpha, static_cast<float>(g.fdnlens[i]));
    }
    for (int i = 0; i < 4; ++i) {
        g.taps[i] = atMost(5 + ff_round(g.largestdelay * kTapRatios[i]), g.tapdelay->size);
        g.tapgains[i] = std::pow(alpha, static_cast<float>(g.taps[i]));
    }
}

void gverb_set_revtime(ty_gverb &g, float seconds) {
    if (!(seconds >= 0.1f)) seconds = 0.1f;
    if (seconds > 360.0f) seconds = 360.0f;
    g.revtime = seconds;
    // At 44.1 kHz and 2 s the exponent is 1/88,200, so 88,200 samples of decay multiply to 0.001.
    const float alpha = std::pow(0.001f, 1.0f / (static_cast<float>(g.rate) * seconds));
    g.alpha = alpha;
    for (int i = 0; i < 4; ++i) g.fdngains[i] = -std::pow(alpha, static_cast<float>(g.fdnlens[i]));
}

void gverb_set_damping(ty_gverb &g, float damping) {
    if (!(damping >= 0.0f)) damping = 0.0f;
    if (damping > 1.0f) damping = 1.0f;
    g.fdndamping = damping;
    for (int i = 0; i < 4; ++i) g.fdndamps[i]->damping = damping;
}

void gverb_set_inputbandwidth(ty_gverb &g, float bandwidth) {
    if (!(bandwidth >= 0.0f)) bandwidth = 0.0f;
    if (bandwidth > 1.0f) bandwidth = 1.0f;
    g.inputbandwidth = bandwidth;
    // The input damper holds more of its state as bandwidth falls. A bandwidth of 1 passes the
    // input undamped.
    g.inputdamper->damping = 1.0f - bandwidth;
}

float gverb_level(float db) {
    // NaN fails this test too and gives silence. -10 dB gives 0.316, and anything above 0 dB is
    // held to unity gain.
    if (!(db > -90.0f)) return 0.0f;
    if (db > 0.0f) db = 0.0f;
    return std::pow(10.0f, 0.05f * db);
}
