/* sonovar_api.h: the embedding interface of the Sonovar engine.
 *
 * Plain C (C99 and C++). The engine exists once per process: no call takes a
 * handle. A host starts it, sets its audio parameters, hands it score text
 * and pulls blocks of interleaved 16-bit samples from its audio thread:
 *
 *     sonovarmain();                                  // main thread, once
 *     maxmsp_rtsetparams(44100, 2, 512, NULL, NULL);  // main thread, once
 *     parse_score(text, (int)strlen(text));           // main thread, any time
 *     pullTraverse(NULL, block);                      // audio thread, per block
 *     if (check_bang()) ...;                          // the score's MAXBANG came
 *
 * Threads: pullTraverse, check_bang, get_print, reset_print and flush_sched
 * may run on the audio thread; they wait at most for a short lock, never for
 * a parse. pullTraverse and flush_sched never call the allocator: the notes
 * that end or are dropped wait for the next parse_score, which destroys them
 * before it reads its text, so a host that stops parsing keeps the memory
 * of its last score's notes until it parses again. With the option
 * exit_on_error on, an error raised inside them ends the process at the
 * next parse_score rather than on the audio thread. sonovarmain,
 * maxmsp_rtsetparams and parse_score must not run on the audio thread: a
 * parse runs the score's loops and may take as long as they do. parse_score
 * may run on any other thread while blocks are pulled.
 *
 * Messages (errors, warnings, the score's print output) collect in a buffer.
 * get_print returns them as NUL-terminated strings back to back, ended by an
 * empty string, so printf("%s", get_print()) shows only the first. Read them
 * with:
 *
 *     const char *m;
 *     for (m = get_print(); *m != '\0'; m += strlen(m) + 1) fputs(m, stderr);
 *     reset_print();
 *
 * Each message ends with its own newline. Which messages are kept depends on
 * the print level (score text: set_option("print = 4") shows advice too).
 */
#ifndef SONOVAR_API_H
#define SONOVAR_API_H

/* The engine's library exports these functions and nothing else. */
#if defined(__GNUC__) || defined(__clang__)
#define SONOVAR_API __attribute__((visibility("default")))
#else
#define SONOVAR_API
#endif

/* The size in bytes of the message buffer: get_print's strings, their NULs
 * and the closing empty string never go past it. */
#define SONOVAR_PRINT_BUFFER_SIZE 32768

#ifdef __cplusplus
extern "C" {
#endif

/* Creates and starts the engine (main thread, once; later calls do nothing); returns 0. */
SONOVAR_API int sonovarmain(void);

/* Sets sample rate, output channels and frames per block (main thread, once, before the first
 * block; the two buffers are unused, pass NULL); returns 0, or -1 with a message when refused. A
 * refused call changes nothing: until a call succeeds the engine refuses every note. */
SONOVAR_API int maxmsp_rtsetparams(float sr, int nchans, int vecsize, float *inbuf, float *outbuf);

/* Parses and runs `length` bytes of score text (any thread but the audio thread; calls wait for
 * each other; no NUL needed); returns 0 when the text was read to its end, 1 when parsing gave up. */
SONOVAR_API int parse_score(const char *text, int length);

/* Renders one block of vecsize frames x nchans interleaved samples into outbuf (audio thread;
 * inbuf, the same shape, is read only when the score takes audio input, else NULL); returns
 * a status the host may ignore. */
SONOVAR_API int pullTraverse(short *inbuf, short *outbuf);

/* Polls the end signal of the score's MAXBANG notes (any thread, after a block); returns 1 once
 * per signal, else 0. */
SONOVAR_API int check_bang(void);

/* The messages collected so far (any thread): NUL-terminated strings back to back, ended by an
 * empty string; returns a pointer valid until the next get_print or reset_print. */
SONOVAR_API char *get_print(void);

/* Forgets the messages the last get_print returned (any thread; newer ones stay); returns nothing. */
SONOVAR_API void reset_print(void);

/* Drops every scheduled and sounding note, silent from the next block (any thread; waits for a
 * block being rendered; the next parse_score destroys the notes); returns nothing. */
SONOVAR_API void flush_sched(void);

#ifdef __cplusplus
}
#endif

#endif /* SONOVAR_API_H */
