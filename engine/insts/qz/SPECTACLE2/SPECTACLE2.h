// SPECTACLE2: a spectral delay with control tables of any size. Each bin's
// magnitude is equalised (EQ table p10, dB) and then delayed with its phase
// (delay table p11, seconds) with feedback (p12); the EQ bins and the delay
// bins have their own frequency ranges, or share a bin-mapping table.
#pragma once

#include <memory>
#include <vector>

#include "SPECTACLE2_BASE.h"

class SPECTACLE2 : public SPECTACLE2_BASE {
public:
    SPECTACLE2();
    ~SPECTACLE2() override;

    static constexpr float kMaxDelayTime = 20.0f;  // seconds

protected:
    int getargs(double p[], int n) override;
    int subinit(double p[], int n) override;
    int subconfigure() override;
    void subupdate() override;
    void modify_analysis(bool inputPresent) override;
    const char *instname() override { return name(); }

private:
    int _maxdelsamps = 0;  // the longest delay in hops
    float _eqconst = 0.0f, _delayconst = 0.0f, _feedbackconst = 0.0f;
    float _eqRangeLow = kLowestFloat, _eqRangeHigh = kLowestFloat;
    // Borrowed from the p-fields: dB, seconds (0 to 20), linear factors.
    const double *_eqtable = nullptr, *_deltimetable = nullptr, *_feedbacktable = nullptr;
    std::vector<int> _eq_bin_groups;  // N/2 + 1
    int _eqtablen = 0;
    // One magnitude and one phase line per bin, each maxdelsamps + 1 hops.
    std::vector<std::unique_ptr<Odelay>> _mag_delay, _phase_delay;
};
