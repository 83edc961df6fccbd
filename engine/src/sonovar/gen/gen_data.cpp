// Generators that load values: a sound file (1), the call's own values or a
// data file (2), raw floats from a data file (3).
#include "gen.h"
#include "message.h"

double gen1(struct gen *, const char *) {
    // Sound-file tables arrive with the engine's sound-file input.
    return die("gen1", "Sound-file tables are not available yet.");
}

double gen2(struct gen *g) {
    if (g->nargs == 1) {
        const int k = gen_int(g->pvals[0]);
        if (k < 0 || k > 50) return die("gen2", "Data file number must be between 1 and %d", 50);
        // Standard input would hold the score's thread for as long as the
        // terminal pleases, and no data file can be open yet.
        return die("gen2", "Call infile() to open the data file before using gen2.");
    }
    const int count = g->nargs < g->size ? g->nargs : g->size;
    for (int i = 0; i < count; ++i) g->array[i] = g->pvals[i];
    return count;
}

double gen3(struct gen *g) {
    const int k = g->nargs > 0 ? gen_int(g->pvals[0]) : 0;
    if (k < 1 || k > 50) return die("gen3", "Data file number must be between 1 and %d", 50);
    return die("gen3", "Call infile() to open the data file before using gen3.");
}
