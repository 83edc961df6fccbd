// The band-limited interpolation filter SCRUB reads between raw input
// frames: a windowed sinc of `crossings` zero crossings on each side, with
// `resolution` points per crossing, and the table of differences between
// neighbouring points for linear interpolation inside it.
#pragma once

#include <cmath>
#include <vector>

struct ScrubFilter {
    std::vector<float> h;     // crossings x resolution + 1 points, h[0] = 1
    std::vector<float> diff;  // h[x + 1] - h[x]; one more entry, 0, past the end

    void build(int crossings, int resolution) {
        const int n = crossings * resolution;
        h.assign(static_cast<size_t>(n) + 1, 0.0f);
        diff.assign(static_cast<size_t>(n) + 1, 0.0f);
        const float pi = 3.1415927f;
        h[0] = 1.0f;
        for (int x = 1; x <= n; ++x) {
            const float a = pi * static_cast<float>(x) / static_cast<float>(resolution);
            const float window =
                0.5f * std::cos(pi * static_cast<float>(x) / static_cast<float>(resolution * crossings)) +
                0.5f;
            h[x] = std::sin(a) / a * window;
        }
        // The last entry stays 0 so that a read at exactly the filter's end
        // interpolates towards nothing rather than past the table.
        for (int x = 0; x < n; ++x) diff[x] = h[x + 1] - h[x];
    }

    // The filter at table position x (0 .. crossings x resolution).
    float at(float x) const {
        const int i = static_cast<int>(x);
        return h[i] + (x - static_cast<float>(i)) * diff[i];
    }
};
