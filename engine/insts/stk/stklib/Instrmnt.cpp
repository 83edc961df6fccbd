/*
 * Base setFrequency ignores its argument and only reports a Toolkit advisory.
 */
#include "Instrmnt.h"

#include "Toolkit.h"

void Instrmnt::setFrequency(double frequency) {
    (void) frequency;
    Toolkit::advise("Instrmnt", "virtual setFrequency function call!");
}
