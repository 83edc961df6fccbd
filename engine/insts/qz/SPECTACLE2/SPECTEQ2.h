// SPECTEQ2: a spectral equaliser with a control table of any size. Each
// bin's magnitude is multiplied by the gain (dB) of its group's entry in the
// EQ table (p8), or by the constant p8; bypass (p12) passes the input dry.
#pragma once

#include "SPECTACLE2_BASE.h"

class SPECTEQ2 : public SPECTACLE2_BASE {
public:
    SPECTEQ2();
    ~SPECTEQ2() override;

protected:
    int getargs(double p[], int n) override;
    int subinit(double p[], int n) override;
    int subconfigure() override { return 0; }
    void subupdate() override;
    void modify_analysis(bool inputPresent) override;
    const char *instname() override { return name(); }

private:
    float _eqconst = 0.0f;             // dB
    const double *_eqtable = nullptr;  // borrowed; dB per group
};
