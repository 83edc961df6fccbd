// Shakers: a stochastic particle-collision percussion model of 23 kinds.
//   p0 start (s), p1 duration (s), p2 amplitude (output 5 p2 times the
//   model's sample; re-read), p3 energy 0..1 (each new value adds a shake),
//   p4 decay 0..1, p5 number of objects 0..1, p6 resonance 0..1 (p3 to p6
//   re-read, limited to 0..1), p7 kind 0..22 (others give 0), p8 pan 0..1
//   (0.5 when absent; re-read).
#pragma once

#include <memory>

#include "PMInstrument.h"

class Shakers;

class MSHAKERS : public PMInstrument {
public:
    MSHAKERS();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MSHAKERS() override;

private:
    void doupdate();

    std::unique_ptr<Shakers> _model;
    float _level = 0.0f;  // p2, as last read
    double _energy = 0.0;
    double _decay = 0.0;
    double _objects = 0.0;
    double _resonance = 0.0;
};

Instrument *makeMSHAKERS();
