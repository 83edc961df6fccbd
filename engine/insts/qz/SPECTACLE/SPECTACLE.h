// SPECTACLE: per-bin equalisation and a per-bin delay with feedback of
// magnitude and phase (a spectral delay), mixed with the dry input.
// Legacy slots: 3 the EQ per bin in dB, 4 the delay per bin in seconds
// (0 to 20), 5 the feedback factor per bin; each spread over bins 0 to
// N/2 - 1.
#pragma once

#include <memory>
#include <vector>

#include "SPECTACLE_BASE.h"

class SPECTACLE : public SPECTACLE_BASE {
public:
    SPECTACLE();
    ~SPECTACLE() override;

protected:
    int pre_init(double p[], int n) override;
    int post_init(double[], int) override { return 0; }
    void modify_analysis() override;
    const char *instname() override { return "SPECTACLE"; }
    void dump_anal_channels() override {}

private:
    std::vector<double> _deltimetable, _feedbacktable;
    std::vector<float> _gains;  // the EQ as linear factors
    std::vector<int> _hops;     // each bin's delay in hops; 0 passes it through
    // One magnitude and one phase line per delayed bin, each as long as
    // that bin's delay (plus the line's two spare points).
    std::vector<std::unique_ptr<DLineN>> _magLines, _phaseLines;
};
