// Clarinet with a register vent and a tone hole: the bore is three delay
// sections, the vent a filtered junction between the first two and the tone
// hole a three-port scattering junction between the last two. The breath
// pressure comes from the caller on every sample.
#pragma once

#include "DelayL.h"
#include "Instrmnt.h"
#include "Noise.h"
#include "OneZero.h"
#include "PoleZero.h"
#include "ReedTabl.h"

class BlowHole final : public Instrmnt {
public:
    // Lowest frequency in Hz (> 0): it fixes the middle section's longest
    // delay.
    explicit BlowHole(double lowestFrequency);
    ~BlowHole() override = default;

    // Tunes the bore; amplitude 0 to 1 sets the pressure and output gain.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz: middle section delay rate / (2 frequency) - 3.5 samples less the
    // reed and end sections, held to 0.3 to the line's length. 0 or below
    // advises and uses 220; a frequency that is not finite advises and
    // changes nothing.
    void setFrequency(double frequency) override;
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // 0 (closed) to 1 (open), limited to that range. NaN changes nothing.
    void setTonehole(double setting);
    // 0 (closed: passes nothing) to 1 (open), limited. NaN changes nothing.
    void setVent(double setting);
    // 0 (soft) to 1 (stiff): reed slope 0.26 stiffness - 0.44. NaN changes
    // nothing.
    void setReedStiffness(double stiffness);
    // Breath noise, 0 to 1: noise gain 0.4 amount. NaN changes nothing.
    void setNoise(double amount);

    // Closed forms of the side branches at the rate the model was built at.
    double toneholeCoefficient() const { return thCoeff_; }
    double ventCoefficient() const { return rhCoeff_; }
    double ventGain() const { return rhGain_; }
    // Samples, the middle section's delay last set.
    double middleDelay() const { return middle_.getDelay(); }

    // One sample for a breath value.
    double tick(float breath) {
        double q = breath * maxPressure_;
        q = q + noiseGain_ * q * noise_.tick();
        const double d = reed_.lastOut() - q;
        double pa = q + d * reedTable_.tick(d);
        double pb = middle_.lastOut();
        vent_.tick(pa + pb);
        lastOutput_ = outputGain_ * reed_.tick(vent_.lastOut() + pb);
        pa = pa + vent_.lastOut();
        pb = end_.lastOut();
        const double pth = tonehole_.lastOut();
        const double temp = scatter_ * (pa + pb - 2.0 * pth);
        end_.tick(-0.95 * lossFilter_.tick(pa + temp));
        middle_.tick(pb + temp);
        tonehole_.tick(pa + pb - pth + temp);
        return lastOutput_;
    }

private:
    DelayL reed_;    // from the reed to the vent
    DelayL middle_;  // from the vent to the tone hole; tuned by the frequency
    DelayL end_;     // from the tone hole to the bell
    ReedTabl reedTable_;
    OneZero lossFilter_;
    PoleZero tonehole_;
    PoleZero vent_;
    Noise noise_;
    int length_;
    double scatter_;
    double thCoeff_;
    double rhCoeff_;
    double rhGain_;
    double outputGain_ = 1.0;
    double noiseGain_ = 0.2;
    double maxPressure_ = 0.0;
};
