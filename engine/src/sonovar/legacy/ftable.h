// legacy/: numbered function tables, their tools, the legacy score functions, the tempo map and
// the registration of the score vocabulary.
//
// Legacy numbered function tables, read by instruments and unit generators.
#pragma once

extern "C" {
// The table of slot `slot`, or null when the slot is empty or negative.
double *floc(int slot);
// The length of the table of slot `slot`; an empty slot is a fatal error
// ("You haven't allocated function %d yet!") and gives -1.
int fsize(int slot);
}
