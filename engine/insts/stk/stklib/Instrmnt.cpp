#include "Instrmnt.h"

#include "message.h"

void Instrmnt::setFrequency(double frequency) {
    (void) frequency;
    sonovar_advise("Instrmnt", "virtual setFrequency function call!");
}
