// Two-dimensional rectilinear waveguide mesh of up to 12 by 12 nodes, with
// lossy one-pole reflections at its x = 0 and y = 0 edges. Struck once by
// noteOn, it rings freely; every grid is held at the full size inside the
// object, so a step allocates nothing.
#pragma once

#include "Instrmnt.h"
#include "OnePole.h"

class Mesh2D final : public Instrmnt {
public:
    static constexpr int kMaxNodes = 12;

    // Nodes along x and y, each 2 to 12 (outside that range the nearest limit
    // with advice).
    Mesh2D(short nx, short ny);
    ~Mesh2D() override = default;

    // Gain of all 24 edge filters, 0 to 1 (nearest limit with advice).
    void setDecay(double decayFactor);
    // Strike point as fractions 0 to 1 of each dimension (nearest limit with
    // advice).
    void setInputPosition(double xFactor, double yFactor);

    // Adds the amplitude to the strike node's +x and +y waves; the frequency
    // is not used.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override;
    double tick() override;
    // One step reading set A (tick0) or set B (tick1).
    double tick0();
    double tick1();
    void controlChange(int number, double value) override;

    short nx() const { return nx_; }
    short ny() const { return ny_; }
    short inputX() const { return inputX_; }
    short inputY() const { return inputY_; }
    double edgeGain() const { return xFilters_[0].getGain(); }

private:
    struct Waves {
        double xp[kMaxNodes][kMaxNodes];  // travelling toward +x
        double xm[kMaxNodes][kMaxNodes];  // toward -x
        double yp[kMaxNodes][kMaxNodes];  // toward +y
        double ym[kMaxNodes][kMaxNodes];  // toward -y
    };

    double step(const Waves &__restrict r, Waves &__restrict w);

    short nx_;
    short ny_;
    short inputX_ = 0;
    short inputY_ = 0;
    OnePole xFilters_[kMaxNodes];  // at the y = 0 edge, one per column
    OnePole yFilters_[kMaxNodes];  // at the x = 0 edge, one per row
    double v_[kMaxNodes - 1][kMaxNodes - 1] = {};
    Waves a_ = {};
    Waves b_ = {};
    unsigned counter_ = 0;  // lowest bit: the set the next step reads
};
