// VOCODE3: a channel vocoder with separate modulator and carrier band
// tables. The left input channel (the carrier) and the right (the
// modulator) pass through band-pass equalisers; a map pairs each modulator
// band with a carrier band, whose output a balancer brings to the modulator
// band's level. Transpositions and Q values may move during the note, a
// table may scale each band's output, and a hold switch freezes the
// modulator bands.
#pragma once

#include <vector>

#include "Ofilter.h"
#include "QzInstrument.h"

class VOCODE3 : public QzInstrument {
public:
    VOCODE3();
    ~VOCODE3() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    // The frequency of table value `value` under transposition `octaves`,
    // kept within 20 Hz .. half the rate.
    float bandFrequency(double value, float octaves) const;
    // Reads the map from the p6 table; entries outside the bands keep the
    // band's current pairing. False when some entry was outside.
    bool readMap(const double *table);

    int _bands = 0;
    bool _hold = false;
    int _holdValue = 0;
    std::vector<int> _map;
    float _modTransp = 0.0f, _carTransp = 0.0f;
    float _modQ = 0.0f, _carQ = 0.0f;
    float _response = kLowestFloat;
    float _nyquist;
    std::vector<float> _held;    // the modulator bands' outputs frozen by hold
    std::vector<float> _modOut;  // their latest outputs
    const double *_modTable = nullptr;
    const double *_carTable = nullptr;
    const double *_mapTable = nullptr;
    const double *_scaleTable = nullptr;
    std::vector<double> _modApplied, _carApplied;
    std::vector<Oequalizer> _modFilt, _carFilt;
    std::vector<Obalance> _balancer;
};
