/* A host in C: renders a score file through the engine into a 16-bit stereo WAV file.
 *
 *     host SCORE OUT.wav [SECONDS]
 *
 * The file ends with the block in which the score's MAXBANG falls, or after
 * SECONDS if that comes first (without SECONDS, after ten minutes at most).
 * The engine's messages go to standard error. OUT.wav is replaced if it exists. Its header
 * is rewritten after every block, so a host stopped at any moment (Ctrl-C, a full disk)
 * leaves a file whose header counts only samples it holds. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sonovar_api.h>

enum { kRate = 44100, kChannels = 2, kFrames = 512, kFrameBytes = 2 * kChannels };

/* A WAV file counts its bytes in 32 bits: 24,000 s of 16-bit stereo at 44.1 kHz fit. */
static const double kMaxSeconds = 24000, kDefaultSeconds = 600;

/* Writes the n low bytes of v, least significant first, as WAV wants. */
static void put(unsigned char *p, unsigned long v, int n) {
    for (; n > 0; --n, v >>= 8) *p++ = (unsigned char) (v & 0xff);
}

static int wav_header(FILE *f, unsigned long frames) {
    const unsigned long bytes = frames * kFrameBytes;
    unsigned char h[44];
    memcpy(h, "RIFF", 4), put(h + 4, 36 + bytes, 4), memcpy(h + 8, "WAVEfmt ", 8), put(h + 16, 16, 4);
    put(h + 20, 1, 2), put(h + 22, kChannels, 2), put(h + 24, kRate, 4), put(h + 28, kRate * kFrameBytes, 4);
    put(h + 32, kFrameBytes, 2), put(h + 34, 16, 2), memcpy(h + 36, "data", 4), put(h + 40, bytes, 4);
    return fwrite(h, sizeof h, 1, f) == 1;
}

/* Puts the samples written so far into the file, then a header counting them: the header
 * never counts a sample the file lacks. */
static int keep_header_true(FILE *f, unsigned long frames) {
    return fflush(f) == 0 && fseek(f, 0, SEEK_SET) == 0 && wav_header(f, frames) &&
           fseek(f, 0, SEEK_END) == 0;
}

/* The whole file; NULL with errno set when it cannot be read. */
static char *read_file(const char *path, int *length) {
    FILE *f = fopen(path, "rb");
    char *text = NULL, *grown;
    size_t n = 0, size = 0;
    int err = 0;
    if (!f) return NULL;
    do {
        if (n == size) {
            if (size > INT_MAX / 2 - 65536) { /* parse_score takes an int length */
                err = EFBIG;
                break;
            }
            if (!(grown = realloc(text, size = 2 * size + 65536))) {
                err = ENOMEM;
                break;
            }
            text = grown;
        }
        n += fread(text + n, 1, size - n, f);
    } while (!feof(f) && !ferror(f));
    if (ferror(f)) err = errno;
    fclose(f);
    if (err) {
        free(text);
        errno = err;
        return NULL;
    }
    *length = (int) n;
    return text;
}

static void show_messages(void) {
    const char *m;
    for (m = get_print(); *m != '\0'; m += strlen(m) + 1) fputs(m, stderr);
    reset_print();
}

int main(int argc, char **argv) {
    short block[kFrames * kChannels];
    unsigned char bytes[sizeof block];
    unsigned long frames = 0, limit, n, i;
    double seconds = kDefaultSeconds;
    char *score, *end;
    int length, parsed, ended = 0, written = 1, err;
    FILE *f;

    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s SCORE OUT.wav [SECONDS]\n", argv[0]);
        return 2;
    }
    if (argc == 4 && !((seconds = strtod(argv[3], &end)) > 0 && seconds <= kMaxSeconds && *end == '\0')) {
        fprintf(stderr, "%s: SECONDS must be a number above 0 and at most %.0f, not \"%s\"\n", argv[0],
                kMaxSeconds, argv[3]);
        return 2;
    }
    limit = (unsigned long) (seconds * kRate + 0.5);
    if (!(score = read_file(argv[1], &length))) {
        fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], strerror(errno));
        return 1;
    }

    sonovarmain();
    maxmsp_rtsetparams(kRate, kChannels, kFrames, NULL, NULL);
    parsed = parse_score(score, length) == 0;
    free(score);
    show_messages();
    if (!parsed) {
        fprintf(stderr, "%s: %s has errors; nothing written\n", argv[0], argv[1]);
        return 1;
    }

    if (!(f = fopen(argv[2], "wb")) || !keep_header_true(f, 0)) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], strerror(errno));
        return 1;
    }
    while (written && !ended && frames < limit) {
        pullTraverse(NULL, block); /* in a real host: the audio callback */
        n = limit - frames < kFrames ? limit - frames : kFrames;
        for (i = 0; i < n * kChannels; ++i) put(bytes + 2 * i, (unsigned short) block[i], 2);
        if (!(written = fwrite(bytes, kFrameBytes, n, f) == n && keep_header_true(f, frames + n)))
            break; /* errno says why, for the message below */
        frames += n;
        ended = check_bang();
        show_messages();
    }
    /* A note says its last words when it is destroyed, and that is done by the parse after it
     * ends (GRANSYNTH gives its voice count then): drop what still sounds and parse nothing, so
     * that every message is shown. errno still says why a write failed. */
    err = errno;
    flush_sched();
    parse_score("", 0);
    show_messages();
    errno = err;
    if (!written || fclose(f) != 0) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], strerror(errno));
        return 1;
    }
    if (!ended && argc == 3)
        fprintf(stderr, "%s: no MAXBANG in %.0f s; give SECONDS to render longer\n", argv[0], seconds);
    return 0;
}
