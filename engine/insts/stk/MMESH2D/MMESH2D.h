// Struck two-dimensional mesh: one strike at the start, then a free decay.
//   p0 start (s), p1 duration (s), p2 amplitude (sample units, times the
//   legacy table 1 curve when it exists; re-read), p3 and p4 nodes along x
//   and y (2 to 12), p5 and p6 strike position along x and y (0 to 1), p7
//   decay (edge gain 0.9 + 0.1 p7), p8 strike amplitude, p9 pan 0..1 (0.5
//   when absent; re-read).
#pragma once

#include <memory>

#include "PMInstrument.h"

class Mesh2D;
class Odcblock;

class MMESH2D : public PMInstrument {
public:
    MMESH2D();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MMESH2D() override;

private:
    std::unique_ptr<Mesh2D> _model;
    std::unique_ptr<Odcblock> _dcblock;
};

Instrument *makeMMESH2D();
