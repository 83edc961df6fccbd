/* A host in C: plays a score through the engine into a 16-bit stereo WAV file. */
#include <stdio.h>
#include <string.h>

#include <sonovar_api.h>

enum { kRate = 44100, kChannels = 2, kFrames = 512 };

/* Three struck bars, C4 E4 G4, half a second apart; MAXBANG ends the piece. */
static const char score[] =
    "MMODALBAR(0.0, 0.5, 10000, 261.6, 0.5, 0.5, 0)\n"
    "MMODALBAR(0.5, 0.5, 10000, 329.6, 0.5, 0.5, 0)\n"
    "MMODALBAR(1.0, 1.0, 10000, 392.0, 0.5, 0.5, 0)\n"
    "MAXBANG(2.0)\n";

/* Writes the n low bytes of v, least significant first, as WAV wants. */
static void put(FILE *f, unsigned long v, int n) {
    for (; n > 0; --n, v >>= 8) fputc((int) (v & 0xff), f);
}

static void wav_header(FILE *f, unsigned long frames) {
    const unsigned long bytes = frames * kChannels * 2;
    fputs("RIFF", f), put(f, 36 + bytes, 4), fputs("WAVEfmt ", f), put(f, 16, 4);
    put(f, 1, 2), put(f, kChannels, 2), put(f, kRate, 4), put(f, kRate * kChannels * 2, 4);
    put(f, kChannels * 2, 2), put(f, 16, 2), fputs("data", f), put(f, bytes, 4);
}

int main(int argc, char **argv) {
    short block[kFrames * kChannels];
    unsigned long frames = 0;
    const char *m;
    int i;
    FILE *f = fopen(argc > 1 ? argv[1] : "bars.wav", "wb");
    if (!f) return 1;

    sonovarmain();
    maxmsp_rtsetparams(kRate, kChannels, kFrames, NULL, NULL);
    parse_score(score, (int) strlen(score));
    wav_header(f, 0); /* written again once the length is known */
    while (!check_bang() && frames < 60UL * kRate) {
        pullTraverse(NULL, block); /* in a real host: the audio callback */
        for (i = 0; i < kFrames * kChannels; ++i) put(f, (unsigned short) block[i], 2);
        frames += kFrames;
        for (m = get_print(); *m != '\0'; m += strlen(m) + 1) fputs(m, stderr);
        reset_print();
    }
    rewind(f);
    wav_header(f, frames);
    return fclose(f) != 0;
}
