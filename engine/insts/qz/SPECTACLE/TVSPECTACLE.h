// TVSPECTACLE: SPECTACLE with two sets of EQ, delay and feedback tables
// (A: slots 3, 4, 5; B: slots 6, 7, 8) and three curves over the note
// (slots 9, 10, 11, values 0 to 1) that cross-fade each kind from A to B.
// The EQ is applied to the delayed magnitudes.
#pragma once

#include <memory>
#include <vector>

#include "SPECTACLE_BASE.h"

class TVSPECTACLE : public SPECTACLE_BASE {
public:
    TVSPECTACLE();
    ~TVSPECTACLE() override;

protected:
    int pre_init(double p[], int n) override;
    int post_init(double[], int) override { return 0; }
    void modify_analysis() override;
    const char *instname() override { return "TVSPECTACLE"; }
    void dump_anal_channels() override {}

private:
    // A cross-fade curve from a legacy slot, read once per hop.
    struct Curve {
        double *table = nullptr;  // borrowed
        float record[2] = {0.0f, 0.0f};
        float value = 0.0f;
    };
    int openCurve(Curve &c, int slot, const char *warning);

    int _maxdelsamps = 0;
    Curve _eqCurve, _delayCurve, _feedbackCurve;
    std::vector<double> _eqA, _delayA, _feedbackA, _eqB, _delayB, _feedbackB;
    std::vector<std::unique_ptr<DLineN>> _magLines, _phaseLines;
};
