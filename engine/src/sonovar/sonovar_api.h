// The engine's embedding interface. The engine is one process-wide object:
// none of these calls takes a handle.
//
//   sonovarmain();                               // once, main thread
//   maxmsp_rtsetparams(44100, 2, 512, 0, 0);     // once, main thread
//   parse_score(text, strlen(text));             // any thread, one at a time
//   pullTraverse(nullptr, block);                // audio thread, per block
//   check_bang(); get_print(); reset_print();    // audio thread
//   flush_sched();                               // main thread: stop everything
#pragma once

extern "C" {
int sonovarmain();
int maxmsp_rtsetparams(float sr, int nchans, int vecsize, float *inbuf, float *outbuf);
int parse_score(char *text, int length);
int pullTraverse(short *inbuf, short *outbuf);
int check_bang();
char *get_print();
void reset_print();
void flush_sched();
}
