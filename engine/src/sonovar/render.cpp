// Placeholder until the block renderer lands.
#include "Sonovar.h"

void sonovar_allocate_output_buffers() {}
void Sonovar::resetQueueHeap() {}
extern "C" int pullTraverse(short *, short *) { return 0; }
extern "C" int check_bang() { return 0; }
extern "C" void flush_sched() { Sonovar::resetQueueHeap(); }
