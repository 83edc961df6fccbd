// PFSCHED: a silent note that draws a control curve on a p-field bus over
// its duration. Every note reading the bus follows the curve; with p4 = 1
// the notes linked to the bus end when it is done. All its work is done
// when the note is set up.
#pragma once

#include "StdInstrument.h"

class PField;

class PFSCHED : public StdInstrument {
public:
    PFSCHED();
    int init(double p[], int n) override;
    int run() override;

private:
    // The table a dynamic-table description asks for, or `curve` itself when
    // it is not one (or the table factory refused it); null after a message
    // when the description itself is unusable.
    PField *makedyntable(PField *curve, int bus);

    int _bus = -1;
};
