#include "windutil.h"

#include "Toolkit.h"

namespace windutil {

int boreLength(double lowestFrequency) {
    double samples = Toolkit::sampleRate() / lowestFrequency + 1.0;
    // Every model is built for 50 Hz; the guard keeps a misuse from turning
    // a value no int can hold into a length.
    if (!(samples >= 1.0 && samples <= 1e6)) samples = Toolkit::sampleRate() / 50.0 + 1.0;
    return static_cast<int>(samples);
}

void checkControl(const char *model, int number, double value) {
    (void) number;
    const double v = value * 0.0078125;
    if (v < 0.0)
        Toolkit::advise(model, "Control value less than zero!");
    else if (v > 1.0)
        Toolkit::advise(model, "Control value greater than 128.0!");
}

}  // namespace windutil
